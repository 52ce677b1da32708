/*
 * Hands out GL textures and buffers, counts references to them, and keeps the unused ones for
 * reuse. Every pool table sits behind one mutex: per-name entries for textures and buffers, plus a
 * FreeCache per kind that holds unused objects by key (kind, target, format, size) within a byte
 * budget, oldest evicted first. The use functions take the newest cached object of a key or make a
 * new one. Retain raises the count and release lowers it; at zero, a texture goes to
 * textureUnused, which calls its callback, caches it, deletes it or adopts it. GL deletions and
 * adoptions are queued through ZelGlContext_performSoon after the lock is let go, and
 * vramAllocated keeps a running byte total.
 */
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

#include "floor/ZelModule.h"

ZEL_MODULE(ZelGlPool,
           "{\"title\":\"ZelGlPool\",\"description\":\"Pools of GL textures, buffers and shared surfaces; "
           "shader and program caches.\",\"version\":\"1.0.0\"}")

namespace {

// Free textures and buffers kept for reuse, at most this many bytes each; the oldest go first.
constexpr uint64_t maximumFreeTextureBytes = 256ull << 20;
// 256ull << 20 is 268,435,456 bytes and 64ull << 20 is 67,108,864; the two caches count
// separately, so a full buffer cache never evicts a texture.
constexpr uint64_t maximumFreeBufferBytes = 64ull << 20;

// Atomic because the log functions below change it without the pool lock; signed, so more bytes
// freed than logged shows as a negative total instead of wrapping.
std::atomic<int64_t> vramAllocated{0};

// Two textures are interchangeable only when every field matches; the std::tie ordering is
// lexicographic, as the std::map inside FreeCache needs. Width and height are uint16_t, so at most
// 65535.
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

// The pool's record of one texture name, kept while the texture is in use and while it sits in the
// free cache; freeTextures.contains tells the two apart.
struct TextureEntry
{
    TextureKey real{};
    bool storageKnown = false;  ///< made by the pool: `real` is what the texture is
    // Raised by ZelGlTexture_retain and lowered by release; addFreeTexture sets it back to 0 when
    // the texture is cached.
    int64_t references = 0;
    // When set, the last release hands the texture to this callback and the pool forgets it,
    // instead of caching it.
    ZelGlTexture_FreeCallback callback = nullptr;
    void *callbackContext = nullptr;
};

// Buffers match only on kind and exact byte size, so a request for 1000 bytes never takes a free
// 1024-byte buffer.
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
};

/// GL objects kept for reuse by key, up to a budget of bytes: the most recently freed object of
/// a key is handed out first, and the oldest leave the cache when the budget is exceeded. The
/// pool's lock guards it.
template <class Key>
class FreeCache
{
public:
    // The budget is fixed for the cache's lifetime; there is no way to change it later.
    explicit FreeCache(uint64_t budget) : budget(budget) {}

    bool contains(GLuint name) const { return items.count(name) != 0; }
    size_t size() const { return items.size(); }

    /// Takes the most recently freed object of the key out of the cache; 0 when there is none.
    GLuint takeNewest(const Key &key)
    {
        // A key whose list became empty is erased in remove, so the empty check only guards
        // against that invariant breaking.
        auto it = byKey.find(key);
        if (it == byKey.end() || it->second.empty())
            return 0;
        // put appends to the key's list, so its back is the object freed most recently.
        GLuint name = it->second.back();
        remove(name);
        return name;
    }

    /// Takes the object out of the cache, when it is there.
    void remove(GLuint name)
    {
        auto it = items.find(name);
        if (it == items.end())
            return;
        Item &item = it->second;
        // The item is present, so its key list exists; both list erasures use stored iterators and
        // take constant time.
        auto &sameKey = byKey[item.key];
        sameKey.erase(item.inKey);
        // Dropping empty lists keeps byKey from growing with every key ever seen.
        if (sameKey.empty())
            byKey.erase(item.key);
        order.erase(item.inOrder);
        bytes -= item.bytes;
        items.erase(it);
    }

    /// Puts an object in; the oldest objects beyond the budget leave the cache and are appended
    /// to `evicted`.
    void put(GLuint name, const Key &key, uint64_t size, std::vector<GLuint> &evicted)
    {
        // A second put of the same name is ignored, so its bytes are never counted twice and it
        // sits in each list once.
        if (contains(name))
            return;
        auto &sameKey = byKey[key];
        // std::list iterators stay valid while other elements are inserted or erased, which lets
        // remove unlink the item from both lists without searching.
        Item item{key, size, order.insert(order.end(), name), sameKey.insert(sameKey.end(), name)};
        items.emplace(name, item);
        bytes += size;
        // The object just put can be evicted itself: a 300 MiB texture put into an empty 256 MiB
        // cache is at the front of order and leaves at once.
        while (bytes > budget && !order.empty())
        {
            GLuint oldest = order.front();
            remove(oldest);
            // The cache only forgets evicted names; the caller deletes the GL objects and drops
            // their pool entries.
            evicted.push_back(oldest);
        }
    }

private:
    struct Item
    {
        Key key;
        uint64_t bytes;
        std::list<GLuint>::iterator inOrder;
        std::list<GLuint>::iterator inKey;
    };

    const uint64_t budget;
    std::unordered_map<GLuint, Item> items;
    std::map<Key, std::list<GLuint>> byKey;  // per key, most recently freed last
    std::list<GLuint> order;                 // all, oldest first
    uint64_t bytes = 0;
};

// Free objects stay in textures and buffers, with references 0, as well as in the free caches.
struct Pool
{
    std::mutex mutex;
    std::unordered_map<GLuint, TextureEntry> textures;
    FreeCache<TextureKey> freeTextures{maximumFreeTextureBytes};
    std::unordered_map<GLuint, BufferEntry> buffers;
    FreeCache<BufferKey> freeBuffers{maximumFreeBufferBytes};
};

Pool &pool()
{
    // A function-local static is set up once, safely across threads, on first call; since it is
    // never destroyed, the pool still works during static destruction.
    static Pool *p = new Pool;  // never destroyed
    return *p;
}

/// The storage that stands for a requested internal format (depth gets a sized 24-bit buffer and
/// the BGR orders, not internal formats in desktop GL, their RGB counterparts).
GLenum storageFormat(GLenum internalFormat)
{
    // A format the table does not know is used as given.
    const ZelGlFormat *f = ZelGlFormat_find(internalFormat);
    return f ? f->storageFormat : internalFormat;
}

uint64_t textureBytes(const TextureKey &key)
{
    // For example, 1920 × 1080 at 4 bytes per pixel gives 8,294,400 bytes; an unknown format
    // counts as 4 bytes per pixel.
    return uint64_t(key.width) * key.height * ZelGlTexture_getBytesPerPixelForInternalFormat(key.internalFormat);
}

GLenum bindingQuery(GLenum target)
{
    // Only the 2D and rectangle targets reach this, because ZelGlTexturePool_use rejects every
    // other target before makeTexture.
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
    // Sizes over the GL limit are refused here before any object is generated.
    glGetIntegerv(target == GL_TEXTURE_RECTANGLE ? GL_MAX_RECTANGLE_TEXTURE_SIZE : GL_MAX_TEXTURE_SIZE, &maximumSize);
    if (width > maximumSize || height > maximumSize)
        return 0;
    // No pixels go up, but the client format must suit the storage: depth and integer storage
    // take their own.
    GLenum uploadFormat = format ? format : GL_BGRA;
    GLenum type = ZelGlTexture_getType(uploadFormat);
    const ZelGlFormat *f = ZelGlFormat_find(internalFormat);
    if (f && (f->depth || f->integer))
    {
        uploadFormat = f->baseFormat;
        type = f->type;
    }
    // The caller's binding on this target is saved and put back, so making a texture leaves it
    // unchanged.
    GLint previous = 0;
    glGetIntegerv(bindingQuery(target), &previous);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(target, name);
    glTexImage2D(target, 0, GLint(storageFormat(internalFormat)), width, height, 0, uploadFormat, type, nullptr);
    GLint madeWidth = 0;
    // When GL could not make the storage, such as when memory runs out, the width does not match;
    // the name is then deleted and 0 returned.
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &madeWidth);
    glBindTexture(target, GLuint(previous));
    if (madeWidth != width)
    {
        glDeleteTextures(1, &name);
        return 0;
    }
    // Parameters are set through the direct-state call, after the old binding is restored.
    setDefaultParameters(name);
    return name;
}

void deleteTextureSoon(GLuint name)
{
    // The deletion runs later through ZelGlContext_performSoon, not on the calling thread at once.
    ZelGlContext_performSoon([name] { glDeleteTextures(1, &name); });
}

/// Puts a known texture among the free ones; the oldest free ones beyond the budget leave the
/// pool and land in `evicted` for deletion once the lock is let go. The pool lock is held.
void addFreeTexture(Pool &p, GLuint name, TextureEntry &entry, std::vector<GLuint> &evicted)
{
    if (p.freeTextures.contains(name))
        return;
    // A cached texture keeps no count or callback, so whoever takes it next starts clean.
    entry.references = 0;
    entry.callback = nullptr;
    entry.callbackContext = nullptr;
    // evicted may already hold names from the caller (textureUnused passes toDelete), so only
    // those appended from index first are handled.
    size_t first = evicted.size();
    p.freeTextures.put(name, entry.real, textureBytes(entry.real), evicted);
    for (size_t i = first; i < evicted.size(); ++i)
    {
        // Each evicted texture's bytes leave the VRAM total and its entry is dropped; its GL
        // deletion is up to the caller.
        vramAllocated -= int64_t(textureBytes(p.textures[evicted[i]].real));
        p.textures.erase(evicted[i]);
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
    // Runs later with a context current, so GL can be asked for the texture's real size at level
    // 0.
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
        bool isFree = p.freeTextures.contains(name);
        // Gives up when the texture was retained or cached again in the meantime, its size is zero
        // or does not fit uint16_t, or its target is not one the pool caches.
        if ((it != p.textures.end() && (it->second.references > 0 || isFree)) || width <= 0 ||
            height <= 0 || width > UINT16_MAX || height > UINT16_MAX ||
            (claimed.target != GL_TEXTURE_2D && claimed.target != GL_TEXTURE_RECTANGLE))
        {
            // Deletes only when nobody holds the texture: it has no entry, or an entry with no
            // references that is not in the free cache.
            if (it == p.textures.end() || (it->second.references <= 0 && !isFree))
            {
                if (it != p.textures.end())
                    p.textures.erase(it);
                glDeleteTextures(1, &name);
            }
            return;
        }
        // The kind is forced to ZelGlTexture_kindAllocated so that later use calls for that kind,
        // target, format and size can get this texture.
        TextureEntry &entry = p.textures[name];
        entry.real = TextureKey{ZelGlTexture_kindAllocated, claimed.target, claimed.internalFormat, uint16_t(width),
                                uint16_t(height)};
        entry.storageKnown = true;
        // The pool now owns these bytes; addFreeTexture may evict the texture right away and
        // subtract them again.
        vramAllocated += int64_t(textureBytes(entry.real));
        setDefaultParameters(name);
        addFreeTexture(p, name, entry, evicted);
        // The lock is let go before evicted textures are queued for deletion.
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
    // By default the callback gets the caller's description; when the pool made the storage, its
    // own record replaces it.
    ZelGlTextureRecord record{name, internalFormat, target, width, height};
    bool adopt = false;
    std::vector<GLuint> toDelete;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        auto it = p.textures.find(name);
        // An unknown shared-surface view is deleted; any other unknown name is adopted.
        if (it == p.textures.end())
        {
            if (kind == ZelGlTexture_kindIoSurface)
                toDelete.push_back(name);
            else
                adopt = true;
        }
        else if (p.freeTextures.contains(name))
            return;
        else if (it->second.callback)
        {
            // The entry is erased and the pool does not delete the texture; from here on it
            // belongs to the callback.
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
            // Shared-surface views are never cached for reuse; they are deleted.
            p.textures.erase(it);
            toDelete.push_back(name);
        }
        else if (it->second.storageKnown)
            addFreeTexture(p, name, it->second, toDelete);
        else
        {
            // Storage the pool did not make, such as from ZelGlTexture_kindNameOnly, is measured
            // by adoptUnknownTextureSoon first.
            p.textures.erase(it);
            adopt = true;
        }
    }
    // Deletion, adoption and the callback all happen after the lock is let go, so a callback may
    // call back into the pool without deadlocking on the mutex.
    deleteTexturesSoon(toDelete);
    if (adopt)
        adoptUnknownTextureSoon(name, TextureKey{kind, target, internalFormat, width, height});
    if (callback)
        callback(&record, callbackContext);
}

}  // namespace

// Textures.

GLuint ZelGlTexturePool_use(ZelGlContext /*context*/, int allocationKind, GLenum target, GLenum internalFormat,
                            uint16_t width, uint16_t height, GLenum format, ZelIoSurfaceRef ioSurface)
{
    Pool &p = pool();
    // Only a name, with no storage; storageKnown stays false, so getSize reports false and the
    // last release adopts it.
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
        // The size comes from the surface, not from the width and height arguments.
        entry.real = TextureKey{allocationKind, target, internalFormat, ZelIoSurface_getWidth(ioSurface),
                                ZelIoSurface_getHeight(ioSurface)};
        entry.storageKnown = true;
        return name;
    }
    // Only allocated textures of nonzero size on the 2D or rectangle target are cached or made
    // here.
    if (allocationKind != ZelGlTexture_kindAllocated || width == 0 || height == 0 ||
        (target != GL_TEXTURE_2D && target != GL_TEXTURE_RECTANGLE))
        return 0;

    TextureKey key{allocationKind, target, internalFormat, width, height};
    GLuint recycled = 0;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        // Only the cache lookup holds the lock; GL calls happen outside it.
        recycled = p.freeTextures.takeNewest(key);
    }
    if (recycled)
    {
        // The shared context may have read it until just now: an aside context waits for that.
        ZelGlContext_awaitPerformed();
        // The previous user may have changed filtering or wrapping, so the defaults are set again.
        setDefaultParameters(recycled);
        return recycled;
    }
    // For example, a texture of 100 × 100 is made when no free one of exactly that key exists.
    GLuint name = makeTexture(target, internalFormat, width, height, format);
    if (!name)
        return 0;
    std::lock_guard<std::mutex> lock(p.mutex);
    TextureEntry &entry = p.textures[name];
    entry = TextureEntry();
    entry.real = key;
    entry.storageKnown = true;
    // Only newly made storage is added; a recycled texture was already counted when it was made.
    vramAllocated += int64_t(textureBytes(key));
    return name;
}

void ZelGlTexture_retain(GLuint name, ZelGlTexture_FreeCallback callback, void *callbackContext)
{
    if (!name)
        return;
    Pool &p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    // operator[] creates an entry for a name the pool has never seen, with storageKnown false.
    TextureEntry &entry = p.textures[name];
    // Retaining a cached texture takes it back out of the free cache, so it cannot be handed out
    // twice.
    p.freeTextures.remove(name);
    ++entry.references;
    // A null callback leaves any callback set earlier in place.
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
            // Releasing a texture already in the free cache does nothing.
            if (p.freeTextures.contains(name))
                return;
            // A name without an entry skips counting and goes straight to textureUnused.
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
            // Handing a texture back drops its callback, so textureUnused caches or deletes it
            // instead of calling it.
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
    // Only sizes the pool made or measured are reported.
    if (it == p.textures.end() || !it->second.storageKnown)
        return false;
    if (width)
        *width = it->second.real.width;
    if (height)
        *height = it->second.real.height;
    return true;
}

bool ZelGlTexture_read(GLuint name, GLenum format, GLenum type, uint64_t bufferSize, void *buffer)
{
    if (!name || !buffer)
        return false;
    GLint width = 0, height = 0, alignment = 4;
    glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_WIDTH, &width);
    glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_HEIGHT, &height);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    uint64_t pixelBytes = ZelGlFormat_getClientBytesPerPixel(format, type);
    if (width <= 0 || height <= 0 || pixelBytes == 0 || alignment <= 0)
        return false;
    // Each row is padded to the pack alignment: width 3 at 3 bytes per pixel is 9 bytes, padded to
    // 12 with alignment 4.
    uint64_t rowBytes = (uint64_t(width) * pixelBytes + uint64_t(alignment) - 1) / uint64_t(alignment) *
                        uint64_t(alignment);
    // The last row needs no padding: with height 2 that gives 12 + 9 = 21 bytes.
    uint64_t needed = rowBytes * uint64_t(height - 1) + uint64_t(width) * pixelBytes;
    // The buffer size must fit the GLsizei passed to glGetTextureImage.
    if (needed > bufferSize || bufferSize > uint64_t(INT32_MAX))
        return false;
    glGetTextureImage(name, 0, format, type, GLsizei(bufferSize), buffer);
    return true;
}

uint64_t ZelGlTexturePool_getFreeCount(void)
{
    Pool &p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.freeTextures.size();
}

uint64_t ZelGlTexture_getMaximumTextureBytes(ZelGlContext context)
{
    if (!context)
        return 0;
    static std::once_flag once;
    static bool hasNvx = false, hasAti = false;
    // The extension list is read once per process, from whichever context is current on the first
    // call.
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
    // The first value is in kilobytes: 2,097,152 gives 2,147,483,648 bytes. Without either
    // extension the result is 0.
    return kilobytes[0] > 0 ? uint64_t(kilobytes[0]) * 1024 : 0;
}

// Buffers.

namespace {

/// Puts a known buffer among the free ones, as addFreeTexture. The pool lock is held.
void addFreeBuffer(Pool &p, GLuint name, BufferEntry &entry, std::vector<GLuint> &evicted)
{
    if (p.freeBuffers.contains(name))
        return;
    entry.references = 0;
    size_t first = evicted.size();
    // A buffer's cost is its byte size from its key.
    p.freeBuffers.put(name, entry.real, entry.real.size, evicted);
    for (size_t i = first; i < evicted.size(); ++i)
    {
        vramAllocated -= int64_t(p.buffers[evicted[i]].real.size);
        p.buffers.erase(evicted[i]);
    }
}

}  // namespace

GLuint ZelGlPool_use(ZelGlContext /*context*/, int bufferKind, uint64_t size)
{
    // Only these two kinds are pooled; any other kind gets 0.
    if (bufferKind != ZelGlBuffer_kindVertexArray && bufferKind != ZelGlBuffer_kindElement)
        return 0;
    Pool &p = pool();
    // The size is matched exactly; nothing is rounded up.
    BufferKey key{bufferKind, size};
    GLuint recycled = 0;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        recycled = p.freeBuffers.takeNewest(key);
    }
    if (recycled)
    {
        ZelGlContext_awaitPerformed();  // as for textures
        return recycled;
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
    // madeSize stays -1 when the query fails, and differs when GL could not make the storage;
    // either way the buffer is deleted and 0 returned.
    if (madeSize != GLint64(size))
    {
        glDeleteBuffers(1, &name);
        return 0;
    }
    std::lock_guard<std::mutex> lock(p.mutex);
    BufferEntry &entry = p.buffers[name];
    entry = BufferEntry();
    entry.real = key;
    // Only new buffers are counted, as for textures.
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
    // Unlike textures, buffers the pool did not make are never taken in, only reported.
    if (it == p.buffers.end())
    {
        ZelLog(ZelLog_moduleName, file, line, func, "Warning: buffer %u doesn't belong to the pool.", name);
        return;
    }
    p.freeBuffers.remove(name);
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
    // Releasing a buffer already cached does nothing, as for textures.
    if (p.freeBuffers.contains(name))
        return;
    if (--entry.references > 0)
        return;
    // A mismatch is only logged; the buffer is cached under its real kind and size.
    if (entry.real.kind != bufferKind || entry.real.size != size)
        ZelLog(ZelLog_moduleName, file, line, func,
               "Warning: buffer %u released as kind %d, %" PRIu64 " bytes; it is kind %d, %" PRIu64 " bytes.", name,
               bufferKind, size, entry.real.kind, entry.real.size);
    addFreeBuffer(p, name, entry, evicted);
    lock.unlock();
    // Evicted buffers are deleted later, after the lock is let go.
    for (GLuint oldest : evicted)
        ZelGlContext_performSoon([oldest] { glDeleteBuffers(1, &oldest); });
}

// Bookkeeping.

void ZelGlPool_logVRAMAllocated(uint64_t bytes)
{
    // Lets code outside the pool add to the same VRAM total; it uses the atomic only, not the pool
    // lock.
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
