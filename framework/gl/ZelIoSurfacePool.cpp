#include "framework/gl/ZelIoSurfacePool.h"

#include <EGL/egl.h>

#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "framework/ZelModule.h"
#include "framework/gl/ZelGlPool.h"

ZEL_MODULE(ZelIoSurfacePool,
           "{\"title\":\"ZelIoSurfacePool\",\"description\":\"Shared surfaces: textures of the share group found by "
           "id.\",\"version\":\"1.0.0\"}")

struct _ZelIoSurface
{
    uint32_t id = 0;
    uint16_t width = 0, height = 0;
    GLuint texture = 0;
    GLsync fence = nullptr;    ///< the last user's work on the surface; later users wait for it
    int64_t lookups = 0;       ///< references held by receivers
    bool inUse = false;        ///< handed out by the pool
    bool quarantined = false;  ///< given back, but not to be handed out before a signal
    bool isFree = false;       ///< in the free list
    bool evicted = false;      ///< left the pool; destroyed when the last receiver lets go
};

namespace {

// Free surfaces kept for reuse (not counting those in quarantine), at most this many bytes.
constexpr uint64_t maximumFreeBytes = 128ull << 20;

struct SurfacePool
{
    std::mutex mutex;
    uint32_t nextId = 1;
    std::unordered_map<uint32_t, _ZelIoSurface *> byId;
    std::list<_ZelIoSurface *> free;  // oldest first
    uint64_t freeBytes = 0;
};

SurfacePool &surfaces()
{
    static SurfacePool *p = new SurfacePool;  // never destroyed
    return *p;
}

uint64_t bytesOf(const _ZelIoSurface *s)
{
    return uint64_t(s->width) * s->height * 4;
}

bool contextIsCurrent()
{
    if (ZelGlContext_isPerforming())
        return true;
    eglBindAPI(EGL_OPENGL_API);
    return eglGetCurrentContext() != EGL_NO_CONTEXT;
}

/// Makes later GL work of the current context wait for the surface's last user. The pool lock is
/// held (fences are replaced and deleted under it).
void waitForFence(_ZelIoSurface *s)
{
    if (s->fence && contextIsCurrent())
        glWaitSync(s->fence, 0, GL_TIMEOUT_IGNORED);
}

/// Records the work sent so far by the current context as the surface's fence. The pool lock is
/// held.
void setFence(_ZelIoSurface *s)
{
    if (!contextIsCurrent())
        return;
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    if (!fence)
        return;
    if (s->fence)
        glDeleteSync(s->fence);
    s->fence = fence;
}

void destroySoon(_ZelIoSurface *s)
{
    ZelGlPool_logVRAMFreed(bytesOf(s));
    ZelGlContext_performSoon([s] {
        glDeleteTextures(1, &s->texture);
        if (s->fence)
            glDeleteSync(s->fence);
        delete s;
    });
}

void unlinkFree(SurfacePool &p, _ZelIoSurface *s)
{
    if (!s->isFree)
        return;
    p.free.remove(s);
    s->isFree = false;
    if (!s->quarantined)
        p.freeBytes -= bytesOf(s);
}

/// Takes the oldest free surfaces out of the pool while there are too many. The pool lock is
/// held; surfaces that nobody looks at any more land in `dead`.
void evict(SurfacePool &p, std::vector<_ZelIoSurface *> &dead)
{
    for (auto it = p.free.begin(); p.freeBytes > maximumFreeBytes && it != p.free.end();)
    {
        _ZelIoSurface *s = *it;
        if (s->quarantined)
        {
            ++it;
            continue;
        }
        it = p.free.erase(it);
        s->isFree = false;
        p.freeBytes -= bytesOf(s);
        s->evicted = true;
        p.byId.erase(s->id);
        if (s->lookups == 0)
            dead.push_back(s);
    }
}

GLuint makeSurfaceTexture(uint16_t width, uint16_t height)
{
    GLint maximumSize = 0;
    glGetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE, &maximumSize);
    if (width > maximumSize || height > maximumSize)
        return 0;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &previous);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_RECTANGLE, name);
    glTexStorage2D(GL_TEXTURE_RECTANGLE, 1, GL_RGBA8, width, height);
    GLint madeWidth = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_WIDTH, &madeWidth);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_RECTANGLE, GLuint(previous));
    if (madeWidth != width)
    {
        glDeleteTextures(1, &name);
        return 0;
    }
    return name;
}

}  // namespace

ZelIoSurfaceHolder ZelIoSurfacePool_use(ZelGlContext /*context*/, uint16_t width, uint16_t height, GLuint *outTexture)
{
    if (outTexture)
        *outTexture = 0;
    if (width == 0 || height == 0)
        return nullptr;
    SurfacePool &p = surfaces();
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        for (auto it = p.free.rbegin(); it != p.free.rend(); ++it)
        {
            _ZelIoSurface *s = *it;
            if (s->quarantined || s->width != width || s->height != height)
                continue;
            unlinkFree(p, s);
            s->inUse = true;
            waitForFence(s);
            if (outTexture)
                *outTexture = s->texture;
            return s;
        }
    }
    GLuint texture = makeSurfaceTexture(width, height);
    if (!texture)
    {
        ZelLogHere("Error: couldn't make a %ux%u shared surface.", unsigned(width), unsigned(height));
        return nullptr;
    }
    auto *s = new _ZelIoSurface;
    s->width = width;
    s->height = height;
    s->texture = texture;
    s->inUse = true;
    ZelGlPool_logVRAMAllocated(bytesOf(s));
    std::lock_guard<std::mutex> lock(p.mutex);
    s->id = p.nextId++;
    p.byId[s->id] = s;
    if (outTexture)
        *outTexture = texture;
    return s;
}

uint32_t ZelIoSurfacePool_getId(ZelIoSurfaceHolder holder)
{
    return holder ? holder->id : 0;
}

uint16_t ZelIoSurfacePool_getWidth(ZelIoSurfaceHolder holder)
{
    return holder ? holder->width : 0;
}

uint16_t ZelIoSurfacePool_getHeight(ZelIoSurfaceHolder holder)
{
    return holder ? holder->height : 0;
}

ZelIoSurfaceRef ZelIoSurfacePool_getIOSurfaceRef(ZelIoSurfaceHolder holder)
{
    return holder;
}

GLuint ZelIoSurfacePool_getTexture(ZelIoSurfaceHolder holder)
{
    return holder ? holder->texture : 0;
}

void ZelIoSurfacePool_disuse(ZelIoSurfaceHolder holder, bool quarantine)
{
    if (!holder)
        return;
    SurfacePool &p = surfaces();
    std::vector<_ZelIoSurface *> dead;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        if (!holder->inUse)
        {
            ZelLogHere("Warning: shared surface %u was given back twice.", holder->id);
            return;
        }
        setFence(holder);
        holder->inUse = false;
        holder->quarantined = quarantine;
        holder->isFree = true;
        p.free.push_back(holder);
        if (!quarantine)
            p.freeBytes += bytesOf(holder);
        evict(p, dead);
    }
    for (_ZelIoSurface *s : dead)
        destroySoon(s);
}

void ZelIoSurfacePool_signal(ZelIoSurfaceRef surface)
{
    if (!surface)
        return;
    SurfacePool &p = surfaces();
    std::vector<_ZelIoSurface *> dead;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        setFence(surface);
        if (!surface->quarantined)
            return;
        surface->quarantined = false;
        if (surface->isFree)
        {
            p.freeBytes += bytesOf(surface);
            evict(p, dead);
        }
    }
    for (_ZelIoSurface *s : dead)
        destroySoon(s);
}

ZelIoSurfaceRef ZelIoSurface_lookup(uint32_t id)
{
    SurfacePool &p = surfaces();
    std::lock_guard<std::mutex> lock(p.mutex);
    auto it = p.byId.find(id);
    if (it == p.byId.end())
        return nullptr;
    ++it->second->lookups;
    return it->second;
}

void ZelIoSurface_retain(ZelIoSurfaceRef surface)
{
    if (!surface)
        return;
    std::lock_guard<std::mutex> lock(surfaces().mutex);
    ++surface->lookups;
}

void ZelIoSurface_release(ZelIoSurfaceRef surface)
{
    if (!surface)
        return;
    bool destroy = false;
    {
        std::lock_guard<std::mutex> lock(surfaces().mutex);
        destroy = --surface->lookups <= 0 && surface->evicted;
    }
    if (destroy)
        destroySoon(surface);
}

uint32_t ZelIoSurface_getId(ZelIoSurfaceRef surface)
{
    return surface ? surface->id : 0;
}

uint16_t ZelIoSurface_getWidth(ZelIoSurfaceRef surface)
{
    return surface ? surface->width : 0;
}

uint16_t ZelIoSurface_getHeight(ZelIoSurfaceRef surface)
{
    return surface ? surface->height : 0;
}

GLuint ZelIoSurface_getTexture(ZelIoSurfaceRef surface)
{
    if (!surface)
        return 0;
    std::lock_guard<std::mutex> lock(surfaces().mutex);
    waitForFence(surface);
    return surface->texture;
}

GLuint ZelIoSurface_makeTextureView(ZelIoSurfaceRef surface)
{
    GLuint source = ZelIoSurface_getTexture(surface);
    if (!source)
        return 0;
    GLuint view = 0;
    glGenTextures(1, &view);
    glTextureView(view, GL_TEXTURE_RECTANGLE, source, GL_RGBA8, 0, 1, 0, 1);
    if (!glIsTexture(view))
    {
        ZelLogHere("Error: couldn't make a texture over shared surface %u.", surface->id);
        glDeleteTextures(1, &view);
        return 0;
    }
    glTextureParameteri(view, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTextureParameteri(view, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTextureParameteri(view, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTextureParameteri(view, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return view;
}

int ZelIoSurface_texImage2D(ZelGlContext /*context*/, GLenum target, GLenum internalFormat, int width, int height,
                            GLenum /*format*/, GLenum /*type*/, ZelIoSurfaceRef surface, unsigned int plane)
{
    if (!surface)
        return ZelGlError_badSurface;
    if (plane != 0 || width != surface->width || height != surface->height)
        return ZelGlError_badValue;
    if (!contextIsCurrent())
        return ZelGlError_badContext;
    GLint bound = 0;
    glGetIntegerv(target == GL_TEXTURE_RECTANGLE ? GL_TEXTURE_BINDING_RECTANGLE : GL_TEXTURE_BINDING_2D, &bound);
    if (!bound)
        return ZelGlError_badValue;
    const ZelGlFormat *storage = ZelGlFormat_find(internalFormat);
    glTexImage2D(target, 0, GLint(storage ? storage->storageFormat : internalFormat), width, height, 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, nullptr);

    GLuint source = ZelIoSurface_getTexture(surface);
    GLint previousRead = 0, previousDraw = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLuint framebuffers[2] = {0, 0};
    glGenFramebuffers(2, framebuffers);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, source, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, GLuint(bound), 0);
    if (scissor)
        glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previousDraw));
    glDeleteFramebuffers(2, framebuffers);
    return ZelGlError_none;
}
