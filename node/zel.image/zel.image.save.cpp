/*
 * Writes an image to a file in a chosen format with FreeImage when its save event arrives. The
 * event handler adds the format's extension, normalizes the URL and turns it into a local path.
 * Save then checks that the file can be replaced, picks a pixel layout from the image's internal
 * format and depth, and fetches the pixels in that layout. It builds a FreeImage bitmap,
 * unpremultiplying colour for formats that keep alpha, converts it for the format's writer and
 * streams it through custom I/O callbacks onto a file that is then committed. FreeImage's messages
 * reach the failing save through a thread-local pointer that is set only while save runs.
 */
#include <FreeImage.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/gl/ZelGlFormat.h"
#include "floor/log/ZelRuntimeLog.h"
#include "library/ZelFileReplacement.h"
#include "node/zel.image/zel.image.h"
#include "type/ZelUrl.h"

ZEL_NODE_MODULE(zel_image_save, "node/zel.image/zel.image.save",
                "{ \"title\" : \"Save Image\", \"keywords\" : [ \"file\", \"write\", \"export\", \"png\", \"jpg\", "
                "\"jpeg\", \"tiff\", \"bmp\", \"hdr\", \"exr\", \"gif\", \"tga\", \"targa\", \"webp\" ], \"version\" "
                ": \"1.0.2\", \"dependencies\" : [ \"freeimage\", \"ZelInteger\", \"ZelUrl\" ], \"node\" : { "
                "\"exampleCompositions\" : [ \"SaveSepiaImage.zel\" ] } }")

ZEL_NODE_CLASS(zel_image_save, "zel.image.save", ZelNodeFunction_nodeEvent, ZEL_IN("url", "ZelText"),
               ZEL_IN_EVENT_PASSED("saveImage", "ZelImage"), ZEL_IN("overwriteUrl", "ZelBoolean"),
               ZEL_IN("format", "ZelImageFormat"), ZEL_OUT_EVENT("done"))

/// FreeImage is set up when the module loads (local plug-ins only).
__attribute__((constructor)) static void zel_image_save_init(void)
{
    FreeImage_Initialise(TRUE);
}

namespace {

/// FreeImage's last message on this thread during a save, for the failure's log line.
thread_local std::string *freeImageMessage = nullptr;

// Every FreeImage message is logged; while a save is under way on this thread it is also kept,
// each one replacing the last, so the failure line can quote it.
void FreeImageErrorHandler(FREE_IMAGE_FORMAT format, const char *message)
{
    if (format == FIF_UNKNOWN)
        ZelNodeLog("nodeEvent", "Export image failed: %s", message);
    else
        ZelNodeLog("nodeEvent", "Export image failed: %s.  Format: %s", message, FreeImage_GetFormatFromFIF(format));
    if (freeImageMessage)
        *freeImageMessage = message ? message : "";
}

/// The pixel layouts an image is fetched in.
enum class Layout
{
    bgra8,      ///< GL_BGRA: 8-bit blue, green, red, alpha
    rgba16,     ///< GL_RGBA16I_EXT: 16-bit blue, green, red, alpha
    rgbaFloat,  ///< GL_RGBA32F_ARB: float blue, green, red, alpha
    mono16,     ///< GL_R16 or GL_DEPTH_COMPONENT16: one 16-bit channel
};

// The GL pixel format a layout is fetched with: depth images read as a 16-bit depth component,
// other mono images as a single 16-bit red channel, and bgra8 is also the fallback.
GLuint glFormatOf(Layout layout, bool isDepth)
{
    switch (layout)
    {
    case Layout::rgba16:
        return GL_RGBA16I_EXT;
    case Layout::rgbaFloat:
        return GL_RGBA32F_ARB;
    case Layout::mono16:
        return isDepth ? GL_DEPTH_COMPONENT16 : GL_R16;
    default:
        return GL_BGRA;
    }
}

/// The layout an image of that internal format and depth is fetched in for the file format.
Layout layoutFor(GLuint internalFormat, ZelImageColorDepth depth, ZelImageFormat format, bool *isDepth)
{
    // Checks run in order. Any depth format, then the luminance formats, are fetched as one 16-bit
    // channel. Next, 16-bit images and 16-bit float luminance-alpha become 16-bit RGBA. Then
    // 32-bit images stay float only for EXR, HDR and TIFF, so a 32-bit image saved as PNG is
    // fetched as 16-bit integer RGBA. Anything else is fetched as 8-bit BGRA.
    const ZelGlFormat *row = ZelGlFormat_find(internalFormat);
    *isDepth = row && row->depth;
    if (*isDepth)
        return Layout::mono16;
    switch (internalFormat)
    {
    case GL_LUMINANCE:
    case GL_LUMINANCE8:
    case GL_LUMINANCE16F_ARB:
    case GL_LUMINANCE32F_ARB:
        return Layout::mono16;
    default:
        break;
    }
    if (depth == ZelImageColorDepth_16 || internalFormat == GL_LUMINANCE_ALPHA16F_ARB)
        return Layout::rgba16;
    if (depth == ZelImageColorDepth_32)
        return format == ZelImageFormat_Exr || format == ZelImageFormat_Hdr || format == ZelImageFormat_Tiff
                   ? Layout::rgbaFloat
                   : Layout::rgba16;
    return Layout::bgra8;
}

/// The colour of a premultiplied channel divided by alpha (0 to 1), truncated and clamped to
/// the channel's range. A fully transparent pixel has no colour to recover: it stays black.
template <class T>
T unpremultiplied(T value, float alpha, float maximum)
{
    if (alpha <= 0)
        return 0;
    // Example: 8-bit value 64 at alpha 128 gives a ≈ 0.502 and 64/0.502 ≈ 127.5, truncated to 127;
    // value 200 at alpha 100 gives about 510, clamped to 255.
    return T(std::clamp(std::trunc(float(value) / alpha), 0.f, maximum));
}

/// The bitmap of the fetched pixels (rows bottom-up, as FreeImage keeps them), or NULL.
FIBITMAP *makeBitmap(const unsigned char *pixels, Layout layout, unsigned w, unsigned h, int bitsPerPixel,
                     bool unpremultiply, bool mono)
{
    FIBITMAP *bitmap = nullptr;
    switch (layout)
    {
    case Layout::bgra8:
        bitmap = FreeImage_AllocateT(FIT_BITMAP, int(w), int(h), 32, 0xff, 0xff00, 0xff0000);
        break;
    case Layout::rgba16:
        bitmap = FreeImage_AllocateT(FIT_RGBA16, int(w), int(h), bitsPerPixel, 0xff, 0xff00, 0xff0000);
        break;
    case Layout::rgbaFloat:
        bitmap = FreeImage_AllocateT(FIT_RGBAF, int(w), int(h), bitsPerPixel, 0xff, 0xff00, 0xff0000);
        break;
    case Layout::mono16:
        bitmap = FreeImage_AllocateT(FIT_UINT16, int(w), int(h), 16, 0, 0, 0);
        break;
    }
    if (!bitmap)
        return nullptr;

    // Buffer row y goes to scan line y, so rows keep the order they were fetched in; source rows
    // are read as tightly packed, w pixels of 4 channels, or 2 bytes a pixel for mono16.
    for (unsigned y = 0; y < h; ++y)
    {
        BYTE *line = FreeImage_GetScanLine(bitmap, int(y));
        switch (layout)
        {
        case Layout::bgra8:
        {
            const unsigned char *in = pixels + size_t(y) * w * 4;
            if (!unpremultiply)
            {
                memcpy(line, in, size_t(w) * 4);
                break;
            }
            for (unsigned x = 0; x < w; ++x, in += 4, line += 4)
            {
                float a = float(in[3]) / 255.f;
                for (int c = 0; c < 3; ++c)
                    line[c] = unpremultiplied<unsigned char>(in[c], a, 255.f);
                line[3] = in[3];
            }
            break;
        }
        case Layout::rgba16:
        {
            auto *in = reinterpret_cast<const uint16_t *>(pixels) + size_t(y) * w * 4;
            auto *out = reinterpret_cast<FIRGBA16 *>(line);
            for (unsigned x = 0; x < w; ++x, in += 4, ++out)
            {
                // Source pixels hold blue, green, red, alpha, so red is index 2; a mono image has
                // its value in index 2, and that value is copied to all three colours.
                uint16_t red = in[2], green = mono ? in[2] : in[1], blue = mono ? in[2] : in[0];
                out->alpha = in[3];
                if (unpremultiply)
                {
                    // Alpha itself is left as fetched; only the colour channels are divided.
                    float a = float(in[3]) / 65535.f;
                    red = unpremultiplied<uint16_t>(red, a, 65535.f);
                    green = unpremultiplied<uint16_t>(green, a, 65535.f);
                    blue = unpremultiplied<uint16_t>(blue, a, 65535.f);
                }
                out->red = red;
                out->green = green;
                out->blue = blue;
            }
            break;
        }
        case Layout::rgbaFloat:
        {
            auto *in = reinterpret_cast<const float *>(pixels) + size_t(y) * w * 4;
            auto *out = reinterpret_cast<FIRGBAF *>(line);
            for (unsigned x = 0; x < w; ++x, in += 4, ++out)
            {
                float red = in[2], green = mono ? in[2] : in[1], blue = mono ? in[2] : in[0], alpha = in[3];
                if (unpremultiply)
                {
                    // Straight colours are unbounded here; only the fully transparent stay black.
                    red = alpha != 0 ? red / alpha : 0;
                    green = alpha != 0 ? green / alpha : 0;
                    blue = alpha != 0 ? blue / alpha : 0;
                }
                *out = FIRGBAF{red, green, blue, alpha};
            }
            break;
        }
        case Layout::mono16:
            // Mono rows are copied unchanged, 2 bytes a pixel, and are never unpremultiplied.
            memcpy(line, pixels + size_t(y) * w * 2, size_t(w) * 2);
            break;
        }
    }
    return bitmap;
}

/// The palette image of a GIF: 254 colours by Wu's quantizer, index 255 transparent where the
/// bitmap's alpha is 0. NULL when it cannot be made.
FIBITMAP *makeGif(FIBITMAP *bitmap)
{
    // Quantizing works on 24-bit colour, so alpha is read from a separate 32-bit copy. Indices 0
    // to 253 hold the 254 colours, which leaves 255 for transparency. If only the 32-bit copy
    // fails, the palette image is still returned, without a transparent index.
    FIBITMAP *rgb = FreeImage_ConvertTo24Bits(bitmap);
    FIBITMAP *palette = rgb ? FreeImage_ColorQuantizeEx(rgb, FIQ_WUQUANT, 254, 0, nullptr) : nullptr;
    FIBITMAP *rgba = palette ? FreeImage_ConvertTo32Bits(bitmap) : nullptr;
    if (palette && rgba)
    {
        FreeImage_SetTransparentIndex(palette, 255);
        unsigned w = FreeImage_GetWidth(rgba), h = FreeImage_GetHeight(rgba);
        BYTE transparent = 255;
        for (unsigned y = 0; y < h; ++y)
        {
            const BYTE *line = FreeImage_GetScanLine(rgba, int(y));
            // The palette image and the 32-bit copy come from the same bitmap, so x and y address
            // the same pixel in both.
            for (unsigned x = 0; x < w; ++x)
                if (line[x * 4 + FI_RGBA_ALPHA] == 0)
                    FreeImage_SetPixelIndex(palette, x, y, &transparent);
        }
    }
    if (rgb)
        FreeImage_Unload(rgb);
    if (rgba)
        FreeImage_Unload(rgba);
    return palette;
}

// FreeImage writes through these onto the descriptor of the file being made.
struct Output
{
    int fd;
    // errno of the first failed write, EIO when write returned 0, or 0 while every write has
    // succeeded.
    int error;
};

// Writes all size × count bytes, retrying after EINTR, and stops at the first other failure. It
// returns whole items written: 10 of 12 bytes with size 4 reports 2.
unsigned DLL_CALLCONV writeOutput(void *buffer, unsigned size, unsigned count, fi_handle handle)
{
    auto *output = static_cast<Output *>(handle);
    const char *bytes = static_cast<const char *>(buffer);
    size_t total = size_t(size) * count, done = 0;
    while (done < total)
    {
        ssize_t written = write(output->fd, bytes + done, total - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            output->error = written < 0 ? errno : EIO;
            break;
        }
        done += size_t(written);
    }
    return size ? unsigned(done / size) : 0;
}

unsigned DLL_CALLCONV readOutput(void *buffer, unsigned size, unsigned count, fi_handle handle)
{
    auto *output = static_cast<Output *>(handle);
    // A single read, not retried; a partial item at the end isn't counted.
    ssize_t got = read(output->fd, buffer, size_t(size) * count);
    return got > 0 && size ? unsigned(size_t(got) / size) : 0;
}

int DLL_CALLCONV seekOutput(fi_handle handle, long offset, int origin)
{
    // origin is passed through as lseek's whence; the result is 0 on success and -1 on failure, as
    // fseek reports.
    return lseek(static_cast<Output *>(handle)->fd, offset, origin) < 0 ? -1 : 0;
}

long DLL_CALLCONV tellOutput(fi_handle handle)
{
    return long(lseek(static_cast<Output *>(handle)->fd, 0, SEEK_CUR));
}

FREE_IMAGE_FORMAT freeImageFormatOf(ZelImageFormat format)
{
    switch (format)
    {
    case ZelImageFormat_Jpeg:
        return FIF_JPEG;
    case ZelImageFormat_Tiff:
        return FIF_TIFF;
    case ZelImageFormat_Bmp:
        return FIF_BMP;
    case ZelImageFormat_Hdr:
        return FIF_HDR;
    case ZelImageFormat_Exr:
        return FIF_EXR;
    case ZelImageFormat_Gif:
        return FIF_GIF;
    case ZelImageFormat_Targa:
        return FIF_TARGA;
    case ZelImageFormat_Webp:
        return FIF_WEBP;
    default:
        // PNG and any format not listed use FIF_PNG.
        return FIF_PNG;
    }
}

/// The bitmap in the form the format's writer takes: the bitmap itself, or a new conversion
/// (NULL when that fails).
FIBITMAP *convertForFormat(FIBITMAP *bitmap, ZelImageFormat format)
{
    // The result may be the bitmap itself (PNG, TIFF and unlisted formats), which save must not
    // unload twice. JPEG drops alpha at 24 bits, and HDR and EXR become float RGB.
    switch (format)
    {
    case ZelImageFormat_Jpeg:
        return FreeImage_ConvertTo24Bits(bitmap);
    case ZelImageFormat_Bmp:
    case ZelImageFormat_Targa:
    case ZelImageFormat_Webp:
        return FreeImage_ConvertTo32Bits(bitmap);
    case ZelImageFormat_Hdr:
    case ZelImageFormat_Exr:
        return FreeImage_ConvertToRGBF(bitmap);
    case ZelImageFormat_Gif:
        return makeGif(bitmap);
    default:
        return bitmap;
    }
}

void logDebugFormats(ZelImage image, ZelImageColorDepth depth, Layout layout, bool unpremultiply, bool mono)
{
    char *name = ZelGl_stringForConstant(image->glInternalFormat);
    ZelNodeLog("nodeEvent", "Input format : %s (depth = %dbpc)", name,
               depth == ZelImageColorDepth_32 ? 32 : depth == ZelImageColorDepth_16 ? 16 : 8);
    free(name);
    const char *unpremultiplied = unpremultiply ? " (unpremultiplied)" : "";
    const char *monoText = mono ? " (mono)" : "";
    switch (layout)
    {
    case Layout::bgra8:
        ZelNodeLog("nodeEvent", "Output format: RGBA 8bpc integer%s", unpremultiplied);
        break;
    case Layout::rgba16:
        ZelNodeLog("nodeEvent", "Output format: RGBA 16bpc integer%s%s", monoText, unpremultiplied);
        break;
    case Layout::rgbaFloat:
        ZelNodeLog("nodeEvent", "Output format: RGBA 32bpc float%s%s", monoText, unpremultiplied);
        break;
    case Layout::mono16:
        ZelNodeLog("nodeEvent", "Output format: mono 16bpc integer");
        break;
    }
}

/// Writes the image to `path` in the format, through a file beside it renamed into place.
void save(ZelImage image, const char *path, bool overwrite, ZelImageFormat format)
{
    // An existing file is left alone, with no log line, unless overwriting. The replaceability
    // check comes before any pixels are fetched, so nothing is converted for a path that can't be
    // written.
    ZelFileReplacement file(path);
    if (!overwrite && file.exists())
        return;
    if (!file.isReplaceable())
    {
        ZelNodeLog("nodeEvent", "Error: Couldn't save image to \"%s\": %s", path, file.reason());
        return;
    }

    ZelImageColorDepth depth = ZelImage_getColorDepth(image);
    // 128, 64 or 32 bits a pixel for 32-, 16- and 8-bit colour depth.
    int bitsPerPixel = depth == ZelImageColorDepth_32 ? 128 : depth == ZelImageColorDepth_16 ? 64 : 32;
    bool isDepth = false;
    Layout layout = layoutFor(image->glInternalFormat, depth, format, &isDepth);
    const unsigned char *pixels = ZelImage_getBuffer(image, glFormatOf(layout, isDepth));
    if (!pixels)
    {
        ZelNodeLog("nodeEvent", "Error: Couldn't get pixels.");
        return;
    }
    // JPEG, HDR, EXR and GIF keep the fetched colour values; every other format gets colour
    // divided by alpha.
    bool unpremultiply = format != ZelImageFormat_Jpeg && format != ZelImageFormat_Hdr &&
                         format != ZelImageFormat_Exr && format != ZelImageFormat_Gif;
    // Only float luminance-alpha images fetched as RGBA count as mono, which spreads one channel
    // to all three colours.
    bool mono = (layout == Layout::rgba16 && image->glInternalFormat == GL_LUMINANCE_ALPHA16F_ARB) ||
                (layout == Layout::rgbaFloat && image->glInternalFormat == GL_LUMINANCE_ALPHA32F_ARB);
    if (ZelIsDebugEnabled())
        logDebugFormats(image, depth, layout, unpremultiply, mono);

    std::string message;
    // The message pointer is reset when save returns by any path; the handler is installed again
    // on each save.
    freeImageMessage = &message;
    ZelDeferCleanup(freeImageMessage = nullptr);
    FreeImage_SetOutputMessage(FreeImageErrorHandler);

    unsigned w = unsigned(image->pixelsWide), h = unsigned(image->pixelsHigh);
    FIBITMAP *bitmap = makeBitmap(pixels, layout, w, h, bitsPerPixel, unpremultiply, mono);
    FIBITMAP *converted = bitmap ? convertForFormat(bitmap, format) : nullptr;
    // On every return path below, cleanup unloads the conversion only when it is a separate
    // bitmap, then unloads the original.
    ZelDeferCleanup({
        if (converted && converted != bitmap)
            FreeImage_Unload(converted);
        if (bitmap)
            FreeImage_Unload(bitmap);
    });
    if (!converted)
    {
        // A GIF whose colours could not be quantized is not written, as any other failed conversion.
        ZelNodeLog("nodeEvent", "Error: Couldn't save image to \"%s\": %s", path,
                   message.empty() ? "Its pixels couldn't be converted for the file format." : message.c_str());
        return;
    }

    Output output{file.open(), 0};
    if (output.fd < 0)
    {
        ZelNodeLog("nodeEvent", "Error: Couldn't save image to \"%s\": %s", path, file.reason());
        return;
    }
    FreeImageIO io{readOutput, writeOutput, seekOutput, tellOutput};
    // FreeImage's success is not enough: a write error recorded by writeOutput also fails the
    // save.
    bool written = FreeImage_SaveToHandle(freeImageFormatOf(format), converted, &io, &output, 0) && !output.error;
    if (!written)
    {
        // The error number is reported first, then FreeImage's last message, then a generic line.
        const char *reason = output.error ? strerror(output.error)
                             : message.empty() ? "The image couldn't be written in its format."
                                               : message.c_str();
        ZelNodeLog("nodeEvent", "Error: Couldn't save image to \"%s\": %s", path, reason);
        return;
    }
    // Without overwriting, a file that appeared meanwhile wins, silently.
    if (!file.commit(overwrite))
    {
        if (!(!overwrite && file.lostToExistingFile()))
            ZelNodeLog("nodeEvent", "Error: Couldn't save image to \"%s\": %s", path, file.reason());
        return;
    }
    // A relative name may resolve to the Desktop (when the working folder is "/"): say where the
    // image went.
    ZelNodeLog("nodeEvent", "Saved \"%s\".", path);
}

}  // namespace

void zel_image_save__nodeEvent(ZelText url, ZelImage saveImage, bool saveImageEvent, ZelBoolean overwriteUrl,
                               ZelImageFormat format, bool * /*done*/)
{
    // Nothing happens unless the image event fired with an image and a non-empty URL.
    if (!saveImageEvent || !saveImage || ZelText_isEmpty(url))
        return;
    // A format outside the table saves as PNG, with PNG's extension.
    if (format > ZelImageFormat_Webp)
        format = ZelImageFormat_Png;

    // The format's extension list is used to name the file and is released straight after.
    json_object *extensions = ZelImageFormat_getValidFileExtensions(format);
    ZelText named = ZelUrl_appendFileExtension(url, extensions);
    json_object_put(extensions);
    ZelRetainForScope(named);
    // Each intermediate text is retained for the rest of the call, so path stays valid through
    // save.
    ZelUrl normalized = ZelUrl_normalize(named, ZelUrlNormalizeOption_toWrite);
    ZelRetainForScope(normalized);
    ZelText path = ZelUrl_getPosixPath(normalized);
    ZelRetainForScope(path);
    // A URL with no local path, such as a remote one, is logged and skipped.
    if (!path)
    {
        ZelNodeLog("nodeEvent", "Error: Couldn't save image to \"%s\" because remote URLs are not supported.",
                   normalized ? normalized : named);
        return;
    }
    save(saveImage, path, overwriteUrl, format);
}
