/*
 * Loads an image from a URL. It fetches the bytes, lets FreeImage find the format and checks the
 * header (size and fields) before anything is decoded. It then decodes, turning JPEGs upright by
 * their EXIF orientation, converts the bitmap to one of six pixel layouts and makes a texture
 * image from the bitmap's own pixels. The fetched bytes and the bitmap stay alive until the
 * image's release callback frees both. The scale factor comes from an "@Nx" ending on the
 * normalised path's file name. FreeImage is set up by a static object, and a message handler
 * passes its errors to the log.
 */
#include "library/ZelImageGet.h"

#include <FreeImage.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "floor/ZelModule.h"
#include "framework/gl/ZelGlContext.h"
#include "framework/gl/ZelGlPool.h"
#include "floor/heap/ZelMallocPolicy.h"
#include "floor/log/ZelRuntimeLog.h"
#include "library/ZelImageGetHeader.h"
#include "library/ZelUrlFetch.h"
#include "type/ZelImageColorDepth.h"
#include "type/ZelUrl.h"

ZEL_MODULE(ZelImageGet,
           "{\"title\":\"ZelImageGet\",\"dependencies\":[\"FreeImage\",\"ZelImage\",\"ZelImageColorDepth\","
           "\"ZelUrl\",\"ZelUrlFetch\"]}")

namespace {

/// The scale factor that a normalised URL's file name carries (see ZelImage_getScaleFactor).
float scaleFactorOf(ZelUrl normalized);

/// The widest and tallest image the renderer can draw (the same for every context of the
/// process), asked of the GL once.
uint64_t largestDrawable()
{
    // A function-local static is set up once, even with several threads calling. A negative size
    // from the GL becomes 0, and the header check reads 0 as no drawable limit.
    static const uint64_t largest = [] {
        int size = 0;
        ZelGlContext_perform([&](ZelGlContext context) { size = ZelGlContext_getMaximumDrawableSize(context); });
        return uint64_t(std::max(size, 0));
    }();
    return largest;
}

/// FreeImage is set up before anything can load (local plug-ins only).
struct FreeImageSetUp
{
    FreeImageSetUp() { FreeImage_Initialise(TRUE); }
} freeImageSetUp;

// FreeImage reports its errors through this callback; FIF_UNKNOWN marks a message that belongs to
// no format.
void logFreeImageMessage(FREE_IMAGE_FORMAT format, const char *message)
{
    if (format == FIF_UNKNOWN)
        ZelLogHere("Error: %s", message);
    else
        ZelLogHere("Error: %s (%s format)", message, FreeImage_GetFormatFromFIF(format));
}

/// Replaces the bitmap with its conversion (NULL when that failed).
void convert(FIBITMAP *&bitmap, FIBITMAP *(*conversion)(FIBITMAP *))
{
    // The original is unloaded whatever happens, so a failed conversion leaves bitmap NULL; the
    // pixel check after the conversions catches that.
    FIBITMAP *converted = conversion(bitmap);
    FreeImage_Unload(bitmap);
    bitmap = converted;
}

/// Multiplies each pixel's colour by its alpha. False when the bitmap has no pixels.
bool premultiplyFloats(FIBITMAP *bitmap)
{
    if (!bitmap || !FreeImage_HasPixels(bitmap))
        return false;
    unsigned width = FreeImage_GetWidth(bitmap), height = FreeImage_GetHeight(bitmap);
    for (unsigned y = 0; y < height; ++y)
    {
        // Each row is reached through its scan line, which allows for any padding between rows; a
        // pixel is four floats.
        auto *pixel = reinterpret_cast<FIRGBAF *>(FreeImage_GetScanLine(bitmap, int(y)));
        for (unsigned x = 0; x < width; ++x, ++pixel)
        {
            pixel->red *= pixel->alpha;
            pixel->green *= pixel->alpha;
            pixel->blue *= pixel->alpha;
        }
    }
    return true;
}

}  // namespace

ZelImage ZelImage_get(ZelText url)
{
    // NULL and empty both give NULL here, before any fetch.
    if (ZelText_isEmpty(url))
        return nullptr;

    // Normalised once, for both the fetch and the scale factor.
    ZelUrl normalized = ZelUrl_normalize(url, ZelUrlNormalizeOption_none);
    ZelRetainForScope(normalized);
    unsigned char *data = nullptr;
    uint32_t dataLength = 0;
    // On success data is a heap buffer owned here. From here on every failing path frees it, and
    // on success the image's release callback does.
    if (!ZelUrl_fetchNormalized(url, normalized, ZelImageGet_maxFileBytes, &data, &dataLength))
        return nullptr;

    // A decoded image and its conversion take megabytes: their memory stays with the process
    // from one load to the next rather than being faulted in again each time.
    ZelMallocPolicy_keepLargeBlocks();
    // FreeImage keeps one message handler for the whole process; it is set again on each load.
    FreeImage_SetOutputMessage(logFreeImageMessage);
    // The memory stream reads the fetched bytes where they lie, so it is closed before data is
    // freed on every path.
    FIMEMORY *stream = FreeImage_OpenMemory(data, dataLength);
    FREE_IMAGE_FORMAT fileFormat = FreeImage_GetFileTypeFromMemory(stream, 0);
    if (fileFormat == FIF_UNKNOWN)
    {
        ZelLogHere("Error: '%s': Couldn't determine image type.", url);
        FreeImage_CloseMemory(stream);
        free(data);
        return nullptr;
    }
    if (!FreeImage_FIFSupportsReading(fileFormat))
    {
        ZelLogHere("Error: '%s': This image type doesn't support reading.", url);
        FreeImage_CloseMemory(stream);
        free(data);
        return nullptr;
    }
    // Nothing is decoded before the header says the image is one that may be.
    if (!ZelImageGet_checkHeader(fileFormat, data, dataLength, url, largestDrawable()))
    {
        FreeImage_CloseMemory(stream);
        free(data);
        return nullptr;
    }
    // JPEG_EXIFROTATE turns a JPEG upright by its EXIF orientation.
    FIBITMAP *bitmap = FreeImage_LoadFromMemory(fileFormat, stream, JPEG_EXIFROTATE);
    FreeImage_CloseMemory(stream);
    if (!bitmap)
    {
        ZelLogHere("Error: '%s': Failed to read image.", url);
        free(data);
        return nullptr;
    }

    unsigned width = FreeImage_GetWidth(bitmap), height = FreeImage_GetHeight(bitmap);
    FREE_IMAGE_TYPE imageType = FreeImage_GetImageType(bitmap);
    FREE_IMAGE_COLOR_TYPE colorType = FreeImage_GetColorType(bitmap);
    if (ZelIsDebugEnabled())
    {
        // For the debug log only: colour types past the table's six entries log as unknown.
        static const char *const colorTypeNames[] = {"minIsWhite", "minIsBlack", "RGB", "indexed", "RGBA", "CMYK"};
        FIICCPROFILE *profile = FreeImage_GetICCProfile(bitmap);
        FITAG *colorSpace = nullptr;
        FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap, "ColorSpace", &colorSpace);
        ZelLogHere("ImageFormat=%d  ImageType=%d  BPP=%d  colorType=%s  Profile=%s(%d)  EXIF_ColorSpace=%s",
                   int(fileFormat), int(imageType), int(FreeImage_GetBPP(bitmap)),
                   unsigned(colorType) <= 5 ? colorTypeNames[colorType] : "unknown",
                   profile && (profile->flags & FIICC_COLOR_IS_CMYK) ? "CMYK" : "RGB", profile ? int(profile->size) : 0,
                   colorSpace ? FreeImage_TagToString(FIMD_EXIF_MAIN, colorSpace) : "(null)");
    }

    GLuint format;
    ZelImageColorDepth depth;
    bool hasPixels = true;
    // Integer and float greyscale becomes float luminance. 16-bit and float RGB become float RGB.
    // 16-bit and float RGBA become float RGBA, premultiplied here. All three are uploaded at 32
    // bits per channel.
    switch (imageType)
    {
    case FIT_UINT16:
    case FIT_INT16:
    case FIT_UINT32:
    case FIT_INT32:
    case FIT_FLOAT:
    case FIT_DOUBLE:
        convert(bitmap, FreeImage_ConvertToFloat);
        format = GL_LUMINANCE;
        depth = ZelImageColorDepth_32;
        break;
    case FIT_RGB16:
    case FIT_RGBF:
        convert(bitmap, FreeImage_ConvertToRGBF);
        format = GL_RGB;
        depth = ZelImageColorDepth_32;
        break;
    case FIT_RGBA16:
    case FIT_RGBAF:
        convert(bitmap, FreeImage_ConvertToRGBAF);
        // After a failed conversion bitmap is NULL and this gives false; the pixel check below
        // turns that into an error.
        hasPixels = premultiplyFloats(bitmap);
        format = GL_RGBA;
        depth = ZelImageColorDepth_32;
        break;
    // 8-bit bitmaps: greyscale becomes 8-bit luminance, RGB and opaque palettes become 24-bit BGR,
    // and RGBA and transparent palettes become premultiplied 32-bit BGRA. The BGR order matches
    // how FreeImage stores the bytes of a pixel.
    default:
        depth = ZelImageColorDepth_8;
        if (colorType == FIC_MINISWHITE || colorType == FIC_MINISBLACK)
        {
            convert(bitmap, FreeImage_ConvertTo8Bits);
            format = GL_LUMINANCE;
        }
        else if (colorType == FIC_RGB || (colorType == FIC_PALETTE && !FreeImage_IsTransparent(bitmap)))
        {
            convert(bitmap, FreeImage_ConvertTo24Bits);
            format = GL_BGR;
        }
        else if (colorType == FIC_RGBALPHA || colorType == FIC_PALETTE)
        {
            convert(bitmap, FreeImage_ConvertTo32Bits);
            // A failed premultiplication is only logged, and the image loads with the alpha left
            // as it was.
            if (bitmap && !FreeImage_PreMultiplyWithAlpha(bitmap))
                ZelLogHere("Warning: Premultiplication failed.");
            format = GL_BGRA;
        }
        else
        {
            // CMYK and any other colour type has no layout here and is refused.
            ZelLogHere("Error: '%s': Unknown colorType %d.", url, int(colorType));
            FreeImage_Unload(bitmap);
            free(data);
            return nullptr;
        }
        break;
    }

    // This is NULL either when a conversion failed (bitmap NULL) or when the float
    // premultiplication found no pixels.
    unsigned char *bits = hasPixels && bitmap ? FreeImage_GetBits(bitmap) : nullptr;
    if (!bits)
    {
        ZelLogHere("Error: '%s': Couldn't get pixels from image.", url);
        if (bitmap)
            FreeImage_Unload(bitmap);
        free(data);
        return nullptr;
    }

    // FreeImage's rows are padded to 4 bytes and stored bottom row first, as a texture's are.
    uint64_t bytesPerPixel =
        ZelGlTexture_getBytesPerPixelForInternalFormat(ZelImageColorDepth_getGlInternalFormat(format, depth));
    // The row length is rounded up to 4 bytes. A 101-pixel BGR row is 303 bytes: (303 + 3) / 4 × 4
    // = 304.
    uint64_t bytesPerRow = (uint64_t(width) * bytesPerPixel + 3) / 4 * 4;
    // The image takes the bitmap's pixels in place, so the callback unloads the bitmap and frees
    // the fetched bytes only when the image lets go of the buffer.
    ZelImage image = ZelImage_makeFromBufferWithStride(bits, format, width, height, bytesPerRow, depth,
                                                       [bitmap, data](void *) {
                                                           FreeImage_Unload(bitmap);
                                                           free(data);
                                                       });
    if (!image)
    {
        ZelLogHere("Error: '%s': The %ux%u image couldn't be put in graphics memory.", url, width, height);
        return nullptr;
    }
    // Comes from the same normalised URL that was fetched.
    image->scaleFactor = scaleFactorOf(normalized);
    return image;
}

float ZelImage_getScaleFactor(ZelText url)
{
    // Normalised with the same option as in ZelImage_get, so both give the same factor for a URL.
    ZelUrl normalized = ZelUrl_normalize(url, ZelUrlNormalizeOption_none);
    ZelRetainForScope(normalized);
    return scaleFactorOf(normalized);
}

namespace {

float scaleFactorOf(ZelUrl normalized)
{
    ZelText path = nullptr;
    // Only the path part is read; a URL that fails to normalise or split, or that has no path,
    // gives 1.
    if (!normalized || !ZelUrl_getParts(normalized, nullptr, nullptr, nullptr, nullptr, &path, nullptr, nullptr))
        return 1;
    ZelRetainForScope(path);
    if (!path)
        return 1;

    // The path is escaped, so "@" reads "%40": a stem ending in "@2x" ends in "%402x".
    std::string p = path;
    // Only the last dot and slash count: a dot before the last slash belongs to a directory, and a
    // dot below index 5 leaves no room for "%40Nx" before it.
    size_t dot = p.rfind('.');
    size_t slash = p.rfind('/');
    if (dot == std::string::npos || dot < 5 || (slash != std::string::npos && dot < slash))
        return 1;  // no extension in the file name itself
    // For "/a/b%403x.png" the dot is at 9: "%40" starts at 4, 'x' is at 8 and '3' at 7, giving 3.
    // A "0" digit, as in "@0x", gives 1.
    if (p.compare(dot - 5, 3, "%40") == 0 && p[dot - 1] == 'x' && p[dot - 2] >= '1' && p[dot - 2] <= '9')
        return float(p[dot - 2] - '0');
    return 1;
}

}  // namespace
