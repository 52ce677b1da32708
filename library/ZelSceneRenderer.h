#pragma once
// The scene renderer: draws a tree of scene objects, through one of its cameras, into a new image
// or into a shared surface that a graphics window shows.
//
//     ZelSceneRenderer renderer = ZelSceneRenderer_make(backingScaleFactor);  // one per window
//     ZelRetain(renderer);
//     ZelSceneRenderer_regenerateProjectionMatrix(renderer, pixelsWide, pixelsHigh);  // at every resize
//     ZelSceneRenderer_setRootSceneObject(renderer, scene);                           // at every change
//     ZelIoSurfaceHolder surface =                                                    // once per frame
//         ZelSceneRenderer_renderToIOSurface(renderer, ZelImageColorDepth_8, ZelMultisample_4, true);
//     ...show the surface, then ZelIoSurfacePool_disuse(surface, ...)...
//     ZelRelease(renderer);
//
// A frame renders into a framebuffer of its own (multisampled when asked for and the context
// can, with a depth buffer when asked for), which is resolved into the output texture. The tree
// given is adopted by the next frame: its objects are walked once then (vertex arrays, render
// lists, lights, camera), so a change to an adopted tree shows after the tree is given again,
// while changes inside its shaders (uniforms, images) show at the next frame.
//
// Cameras: the renderer looks through the first camera of the tree whose name contains the name
// set with ZelSceneRenderer_setCameraName (any camera when no name is set), else the first named
// camera, else a perspective default camera at (0, 0, 1) looking down -z with a 90° field of view.
//
// Threads: the setters, the renders and the last release may come from different threads. A
// render runs in a GL perform block and, inside it, holds the renderer's semaphore; the
// setters hold only the semaphore, and the destructor takes the two in the same order as a
// render, so no two of them can wait for each other. The GL state of the perform context (blend,
// depth, culling, viewport, bindings) is as it was before a render once the render returns.
//
// Preferences: the integer "force2DDepth" of the domain "org.zel.Editor"
// (platform/preferences/ZelPreferences.h), read once per process: 0 attaches depth textures with
// the colour texture's target instead of as 2D textures.
#include <cstdint>

#include "framework/gl/ZelGl.h"
#include "framework/gl/ZelGlContext.h"
#include "framework/gl/ZelIoSurfacePool.h"
#include "floor/heap/ZelHeap.h"
#include "type/ZelFont.h"
#include "type/ZelImage.h"
#include "type/ZelImageColorDepth.h"
#include "type/ZelMultisample.h"
#include "type/ZelPoint2d.h"
#include "type/ZelSceneObject.h"
#include "type/ZelText.h"

/// A scene renderer: a heap value ("sceneRenderer"), released with ZelRelease.
typedef struct ZelSceneRendererInternal *ZelSceneRenderer;

/// A new renderer (no reference yet) for a target of `backingScaleFactor` pixels per point, with
/// a 0 × 0 viewport and the default camera.
ZelSceneRenderer ZelSceneRenderer_make(float backingScaleFactor);

/// Sets the render size in pixels, looks the camera up again and recomputes the projection.
void ZelSceneRenderer_regenerateProjectionMatrix(ZelSceneRenderer renderer, unsigned int width, unsigned int height);

/// Gives the tree to draw (retained; NULL allowed). The next frame adopts it, even when it is the
/// tree already drawn.
void ZelSceneRenderer_setRootSceneObject(ZelSceneRenderer renderer, ZelSceneObject rootSceneObject);

/// The adopted tree (not retained); `isValid` (may be NULL) tells whether a tree was adopted.
/// Takes no lock.
ZelSceneObject ZelSceneRenderer_getRootSceneObject(ZelSceneRenderer renderer, bool *isValid);

/// The camera name to look for (retained; NULL: any camera) and the eye of a stereo camera. Used
/// from the next adoption or ZelSceneRenderer_regenerateProjectionMatrix on.
void ZelSceneRenderer_setCameraName(ZelSceneRenderer renderer, ZelText cameraName, bool useLeftCamera);

/// Renders a frame into a new image of the viewport's size (*image, NULL on failure or for a 0 × 0
/// viewport), and, when `depthImage` is not NULL, the depth buffer into *depthImage. Both are new
/// images with no reference yet. With `invertDepth` the depth buffer holds 1 nearest the camera
/// and 0 at the far plane.
void ZelSceneRenderer_renderToImage(ZelSceneRenderer renderer, ZelImage *image, ZelImageColorDepth colorDepth,
                                    ZelMultisample multisample, ZelImage *depthImage, bool invertDepth);

/// Renders a frame into a shared surface of the viewport's size taken from the surface pool
/// (8-bit RGBA, whatever `colorDepth` asks), or NULL on failure. The caller gives the surface
/// back to the pool (ZelIoSurfacePool_disuse) when it no longer shows it.
ZelIoSurfaceHolder ZelSceneRenderer_renderToIOSurface(ZelSceneRenderer renderer, ZelImageColorDepth colorDepth,
                                                      ZelMultisample multisample, bool includeDepthBuffer);

/// One frame into `*outputTexture` (of `target` and `internalFormat`, the viewport's size; taken
/// from the texture pool when it is 0) and, when `outputDepthTexture` is not NULL, into a new
/// depth texture of the pool (GL_DEPTH_COMPONENT, 24-bit). Call inside a perform block with its
/// context. False, with nothing taken from the pool left over, when the viewport is empty,
/// graphics memory is short or the pool gives no texture.
bool ZelSceneRenderer_renderInternal(ZelSceneRenderer renderer, ZelGlContext context, GLuint *outputTexture,
                                     GLenum target, GLenum internalFormat, int multisample,
                                     GLuint *outputDepthTexture, bool invertDepth);

/// The heap destructor (called by the last ZelRelease).
void ZelSceneRenderer_destroy(ZelSceneRenderer renderer);

// Text objects. A text object is drawn as its mesh textured with the rendered text, placed at its
// real pixel size. The renderer gets the image and the anchor offset through these two functions:
// the text renderer's (ZelImage_makeText, ZelSceneText_getAnchorOffset) unless others are
// installed. A text that makes no image is skipped (as objects without an image are).

/// The image of a text (owned by the text renderer's cache: not retained), or NULL.
typedef ZelImage (*ZelSceneRenderer_TextImageFunction)(ZelText text, ZelFont font, float backingScaleFactor,
                                                      float verticalScale, float rotation, float wrapWidth);
/// The offset, in Zel coordinates, to add to a text object's position for its anchor.
typedef ZelPoint2d (*ZelSceneRenderer_TextAnchorOffsetFunction)(ZelSceneObject object, int32_t viewportWidth,
                                                               int32_t backingScaleFactor, float verticalScale,
                                                               float rotation, float wrapWidth);
/// Installs other functions in place of the text renderer's (NULL puts its own back). Process-wide.
void ZelSceneRenderer_setTextFunctions(ZelSceneRenderer_TextImageFunction makeImage,
                                       ZelSceneRenderer_TextAnchorOffsetFunction getAnchorOffset);
