/*
 * Makes new images by drawing a shader with the image renderer: a solid colour, or a copy of an
 * image read through a shader chosen by the image's texture target. Each shader is made fresh for
 * one call, retained around the draw and released after it. The rectangle copy skips the
 * renderer's image wrapper: it draws to a bare GL texture, wraps that itself with the source's
 * internal format and marks the result as a rectangle texture.
 */
#include "library/ZelImageCopy.h"

#include <cstdlib>

#include "floor/ZelModule.h"
#include "library/ZelImageRenderer.h"
#include "type/ZelShaderShaders.h"

ZEL_MODULE_LOG_NAME()

namespace {

/// Renders a new shader into a new image, holding the shader for the draw.
ZelImage renderAndRelease(ZelShader shader, unsigned int pixelsWide, unsigned int pixelsHigh,
                          ZelImageColorDepth colorDepth)
{
    ZelShader_retain(shader);
    ZelImage image = ZelImageRenderer_render(shader, pixelsWide, pixelsHigh, colorDepth);
    ZelShader_release(shader);
    return image;
}

}  // namespace

ZelImage ZelImage_makeColorImage(ZelColor color, unsigned int pixelsWide, unsigned int pixelsHigh)
{
    // A zero width or height gives NULL before any shader is made.
    if (!pixelsWide || !pixelsHigh)
        return nullptr;
    return renderAndRelease(ZelShader_makeUnlitColorShader(color), pixelsWide, pixelsHigh, ZelImageColorDepth_8);
}

ZelImage ZelImage_makeCopy(ZelImage image, bool flip, unsigned int pixelsWide, unsigned int pixelsHigh,
                           bool forceAlpha)
{
    if (!image)
        return nullptr;
    ZelShader shader;
    // The shader has to match the target, since a rectangle sampler takes pixel coordinates and a
    // 2D sampler normalised ones; any other target is refused.
    if (image->glTextureTarget == GL_TEXTURE_2D)
        shader = ZelShader_makeUnlitAlphaPassthruImageShader(image, flip);
    else if (image->glTextureTarget == GL_TEXTURE_RECTANGLE)
        shader = ZelShader_makeGlTextureRectangleAlphaPassthruShader(image, flip);
    else
    {
        // The name comes back as an allocated string, or NULL, and is freed after logging; a
        // constant with no name logs as empty.
        char *name = ZelGl_stringForConstant(GLenum(image->glTextureTarget));
        ZelLogHere("Error: Unknown glTextureTarget %s", name ? name : "");
        free(name);
        return nullptr;
    }
    // Set before the render so that even an opaque image is copied with an alpha channel.
    if (forceAlpha)
        ZelShader_setTransparent(shader, true);
    // Either size being zero takes the image's own size for both: 0 × 300 on a 640 × 480 image
    // copies at 640 × 480.
    if (!pixelsWide || !pixelsHigh)
    {
        pixelsWide = unsigned(image->pixelsWide);
        pixelsHigh = unsigned(image->pixelsHigh);
    }
    return renderAndRelease(shader, pixelsWide, pixelsHigh, ZelImage_getColorDepth(image));
}

ZelImage ZelImage_makeGlTextureRectangleCopy(ZelImage image)
{
    if (!image)
        return nullptr;
    // A rectangle image is read through a rectangle sampler; a 2D one through the unlit image shader.
    ZelShader shader = image->glTextureTarget == GL_TEXTURE_RECTANGLE ? ZelShader_makeGlTextureRectangleShader(image, 1)
                                                                      : ZelShader_makeUnlitImageShader(image, 1);
    ZelShader_retain(shader);
    unsigned int width = unsigned(image->pixelsWide), height = unsigned(image->pixelsHigh);
    // Drawn straight to a texture so that it can be wrapped by hand; a texture name of 0 means the
    // draw failed.
    GLuint texture = ZelImageRenderer_draw_internal(shader, width, height, ZelImage_getColorDepth(image), false, true,
                                                    0, nullptr);
    ZelShader_release(shader);
    if (!texture)
        return nullptr;
    ZelImage copy = ZelImage_make(texture, image->glInternalFormat, width, height);
    // ZelImage_make takes no target, so the rectangle target is set on the record once it exists.
    if (copy)
        copy->glTextureTarget = GL_TEXTURE_RECTANGLE;
    return copy;
}
