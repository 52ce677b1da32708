#pragma once
// Image node classes: an image drawn by a "mainImage" fragment shader, an image rotated, an
// image saved to a file, and an image fetched from a URL.
#include <cstdint>
#include <string>

#include "library/ZelSceneRenderer.h"
#include "library/ZelWindow.h"
#include "node/ZelNodeClass.h"
#include "platform/dispatch/ZelDispatch.h"
#include "type/ZelBoolean.h"
#include "type/ZelImage.h"
#include "type/ZelImageColorDepth.h"
#include "type/ZelImageFormat.h"
#include "type/ZelInteger.h"
#include "type/ZelPoint2d.h"
#include "type/ZelReal.h"
#include "type/ZelSceneObject.h"
#include "type/ZelShader.h"
#include "type/ZelText.h"
#include "type/ZelWindowDescription.h"

// zel.image.make.shadertoy2: renders a fragment shader written in the "mainImage" convention
// (`void mainImage(out vec4 fragColor, vec2 fragCoord)`, GLSL ES flavoured) into a new image of
// width x height at the colour depth, setting the conventional uniforms (iResolution, iTime,
// iTimeDelta, iFrame, iFrameRate, iMouse, iDate, iChannel0..3 with their resolutions and
// times) on every event. The source is rewritten and compiled again only when fragmentShader
// receives an event; otherwise the stored shader is drawn again with new uniform values.

/// The instance: a heap-registered record ("instance").
struct zel_image_make_shadertoy2_Instance
{
    ZelShader shader;               ///< one reference held; NULL when building failed
    ZelPoint2d mousePixelPosition;  ///< last pointer position in pixels, taken while pressed
    ZelPoint2d clickPixelPosition;  ///< where the current press began, or (-420, -285) while released
    bool wasPressed;
    uint32_t frameCount;  ///< events so far; wraps
    double lastTime;      ///< `time` of the previous event
};

/// Builds the first shader from fragmentShader.
ZEL_NODE_FUNCTION zel_image_make_shadertoy2_Instance *zel_image_make_shadertoy2__nodeInstanceInit(
    ZelText fragmentShader);
/// A width or height of 0 outputs NULL, and so does a missing shader; a negative size, or one
/// past 32 bits, outputs NULL with a message.
ZEL_NODE_FUNCTION void zel_image_make_shadertoy2__nodeInstanceEvent(
    zel_image_make_shadertoy2_Instance **instance, ZelText fragmentShader, bool fragmentShaderEvent, ZelReal time,
    ZelImage channel0, ZelImage channel1, ZelImage channel2, ZelImage channel3, ZelInteger width, ZelInteger height,
    ZelImageColorDepth colorDepth, ZelPoint2d mousePosition, ZelBoolean mouseIsPressed, bool mousePositionEvent,
    bool mouseIsPressedEvent, ZelImage *shaderImage);
/// Releases the shader.
ZEL_NODE_FUNCTION void zel_image_make_shadertoy2__nodeInstanceFini(zel_image_make_shadertoy2_Instance **instance);

/// The source as the desktop dialect takes it: precision statements and qualifiers removed,
/// `uint` turned into `int` where it stands alone, `mainImage(out vec4` turned into
/// `mainImage(inout vec4`. False when a pattern could not be compiled (out of resources).
bool ZelShadertoy_rewriteSource(std::string &source);
/// A new shader (no reference yet) from a "mainImage" source: the rewritten source between the
/// include files "shadertoy-prefix.glsl", "ashima-math.glsl", "ashima-matrix.glsl" and
/// "shadertoy-suffix.glsl", with the vertex stage "shadertoy.vs"; marked transparent. NULL when
/// the rewrite fails. Nothing is compiled until the first draw.
ZelShader ZelShadertoy_makeShader(ZelText source);
/// A point in Zel coordinates (x from -1 to 1 across, y from -h/w to h/w, origin at the centre)
/// as pixels of a width x height image, origin at the bottom-left corner.
ZelPoint2d ZelShadertoy_convertToPixelCoordinate(ZelPoint2d point, ZelPoint2d size);

// zel.image.rotate: the image turned by `rotation` degrees counter-clockwise, drawn as a layer
// with 4x multisampling: within its own size (corners that leave the frame are cut, uncovered
// corners are transparent) or, with expandBounds, in the bounding box of the turned image at
// its native pixel size. Same colour depth and scale factor as the input; NULL for NULL.

/// The instance: a heap-registered record ("context").
struct zel_image_rotate_Context
{
    ZelSceneRenderer sceneRenderer;  ///< backing scale factor 1; one reference held
};

ZEL_NODE_FUNCTION zel_image_rotate_Context *zel_image_rotate__nodeInstanceInit(void);
ZEL_NODE_FUNCTION void zel_image_rotate__nodeInstanceEvent(zel_image_rotate_Context **instance, ZelImage image,
                                                           ZelReal rotation, ZelBoolean expandBounds,
                                                           ZelImage *rotatedImage);
ZEL_NODE_FUNCTION void zel_image_rotate__nodeInstanceFini(zel_image_rotate_Context **instance);

/// The size of the bounding box of a width x height image turned by `angle` radians, each side
/// truncated to whole pixels.
void ZelImageRotate_getRotatedImageDimensions(int32_t width, int32_t height, int32_t *rotatedWidth,
                                              int32_t *rotatedHeight, float angle);

// zel.image.save: when saveImage receives an event, writes the image to the file that url names
// (resolved for saving) in the format, adding the format's extension when the name lacks one of
// its extensions. An existing file is replaced only with overwriteUrl. The image's premultiplied
// colours are divided by alpha for the formats that keep straight alpha (fully transparent
// pixels save as transparent black). The file is written beside its final name and renamed into
// place, so a failed save leaves an existing file as it was; failures are logged with the path
// and the reason. `done` is never set: every input is non-blocking, so it carries every event.
ZEL_NODE_FUNCTION void zel_image_save__nodeEvent(ZelText url, ZelImage saveImage, bool saveImageEvent,
                                                 ZelBoolean overwriteUrl, ZelImageFormat format, bool *done);

// zel.image.fetch: the image at the URL (a "data:" URL or a file), or NULL: silently for no URL,
// with the loader's message for one that cannot be read or decoded.
ZEL_NODE_FUNCTION void zel_image_fetch__nodeEvent(ZelText url, ZelImage *image);

// zel.image.render.window2: shows the latest image in a graphics window of its own, on a quad as
// wide as the window and as high as the image's aspect makes it. Unless a window description
// has fixed the window's size or aspect ratio, the window's content aspect ratio follows the
// image's size in points. Each description received with an event is applied to the window. The
// updatedWindow trigger is the window's: fired when trigger start hands it over and whenever
// the window changes, never by an event.

/// The instance: a zero-filled heap-registered record ("context").
struct zel_image_render_window2_Context
{
    ZelWindowOpenGl window;          ///< one reference held; NULL when no window could be made
    ZelSceneRenderer sceneRenderer;  ///< one reference held; made by the window's init callback
    bool isAspectRatioPinned;        ///< a description fixed the size or aspect ratio
    /// Count 1: makes an event's changes to the renderer and quad atomic with respect to the
    /// window's resize, backing change and draw. Never held while waiting for the main thread.
    zel_dispatch_semaphore_t drawSemaphore;
    ZelSceneObject quad;  ///< the image's quad, one reference held; made by the init callback
    bool hasLoggedScaleFactor;  ///< a refused scale factor was logged (once until a good one)
};

/// Opens the window; its renderer and quad exist when this returns.
ZEL_NODE_FUNCTION zel_image_render_window2_Context *zel_image_render_window2__nodeInstanceInit(void);
/// Connects updatedWindow to the window, which fires it at once.
ZEL_NODE_FUNCTION void zel_image_render_window2__nodeInstanceTriggerStart(
    zel_image_render_window2_Context **instance, ZelGraphicsWindowUpdatedWindowTrigger updatedWindow);
/// An image whose scale factor is not a positive number (or whose size in points does not fit
/// 32 bits) is still shown, but the window's aspect ratio is left alone and the refusal logged.
ZEL_NODE_FUNCTION void zel_image_render_window2__nodeInstanceEvent(
    zel_image_render_window2_Context **instance, ZelImage image, ZelWindowDescription setWindowDescription,
    bool setWindowDescriptionEvent, ZelGraphicsWindowUpdatedWindowTrigger updatedWindow);
ZEL_NODE_FUNCTION void zel_image_render_window2__nodeInstanceTriggerStop(zel_image_render_window2_Context **instance);
/// Closes the window; the record lives until the window has closed.
ZEL_NODE_FUNCTION void zel_image_render_window2__nodeInstanceFini(zel_image_render_window2_Context **instance);
