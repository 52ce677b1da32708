#include "framework/gl/ZelIoSurfacePool.h"

#include <EGL/egl.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <list>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "floor/ZelModule.h"
#include "framework/gl/ZelGlPixelStore.h"
#include "framework/gl/ZelGlPool.h"
#include "platform/files/ZelHeldFile.h"

ZEL_MODULE(ZelIoSurfacePool,
           "{\"title\":\"ZelIoSurfacePool\",\"description\":\"Shared surfaces: textures of the share group, and "
           "shared memory for other processes, found by id.\",\"version\":\"1.0.0\"}")

namespace {

/// The start of a surface's shared-memory object; the pixels (BGRA bytes, rows bottom first)
/// follow at `sharedHeaderBytes`. Written by the process that made the surface; a reader in
/// another process only sets `signalled`. The creator holds the object (ZelHeldFile) for as long
/// as its name exists.
struct SharedHeader
{
    uint32_t magic;
    uint32_t version;
    uint32_t width, height;
    uint32_t format;  ///< GL_BGRA
    uint32_t bytesPerRow;
    int32_t creatorPid;  ///< as its own pid namespace numbers it: for people looking, not for liveness
    uint32_t reserved;
    uint64_t reserved2;
    std::atomic<uint64_t> generation;  ///< bumped after each publication of the pixels; 0: none yet
    std::atomic<uint32_t> signalled;   ///< set by a receiver that is done with the published pixels
};

constexpr uint32_t sharedMagic = 0x5a535246;
/// 2: the creator holds the object while it lives (1 recorded its start time instead).
constexpr uint32_t sharedVersion = 2;
constexpr size_t sharedHeaderBytes = 64;
static_assert(sizeof(SharedHeader) <= sharedHeaderBytes);
static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free);

}  // namespace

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

    // Shared memory, through which other processes see the surface.
    SharedHeader *shared = nullptr;  ///< the mapping of the whole object; NULL when it has none
    size_t sharedBytes = 0;
    bool linked = false;             ///< made here and its name still exists
    int heldFd = -1;                 ///< of an object made here: holds it while it is linked
    bool pixelsReserved = false;     ///< memory for the pixels was allocated (made here)
    bool remote = false;             ///< made by another process: `texture` is this process's copy
    uint64_t uploadedGeneration = 0; ///< of a remote surface: the publication `texture` holds
};

namespace {

// Free surfaces kept for reuse (not counting those in quarantine), at most this many bytes.
constexpr uint64_t maximumFreeBytes = 128ull << 20;

struct SurfacePool
{
    std::mutex mutex;
    std::mt19937 ids{std::random_device{}()};
    std::unordered_map<uint32_t, _ZelIoSurface *> byId;
    std::list<_ZelIoSurface *> free;  // oldest first
    uint64_t freeBytes = 0;
    std::unordered_set<uint32_t> linked;  // shared-memory objects of this process to remove at exit
    bool sharingFailed = false;           // a failure to make an object was logged
    pid_t owner = getpid();               // a forked child that exits leaves the objects alone
};

// Shared-memory objects. A surface's object is named by the user and the surface's id, is open to
// its user only (0600), and holds a header and the pixels. Its name goes when the surface leaves
// the pool and at a normal exit; what a crashed process left is removed by a later start, which
// knows it by no one holding it any more (the creator holds each of its objects open and locked
// while it lives, one descriptor per object: see ZelHeldFile.h).

std::string sharedNamePrefix()
{
    return "zel-surface-" + std::to_string(unsigned(geteuid())) + "-";
}

std::string sharedName(uint32_t id)
{
    char hex[16];
    snprintf(hex, sizeof hex, "%08x", id);
    return "/" + sharedNamePrefix() + hex;
}

/// Removes the objects of this user whose creator has ended without removing them: no one holds
/// them. An object that never got its header is removed once it is a minute old; an object of
/// another version is left to the processes of its own build, which may not hold it.
void removeLeftovers()
{
    DIR *dir = opendir("/dev/shm");
    if (!dir)
        return;
    const std::string prefix = sharedNamePrefix();
    while (dirent *entry = readdir(dir))
    {
        if (strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0)
            continue;
        std::string name = std::string("/") + entry->d_name;
        int fd = shm_open(name.c_str(), O_RDONLY | O_NONBLOCK, 0);
        if (fd < 0)
            continue;
        struct stat st, named;
        bool stale = false;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
        {
            SharedHeader h;
            memset(static_cast<void *>(&h), 0, sizeof h);
            if (st.st_size >= off_t(sharedHeaderBytes) && pread(fd, &h, sizeof h, 0) == ssize_t(sizeof h) &&
                h.magic == sharedMagic)
                stale = h.version == sharedVersion;
            else
                stale = time(nullptr) - st.st_mtime > 60;
            // Still the object that was opened: never one that took the name meanwhile.
            stale = stale && ZelHeldFile_isAbandoned(fd) &&
                    fstatat(dirfd(dir), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                    named.st_dev == st.st_dev && named.st_ino == st.st_ino;
        }
        if (stale)
            shm_unlink(name.c_str());
        close(fd);
    }
    closedir(dir);
}

void removeOwnObjectsAtExit();

SurfacePool &surfaces()
{
    static SurfacePool *p = [] {
        removeLeftovers();
        atexit(removeOwnObjectsAtExit);
        return new SurfacePool;  // never destroyed
    }();
    return *p;
}

void removeOwnObjectsAtExit()
{
    SurfacePool &p = surfaces();
    if (p.owner != getpid())
        return;
    // Another thread may still hold the lock at exit; the names are removed either way.
    bool locked = p.mutex.try_lock();
    for (uint32_t id : p.linked)
        shm_unlink(sharedName(id).c_str());
    p.linked.clear();
    if (locked)
        p.mutex.unlock();
}

/// Gives a new surface an id no other surface of this user has and, where it can, its shared
/// object: header written, pixels not yet reserved. The pool lock is held.
void makeShared(SurfacePool &p, _ZelIoSurface *s)
{
    const size_t bytes = sharedHeaderBytes + size_t(s->width) * s->height * 4;
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        uint32_t id = p.ids() & 0x7fffffff;  // shown as a signed 32-bit number by readers
        if (id == 0 || p.byId.contains(id))
            continue;
        s->id = id;
        std::string name = sharedName(id);
        int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        int error = fd < 0 ? errno : 0;
        // Held before it holds anything: until then a start elsewhere takes it for one that a
        // crash left only once it is a minute old.
        if (!error && !ZelHeldFile_hold(fd))
            error = errno;
        if (!error && ftruncate(fd, off_t(bytes)) != 0)
            error = errno;
        if (!error)
            error = posix_fallocate(fd, 0, sharedHeaderBytes);
        void *mapping = error ? MAP_FAILED : mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (!error && mapping == MAP_FAILED)
            error = errno;
        if (error)
        {
            if (fd >= 0)
            {
                shm_unlink(name.c_str());
                close(fd);
            }
            if (!p.sharingFailed)
                ZelLogHere("Warning: a shared surface stays in this process: no shared memory for %s (%s).",
                           name.c_str(), strerror(error));
            p.sharingFailed = true;
            return;
        }
        auto *h = new (mapping) SharedHeader;
        h->magic = sharedMagic;
        h->version = sharedVersion;
        h->width = s->width;
        h->height = s->height;
        h->format = GL_BGRA;
        h->bytesPerRow = uint32_t(s->width) * 4;
        h->creatorPid = int32_t(getpid());
        h->reserved = 0;
        h->reserved2 = 0;
        h->generation.store(0);
        h->signalled.store(0);
        s->shared = h;
        s->sharedBytes = bytes;
        s->linked = true;
        s->heldFd = fd;
        p.linked.insert(id);
        return;
    }
}

/// The surface's name goes: no other process finds it any more. The pool lock is held.
void unlinkShared(SurfacePool &p, _ZelIoSurface *s)
{
    if (!s->linked)
        return;
    shm_unlink(sharedName(s->id).c_str());
    close(s->heldFd);  // once the name has gone: no one finds it not held
    s->heldFd = -1;
    p.linked.erase(s->id);
    s->linked = false;
}

/// Surfaces in quarantine whose receiver in another process signalled them leave it. The pool
/// lock is held.
void takeRemoteSignals(SurfacePool &p)
{
    for (_ZelIoSurface *s : p.free)
        if (s->quarantined && s->shared && s->shared->signalled.load(std::memory_order_acquire))
        {
            s->quarantined = false;
            p.freeBytes += uint64_t(s->width) * s->height * 4;
        }
}

/// Opens the shared object of a surface made by another process of this user. NULL when there is
/// none, it isn't this user's, or its header doesn't match its size or has no pixels yet.
_ZelIoSurface *openRemote(uint32_t id)
{
    int fd = shm_open(sharedName(id).c_str(), O_RDWR | O_NONBLOCK, 0);
    if (fd < 0)
        return nullptr;
    struct stat st;
    SharedHeader h;
    memset(static_cast<void *>(&h), 0, sizeof h);
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0 &&
              st.st_size >= off_t(sharedHeaderBytes) && pread(fd, &h, sizeof h, 0) == ssize_t(sizeof h);
    ok = ok && h.magic == sharedMagic && h.version == sharedVersion && h.format == GL_BGRA && h.width > 0 &&
         h.width <= UINT16_MAX && h.height > 0 && h.height <= UINT16_MAX && h.bytesPerRow == h.width * 4 &&
         uint64_t(st.st_size) == sharedHeaderBytes + uint64_t(h.bytesPerRow) * h.height;
    void *mapping = ok ? mmap(nullptr, size_t(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    close(fd);
    if (mapping == MAP_FAILED)
        return nullptr;
    auto *header = static_cast<SharedHeader *>(mapping);
    if (header->generation.load(std::memory_order_acquire) == 0)
    {
        munmap(mapping, size_t(st.st_size));
        return nullptr;
    }
    auto *s = new _ZelIoSurface;
    s->id = id;
    s->width = uint16_t(h.width);
    s->height = uint16_t(h.height);
    s->shared = header;
    s->sharedBytes = size_t(st.st_size);
    s->remote = true;
    s->evicted = true;  // not in this process's pool: goes with its last reference
    s->lookups = 1;
    return s;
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
    if (!s->remote || s->texture)
        ZelGlPool_logVRAMFreed(bytesOf(s));
    if (s->shared)
        munmap(s->shared, s->sharedBytes);
    s->shared = nullptr;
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
        unlinkShared(p, s);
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

/// Copies what the surface's texture holds into its shared object, for readers in other
/// processes, and clears an earlier receiver's signal. Needs the holder (nobody else writes the
/// surface meanwhile); does its GL work on the current context, or in a perform block.
void publish(_ZelIoSurface *s)
{
    if (!s->shared || s->remote)
        return;
    const size_t pixelBytes = size_t(s->width) * s->height * 4;
    if (!s->pixelsReserved)
    {
        // Reserved now rather than made: a full shared-memory file system is an error here and
        // not a fault at the first write.
        int fd = shm_open(sharedName(s->id).c_str(), O_RDWR | O_NONBLOCK, 0);
        int error = fd < 0 ? errno : posix_fallocate(fd, off_t(sharedHeaderBytes), off_t(pixelBytes));
        if (fd >= 0)
            close(fd);
        if (error)
        {
            ZelLogHere("Error: couldn't give shared surface %08x memory for its pixels (%s).", s->id, strerror(error));
            return;
        }
        s->pixelsReserved = true;
    }
    auto readBack = [&] {
        {
            std::lock_guard<std::mutex> lock(surfaces().mutex);
            waitForFence(s);
        }
        ZelGlTightPixelStore tight(ZelGlTightPixelStore::Side::pack);
        glGetTextureImage(s->texture, 0, GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(pixelBytes),
                          reinterpret_cast<uint8_t *>(s->shared) + sharedHeaderBytes);
    };
    if (contextIsCurrent())
        readBack();
    else
        ZelGlContext_perform([&](ZelGlContext) { readBack(); });
    s->shared->signalled.store(0, std::memory_order_relaxed);
    s->shared->generation.fetch_add(1, std::memory_order_release);
}

/// Brings a remote surface's texture in this process up to the pixels last published: the
/// texture is made at the first use and uploaded again at every use after a new publication. The
/// pool lock is held; a context is current.
void refreshRemote(_ZelIoSurface *s)
{
    uint64_t generation = s->shared->generation.load(std::memory_order_acquire);
    if (!s->texture)
    {
        s->texture = makeSurfaceTexture(s->width, s->height);
        if (!s->texture)
            return;
        ZelGlPool_logVRAMAllocated(bytesOf(s));
    }
    else if (generation == s->uploadedGeneration)
        return;
    {
        ZelGlTightPixelStore tight(ZelGlTightPixelStore::Side::unpack);
        glTextureSubImage2D(s->texture, 0, 0, 0, s->width, s->height, GL_BGRA, GL_UNSIGNED_BYTE,
                            reinterpret_cast<const uint8_t *>(s->shared) + sharedHeaderBytes);
    }
    s->uploadedGeneration = generation;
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
        takeRemoteSignals(p);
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
    makeShared(p, s);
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
    // A surface in quarantine goes to a receiver, who may be in another process.
    if (quarantine && holder->inUse)
        publish(holder);
    std::vector<_ZelIoSurface *> dead;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        if (!holder->inUse)
        {
            ZelLogHere("Warning: shared surface %u was given back twice.", holder->id);
            return;
        }
        takeRemoteSignals(p);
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
    if (surface->remote)
    {
        // Its pool is in the process that made it, which sees this at its next use of the pool.
        surface->shared->signalled.store(1, std::memory_order_release);
        return;
    }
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
        return id ? openRemote(id) : nullptr;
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
    if (surface->remote)
    {
        if (contextIsCurrent())
            refreshRemote(surface);
        return surface->texture;
    }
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
