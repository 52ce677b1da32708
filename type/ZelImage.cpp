#include "type/ZelImage.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "floor/ZelModule.h"
#include "framework/gl/ZelGlContext.h"
#include "floor/log/ZelRuntimeLog.h"
#include "type/ZelImageInternal.h"

ZEL_MODULE(ZelImage,
           "{\"title\":\"Image\",\"description\":\"An image residing in GPU memory (GL Texture Object).\","
           "\"keywords\":[],\"version\":\"1.0.0\",\"dependencies\":[\"ZelColor\",\"ZelGlContext\",\"ZelGlPool\","
           "\"ZelImageColorDepth\",\"ZelImageWrapMode\",\"ZelRectangle\"]}")

// The pool hands a texture's free callback a record of these leading fields.
static_assert(offsetof(_ZelImage, glTextureName) == offsetof(ZelGlTextureRecord, glTextureName));
static_assert(offsetof(_ZelImage, glInternalFormat) == offsetof(ZelGlTextureRecord, glInternalFormat));
static_assert(offsetof(_ZelImage, glTextureTarget) == offsetof(ZelGlTextureRecord, glTextureTarget));
static_assert(offsetof(_ZelImage, pixelsWide) == offsetof(ZelGlTextureRecord, pixelsWide));
static_assert(offsetof(_ZelImage, pixelsHigh) == offsetof(ZelGlTextureRecord, pixelsHigh));

struct ZelImageCpuCopies
{
    struct Copy
    {
        void *buffer;
        ZelImage_FreeBlock freeBlock;
    };
    std::map<std::string, Copy> copies;
};

namespace {

/// The images this process made and has not freed, each with the number of references that
/// written pointer forms hold and no reader has taken yet.
struct LiveImages
{
    std::mutex mutex;
    std::unordered_map<ZelImage, uint64_t> pointerForms;
};

LiveImages &liveImages()
{
    static LiveImages *live = new LiveImages;  // never destroyed: images may outlive static destruction
    return *live;
}

std::string constantName(GLenum constant)
{
    char *name = ZelGl_stringForConstant(constant);
    std::string s = name ? name : "";
    free(name);
    return s;
}

/// Runs `work` on the image's CPU queue with its CPU copies. The work never performs GL work, so
/// waiting for it inside a perform block cannot deadlock.
template <class Work>
void onCpuQueue(ZelImage image, Work &&work)
{
    zel_dispatch_sync(image->cpuQueue, [&] { work(image->cpuData->copies); });
}

void makeCpuCopies(ZelImage image)
{
    zel_dispatch_once(&image->cpuQueueInitialized, [image] {
        image->cpuQueue = zel_dispatch_queue_create("org.zel.image.cpu", ZEL_DISPATCH_QUEUE_SERIAL);
        image->cpuData = new ZelImageCpuCopies;
    });
}

void *findCpuCopy(ZelImage image, const std::string &key)
{
    void *buffer = nullptr;
    onCpuQueue(image, [&](auto &copies) {
        auto it = copies.find(key);
        if (it != copies.end())
            buffer = it->second.buffer;
    });
    return buffer;
}

ZelImage makeImage(GLuint name, GLuint internalFormat, uint64_t width, uint64_t height,
                   ZelImage_FreeCallback freeCallback, void *freeCallbackContext)
{
    if (!name || !width || !height)
        return nullptr;
    ZelImage image = new _ZelImage;
    image->glTextureName = name;
    image->glInternalFormat = internalFormat;
    image->glTextureTarget = GL_TEXTURE_2D;
    image->pixelsWide = width;
    image->pixelsHigh = height;
    image->scaleFactor = 1;
    image->freeCallbackContext = freeCallbackContext;
    image->cpuQueueInitialized = 0;
    image->cpuQueue = nullptr;
    image->cpuData = nullptr;
    ZelGlTexture_retain(name, freeCallback, freeCallbackContext);
    ZelRegister(image, ZelImage_free, "t");
    ZelImage_addLive(image);
    return image;
}

/// How rows lie in an uploaded buffer, told to GL as an unpack alignment and row length.
struct RowLayout
{
    bool isKnown;
    GLint alignment;
    GLint rowLength;  ///< in pixels; 0 when rows hold exactly the image's width
};

/// A layout that GL reads rows of `bytesPerRow` bytes with (0: tightly packed). Rows longer than
/// the tight row always get the row length that spans them, unless the alignment alone does.
RowLayout rowLayoutFor(uint64_t bytesPerRow, uint64_t bytesPerPixel, uint64_t width)
{
    uint64_t tightRow = bytesPerPixel * width;
    if (bytesPerRow == 0 || bytesPerRow == tightRow)
        return {true, 1, 0};
    if (bytesPerRow > tightRow && bytesPerPixel)
    {
        uint64_t pixelsPerRow = bytesPerRow / bytesPerPixel;
        for (GLint alignment : {1, 2, 4, 8})
        {
            if (bytesPerRow % uint64_t(alignment) != 0 || pixelsPerRow > uint64_t(INT32_MAX))
                continue;
            uint64_t spanned = (pixelsPerRow * bytesPerPixel + uint64_t(alignment) - 1) / uint64_t(alignment) *
                               uint64_t(alignment);
            if (spanned == bytesPerRow)
                return {true, alignment, pixelsPerRow == width ? 0 : GLint(pixelsPerRow)};
        }
    }
    return {false, 1, 0};
}

/// How a requested CPU copy is read from the texture: the format and type it is read as, and
/// the bytes a pixel of that takes in memory.
struct ReadBack
{
    GLenum readAs;
    GLenum type;
    uint64_t bytesPerPixel;
};

/// The read-back of a CPU copy format, or nothing for a format that images are not copied in.
std::optional<ReadBack> readBackFor(GLenum format)
{
    const ZelGlFormat *f = ZelGlFormat_find(format);
    if (!f || !f->readBackFormat)
        return std::nullopt;
    return ReadBack{f->readBackFormat, f->readBackType,
                    ZelGlFormat_getClientBytesPerPixel(f->readBackFormat, f->readBackType)};
}

/// Written over the start of a read-back buffer to tell whether the read copied anything.
const unsigned char marker[4] = {'Z', 'e', 'l', 0};
/// The marker's complement, for a second read when the pixels themselves begin with the marker.
const unsigned char otherMarker[4] = {0xA5, 0x9A, 0x93, 0xFF};

/// Reads the texture into `buffer` (sized for the image) in the current perform block. Logs and
/// answers false when nothing usable was read.
bool readTexture(ZelImage image, const ReadBack &r, unsigned char *buffer, uint64_t size)
{
    GLint previousAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &previousAlignment);
    bool byteAligned = image->pixelsWide * r.bytesPerPixel % 4 != 0;
    if (byteAligned)
        glPixelStorei(GL_PACK_ALIGNMENT, 1);

    // Errors left by earlier work are not this read's (a lost context keeps reporting one).
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i)
    {
    }
    auto read = [&](const unsigned char *mark) {
        if (size > 3)
            memcpy(buffer, mark, 4);
        bool fits = ZelGlTexture_read(image->glTextureName, r.readAs, r.type, size, buffer);
        return std::make_pair(fits, glGetError());
    };
    auto [fits, error] = read(marker);
    bool copied = fits && error == GL_NO_ERROR;
    // A buffer that still begins with the marker may hold nothing, or pixels that happen to begin
    // with the marker's bytes: a second read over another marker tells the two apart.
    if (copied && size > 3 && memcmp(buffer, marker, 4) == 0)
    {
        std::tie(fits, error) = read(otherMarker);
        copied = fits && error == GL_NO_ERROR && memcmp(buffer, otherMarker, 4) != 0;
    }

    if (byteAligned)
        glPixelStorei(GL_PACK_ALIGNMENT, previousAlignment);

    if (copied)
        return true;
    if (error != GL_NO_ERROR)
        ZelLogHere("OpenGL Error: %d", error);
    else if (!fits)
        ZelLogHere("Error: Texture %u doesn't have the image's size (%llux%llu); nothing was read.",
                   image->glTextureName, (unsigned long long)image->pixelsWide, (unsigned long long)image->pixelsHigh);
    else
        ZelLogHere("Warning: glGetTexImage() says it was successful, but it didn't actually copy any data.  This "
                   "might happen if the input texture has an IOSurface bound to it.");
    return false;
}

}  // namespace

ZelImage ZelImage_make(GLuint glTextureName, GLuint glInternalFormat, uint64_t pixelsWide, uint64_t pixelsHigh)
{
    return makeImage(glTextureName, glInternalFormat, pixelsWide, pixelsHigh, nullptr, nullptr);
}

ZelImage ZelImage_makeClientOwned(GLuint glTextureName, GLuint glInternalFormat, uint64_t pixelsWide,
                                  uint64_t pixelsHigh, ZelImage_FreeCallback freeCallback, void *freeCallbackContext)
{
    return makeImage(glTextureName, glInternalFormat, pixelsWide, pixelsHigh, freeCallback, freeCallbackContext);
}

ZelImage ZelImage_makeClientOwnedGlTextureRectangle(GLuint glTextureName, GLuint glInternalFormat, uint64_t pixelsWide,
                                                    uint64_t pixelsHigh, ZelImage_FreeCallback freeCallback,
                                                    void *freeCallbackContext)
{
    ZelImage image =
        makeImage(glTextureName, glInternalFormat, pixelsWide, pixelsHigh, freeCallback, freeCallbackContext);
    if (image)
        image->glTextureTarget = GL_TEXTURE_RECTANGLE;
    return image;
}

ZelImage ZelImage_makeFromBuffer(const void *pixels, GLuint format, uint64_t pixelsWide, uint64_t pixelsHigh,
                                 ZelImageColorDepth colorDepth, ZelImage_FreeBlock freeBlock)
{
    return ZelImage_makeFromBufferWithStride(pixels, format, pixelsWide, pixelsHigh, 0, colorDepth,
                                             std::move(freeBlock));
}

ZelImage ZelImage_makeFromBufferWithStride(const void *pixels, GLuint format, uint64_t pixelsWide,
                                           uint64_t pixelsHigh, uint64_t bytesPerRow, ZelImageColorDepth colorDepth,
                                           ZelImage_FreeBlock freeBlock)
{
    auto giveBack = [&] {
        if (freeBlock && pixels)
            freeBlock(const_cast<void *>(pixels));
    };
    if (!pixelsWide || !pixelsHigh)
    {
        giveBack();
        return nullptr;
    }
    if (pixelsWide > UINT16_MAX || pixelsHigh > UINT16_MAX)
    {
        ZelLogHere("Error: %llux%llu pixels is larger than a texture can be.", (unsigned long long)pixelsWide,
                   (unsigned long long)pixelsHigh);
        giveBack();
        return nullptr;
    }

    GLuint internalFormat = ZelImageColorDepth_getGlInternalFormat(format, colorDepth);
    GLenum type = ZelGlTexture_getType(format);
    uint64_t bytesPerPixel = ZelGlTexture_getChannelCount(format);
    if (colorDepth == ZelImageColorDepth_16)
    {
        type = GL_HALF_FLOAT;
        bytesPerPixel *= 2;
    }
    else if (colorDepth == ZelImageColorDepth_32)
    {
        type = GL_FLOAT;
        bytesPerPixel *= 4;
    }
    RowLayout layout = rowLayoutFor(bytesPerRow, bytesPerPixel, pixelsWide);

    GLuint texture = 0;
    ZelGlContext_perform([&](ZelGlContext context) {
        texture = ZelGlTexturePool_use(context, ZelGlTexture_kindAllocated, GL_TEXTURE_2D, internalFormat,
                                       uint16_t(pixelsWide), uint16_t(pixelsHigh), format, nullptr);
        if (!texture)
            return;
        if (!layout.isKnown)
        {
            ZelLogHere("Not sure how to handle this stride:");
            ZelLogHere("\t%dx%d", int(pixelsWide), int(pixelsHigh));
            ZelLogHere("\tbytesPerRow   = %d", int(bytesPerRow));
            ZelLogHere("\tbytesPerPixel = %d", int(bytesPerPixel));
            ZelLogHere("\tleftoverBytes = %d", int(int64_t(bytesPerRow) - int64_t(bytesPerPixel * pixelsWide)));
            return;
        }
        if (!pixels)
            return;
        GLint previousAlignment = 4, previousRowLength = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
        glGetIntegerv(GL_UNPACK_ROW_LENGTH, &previousRowLength);
        glPixelStorei(GL_UNPACK_ALIGNMENT, layout.alignment);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, layout.rowLength);
        glTextureSubImage2D(texture, 0, 0, 0, GLsizei(pixelsWide), GLsizei(pixelsHigh), format, type, pixels);
        glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, previousRowLength);
        glFlush();
    });
    if (!texture)
    {
        giveBack();
        return nullptr;
    }

    ZelImage image = ZelImage_make(texture, internalFormat, pixelsWide, pixelsHigh);
    makeCpuCopies(image);
    if (!pixels)
        return image;

    // The buffer is a CPU copy in `format` only when its rows are tight and its channels are the
    // bytes that a read-back of that format gives; otherwise its key names how it differs, and no
    // request ever gets it.
    std::string key = constantName(format);
    if (colorDepth == ZelImageColorDepth_16 || colorDepth == ZelImageColorDepth_32)
        key += " type=" + constantName(type);
    if (layout.alignment != 1)
        key += " alignment=" + std::to_string(layout.alignment);
    if (layout.rowLength)
        key += " rowLength=" + std::to_string(bytesPerRow);
    onCpuQueue(image, [&](auto &copies) {
        copies[key] = ZelImageCpuCopies::Copy{const_cast<void *>(pixels), std::move(freeBlock)};
    });
    return image;
}

const unsigned char *ZelImage_getBuffer(ZelImage image, GLuint requestedFormat)
{
    if (!image)
        return nullptr;
    if (image->glInternalFormat == GL_DEPTH_COMPONENT && requestedFormat != GL_DEPTH_COMPONENT16)
    {
        ZelLogHere("Error: Image has format GL_DEPTH_COMPONENT, which must be fetched as GL_DEPTH_COMPONENT16.");
        return nullptr;
    }
    makeCpuCopies(image);
    std::string key = constantName(requestedFormat);
    if (void *buffer = findCpuCopy(image, key))
        return static_cast<const unsigned char *>(buffer);

    std::optional<ReadBack> r = readBackFor(requestedFormat);
    if (!r)
    {
        ZelLogHere("Error: Unknown format %s.", key.c_str());
        return nullptr;
    }
    // The buffer holds what GL writes for the format and type read as.
    uint64_t size = 0;
    if (__builtin_mul_overflow(image->pixelsWide, image->pixelsHigh, &size) ||
        __builtin_mul_overflow(size, r->bytesPerPixel, &size))
    {
        ZelLogHere("Error: A %s copy of %llux%llu pixels is too large.", key.c_str(),
                   (unsigned long long)image->pixelsWide, (unsigned long long)image->pixelsHigh);
        return nullptr;
    }

    // Copies are made inside one perform block, which one thread at a time runs, so two callers
    // asking for the same format make one copy. The CPU queue is only held briefly, never while
    // waiting for the context.
    void *result = nullptr;
    ZelGlContext_perform([&](ZelGlContext) {
        if ((result = findCpuCopy(image, key)))
            return;
        auto *buffer = static_cast<unsigned char *>(calloc(1, size_t(size)));
        if (!buffer)
        {
            ZelLogHere("Error: Couldn't allocate %llu bytes for a %s copy.", (unsigned long long)size, key.c_str());
            return;
        }
        if (!readTexture(image, *r, buffer, size))
        {
            free(buffer);
            return;
        }
        onCpuQueue(image, [&](auto &copies) {
            copies[key] = ZelImageCpuCopies::Copy{buffer, [](void *b) { free(b); }};
        });
        result = buffer;
    });
    return static_cast<const unsigned char *>(result);
}

ZelImageWrapMode ZelImage_getWrapMode(ZelImage image)
{
    if (!image)
        return ZelImageWrapMode_None;
    GLint mode = 0;
    ZelGlContext_perform(
        [&](ZelGlContext) { glGetTextureParameteriv(image->glTextureName, GL_TEXTURE_WRAP_S, &mode); });
    switch (mode)
    {
    case GL_CLAMP_TO_EDGE:
        return ZelImageWrapMode_Clamp;
    case GL_REPEAT:
        return ZelImageWrapMode_Repeat;
    case GL_MIRRORED_REPEAT:
        return ZelImageWrapMode_Mirror;
    default:
        return ZelImageWrapMode_None;
    }
}

void ZelImage_setWrapMode(ZelImage image, ZelImageWrapMode wrapMode)
{
    if (!image)
        return;
    GLint mode;
    switch (wrapMode)
    {
    case ZelImageWrapMode_Clamp:
        mode = GL_CLAMP_TO_EDGE;
        break;
    case ZelImageWrapMode_Repeat:
        mode = GL_REPEAT;
        break;
    case ZelImageWrapMode_Mirror:
        mode = GL_MIRRORED_REPEAT;
        break;
    default:
        mode = GL_CLAMP_TO_BORDER;
        break;
    }
    ZelGlContext_perform([&](ZelGlContext) {
        glTextureParameteri(image->glTextureName, GL_TEXTURE_WRAP_S, mode);
        glTextureParameteri(image->glTextureName, GL_TEXTURE_WRAP_T, mode);
        glFlush();
    });
}

ZelImageColorDepth ZelImage_getColorDepth(ZelImage image)
{
    if (!image)
        return ZelImageColorDepth_8;
    const ZelGlFormat *f = ZelGlFormat_find(image->glInternalFormat);
    switch (f ? f->imageBitsPerChannel : 0)
    {
    case 8:
        return ZelImageColorDepth_8;
    case 16:
        return ZelImageColorDepth_16;
    case 32:
        return ZelImageColorDepth_32;
    default:
        ZelLogHere("Error: Unknown glInternalFormat %x (%s)", image->glInternalFormat,
                   constantName(image->glInternalFormat).c_str());
        return ZelImageColorDepth_8;
    }
}

bool ZelImage_areEqualWithinTolerance(ZelImage a, ZelImage b, unsigned char tolerance)
{
    if (!a && !b)
        return true;
    if (!a || !b || a->pixelsWide != b->pixelsWide || a->pixelsHigh != b->pixelsHigh)
        return false;
    if (a->glTextureName == b->glTextureName)
        return true;

    const unsigned char *pa = ZelImage_getBuffer(a, GL_BGRA);
    const unsigned char *pb = ZelImage_getBuffer(b, GL_BGRA);
    if (!pa || !pb)
        return false;
    uint8_t channelsA = ZelGlTexture_getChannelCount(a->glInternalFormat);
    uint8_t channelsB = ZelGlTexture_getChannelCount(b->glInternalFormat);
    uint64_t pixels = a->pixelsWide * a->pixelsHigh;
    auto differs = [tolerance](unsigned char x, unsigned char y) { return abs(int(x) - int(y)) > tolerance; };
    // Where a difference is, and both pixels as red, green, blue, alpha.
    auto logDifference = [&](uint64_t pixel, const char *detail) {
        if (!ZelIsDebugEnabled())
            return;
        const unsigned char *x = pa + 4 * pixel, *y = pb + 4 * pixel;
        ZelLogHere("Difference found at pixel coordinate (%ld,%ld): %sRGBA %d,%d,%d,%d vs %d,%d,%d,%d%s",
                   long(pixel % a->pixelsWide), long(pixel / a->pixelsWide), detail, x[2], x[1], x[0], x[3], y[2],
                   y[1], y[0], y[3], *detail ? ")" : "");
    };

    if ((channelsA == 4 && channelsB == 1) || (channelsA == 1 && channelsB == 4))
    {
        // A 1-channel texture reads back with its intensity in red: compare it with each colour.
        const unsigned char *colour = channelsA == 4 ? pa : pb;
        const unsigned char *intensity = channelsA == 4 ? pb : pa;
        for (uint64_t i = 0; i < pixels; ++i)
        {
            const unsigned char *c = colour + 4 * i, *l = intensity + 4 * i;
            if (differs(c[0], l[2]) || differs(c[1], l[2]) || differs(c[2], l[2]) || differs(c[3], l[3]))
            {
                logDifference(i, "");
                return false;
            }
        }
        return true;
    }
    for (uint64_t i = 0; i < pixels * 4; ++i)
        if (differs(pa[i], pb[i]))
        {
            std::string detail = "abs(" + std::to_string(pa[i]) + " - " + std::to_string(pb[i]) +
                                 ") > " + std::to_string(tolerance) + " (";
            logDifference(i / 4, detail.c_str());
            return false;
        }
    return true;
}

bool ZelImage_areEqual(ZelImage a, ZelImage b)
{
    return ZelImage_areEqualWithinTolerance(a, b, 0);
}

bool ZelImage_isLessThan(ZelImage a, ZelImage b)
{
    if (!a || !b)
        return a && !b;
    if (a->pixelsWide != b->pixelsWide)
        return a->pixelsWide < b->pixelsWide;
    return a->pixelsHigh < b->pixelsHigh;
}

bool ZelImage_isEmpty(ZelImage image)
{
    if (!ZelImage_isPopulated(image))
        return true;
    const unsigned char *pixels = ZelImage_getBuffer(image, GL_BGRA);
    if (!pixels)
        return false;
    uint64_t count = image->pixelsWide * image->pixelsHigh;
    for (uint64_t i = 0; i < count; ++i)
        if (pixels[4 * i + 3])
            return false;
    return true;
}

bool ZelImage_isBlackOrTransparent(ZelImage image, unsigned char threshold)
{
    if (!ZelImage_isPopulated(image))
        return false;
    const unsigned char *pixels = ZelImage_getBuffer(image, GL_LUMINANCE);
    if (!pixels)
        return false;
    uint64_t count = image->pixelsWide * image->pixelsHigh;
    for (uint64_t i = 0; i < count; ++i)
        if (pixels[i] > threshold)
            return false;
    return true;
}

bool ZelImage_isPopulated(ZelImage image)
{
    return image && image->pixelsWide && image->pixelsHigh;
}

ZelRectangle ZelImage_getRectangle(ZelImage image)
{
    if (!ZelImage_isPopulated(image))
        return ZelRectangle_make(0, 0, 2, 0);
    return ZelRectangle_make(0, 0, 2, float(2. * double(image->pixelsHigh) / double(image->pixelsWide)));
}

void ZelImage_retain(ZelImage image)
{
    ZelRetain(image);
}

void ZelImage_release(ZelImage image)
{
    ZelRelease(image);
}

void ZelImage_addLive(ZelImage image)
{
    LiveImages &live = liveImages();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.pointerForms.emplace(image, 0);
}

void ZelImage_removeLive(ZelImage image)
{
    LiveImages &live = liveImages();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.pointerForms.erase(image);
}

void ZelImage_retainForPointerForm(ZelImage image)
{
    LiveImages &live = liveImages();
    std::lock_guard<std::mutex> lock(live.mutex);
    auto entry = live.pointerForms.find(image);
    if (entry != live.pointerForms.end() && ZelRetain(image))
        ++entry->second;
}

bool ZelImage_claimForPointerForm(ZelImage image)
{
    LiveImages &live = liveImages();
    // Under the registry's lock the image cannot be freed: its destructor leaves the registry
    // first. The heap refuses a retain once the last reference has gone.
    std::lock_guard<std::mutex> lock(live.mutex);
    auto entry = live.pointerForms.find(image);
    if (entry == live.pointerForms.end())
        return false;
    if (entry->second)
    {
        --entry->second;
        return true;
    }
    return ZelRetain(image) != 0;
}

void ZelImage_free(ZelImage image)
{
    if (!image)
        return;
    ZelImage_removeLive(image);
    // Uploads copy their pixels into the texture, so no CPU buffer backs it and the texture can go
    // back as it is.
    ZelGlTexture_release(ZelGlTexture_kindAllocated, GLenum(image->glTextureTarget), image->glInternalFormat,
                         uint16_t(image->pixelsWide), uint16_t(image->pixelsHigh), image->glTextureName);
    if (image->cpuData)
    {
        zel_dispatch_release(image->cpuQueue);
        for (auto &[key, copy] : image->cpuData->copies)
            if (copy.freeBlock)
                copy.freeBlock(copy.buffer);
        delete image->cpuData;
    }
    delete image;
}
