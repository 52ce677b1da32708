/*
 * Node class zel.image.render.window2, which shows each event's image on a quad in a window of its
 * own. Init allocates the context, a count-1 semaphore and the window. The window's init callback
 * makes the scene renderer and the quad, and its backing, resize and draw callbacks share them
 * with events under DrawLock. Events apply a window description first, then, under the lock, set
 * the quad's texture and scale and, unless pinned, the window's aspect ratio, and finally ask for
 * a redraw. Trigger start and stop connect and disconnect updatedWindow, and fini closes the
 * window, freeing the shared objects in the close completion.
 */
#include <cmath>
#include <cstdlib>

#include "floor/heap/ZelHeap.h"
#include "node/zel.image/zel.image.h"
#include "type/ZelMesh.h"
#include "type/ZelMultisample.h"
#include "type/ZelPoint3d.h"
#include "type/ZelShaderShaders.h"
#include "type/ZelTransform.h"

ZEL_NODE_MODULE(zel_image_render_window2, "node/zel.image/zel.image.render.window2",
                "{ \"title\" : \"Render Image to Window\", \"keywords\" : [ \"draw\", \"graphics\", \"display\", "
                "\"view\", \"screen\", \"full screen\", \"fullscreen\" ], \"version\" : \"4.0.0\", "
                "\"dependencies\" : [ \"ZelSceneRenderer\", \"ZelWindow\" ], \"node\" : { "
                "\"exampleCompositions\" : [ \"SimulateFilmProjector.zel\" ] } }")

ZEL_NODE_CLASS(zel_image_render_window2, "zel.image.render.window2",
               ZelNodeFunction_nodeInstanceInit | ZelNodeFunction_nodeInstanceEvent |
                   ZelNodeFunction_nodeInstanceFini | ZelNodeFunction_nodeInstanceTriggerStart |
                   ZelNodeFunction_nodeInstanceTriggerStop,
               ZEL_IN("image", "ZelImage"), ZEL_IN_EVENT_PASSED("setWindowDescription", "ZelWindowDescription"),
               ZEL_TRIGGER("updatedWindow", "ZelRenderedLayers"))

namespace {

using Context = zel_image_render_window2_Context;

/// Holds the draw semaphore for a scope.
class DrawLock
{
public:
    // Blocks until the semaphore is free. With a count of 1, only one callback or event body is
    // inside at a time.
    explicit DrawLock(Context *context) : semaphore(context->drawSemaphore)
    {
        zel_dispatch_semaphore_wait(semaphore, ZEL_DISPATCH_TIME_FOREVER);
    }
    // Signalled on every way out of the scope, including early returns.
    ~DrawLock() { zel_dispatch_semaphore_signal(semaphore); }
    DrawLock(const DrawLock &) = delete;
    DrawLock &operator=(const DrawLock &) = delete;

private:
    zel_dispatch_semaphore_t semaphore;
};

// The window's callbacks. Init runs while the window is being made, before any event can run;
// the others come from the main thread and the window's drawing queue.

void windowInit(void *userData, float backingScaleFactor)
{
    auto *context = static_cast<Context *>(userData);
    // No lock is taken here: this runs while the window is being made, before any event or other
    // callback can touch the context.
    context->sceneRenderer = ZelSceneRenderer_make(backingScaleFactor);
    ZelRetain(context->sceneRenderer);
    context->quad = ZelSceneObject_makeMesh(ZelMesh_makeQuadWithoutNormals(), ZelShader_makeUnlitImageShader(nullptr, 1),
                                            ZelTransform_makeIdentity());
    ZelSceneObject_retain(context->quad);
    ZelSceneRenderer_setRootSceneObject(context->sceneRenderer, context->quad);
}

void windowUpdateBacking(void *userData, float backingScaleFactor)
{
    auto *context = static_cast<Context *>(userData);
    DrawLock lock(context);
    // A new backing scale factor needs a new renderer; the quad is kept and attached to it as the
    // root.
    ZelRelease(context->sceneRenderer);
    context->sceneRenderer = ZelSceneRenderer_make(backingScaleFactor);
    ZelRetain(context->sceneRenderer);
    ZelSceneRenderer_setRootSceneObject(context->sceneRenderer, context->quad);
}

void windowResize(void *userData, uint32_t pixelsWide, uint32_t pixelsHigh)
{
    auto *context = static_cast<Context *>(userData);
    DrawLock lock(context);
    // Held so that an event's changes to the quad and this projection update do not overlap.
    ZelSceneRenderer_regenerateProjectionMatrix(context->sceneRenderer, pixelsWide, pixelsHigh);
}

ZelIoSurfaceHolder windowDraw(void *userData)
{
    auto *context = static_cast<Context *>(userData);
    DrawLock lock(context);
    // Every frame is rendered at 8 bits per channel without multisampling, whatever the image's
    // depth.
    return ZelSceneRenderer_renderToIOSurface(context->sceneRenderer, ZelImageColorDepth_8, ZelMultisample_Off, false);
}

/// Whether the description fixes the window's size or aspect ratio: the last size, aspect-ratio
/// or aspect-ratio-reset property decides; without one, `pinned` stays.
bool pinsAspectRatio(ZelWindowDescription description, bool pinned)
{
    ZelList_ZelWindowProperty properties = ZelWindowDescription_getWindowProperties(description);
    uint64_t count = ZelListGetCount_ZelWindowProperty(properties);
    // Later properties override earlier ones, so a Size followed by an AspectRatioReset leaves the
    // window unpinned.
    for (uint64_t i = 1; i <= count; ++i)
    {
        ZelWindowPropertyType type = ZelListGetValue_ZelWindowProperty(properties, i).type;
        if (type == ZelWindowPropertyType_Size || type == ZelWindowPropertyType_AspectRatio)
            pinned = true;
        else if (type == ZelWindowPropertyType_AspectRatioReset)
            pinned = false;
    }
    return pinned;
}

/// The image's size in points, truncated, into `width` and `height`; false when the scale
/// factor is not a positive number or a side does not fit 32 bits.
bool getPointSize(ZelImage image, uint32_t *width, uint32_t *height)
{
    float scale = image->scaleFactor;
    // The negated test also refuses NaN, which compares false with everything.
    if (!(scale > 0) || std::isinf(scale))
        return false;
    float w = float(image->pixelsWide) / scale, h = float(image->pixelsHigh) / scale;
    const float limit = 4294967296.f;
    // 2^32 itself does not fit. For example, 1280 x 720 pixels at scale 2 gives 640 x 360 points.
    if (!(w < limit) || !(h < limit))
        return false;
    *width = uint32_t(w);
    *height = uint32_t(h);
    return true;
}

}  // namespace

zel_image_render_window2_Context *zel_image_render_window2__nodeInstanceInit(void)
{
    // calloc leaves the renderer, quad and flags zero until the window's init callback fills them.
    auto *context = static_cast<Context *>(calloc(1, sizeof(Context)));
    if (!context)
        return nullptr;
    ZelNodeRegisterInstance(context, "context");
    // Created before the window, whose callbacks wait on it.
    context->drawSemaphore = zel_dispatch_semaphore_create(1);
    // The context is the callbacks' user data, and the window's init callback runs during this
    // call.
    context->window = ZelWindowOpenGl_make(windowInit, windowUpdateBacking, windowResize, windowDraw, context);
    ZelRetain(context->window);
    context->isAspectRatioPinned = false;
    return context;
}

void zel_image_render_window2__nodeInstanceTriggerStart(Context **instance,
                                                        ZelGraphicsWindowUpdatedWindowTrigger updatedWindow)
{
    if (*instance)
        ZelWindowOpenGl_enableTriggers((*instance)->window, updatedWindow);
}

void zel_image_render_window2__nodeInstanceEvent(Context **instance, ZelImage image,
                                                 ZelWindowDescription setWindowDescription,
                                                 bool setWindowDescriptionEvent,
                                                 ZelGraphicsWindowUpdatedWindowTrigger updatedWindow)
{
    (void)updatedWindow;  // the window fires it
    Context *context = *instance;
    if (!context)
        return;

    // Applied before taking the draw semaphore: the window's callbacks need it while the main
    // thread waits for them.
    if (setWindowDescriptionEvent)
    {
        // Pinning is worked out from this description's properties, falling back to the earlier
        // state when it has none.
        context->isAspectRatioPinned = pinsAspectRatio(setWindowDescription, context->isAspectRatioPinned);
        ZelWindowOpenGl_setProperties(context->window, setWindowDescription);
    }

    if (!context->quad)
        return;  // no window, so no renderer and no quad
    {
        DrawLock lock(context);
        // A NULL image is passed to the shader as well, but only a non-empty image changes the
        // scale and aspect ratio.
        ZelShader_setUniform_ZelImage(ZelSceneObject_getShader(context->quad), "texture", image);
        if (image && image->pixelsWide && image->pixelsHigh)
        {
            // The quad is 2 wide, spanning the window, and 2 x aspect high. A 1920 x 1080 image
            // gives an aspect of 0.5625 and a scale of (2, 1.125, 1).
            double aspect = double(float(image->pixelsHigh)) / double(float(image->pixelsWide));
            ZelSceneObject_setScale(context->quad, ZelPoint3d_make(2, float(2 * aspect), 1));
            if (!context->isAspectRatioPinned)
            {
                uint32_t width = 0, height = 0;
                if (getPointSize(image, &width, &height))
                {
                    // Cleared on success so that a later refused image logs again.
                    context->hasLoggedScaleFactor = false;
                    ZelWindowOpenGl_setAspectRatio(context->window, width, height);
                }
                else if (!context->hasLoggedScaleFactor)
                {
                    context->hasLoggedScaleFactor = true;
                    ZelNodeLog("nodeInstanceEvent",
                               "Error: Couldn't lock the window's aspect ratio to a %llux%llu image of scale factor "
                               "%g.",
                               (unsigned long long)image->pixelsWide, (unsigned long long)image->pixelsHigh,
                               double(image->scaleFactor));
                }
            }
        }
        // Given again, so the renderer takes up the changed quad at its next frame.
        ZelSceneRenderer_setRootSceneObject(context->sceneRenderer, context->quad);
    }
    // Called outside the lock, since the window's draw callback takes it.
    ZelWindowOpenGl_redraw(context->window);
}

void zel_image_render_window2__nodeInstanceTriggerStop(Context **instance)
{
    // Disconnecting the trigger leaves the window open; the window closes only at fini.
    if (*instance)
        ZelWindowOpenGl_disableTriggers((*instance)->window);
}

void zel_image_render_window2__nodeInstanceFini(Context **instance)
{
    Context *context = *instance;
    if (!context)
        return;
    // The record outlives the window's last callback: the completion lets it go.
    ZelRetain(context);
    // The completion releases the renderer, quad and semaphore, then the extra context reference
    // taken above, once the window is done with them.
    ZelWindowOpenGl_close(context->window, [context] {
        ZelRelease(context->sceneRenderer);
        context->sceneRenderer = nullptr;
        ZelSceneObject_release(context->quad);
        context->quad = nullptr;
        zel_dispatch_release(context->drawSemaphore);
        context->drawSemaphore = nullptr;
        ZelRelease(context);
    });
    // Gives up the window reference taken at init.
    ZelRelease(context->window);
}
