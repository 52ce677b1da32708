#pragma once
// ZelImage: an image residing in GPU memory. A reference-counted record that owns one GL texture
// (through the texture pool) and a cache of CPU copies of its pixels, made on first request per
// pixel format and kept until the image is freed.
//
//     ZelImage image = ZelImage_makeFromBuffer(pixels, GL_BGRA, 640, 480, ZelImageColorDepth_8,
//                                              [](void *buffer) { free(buffer); });
//     ZelImage_retain(image);
//     const unsigned char *grey = ZelImage_getBuffer(image, GL_LUMINANCE);  // owned by the image
//     ZelImage_release(image);
//
// All GL work runs in `ZelGlContext_perform` blocks; every function may be called from any thread,
// inside a perform block or not. Images are immutable once made, except for their wrap mode, their
// scale factor (set by their makers right after making) and their CPU copies.
#include <cstdint>
#include <functional>

#include "framework/gl/ZelGl.h"
#include "framework/gl/ZelGlPool.h"
#include "platform/dispatch/ZelDispatch.h"
#include "type/ZelColor.h"
#include "type/ZelImageColorDepth.h"
#include "type/ZelImageWrapMode.h"
#include "type/ZelRectangle.h"

/// Frees a pixel buffer that was handed to an image.
typedef std::function<void(void *buffer)> ZelImage_FreeBlock;

/// Called instead of recycling a client-owned texture when the last reference to it goes; it is
/// given a record whose fields are the image's leading fields (name, internal format, target,
/// width, height).
typedef ZelGlTexture_FreeCallback ZelImage_FreeCallback;

struct ZelImageCpuCopies;

struct _ZelImage
{
    uint32_t glTextureName;
    uint32_t glInternalFormat;
    uint64_t glTextureTarget;  ///< GL_TEXTURE_2D, or GL_TEXTURE_RECTANGLE
    uint64_t pixelsWide;       ///< never 0 in a made image
    uint64_t pixelsHigh;       ///< never 0 in a made image
    float scaleFactor;         ///< points to pixels; 1 when made
    void *freeCallbackContext;

    zel_dispatch_once_t cpuQueueInitialized;  ///< the CPU copies exist once this has run
    zel_dispatch_queue_t cpuQueue;            ///< "org.zel.image.cpu": every access to the CPU copies runs on it
    ZelImageCpuCopies *cpuData;               ///< CPU copies by pixel-format name
};
typedef struct _ZelImage *ZelImage;

/// An image over an existing texture (2D), which it retains in the texture pool. NULL when the
/// name, width or height is 0.
ZelImage ZelImage_make(GLuint glTextureName, GLuint glInternalFormat, uint64_t pixelsWide, uint64_t pixelsHigh);

/// An image over a texture its client owns: when the last reference to the texture goes, the pool
/// calls `freeCallback` with `freeCallbackContext` instead of recycling it. NULL as for
/// `ZelImage_make`.
ZelImage ZelImage_makeClientOwned(GLuint glTextureName, GLuint glInternalFormat, uint64_t pixelsWide,
                                  uint64_t pixelsHigh, ZelImage_FreeCallback freeCallback, void *freeCallbackContext);
/// The same over a rectangle texture.
ZelImage ZelImage_makeClientOwnedGlTextureRectangle(GLuint glTextureName, GLuint glInternalFormat, uint64_t pixelsWide,
                                                    uint64_t pixelsHigh, ZelImage_FreeCallback freeCallback,
                                                    void *freeCallbackContext);

/// `ZelImage_makeFromBufferWithStride` with tightly packed rows.
ZelImage ZelImage_makeFromBuffer(const void *pixels, GLuint format, uint64_t pixelsWide, uint64_t pixelsHigh,
                                 ZelImageColorDepth colorDepth, ZelImage_FreeBlock freeBlock);

/// Uploads pixels of `format` (GL_BGRA, GL_RGB, GL_LUMINANCE, ...; 8-bit channels at depth 8,
/// half floats at 16, floats at 32) into a new 2D texture. Rows go bottom first, `bytesPerRow`
/// apart (0: tightly packed). The image takes the buffer over: it keeps it as a CPU copy and calls
/// `freeBlock` with it when it is freed (or at once, when no image is made). NULL for a zero size,
/// a size beyond the texture limit (65535), or when no texture could be had.
ZelImage ZelImage_makeFromBufferWithStride(const void *pixels, GLuint format, uint64_t pixelsWide,
                                           uint64_t pixelsHigh, uint64_t bytesPerRow, ZelImageColorDepth colorDepth,
                                           ZelImage_FreeBlock freeBlock);

/// A CPU copy of the pixels in `requestedFormat`, rows tightly packed, bottom row first; owned by
/// the image (valid until it is freed). Formats: GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_BGR,
/// GL_RGBA, GL_BGRA (8-bit channels), GL_R16, GL_DEPTH_COMPONENT16 (16-bit), GL_RGBA16I_EXT
/// (16-bit BGRA), GL_RGBA16F_ARB (half-float BGRA), GL_RGBA32F_ARB (float BGRA). The same format
/// always gives the same buffer. NULL for NULL, an unknown format or a failed read (logged).
const unsigned char *ZelImage_getBuffer(ZelImage image, GLuint requestedFormat);

ZelImageWrapMode ZelImage_getWrapMode(ZelImage image);
void ZelImage_setWrapMode(ZelImage image, ZelImageWrapMode wrapMode);

/// The depth of the image's internal format; 8 bits for NULL (an unknown format is logged).
ZelImageColorDepth ZelImage_getColorDepth(ZelImage image);

/// Whether two images show the same pixels: no byte of their BGRA copies differs by more than
/// `tolerance` (a 1-channel image against a 4-channel one compares its intensity with each colour
/// channel). Two NULLs and one texture are equal; NULL against an image, another size, or an image
/// whose pixels cannot be read are unequal.
bool ZelImage_areEqualWithinTolerance(ZelImage a, ZelImage b, unsigned char tolerance);
bool ZelImage_areEqual(ZelImage a, ZelImage b);
/// A non-NULL image sorts before NULL; otherwise by width, then height.
bool ZelImage_isLessThan(ZelImage a, ZelImage b);

/// True for NULL, a zero size, or an image whose every alpha is 0.
bool ZelImage_isEmpty(ZelImage image);
/// True when no byte of the image's intensity copy exceeds `threshold`; false for NULL or a zero size.
bool ZelImage_isBlackOrTransparent(ZelImage image, unsigned char threshold);
/// Non-NULL with both sizes non-zero.
bool ZelImage_isPopulated(ZelImage image);
/// Centre (0, 0), width 2, height 2 × pixelsHigh / pixelsWide.
ZelRectangle ZelImage_getRectangle(ZelImage image);

void ZelImage_retain(ZelImage image);
void ZelImage_release(ZelImage image);

/// The heap destructor: gives the texture back and frees the CPU copies.
void ZelImage_free(ZelImage image);
