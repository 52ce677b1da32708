#pragma once
// Layer node classes: a text made into a layer, layers combined under one 2D transform, and a
// list of layers shown in a graphics window of its own.
#include <cstdint>

#include "library/ZelSceneRenderer.h"
#include "library/ZelWindow.h"
#include "node/ZelNodeClass.h"
#include "node/zel.mouse/ZelMouse.h"
#include "platform/dispatch/ZelDispatch.h"
#include "type/ZelAnchor.h"
#include "type/ZelFont.h"
#include "type/ZelInteraction.h"
#include "type/ZelLayer.h"
#include "type/ZelMultisample.h"
#include "type/ZelPoint2d.h"
#include "type/ZelReal.h"
#include "type/ZelText.h"
#include "type/ZelTransform2d.h"
#include "type/ZelWindowDescription.h"
#include "type/list/ZelList_ZelInteraction.h"
#include "type/list/ZelList_ZelLayer.h"

// The two layer makers keep one scene-object id each, taken at init, and give it to every layer
// they output: one node's layers are recognised as one layer across events (hit tests, pointer
// tracking).

/// A new scene-object id: the instance, kept by value.
ZEL_NODE_FUNCTION uint64_t zel_layer_make_text2__nodeInstanceInit(void);
/// layer = the text laid out in the font, whose colour's alpha is multiplied by opacity, with
/// the anchor's point of the text at `center`, turned by `rotation` degrees about that point
/// and wrapped at `wrapWidth` (Zel units); the text scales with the window.
ZEL_NODE_FUNCTION void zel_layer_make_text2__nodeInstanceEvent(uint64_t *instance, ZelText text, ZelFont font,
                                                               ZelAnchor anchor, ZelPoint2d center, ZelReal rotation,
                                                               ZelReal wrapWidth, ZelReal opacity, ZelLayer *layer);

ZEL_NODE_FUNCTION uint64_t zel_layer_combine__nodeInstanceInit(void);
/// layer = a group of the layers, in list order, under the transform.
ZEL_NODE_FUNCTION void zel_layer_combine__nodeInstanceEvent(uint64_t *instance, ZelTransform2d transform,
                                                            ZelList_ZelLayer layers, ZelLayer *layer);

// zel.layer.render.window2: shows the layers, grouped into one root layer at each event, in a
// graphics window of its own, drawn with the multisampling asked for. Its updatedWindow trigger
// carries what the window showed (the root layer, the window and the pointer interactions) for
// hit tests downstream. It fires when the window changes, once at the end of every event, and,
// until a description brings interactions of its own, whenever the node's own pointer tracking
// sees the pointer change. Interactions that descriptions bring are merged by uuid: one entry
// per pointer, replaced in place when it changes; an event reports only those that changed.
//
// The renderer lives on the node's serial queue "org.zel.scene.render.window.sceneRenderer".
// The event and the window's callbacks each enter it briefly and synchronously, and nothing run
// on it ever waits for the main thread (descriptions are applied outside it).

/// The instance: a zero-filled heap-registered record ("context").
struct zel_layer_render_window2_Context
{
    ZelWindowOpenGl window;          ///< one reference held; NULL when no window could be made
    ZelSceneRenderer sceneRenderer;  ///< one reference held; made by the window's init callback
    /// Samples per pixel for the next draw (0: off): written by events, read on the render
    /// queue, both through std::atomic_ref.
    int32_t multisample;
    /// Every interaction that descriptions brought, one per uuid; one reference held.
    ZelList_ZelInteraction interactions;
    zel_dispatch_queue_t renderQueue;
    /// The pointer as the node's own listeners see it; used only on the render queue.
    ZelInteraction defaultInteraction;
    /// Set for good once a description brought interactions: the node's own tracking stops
    /// reporting. Written by events, read on the render queue, both through std::atomic_ref.
    bool hasInteractionProperties;
    ZelMouse *movesListener;  ///< one reference held each
    ZelMouse *pressesListener;
    ZelMouse *releasesListener;
};

/// Opens the window and makes the pointer listeners.
ZEL_NODE_FUNCTION zel_layer_render_window2_Context *zel_layer_render_window2__nodeInstanceInit(void);
/// Connects updatedWindow to the window (which fires it at once) and starts the pointer
/// listeners for the window.
ZEL_NODE_FUNCTION void zel_layer_render_window2__nodeInstanceTriggerStart(
    zel_layer_render_window2_Context **instance, ZelGraphicsWindowUpdatedWindowTrigger updatedWindow);
/// Shows the layers, applies a description that came with an event, merges the description's
/// interactions (at every event, with or without one) and fires updatedWindow once, from the
/// calling thread.
ZEL_NODE_FUNCTION void zel_layer_render_window2__nodeInstanceEvent(
    zel_layer_render_window2_Context **instance, ZelList_ZelLayer layers, ZelMultisample multisampling,
    ZelWindowDescription setWindowDescription, bool setWindowDescriptionEvent,
    ZelGraphicsWindowUpdatedWindowTrigger updatedWindow);
ZEL_NODE_FUNCTION void zel_layer_render_window2__nodeInstanceTriggerStop(zel_layer_render_window2_Context **instance);
/// Closes the window; the record lives until the window has closed.
ZEL_NODE_FUNCTION void zel_layer_render_window2__nodeInstanceFini(zel_layer_render_window2_Context **instance);
