#pragma once
// The image renderer: draws a shader over the whole viewport into a new image, a texture the caller
// gives, or a pooled shared surface. Every image filter, colour image and copy is made this way.
//
//     ZelImage image = ZelImageRenderer_render(shader, 1920, 1080, ZelImageColorDepth_8);
//
// The shader's triangle slot draws one quad covering the viewport: "position" runs from -1 to 1
// and "textureCoordinate" from 0 to 1 across it, with identity projection, camera and modelview
// matrices ("projectionMatrix", "cameraMatrixInverse", "modelviewMatrix"), "useFisheyeProjection"
// 0, and, when the program declares them, "aspectRatio" (width / height) and "viewportSize".
// Opaque shaders (ZelShader_isOpaque) draw into three-channel textures without a clear; the
// others into textures with alpha, cleared to transparent black first.
//
// Any thread may render; all GL work runs in one perform block per image, which may be nested
// in the caller's.
#include <cstdint>

#include "framework/gl/ZelGl.h"
#include "type/ZelImage.h"
#include "type/ZelImageColorDepth.h"
#include "type/ZelShader.h"

/// There is no renderer object; the type remains for callers that still pass one.
typedef void *ZelImageRenderer;

/// A new image of that size drawn by the shader, or NULL (a zero size, or a failed draw). The image
/// takes the scale factor of the shader's first image uniform, else 1.
ZelImage ZelImageRenderer_render(ZelShader shader, unsigned int pixelsWide, unsigned int pixelsHigh,
                                 ZelImageColorDepth colorDepth);
/// The same; the renderer is ignored.
ZelImage ZelImageRenderer_draw(ZelImageRenderer renderer, ZelShader shader, unsigned int pixelsWide,
                               unsigned int pixelsHigh, ZelImageColorDepth colorDepth);

/// Draws into a pooled 2D texture, a pooled rectangle texture (`outputToGlTextureRectangle`), a
/// pooled shared surface (`outputToIOSurface`), or `textureToDrawInto` when not 0. Answers the
/// texture name, or the surface's id (the surface goes back to the pool in quarantine until its
/// receiver signals it); 0 on failure, with the texture or surface given back. The internal format
/// chosen goes to `outInternalFormat` when it is not NULL.
GLuint ZelImageRenderer_draw_internal(ZelShader shader, unsigned int pixelsWide, unsigned int pixelsHigh,
                                      ZelImageColorDepth colorDepth, bool outputToIOSurface,
                                      bool outputToGlTextureRectangle, GLuint textureToDrawInto,
                                      GLuint *outInternalFormat);

/// NULL.
ZelImageRenderer ZelImageRenderer_make(void);

/// Does nothing. The renderer installs itself for image JSON (ZelImage_setRendererFunctions) when
/// it is loaded; programs that link the library layer are linked with this module for that.
extern "C" void ZelImageRenderer_installForImages(void);

/// Deletes the renderer's GL objects when they were made, once; the process entry calls it at
/// shut-down, after the composition has stopped. Nothing may draw afterwards.
void ZelImageRenderer_fini(void);
