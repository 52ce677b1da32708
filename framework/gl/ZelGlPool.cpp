#include "framework/gl/ZelGlPool.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "framework/ZelModule.h"

ZEL_MODULE(ZelGlPool,
           "{\"title\":\"ZelGlPool\",\"description\":\"Pools of GL textures, buffers and shared surfaces; "
           "shader and program caches.\",\"version\":\"1.0.0\"}")

namespace {

// Free textures and buffers kept for reuse, at most this many bytes each; the oldest go first.
constexpr uint64_t maximumFreeTextureBytes = 256ull << 20;
constexpr uint64_t maximumFreeBufferBytes = 64ull << 20;

std::atomic<int64_t> vramAllocated{0};

struct TextureKey
{
    int kind;
    GLenum target;
    GLenum internalFormat;
    uint16_t width, height;
    bool operator<(const TextureKey &o) const
    {
        return std::tie(kind, target, internalFormat, width, height) <
               std::tie(o.kind, o.target, o.internalFormat, o.width, o.height);
    }
};

struct TextureEntry
{
    TextureKey real{};
    bool storageKnown = false;  ///< made by the pool: `real` is what the texture is
    int64_t references = 0;
    ZelGlTexture_FreeCallback callback = nullptr;
    void *callbackContext = nullptr;
    bool isFree = false;
    std::list<GLuint>::iterator freePosition;
};

struct BufferKey
{
    int kind;
    uint64_t size;
    bool operator<(const BufferKey &o) const { return std::tie(kind, size) < std::tie(o.kind, o.size); }
};

struct BufferEntry
{
    BufferKey real{};
    int64_t references = 0;
    bool isFree = false;
    std::list<GLuint>::iterator freePosition;
};

struct Pool
{
    std::mutex mutex;

    std::unordered_map<GLuint, TextureEntry> textures;
    std::map<TextureKey, std::list<GLuint>> freeTextures;  // per key, most recently freed last
    std::list<GLuint> freeTextureOrder;                     // all free textures, oldest first
    uint64_t freeTextureBytes = 0;

    std::unordered_map<GLuint, BufferEntry> buffers;
    std::map<BufferKey, std::list<GLuint>> freeBuffers;
    std::list<GLuint> freeBufferOrder;
    uint64_t freeBufferBytes = 0;
};

Pool &pool()
{
    static Pool *p = new Pool;  // never destroyed
    return *p;
}

bool isDepthFormat(GLenum format)
{
    switch (format)
    {
    case GL_DEPTH_COMPONENT:
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT24:
    case GL_DEPTH_COMPONENT32:
    case GL_DEPTH_COMPONENT32F:
        return true;
    default:
        return false;
    }
}

bool isIntegerFormat(GLenum internalFormat)
{
    switch (internalFormat)
    {
    case GL_RGBA16I:
    case GL_RGBA16UI:
    case GL_RGBA8I:
    case GL_RGBA8UI:
    case GL_RGBA32I:
    case GL_RGBA32UI:
        return true;
    default:
        return false;
    }
}

/// The storage that stands for a requested internal format: depth gets a sized 24-bit buffer and
/// the BGR orders (not internal formats in desktop GL) their RGB counterparts.
GLenum storageFormat(GLenum internalFormat)
{
    switch (internalFormat)
    {
    case GL_DEPTH_COMPONENT:
        return GL_DEPTH_COMPONENT24;
    case GL_BGRA:
        return GL_RGBA8;
    case GL_BGR:
        return GL_RGB8;
    default:
        return internalFormat;
    }
}

uint64_t textureBytes(const TextureKey &key)
{
    return uint64_t(key.width) * key.height * ZelGlTexture_getBytesPerPixelForInternalFormat(key.internalFormat);
}

GLenum bindingQuery(GLenum target)
{
    return target == GL_TEXTURE_RECTANGLE ? GL_TEXTURE_BINDING_RECTANGLE : GL_TEXTURE_BINDING_2D;
}

void setDefaultParameters(GLuint name)
{
    glTextureParameteri(name, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTextureParameteri(name, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTextureParameteri(name, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTextureParameteri(name, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

/// Makes a texture with storage; 0 when GL refuses.
GLuint makeTexture(GLenum target, GLenum internalFormat, uint16_t width, uint16_t height, GLenum format)
{
    GLint maximumSize = 0;
    glGetIntegerv(target == GL_TEXTURE_RECTANGLE ? GL_MAX_RECTANGLE_TEXTURE_SIZE : GL_MAX_TEXTURE_SIZE, &maximumSize);
    if (width > maximumSize || height > maximumSize)
        return 0;
    GLenum uploadFormat = format ? format : GL_BGRA;
    GLenum type = ZelGlTexture_getType(uploadFormat);
    if (isDepthFormat(internalFormat))
    {
        uploadFormat = GL_DEPTH_COMPONENT;
        type = GL_UNSIGNED_INT;
    }
    else if (isIntegerFormat(internalFormat))
    {
        uploadFormat = GL_RGBA_INTEGER;
        type = GL_INT;
    }
    GLint previous = 0;
    glGetIntegerv(bindingQuery(target), &previous);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(target, name);
    glTexImage2D(target, 0, GLint(storageFormat(internalFormat)), width, height, 0, uploadFormat, type, nullptr);
    GLint madeWidth = 0;
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &madeWidth);
    glBindTexture(target, GLuint(previous));
    if (madeWidth != width)
    {
        glDeleteTextures(1, &name);
        return 0;
    }
    setDefaultParameters(name);
    return name;
}

void deleteTextureSoon(GLuint name)
{
    ZelGlContext_performSoon([name] { glDeleteTextures(1, &name); });
}

/// Takes a free texture out of the free lists. The pool lock is held.
void unlinkFreeTexture(Pool &p, GLuint name, TextureEntry &entry)
{
    if (!entry.isFree)
        return;
    auto &list = p.freeTextures[entry.real];
    list.remove(name);
    if (list.empty())
        p.freeTextures.erase(entry.real);
    p.freeTextureOrder.erase(entry.freePosition);
    p.freeTextureBytes -= textureBytes(entry.real);
    entry.isFree = false;
}

/// Puts a known texture among the free ones; the oldest free ones beyond the limit leave the pool
/// and land in `evicted` for deletion once the lock is let go. The pool lock is held.
void addFreeTexture(Pool &p, GLuint name, TextureEntry &entry, std::vector<GLuint> &evicted)
{
    if (entry.isFree)
        return;
    entry.references = 0;
    entry.callback = nullptr;
    entry.callbackContext = nullptr;
    entry.isFree = true;
    p.freeTextures[entry.real].push_back(name);
    entry.freePosition = p.freeTextureOrder.insert(p.freeTextureOrder.end(), name);
    p.freeTextureBytes += textureBytes(entry.real);
    while (p.freeTextureBytes > maximumFreeTextureBytes && !p.freeTextureOrder.empty())
    {
        GLuint oldest = p.freeTextureOrder.front();
        TextureEntry &old = p.textures[oldest];
        uint64_t bytes = textureBytes(old.real);
        unlinkFreeTexture(p, oldest, old);
        p.textures.erase(oldest);
        vramAllocated -= int64_t(bytes);
        evicted.push_back(oldest);
    }
}

void deleteTexturesSoon(const std::vector<GLuint> &names)
{
    for (GLuint name : names)
        deleteTextureSoon(name);
}

/// A texture whose storage the pool did not make: learn its real size from GL, then keep it under
/// that size (or drop it when it is no texture any more).
void adoptUnknownTextureSoon(GLuint name, TextureKey claimed)
{
    ZelGlContext_performSoon([name, claimed] {
        if (!glIsTexture(name))
            return;
        GLint width = 0, height = 0;
        glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_WIDTH, &width);
        glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_HEIGHT, &height);
        Pool &p = pool();
        std::vector<GLuint> evicted;
        std::unique_lock<std::mutex> lock(p.mutex);
        auto it = p.textures.find(name);
        if ((it != p.textures.end() && (it->second.references > 0 || it->second.isFree)) || width <= 0 ||
            height <= 0 || width > UINT16_MAX || height > UINT16_MAX ||
            (claimed.target != GL_TEXTURE_2D && claimed.target != GL_TEXTURE_RECTANGLE))
        {
            if (it == p.textures.end() || (it->second.references <= 0 && !it->second.isFree))
            {
                if (it != p.textures.end())
                    p.textures.erase(it);
                glDeleteTextures(1, &name);
            }
            return;
        }
        TextureEntry &entry = p.textures[name];
        entry.real = TextureKey{ZelGlTexture_kindAllocated, claimed.target, claimed.internalFormat, uint16_t(width),
                                uint16_t(height)};
        entry.storageKnown = true;
        vramAllocated += int64_t(textureBytes(entry.real));
        setDefaultParameters(name);
        addFreeTexture(p, name, entry, evicted);
        lock.unlock();
        deleteTexturesSoon(evicted);
    });
}

/// The texture's last reference went (or it was handed back): its callback, the free list, or
/// deletion. Takes the pool lock.
void textureUnused(int kind, GLenum target, GLenum internalFormat, uint16_t width, uint16_t height, GLuint name)
{
    if (!name)
        return;
    Pool &p = pool();
    ZelGlTexture_FreeCallback callback = nullptr;
    void *callbackContext = nullptr;
    ZelGlTextureRecord record{name, internalFormat, target, width, height};
    bool adopt = false;
    std::vector<GLuint> toDelete;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        auto it = p.textures.find(name);
        if (it == p.textures.end())
        {
            if (kind == ZelGlTexture_kindIoSurface)
                toDelete.push_back(name);
            else
                adopt = true;
        }
        else if (it->second.isFree)
            return;
        else if (it->second.callback)
        {
            TextureEntry &entry = it->second;
            callback = entry.callback;
            callbackContext = entry.callbackContext;
            if (entry.storageKnown)
                record = ZelGlTextureRecord{name, entry.real.internalFormat, entry.real.target, entry.real.width,
                                            entry.real.height};
            p.textures.erase(it);
        }
        else if (it->second.storageKnown && it->second.real.kind == ZelGlTexture_kindIoSurface)
        {
            p.textures.erase(it);
            toDelete.push_back(name);
        }
        else if (it->second.storageKnown)
            addFreeTexture(p, name, it->second, toDelete);
        else
        {
            p.textures.erase(it);
            adopt = true;
        }
    }
    deleteTexturesSoon(toDelete);
    if (adopt)
        adoptUnknownTextureSoon(name, TextureKey{kind, target, internalFormat, width, height});
    if (callback)
        callback(&record, callbackContext);
}

}  // namespace

// Textures.

GLuint ZelGlTexturePool_use(ZelGlContext context, int allocationKind, GLenum target, GLenum internalFormat,
                            uint16_t width, uint16_t height, GLenum format, ZelIoSurfaceRef ioSurface)
{
    Pool &p = pool();
    if (allocationKind == ZelGlTexture_kindNameOnly)
    {
        GLuint name = 0;
        glGenTextures(1, &name);
        std::lock_guard<std::mutex> lock(p.mutex);
        TextureEntry &entry = p.textures[name];
        entry = TextureEntry();
        entry.real = TextureKey{allocationKind, target, internalFormat, width, height};
        return name;
    }
    if (allocationKind == ZelGlTexture_kindIoSurface)
    {
        if (!ioSurface || target != GL_TEXTURE_RECTANGLE)
        {
            ZelLogHere("Error: a shared-surface texture needs a surface and the rectangle target.");
            return 0;
        }
        GLuint name = ZelIoSurface_makeTextureView(ioSurface);
        if (!name)
            return 0;
        std::lock_guard<std::mutex> lock(p.mutex);
        TextureEntry &entry = p.textures[name];
        entry = TextureEntry();
        entry.real = TextureKey{allocationKind, target, internalFormat, ZelIoSurface_getWidth(ioSurface),
                                ZelIoSurface_getHeight(ioSurface)};
        entry.storageKnown = true;
        return name;
    }
    if (allocationKind != ZelGlTexture_kindAllocated || width == 0 || height == 0 ||
        (target != GL_TEXTURE_2D && target != GL_TEXTURE_RECTANGLE))
        return 0;

    TextureKey key{allocationKind, target, internalFormat, width, height};
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        auto it = p.freeTextures.find(key);
        if (it != p.freeTextures.end() && !it->second.empty())
        {
            GLuint name = it->second.back();
            TextureEntry &entry = p.textures[name];
            unlinkFreeTexture(p, name, entry);
            setDefaultParameters(name);
            return name;
        }
    }
    GLuint name = makeTexture(target, internalFormat, width, height, format);
    if (!name)
        return 0;
    std::lock_guard<std::mutex> lock(p.mutex);
    TextureEntry &entry = p.textures[name];
    entry = TextureEntry();
    entry.real = key;
    entry.storageKnown = true;
    vramAllocated += int64_t(textureBytes(key));
    return name;
}

void ZelGlTexture_retain(GLuint name, ZelGlTexture_FreeCallback callback, void *callbackContext)
{
    if (!name)
        return;
    Pool &p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    TextureEntry &entry = p.textures[name];
    unlinkFreeTexture(p, name, entry);
    ++entry.references;
    if (callback)
    {
        entry.callback = callback;
        entry.callbackContext = callbackContext;
    }
}

void ZelGlTexture_release(int allocationKind, GLenum target, GLenum internalFormat, uint16_t width, uint16_t height,
                          GLuint name)
{
    if (!name)
        return;
    Pool &p = pool();
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        auto it = p.textures.find(name);
        if (it != p.textures.end())
        {
            if (it->second.isFree)
                return;
            if (--it->second.references > 0)
                return;
        }
    }
    textureUnused(allocationKind, target, internalFormat, width, height, name);
}

void ZelGlTexturePool_disuse(int allocationKind, GLenum target, GLenum internalFormat, uint16_t width, uint16_t height,
                             GLuint name)
{
    if (!name)
        return;
    Pool &p = pool();
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        auto it = p.textures.find(name);
        if (it != p.textures.end())
        {
            if (it->second.references > 0)
            {
                ZelLogHere("Warning: texture %u is still referenced; not taking it back.", name);
                return;
            }
            it->second.callback = nullptr;
        }
    }
    textureUnused(allocationKind, target, internalFormat, width, height, name);
}

bool ZelGlTexture_getSize(GLuint name, uint16_t *width, uint16_t *height)
{
    Pool &p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    auto it = p.textures.find(name);
    if (it == p.textures.end() || !it->second.storageKnown)
        return false;
    if (width)
        *width = it->second.real.width;
    if (height)
        *height = it->second.real.height;
    return true;
}

namespace {

/// Bytes of one pixel in client memory for a format and type; 0 when unknown.
uint64_t clientBytesPerPixel(GLenum format, GLenum type)
{
    switch (type)
    {
    case GL_UNSIGNED_INT_8_8_8_8:
    case GL_UNSIGNED_INT_8_8_8_8_REV:
    case GL_UNSIGNED_INT_10_10_10_2:
    case GL_UNSIGNED_INT_2_10_10_10_REV:
        return 4;
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_5_6_5_REV:
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_4_4_4_4_REV:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_1_5_5_5_REV:
        return 2;
    case GL_UNSIGNED_BYTE:
    case GL_BYTE:
        return ZelGlTexture_getChannelCount(format);
    case GL_UNSIGNED_SHORT:
    case GL_SHORT:
    case GL_HALF_FLOAT:
        return 2ull * ZelGlTexture_getChannelCount(format);
    case GL_UNSIGNED_INT:
    case GL_INT:
    case GL_FLOAT:
        return 4ull * ZelGlTexture_getChannelCount(format);
    default:
        return 0;
    }
}

}  // namespace

bool ZelGlTexture_read(GLuint name, GLenum format, GLenum type, uint64_t bufferSize, void *buffer)
{
    if (!name || !buffer)
        return false;
    GLint width = 0, height = 0, alignment = 4;
    glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_WIDTH, &width);
    glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_HEIGHT, &height);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    uint64_t pixelBytes = clientBytesPerPixel(format, type);
    if (width <= 0 || height <= 0 || pixelBytes == 0 || alignment <= 0)
        return false;
    uint64_t rowBytes = (uint64_t(width) * pixelBytes + uint64_t(alignment) - 1) / uint64_t(alignment) *
                        uint64_t(alignment);
    uint64_t needed = rowBytes * uint64_t(height - 1) + uint64_t(width) * pixelBytes;
    if (needed > bufferSize || bufferSize > uint64_t(INT32_MAX))
        return false;
    glGetTextureImage(name, 0, format, type, GLsizei(bufferSize), buffer);
    return true;
}

uint64_t ZelGlTexturePool_getFreeCount(void)
{
    Pool &p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.freeTextureOrder.size();
}

GLenum ZelGlTexture_getType(GLenum format)
{
    switch (format)
    {
    case GL_BGRA:
    case GL_RGBA:
        return GL_UNSIGNED_INT_8_8_8_8_REV;
    case GL_DEPTH_COMPONENT:
        return GL_UNSIGNED_SHORT;
    default:
        return GL_UNSIGNED_BYTE;
    }
}

uint8_t ZelGlTexture_getChannelCount(GLenum format)
{
    switch (format)
    {
    case GL_RED:
    case GL_RED_INTEGER:
    case GL_ALPHA:
    case GL_ALPHA8:
    case GL_LUMINANCE:
    case GL_LUMINANCE8:
    case GL_LUMINANCE16F_ARB:
    case GL_LUMINANCE32F_ARB:
    case GL_R8:
    case GL_R16:
    case GL_R16F:
    case GL_R32F:
    case GL_DEPTH_COMPONENT:
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT24:
    case GL_DEPTH_COMPONENT32:
    case GL_DEPTH_COMPONENT32F:
        return 1;
    case GL_RG:
    case GL_LUMINANCE_ALPHA:
    case GL_LUMINANCE8_ALPHA8:
    case GL_LUMINANCE_ALPHA16F_ARB:
    case GL_LUMINANCE_ALPHA32F_ARB:
    case GL_RG8:
    case GL_RG16F:
    case GL_RG32F:
        return 2;
    case GL_RGB:
    case GL_BGR:
    case GL_RGB8:
    case GL_RGB16:
    case GL_RGB16F_ARB:
    case GL_RGB32F_ARB:
    case GL_SRGB8:
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
        return 3;
    default:
        return 4;
    }
}

uint8_t ZelGlTexture_getBytesPerPixelForInternalFormat(GLenum internalFormat)
{
    switch (internalFormat)
    {
    case GL_LUMINANCE:
    case GL_LUMINANCE8:
    case GL_ALPHA:
    case GL_ALPHA8:
    case GL_RED:
    case GL_R8:
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
        return 1;
    case GL_LUMINANCE_ALPHA:
    case GL_LUMINANCE8_ALPHA8:
    case GL_RG:
    case GL_RG8:
    case GL_LUMINANCE16F_ARB:
    case GL_R16:
    case GL_R16F:
    case GL_DEPTH_COMPONENT16:
        return 2;
    case GL_RGB:
    case GL_BGR:
    case GL_RGB8:
    case GL_SRGB8:
        return 3;
    case GL_LUMINANCE_ALPHA16F_ARB:
    case GL_RG16F:
    case GL_LUMINANCE32F_ARB:
    case GL_R32F:
    case GL_DEPTH_COMPONENT:
    case GL_DEPTH_COMPONENT24:
    case GL_DEPTH_COMPONENT32:
    case GL_DEPTH_COMPONENT32F:
        return 4;
    case GL_RGB16:
    case GL_RGB16F_ARB:
        return 6;
    case GL_RGBA16:
    case GL_RGBA16F_ARB:
    case GL_RGBA16I:
    case GL_LUMINANCE_ALPHA32F_ARB:
    case GL_RG32F:
        return 8;
    case GL_RGB32F_ARB:
        return 12;
    case GL_RGBA32F_ARB:
        return 16;
    default:
        return 4;
    }
}

uint8_t ZelGlTexture_getBytesPerPixel(GLenum internalFormat, GLenum format)
{
    unsigned internalChannels = ZelGlTexture_getChannelCount(internalFormat);
    unsigned bytesPerChannel = ZelGlTexture_getBytesPerPixelForInternalFormat(internalFormat) / internalChannels;
    if (bytesPerChannel == 0)
        bytesPerChannel = 1;
    return uint8_t(ZelGlTexture_getChannelCount(format) * bytesPerChannel);
}

uint64_t ZelGlTexture_getMaximumTextureBytes(ZelGlContext context)
{
    if (!context)
        return 0;
    static std::once_flag once;
    static bool hasNvx = false, hasAti = false;
    std::call_once(once, [] {
        GLint count = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i)
        {
            const char *e = reinterpret_cast<const char *>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
            if (e && strcmp(e, "GL_NVX_gpu_memory_info") == 0)
                hasNvx = true;
            if (e && strcmp(e, "GL_ATI_meminfo") == 0)
                hasAti = true;
        }
    });
    GLint kilobytes[4] = {0, 0, 0, 0};
    if (hasNvx)
        glGetIntegerv(0x9049 /* GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX */, kilobytes);
    else if (hasAti)
        glGetIntegerv(0x87FC /* GL_TEXTURE_FREE_MEMORY_ATI */, kilobytes);
    return kilobytes[0] > 0 ? uint64_t(kilobytes[0]) * 1024 : 0;
}

bool ZelGlTexture_formatHasAlphaChannel(GLenum internalFormat)
{
    switch (internalFormat)
    {
    case GL_RGBA:
    case GL_BGRA:
    case GL_RGBA8:
    case GL_RGBA16:
    case GL_RGBA16F_ARB:
    case GL_RGBA32F_ARB:
    case GL_RGBA16I:
    case GL_RGBA_INTEGER:
    case GL_BGRA_INTEGER:
    case GL_RGB10_A2:
    case GL_SRGB8_ALPHA8:
    case GL_ALPHA:
    case GL_ALPHA8:
    case GL_LUMINANCE_ALPHA:
    case GL_LUMINANCE8_ALPHA8:
    case GL_LUMINANCE_ALPHA16F_ARB:
    case GL_LUMINANCE_ALPHA32F_ARB:
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
        return true;
    default:
        return false;
    }
}

// Buffers.

namespace {

void unlinkFreeBuffer(Pool &p, GLuint name, BufferEntry &entry)
{
    if (!entry.isFree)
        return;
    auto &list = p.freeBuffers[entry.real];
    list.remove(name);
    if (list.empty())
        p.freeBuffers.erase(entry.real);
    p.freeBufferOrder.erase(entry.freePosition);
    p.freeBufferBytes -= entry.real.size;
    entry.isFree = false;
}

void addFreeBuffer(Pool &p, GLuint name, BufferEntry &entry, std::vector<GLuint> &evicted)
{
    if (entry.isFree)
        return;
    entry.references = 0;
    entry.isFree = true;
    p.freeBuffers[entry.real].push_back(name);
    entry.freePosition = p.freeBufferOrder.insert(p.freeBufferOrder.end(), name);
    p.freeBufferBytes += entry.real.size;
    while (p.freeBufferBytes > maximumFreeBufferBytes && !p.freeBufferOrder.empty())
    {
        GLuint oldest = p.freeBufferOrder.front();
        BufferEntry &old = p.buffers[oldest];
        uint64_t bytes = old.real.size;
        unlinkFreeBuffer(p, oldest, old);
        p.buffers.erase(oldest);
        vramAllocated -= int64_t(bytes);
        evicted.push_back(oldest);
    }
}

}  // namespace

GLuint ZelGlPool_use(ZelGlContext context, int bufferKind, uint64_t size)
{
    if (bufferKind != ZelGlBuffer_kindVertexArray && bufferKind != ZelGlBuffer_kindElement)
        return 0;
    Pool &p = pool();
    BufferKey key{bufferKind, size};
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        auto it = p.freeBuffers.find(key);
        if (it != p.freeBuffers.end() && !it->second.empty())
        {
            GLuint name = it->second.back();
            unlinkFreeBuffer(p, name, p.buffers[name]);
            return name;
        }
    }
    // Buffers are filled through GL_ARRAY_BUFFER whatever their kind, so that making one never
    // touches the element binding of a bound vertex array.
    GLint previous = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previous);
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(GL_ARRAY_BUFFER, name);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size), nullptr, GL_STATIC_DRAW);
    GLint64 madeSize = -1;
    glGetBufferParameteri64v(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &madeSize);
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(previous));
    if (madeSize != GLint64(size))
    {
        glDeleteBuffers(1, &name);
        return 0;
    }
    std::lock_guard<std::mutex> lock(p.mutex);
    BufferEntry &entry = p.buffers[name];
    entry = BufferEntry();
    entry.real = key;
    vramAllocated += int64_t(size);
    return name;
}

void ZelGlPool_retainF(GLuint name, const char *file, unsigned int line, const char *func)
{
    if (!name)
        return;
    Pool &p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    auto it = p.buffers.find(name);
    if (it == p.buffers.end())
    {
        ZelLog(ZelLog_moduleName, file, line, func, "Warning: buffer %u doesn't belong to the pool.", name);
        return;
    }
    unlinkFreeBuffer(p, name, it->second);
    ++it->second.references;
}

void ZelGlPool_releaseF(int bufferKind, uint64_t size, GLuint name, const char *file, unsigned int line,
                        const char *func)
{
    if (!name)
        return;
    Pool &p = pool();
    std::vector<GLuint> evicted;
    std::unique_lock<std::mutex> lock(p.mutex);
    auto it = p.buffers.find(name);
    if (it == p.buffers.end())
    {
        ZelLog(ZelLog_moduleName, file, line, func, "Warning: buffer %u doesn't belong to the pool.", name);
        return;
    }
    BufferEntry &entry = it->second;
    if (entry.isFree)
        return;
    if (--entry.references > 0)
        return;
    if (entry.real.kind != bufferKind || entry.real.size != size)
        ZelLog(ZelLog_moduleName, file, line, func,
               "Warning: buffer %u released as kind %d, %" PRIu64 " bytes; it is kind %d, %" PRIu64 " bytes.", name,
               bufferKind, size, entry.real.kind, entry.real.size);
    addFreeBuffer(p, name, entry, evicted);
    lock.unlock();
    for (GLuint oldest : evicted)
        ZelGlContext_performSoon([oldest] { glDeleteBuffers(1, &oldest); });
}

// Bookkeeping.

void ZelGlPool_logVRAMAllocated(uint64_t bytes)
{
    vramAllocated += int64_t(bytes);
}

void ZelGlPool_logVRAMFreed(uint64_t bytes)
{
    vramAllocated -= int64_t(bytes);
}

int64_t ZelGlPool_getVRAMAllocated(void)
{
    return vramAllocated.load();
}

// Constant names.

namespace {

struct ConstantName
{
    GLenum value;
    const char *name;
};

#define ZEL_GL_NAME(c) {c, #c}

// Where several names share a value, the first one listed wins.
const ConstantName constantNames[] = {
    {0, "GL_ZERO"},
    {1, "GL_ONE"},
    ZEL_GL_NAME(GL_LINE_LOOP),
    ZEL_GL_NAME(GL_LINE_STRIP),
    ZEL_GL_NAME(GL_TRIANGLES),
    ZEL_GL_NAME(GL_TRIANGLE_STRIP),
    ZEL_GL_NAME(GL_TRIANGLE_FAN),
    ZEL_GL_NAME(GL_LESS),
    ZEL_GL_NAME(GL_EQUAL),
    ZEL_GL_NAME(GL_LEQUAL),
    ZEL_GL_NAME(GL_GREATER),
    ZEL_GL_NAME(GL_GEQUAL),
    ZEL_GL_NAME(GL_ALWAYS),
    ZEL_GL_NAME(GL_SRC_COLOR),
    ZEL_GL_NAME(GL_ONE_MINUS_SRC_COLOR),
    ZEL_GL_NAME(GL_SRC_ALPHA),
    ZEL_GL_NAME(GL_ONE_MINUS_SRC_ALPHA),
    ZEL_GL_NAME(GL_DST_ALPHA),
    ZEL_GL_NAME(GL_ONE_MINUS_DST_ALPHA),
    ZEL_GL_NAME(GL_DST_COLOR),
    ZEL_GL_NAME(GL_ONE_MINUS_DST_COLOR),
    ZEL_GL_NAME(GL_FRONT),
    ZEL_GL_NAME(GL_BACK),
    ZEL_GL_NAME(GL_FRONT_AND_BACK),
    ZEL_GL_NAME(GL_INVALID_ENUM),
    ZEL_GL_NAME(GL_INVALID_VALUE),
    ZEL_GL_NAME(GL_INVALID_OPERATION),
    ZEL_GL_NAME(GL_STACK_OVERFLOW),
    ZEL_GL_NAME(GL_STACK_UNDERFLOW),
    ZEL_GL_NAME(GL_OUT_OF_MEMORY),
    ZEL_GL_NAME(GL_INVALID_FRAMEBUFFER_OPERATION),
    ZEL_GL_NAME(GL_CW),
    ZEL_GL_NAME(GL_CCW),
    ZEL_GL_NAME(GL_CULL_FACE),
    ZEL_GL_NAME(GL_DEPTH_TEST),
    ZEL_GL_NAME(GL_BLEND),
    ZEL_GL_NAME(GL_TEXTURE_1D),
    ZEL_GL_NAME(GL_TEXTURE_2D),
    ZEL_GL_NAME(GL_BYTE),
    ZEL_GL_NAME(GL_UNSIGNED_BYTE),
    ZEL_GL_NAME(GL_SHORT),
    ZEL_GL_NAME(GL_UNSIGNED_SHORT),
    ZEL_GL_NAME(GL_INT),
    ZEL_GL_NAME(GL_UNSIGNED_INT),
    ZEL_GL_NAME(GL_FLOAT),
    ZEL_GL_NAME(GL_DOUBLE),
    ZEL_GL_NAME(GL_HALF_FLOAT),
    ZEL_GL_NAME(GL_COLOR_INDEX),
    ZEL_GL_NAME(GL_STENCIL_INDEX),
    ZEL_GL_NAME(GL_DEPTH_COMPONENT),
    ZEL_GL_NAME(GL_RED),
    ZEL_GL_NAME(GL_GREEN),
    ZEL_GL_NAME(GL_BLUE),
    ZEL_GL_NAME(GL_ALPHA),
    ZEL_GL_NAME(GL_RGB),
    ZEL_GL_NAME(GL_RGBA),
    ZEL_GL_NAME(GL_LUMINANCE),
    ZEL_GL_NAME(GL_LUMINANCE_ALPHA),
    ZEL_GL_NAME(GL_NEAREST),
    ZEL_GL_NAME(GL_LINEAR),
    ZEL_GL_NAME(GL_NEAREST_MIPMAP_NEAREST),
    ZEL_GL_NAME(GL_LINEAR_MIPMAP_NEAREST),
    ZEL_GL_NAME(GL_NEAREST_MIPMAP_LINEAR),
    ZEL_GL_NAME(GL_LINEAR_MIPMAP_LINEAR),
    ZEL_GL_NAME(GL_TEXTURE_MAG_FILTER),
    ZEL_GL_NAME(GL_TEXTURE_MIN_FILTER),
    ZEL_GL_NAME(GL_TEXTURE_WRAP_S),
    ZEL_GL_NAME(GL_TEXTURE_WRAP_T),
    ZEL_GL_NAME(GL_REPEAT),
    ZEL_GL_NAME(GL_FUNC_ADD),
    ZEL_GL_NAME(GL_MIN),
    ZEL_GL_NAME(GL_MAX),
    ZEL_GL_NAME(GL_FUNC_SUBTRACT),
    ZEL_GL_NAME(GL_FUNC_REVERSE_SUBTRACT),
    ZEL_GL_NAME(GL_UNSIGNED_INT_8_8_8_8),
    ZEL_GL_NAME(GL_RGB8),
    ZEL_GL_NAME(GL_RGB16),
    ZEL_GL_NAME(GL_RGBA8),
    ZEL_GL_NAME(GL_RGB10_A2),
    ZEL_GL_NAME(GL_RGBA16),
    ZEL_GL_NAME(GL_ALPHA8),
    ZEL_GL_NAME(GL_LUMINANCE8),
    ZEL_GL_NAME(GL_LUMINANCE8_ALPHA8),
    ZEL_GL_NAME(GL_TEXTURE_3D),
    ZEL_GL_NAME(GL_BGR),
    ZEL_GL_NAME(GL_BGRA),
    ZEL_GL_NAME(GL_CLAMP_TO_BORDER),
    ZEL_GL_NAME(GL_CLAMP_TO_EDGE),
    ZEL_GL_NAME(GL_DEPTH_COMPONENT16),
    ZEL_GL_NAME(GL_DEPTH_COMPONENT24),
    ZEL_GL_NAME(GL_DEPTH_COMPONENT32),
    ZEL_GL_NAME(GL_RG),
    ZEL_GL_NAME(GL_RG_INTEGER),
    ZEL_GL_NAME(GL_R8),
    ZEL_GL_NAME(GL_R16),
    ZEL_GL_NAME(GL_RG8),
    ZEL_GL_NAME(GL_RG16),
    ZEL_GL_NAME(GL_R16F),
    ZEL_GL_NAME(GL_R32F),
    ZEL_GL_NAME(GL_RG16F),
    ZEL_GL_NAME(GL_RG32F),
    ZEL_GL_NAME(GL_UNSIGNED_SHORT_5_6_5),
    ZEL_GL_NAME(GL_UNSIGNED_INT_8_8_8_8_REV),
    ZEL_GL_NAME(GL_MIRRORED_REPEAT),
    ZEL_GL_NAME(GL_COMPRESSED_RGB_S3TC_DXT1_EXT),
    ZEL_GL_NAME(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT),
    ZEL_GL_NAME(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT),
    ZEL_GL_NAME(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT),
    ZEL_GL_NAME(GL_TEXTURE0),
    ZEL_GL_NAME(GL_TEXTURE_RECTANGLE),
    ZEL_GL_NAME(GL_TEXTURE_CUBE_MAP),
    ZEL_GL_NAME(GL_RGBA32F_ARB),
    ZEL_GL_NAME(GL_RGB32F_ARB),
    ZEL_GL_NAME(GL_LUMINANCE32F_ARB),
    ZEL_GL_NAME(GL_LUMINANCE_ALPHA32F_ARB),
    ZEL_GL_NAME(GL_RGBA16F_ARB),
    ZEL_GL_NAME(GL_RGB16F_ARB),
    ZEL_GL_NAME(GL_LUMINANCE16F_ARB),
    ZEL_GL_NAME(GL_LUMINANCE_ALPHA16F_ARB),
    ZEL_GL_NAME(GL_ARRAY_BUFFER),
    ZEL_GL_NAME(GL_ELEMENT_ARRAY_BUFFER),
    ZEL_GL_NAME(GL_STREAM_DRAW),
    ZEL_GL_NAME(GL_STATIC_DRAW),
    ZEL_GL_NAME(GL_DYNAMIC_DRAW),
    ZEL_GL_NAME(GL_FRAGMENT_SHADER),
    ZEL_GL_NAME(GL_VERTEX_SHADER),
    ZEL_GL_NAME(GL_FLOAT_VEC2),
    ZEL_GL_NAME(GL_FLOAT_VEC3),
    ZEL_GL_NAME(GL_FLOAT_VEC4),
    ZEL_GL_NAME(GL_INT_VEC2),
    ZEL_GL_NAME(GL_INT_VEC3),
    ZEL_GL_NAME(GL_INT_VEC4),
    ZEL_GL_NAME(GL_BOOL),
    ZEL_GL_NAME(GL_FLOAT_MAT2),
    ZEL_GL_NAME(GL_FLOAT_MAT3),
    ZEL_GL_NAME(GL_FLOAT_MAT4),
    ZEL_GL_NAME(GL_SAMPLER_2D),
    ZEL_GL_NAME(GL_SAMPLER_CUBE),
    ZEL_GL_NAME(GL_SAMPLER_2D_RECT),
    ZEL_GL_NAME(GL_SRGB8),
    ZEL_GL_NAME(GL_SRGB8_ALPHA8),
    ZEL_GL_NAME(GL_DEPTH_COMPONENT32F),
    ZEL_GL_NAME(GL_FRAMEBUFFER_COMPLETE),
    ZEL_GL_NAME(GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT),
    ZEL_GL_NAME(GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT),
    ZEL_GL_NAME(GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER),
    ZEL_GL_NAME(GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER),
    ZEL_GL_NAME(GL_FRAMEBUFFER_UNSUPPORTED),
    ZEL_GL_NAME(GL_COLOR_ATTACHMENT0),
    ZEL_GL_NAME(GL_DEPTH_ATTACHMENT),
    ZEL_GL_NAME(GL_FRAMEBUFFER),
    ZEL_GL_NAME(GL_RENDERBUFFER),
    ZEL_GL_NAME(GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE),
    ZEL_GL_NAME(GL_RGBA32UI),
    ZEL_GL_NAME(GL_RGBA16UI),
    ZEL_GL_NAME(GL_RGBA8UI),
    ZEL_GL_NAME(GL_RGBA32I),
    ZEL_GL_NAME(GL_RGBA16I_EXT),
    ZEL_GL_NAME(GL_RGBA8I),
    ZEL_GL_NAME(GL_RED_INTEGER),
    ZEL_GL_NAME(GL_RGB_INTEGER),
    ZEL_GL_NAME(GL_RGBA_INTEGER),
    ZEL_GL_NAME(GL_BGR_INTEGER),
    ZEL_GL_NAME(GL_BGRA_INTEGER),
    ZEL_GL_NAME(GL_GEOMETRY_SHADER),
    ZEL_GL_NAME(GL_TEXTURE_2D_MULTISAMPLE),
};

#undef ZEL_GL_NAME

}  // namespace

char *ZelGl_stringForConstant(GLenum constant)
{
    for (const ConstantName &c : constantNames)
        if (c.value == constant)
            return strdup(c.name);
    char buffer[16];
    snprintf(buffer, sizeof buffer, "0x%x", constant);
    return strdup(buffer);
}
