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

// JSON forms. An image travels between the parts of this process in its pointer form,
// {"pointer": address}, which holds one reference: written by ZelImage_getJson (and so
// ZelImage_getString), dropped when the JSON object a reader parsed from it is freed. Only images
// this process made and still holds are read from it; a JSON object read twice holds its one
// reference. An image of one colour can be written as {"pixelsWide", "pixelsHigh", "color",
// optional "scaleFactor"}. Across contexts (and, through a shared surface, to another reader)
// an image goes in its interprocess form {"ioSurface": surface id, "pixelsWide", "pixelsHigh",
// "scaleFactor"}: a copy drawn into a pooled shared surface, which stays in quarantine until its
// receiver signals it. Reading the colour and interprocess forms draws with the image renderer.

struct json_object;

/// `ZelImage_makeFromJsonWithDimensions` at the form's own size.
ZelImage ZelImage_makeFromJson(struct json_object *js);
/// The image of any form, or NULL. A pointer form read at another size (both not 0) gives a new
/// record over the same texture with that size (NULL when one of them is 0), and the form's
/// reference goes at once. An interprocess form gives an independent 2D copy, drawn at
/// `pixelsWide` × `pixelsHigh` when they are not 0.
ZelImage ZelImage_makeFromJsonWithDimensions(struct json_object *js, uint64_t pixelsWide, uint64_t pixelsHigh);
/// The pointer form, holding a new reference; NULL for NULL.
struct json_object *ZelImage_getJson(ZelImage image);
/// The pointer form as compact text ("null" for NULL); the reference travels with the text.
char *ZelImage_getString(ZelImage image);
/// The interprocess form of a copy of the image in a new shared surface; NULL for NULL or when no
/// surface could be drawn (logged).
struct json_object *ZelImage_getInterprocessJson(ZelImage image);
char *ZelImage_getInterprocessString(ZelImage image);
/// A newly allocated HTML text: size, scale, pixel format, GL target, internal format and texture
/// name; "No image" for NULL.
char *ZelImage_getSummary(ZelImage image);

/// Gives a rectangle texture of that size to show an interprocess form in (0: none).
typedef std::function<GLuint(uint64_t pixelsWide, uint64_t pixelsHigh)> ZelImage_TextureProvider;

/// Copies the surface of an interprocess form into a texture the provider gives for its size
/// (the size goes to the out-arguments). Answers the texture, or 0 for a form without its keys,
/// a provider that gives none, or a surface that is gone (logged). The surface found goes to
/// `outSurface`: the caller signals it (ZelIoSurfacePool_signal) and releases it.
GLuint ZelImage_resolveInterprocessJsonUsingTextureProvider(struct json_object *js,
                                                           const ZelImage_TextureProvider &provider,
                                                           uint64_t *outPixelsWide, uint64_t *outPixelsHigh,
                                                           ZelIoSurfaceRef *outSurface);
/// Shows the surface of an interprocess form in the client's rectangle texture: copied as it is at
/// the same size, else stretched over fresh GL_RGBA8 storage of the texture's size. False for
/// texture 0, a form without its keys, or a surface that is gone. The surface goes to
/// `outSurface` as above.
bool ZelImage_resolveInterprocessJsonUsingClientTexture(struct json_object *js, GLuint textureName,
                                                        uint64_t textureWidth, uint64_t textureHeight,
                                                        ZelIoSurfaceRef *outSurface);
/// Draws the surface of an interprocess form into the framebuffer and viewport current on
/// `context` (which the caller has made current): stretched over the viewport, or one texel per
/// pixel, centred across and from its bottom row; upside down with `flip`. The surface is
/// signalled and let go afterwards.
bool ZelImage_resolveInterprocessJsonOntoFramebuffer(struct json_object *js, ZelGlContext context, bool flip,
                                                     bool stretch);

/// What reading and writing image JSON needs of the image renderer, which installs it when it is
/// loaded (it lives in a layer above the image).
typedef struct _ZelShader *ZelShader;
struct ZelImage_RendererFunctions
{
    ZelImage (*render)(ZelShader shader, unsigned int pixelsWide, unsigned int pixelsHigh,
                       ZelImageColorDepth colorDepth);
    GLuint (*drawInternal)(ZelShader shader, unsigned int pixelsWide, unsigned int pixelsHigh,
                           ZelImageColorDepth colorDepth, bool outputToIOSurface, bool outputToGlTextureRectangle,
                           GLuint textureToDrawInto, GLuint *outInternalFormat);
};
/// The table must outlive the process's images.
void ZelImage_setRendererFunctions(const ZelImage_RendererFunctions *functions);
