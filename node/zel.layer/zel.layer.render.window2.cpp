#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "framework/app/ZelEventLoop.h"
#include "floor/heap/ZelHeap.h"
#include "library/ZelRenderedLayers.h"
#include "node/zel.layer/zel.layer.h"
#include "type/ZelWindowReference.h"

ZEL_NODE_MODULE(zel_layer_render_window2, "node/zel.layer/zel.layer.render.window2",
                "{ \"title\" : \"Render Layers to Window\", \"keywords\" : [ \"draw\", \"graphics\", \"2D\", "
                "\"display\", \"view\", \"screen\", \"full screen\", \"fullscreen\" ], \"version\" : \"3.0.0\", "
                "\"dependencies\" : [ \"ZelSceneRenderer\", \"ZelWindow\", \"ZelMouse\" ], \"node\" : { "
                "\"exampleCompositions\" : [ \"DisplayImagesOnLayers.zel\", \"RotateGears.zel\" ] } }")

ZEL_NODE_CLASS(zel_layer_render_window2, "zel.layer.render.window2",
               ZelNodeFunction_nodeInstanceInit | ZelNodeFunction_nodeInstanceEvent |
                   ZelNodeFunction_nodeInstanceFini | ZelNodeFunction_nodeInstanceTriggerStart |
                   ZelNodeFunction_nodeInstanceTriggerStop,
               ZEL_IN("layers", "ZelList_ZelLayer"), ZEL_IN("multisampling", "ZelMultisample"),
               ZEL_IN_EVENT_PASSED("setWindowDescription", "ZelWindowDescription"),
               ZEL_TRIGGER("updatedWindow", "ZelRenderedLayers"))

namespace {

using Context = zel_layer_render_window2_Context;

// The window's callbacks. Init runs while the window is being made, before the render queue is
// shared with anyone; the others come from the main thread and the window's drawing queue and
// do their work on the render queue.

void windowInit(void *userData, float backingScaleFactor)
{
    auto *context = static_cast<Context *>(userData);
    context->sceneRenderer = ZelSceneRenderer_make(backingScaleFactor);
    ZelRetain(context->sceneRenderer);
}

void windowUpdateBacking(void *userData, float backingScaleFactor)
{
    auto *context = static_cast<Context *>(userData);
    // The root is read and handed over on the queue too: a draw there may adopt a new one.
    zel_dispatch_sync(context->renderQueue, [&] {
        bool isValid = false;
        ZelSceneObject root = ZelSceneRenderer_getRootSceneObject(context->sceneRenderer, &isValid);
        if (isValid)
            ZelSceneObject_retain(root);
        ZelRelease(context->sceneRenderer);
        context->sceneRenderer = ZelSceneRenderer_make(backingScaleFactor);
        ZelRetain(context->sceneRenderer);
        if (isValid)
        {
            ZelSceneRenderer_setRootSceneObject(context->sceneRenderer, root);
            ZelSceneObject_release(root);
        }
    });
}

void windowResize(void *userData, uint32_t pixelsWide, uint32_t pixelsHigh)
{
    auto *context = static_cast<Context *>(userData);
    zel_dispatch_sync(context->renderQueue, [&] {
        ZelSceneRenderer_regenerateProjectionMatrix(context->sceneRenderer, pixelsWide, pixelsHigh);
    });
}

ZelIoSurfaceHolder windowDraw(void *userData)
{
    auto *context = static_cast<Context *>(userData);
    ZelIoSurfaceHolder surface = nullptr;
    zel_dispatch_sync(context->renderQueue, [&] {
        surface = ZelSceneRenderer_renderToIOSurface(context->sceneRenderer, ZelImageColorDepth_8,
                                                     ZelMultisample(std::atomic_ref<int32_t>(context->multisample).load()), false);
    });
    return surface;
}

/// Fires the trigger with the value, holding it over the call: the trigger takes its own
/// reference for the event it schedules, and the value goes when that event is done with it.
void fire(ZelGraphicsWindowUpdatedWindowTrigger updatedWindow, ZelRenderedLayers renderedLayers)
{
    ZelRenderedLayers_retain(renderedLayers);
    if (updatedWindow)
        updatedWindow(renderedLayers);
    ZelRenderedLayers_release(renderedLayers);
}

/// Reports the node's own pointer, unless descriptions bring interactions. On the render queue.
void onDefaultInteractionChanged(Context *context, ZelGraphicsWindowUpdatedWindowTrigger updatedWindow)
{
    if (std::atomic_ref<bool>(context->hasInteractionProperties).load())
        return;
    ZelList_ZelInteraction interactions = ZelListCreate_ZelInteraction();
    ZelListAppendValue_ZelInteraction(interactions, context->defaultInteraction);
    ZelRenderedLayers renderedLayers = ZelRenderedLayers_makeEmpty();
    ZelRenderedLayers_setInteractions(renderedLayers, interactions);
    bool isValid = false;
    ZelSceneObject root =
        context->sceneRenderer ? ZelSceneRenderer_getRootSceneObject(context->sceneRenderer, &isValid) : nullptr;
    if (isValid)
        ZelRenderedLayers_setRootSceneObject(renderedLayers, root);
    fire(updatedWindow, renderedLayers);
}

/// A pointer sample from one of the node's listeners: a position, and the button's state when
/// the sample is a press or a release (a move keeps the state the pointer has).
void updateDefaultInteraction(Context *context, ZelGraphicsWindowUpdatedWindowTrigger updatedWindow,
                              ZelPoint2d position, std::optional<bool> isPressed)
{
    // On the render queue, so that samples from different threads (the main thread, the thread
    // that starts the listeners) change the interaction one at a time.
    zel_dispatch_sync(context->renderQueue, [&] {
        bool pressed = isPressed.value_or(context->defaultInteraction.isPressed);
        if (ZelInteraction_update(position, pressed, &context->defaultInteraction))
            onDefaultInteractionChanged(context, updatedWindow);
    });
}

/// The 1-based index of the interaction of that uuid, or -1.
int64_t indexOfUuid(ZelList_ZelInteraction interactions, const ZelUuid &uuid)
{
    uint64_t count = ZelListGetCount_ZelInteraction(interactions);
    for (uint64_t i = 1; i <= count; ++i)
        if (memcmp(ZelListGetValue_ZelInteraction(interactions, i).uuid.bytes, uuid.bytes, sizeof uuid.bytes) == 0)
            return int64_t(i);
    return -1;
}

/// Merges the interaction properties into the node's interactions, one entry per uuid: a new
/// uuid is appended, a changed interaction replaces its entry in place, an unchanged one is
/// skipped. A new list of those appended or replaced, in order.
ZelList_ZelInteraction getModifiedInteractions(Context *context, ZelList_ZelWindowProperty properties)
{
    ZelList_ZelInteraction modified = ZelListCreate_ZelInteraction();
    uint64_t count = ZelListGetCount_ZelWindowProperty(properties);
    for (uint64_t i = 1; i <= count; ++i)
    {
        ZelWindowProperty property = ZelListGetValue_ZelWindowProperty(properties, i);
        if (property.type != ZelWindowPropertyType_Interaction)
            continue;
        int64_t index = indexOfUuid(context->interactions, property.interaction.uuid);
        if (index < 1)
            ZelListAppendValue_ZelInteraction(context->interactions, property.interaction);
        else if (ZelInteraction_areEqual(property.interaction,
                                         ZelListGetValue_ZelInteraction(context->interactions, uint64_t(index))))
            continue;
        else
            ZelListSetValue_ZelInteraction(context->interactions, property.interaction, uint64_t(index), false);
        ZelListAppendValue_ZelInteraction(modified, property.interaction);
    }
    return modified;
}

}  // namespace

zel_layer_render_window2_Context *zel_layer_render_window2__nodeInstanceInit(void)
{
    auto *context = static_cast<Context *>(calloc(1, sizeof(Context)));
    if (!context)
        return nullptr;
    ZelNodeRegisterInstance(context, "context");
    context->renderQueue = zel_dispatch_queue_create("org.zel.scene.render.window.sceneRenderer",
                                                     ZelEventLoop_getDispatchInteractiveAttribute());
    context->interactions = ZelListCreate_ZelInteraction();
    ZelList_ZelInteraction_retain(context->interactions);
    context->window = ZelWindowOpenGl_make(windowInit, windowUpdateBacking, windowResize, windowDraw, context);
    ZelRetain(context->window);
    context->movesListener = ZelMouse_make();
    ZelRetain(context->movesListener);
    context->pressesListener = ZelMouse_make();
    ZelRetain(context->pressesListener);
    context->releasesListener = ZelMouse_make();
    ZelRetain(context->releasesListener);
    context->defaultInteraction = ZelInteraction_make();
    context->hasInteractionProperties = false;
    return context;
}

void zel_layer_render_window2__nodeInstanceTriggerStart(Context **instance,
                                                        ZelGraphicsWindowUpdatedWindowTrigger updatedWindow)
{
    Context *context = *instance;
    if (!context)
        return;
    ZelWindowOpenGl_enableTriggers(context->window, updatedWindow);
    if (!context->window)
        return;  // no window to listen to: a NULL window would mean every window
    ZelWindowReference window = ZelWindowReference_make(context->window);
    ZelMouse_startListeningForMovesWithCallback(
        context->movesListener,
        [context, updatedWindow](ZelPoint2d position) {
            updateDefaultInteraction(context, updatedWindow, position, std::nullopt);
        },
        window, ZelModifierKey_Any);
    ZelMouse_startListeningForPressesWithCallback(
        context->pressesListener,
        [context, updatedWindow](ZelPoint2d position) {
            updateDefaultInteraction(context, updatedWindow, position, true);
        },
        nullptr, ZelMouseButton_Any, window, ZelModifierKey_Any);
    ZelMouse_startListeningForReleasesWithCallback(
        context->releasesListener,
        [context, updatedWindow](ZelPoint2d position) {
            updateDefaultInteraction(context, updatedWindow, position, false);
        },
        ZelMouseButton_Any, window, ZelModifierKey_Any, true);
}

void zel_layer_render_window2__nodeInstanceEvent(Context **instance, ZelList_ZelLayer layers,
                                                 ZelMultisample multisampling,
                                                 ZelWindowDescription setWindowDescription,
                                                 bool setWindowDescriptionEvent,
                                                 ZelGraphicsWindowUpdatedWindowTrigger updatedWindow)
{
    Context *context = *instance;
    if (!context)
        return;
    std::atomic_ref<int32_t>(context->multisample).store(int32_t(multisampling));

    // Applied outside the render queue: the window's callbacks enter the queue while the main
    // thread waits for them.
    if (setWindowDescriptionEvent)
        ZelWindowOpenGl_setProperties(context->window, setWindowDescription);

    ZelLayer group = ZelLayer_makeGroup(layers, ZelTransform2d_makeIdentity());
    ZelLayer_retain(group);
    zel_dispatch_sync(context->renderQueue, [&] {
        if (context->sceneRenderer)
            ZelSceneRenderer_setRootSceneObject(context->sceneRenderer, group);
    });
    ZelWindowOpenGl_redraw(context->window);

    // The description's interactions are merged at every event, whether or not it came with one.
    ZelList_ZelWindowProperty interactionProperties = ZelWindowProperty_getPropertiesWithType(
        ZelWindowDescription_getWindowProperties(setWindowDescription), ZelWindowPropertyType_Interaction);
    ZelList_ZelWindowProperty_retain(interactionProperties);
    ZelList_ZelInteraction modified = nullptr;
    if (ZelListGetCount_ZelWindowProperty(interactionProperties) > 0)
    {
        modified = getModifiedInteractions(context, interactionProperties);
        std::atomic_ref<bool>(context->hasInteractionProperties).store(true);
    }

    ZelRenderedLayers renderedLayers = ZelRenderedLayers_makeEmpty();
    ZelRenderedLayers_setRootSceneObject(renderedLayers, group);
    ZelRenderedLayers_setWindow(renderedLayers, ZelWindowReference_make(context->window));
    ZelRenderedLayers_setInteractions(renderedLayers, modified);
    fire(updatedWindow, renderedLayers);

    ZelList_ZelWindowProperty_release(interactionProperties);
    ZelLayer_release(group);
}

void zel_layer_render_window2__nodeInstanceTriggerStop(Context **instance)
{
    Context *context = *instance;
    if (!context)
        return;
    ZelMouse_stopListening(context->pressesListener);
    ZelMouse_stopListening(context->releasesListener);
    ZelMouse_stopListening(context->movesListener);
    ZelWindowOpenGl_disableTriggers(context->window);
}

void zel_layer_render_window2__nodeInstanceFini(Context **instance)
{
    Context *context = *instance;
    if (!context)
        return;
    // The record outlives the window's last callback: the completion lets it go.
    ZelRetain(context);
    ZelRelease(context->pressesListener);
    ZelRelease(context->releasesListener);
    ZelRelease(context->movesListener);
    context->pressesListener = context->releasesListener = context->movesListener = nullptr;
    ZelWindowOpenGl_close(context->window, [context] {
        ZelList_ZelInteraction_release(context->interactions);
        context->interactions = nullptr;
        ZelRelease(context->sceneRenderer);
        context->sceneRenderer = nullptr;
        zel_dispatch_release(context->renderQueue);
        context->renderQueue = nullptr;
        ZelRelease(context);
    });
    ZelRelease(context->window);
}
