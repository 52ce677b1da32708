/*
 * Runs the Receive Keyboard Buttons node on one ZelKeyboard listener per instance. Init makes and
 * retains the listener and marks the instance stopped. Trigger start stores the inputs and starts
 * listening, with the pressed and released triggers as callbacks. Trigger updates and events
 * compare the inputs with those stored and restart only on a change, and do nothing while stopped.
 * Trigger stop marks the instance stopped and stops the listener, and fini releases it.
 */
#include "floor/heap/ZelHeap.h"
#include "library/ZelRenderedLayers.h"
#include "node/zel.keyboard/zel.keyboard.h"

ZEL_NODE_MODULE(zel_keyboard_button2, "node/zel.keyboard/zel.keyboard.button2",
                "{ \"title\" : \"Receive Keyboard Buttons\", \"keywords\" : [ \"type\" ], \"version\" : \"2.0.0\", "
                "\"dependencies\" : [ \"ZelKeyboard\" ], \"node\" : { \"exampleCompositions\" : [ "
                "\"MoveWithArrowKeys.zel\" ] } }")

ZEL_NODE_CLASS(zel_keyboard_button2, "zel.keyboard.button2",
               ZelNodeFunction_nodeInstanceInit | ZelNodeFunction_nodeInstanceEvent |
                   ZelNodeFunction_nodeInstanceFini | ZelNodeFunction_nodeInstanceTriggerStart |
                   ZelNodeFunction_nodeInstanceTriggerUpdate | ZelNodeFunction_nodeInstanceTriggerStop,
               ZEL_PORT("window", InputData, "ZelRenderedLayers", ZelNodePort_passedToTriggerStart, NonBlocking, "{}"),
               ZEL_PORT("key", InputData, "ZelKey", ZelNodePort_passedToTriggerStart, NonBlocking, "{}"),
               ZEL_PORT("modifierKey", InputData, "ZelModifierKey", ZelNodePort_passedToTriggerStart, NonBlocking,
                        "{}"),
               ZEL_PORT("repeatWhenHeld", InputData, "ZelBoolean", ZelNodePort_passedToTriggerStart, NonBlocking, "{}"),
               ZEL_TRIGGER("pressed", "void"), ZEL_TRIGGER("released", "void"))

namespace {

using Instance = zel_keyboard_button2_Instance;

/// The window a rendered-layers value carries, into `*window`; false when it carries none (or
/// no value is given), so that the listener keeps the window it has.
bool windowOf(void *renderedLayers, void **window)
{
    ZelWindowReference carried = nullptr;
    if (!ZelRenderedLayers_getWindow(static_cast<ZelRenderedLayers>(renderedLayers), &carried))
        return false;
    *window = carried;
    return true;
}

void startListening(Instance *context, ZelNodeTrigger pressed, ZelNodeTrigger released)
{
    // Any nonzero repeatWhenHeld becomes true.
    ZelKeyboard_startListeningForButtons(context->listener, pressed, released, context->window, context->key,
                                         context->modifierKey, context->repeatWhenHeld != 0);
}

void restartTriggersIfInputsChanged(Instance *context, void *window, ZelKey key, ZelModifierKey modifierKey,
                                    ZelBoolean repeatWhenHeld, ZelNodeTrigger pressed, ZelNodeTrigger released)
{
    // While stopped, changed inputs are not stored either; trigger start takes them afresh.
    if (!context || context->stopped)
        return;
    void *givenWindow = nullptr;
    bool hasWindow = windowOf(window, &givenWindow);
    // A value without a window never counts as a change, so the last window given stays in use.
    // Example: the same key, modifier and repeat with no window restarts nothing.
    if ((!hasWindow || givenWindow == context->window) && key == context->key &&
        modifierKey == context->modifierKey && repeatWhenHeld == context->repeatWhenHeld)
        return;

    // The old listener stops before the new values are stored, then starts with them.
    ZelKeyboard_stopListening(context->listener);
    if (hasWindow)
        context->window = givenWindow;
    context->key = key;
    context->modifierKey = modifierKey;
    context->repeatWhenHeld = repeatWhenHeld;
    startListening(context, pressed, released);
}

}  // namespace

zel_keyboard_button2_Instance *zel_keyboard_button2__nodeInstanceInit(void)
{
    auto *context = static_cast<Instance *>(calloc(1, sizeof(Instance)));
    if (!context)
        return nullptr;
    ZelNodeRegisterInstance(context, "context");
    // Stopped until trigger start, so an event before it starts no listener.
    context->stopped = true;
    context->listener = ZelKeyboard_make();
    // ZelKeyboard_make returns the context unretained; this reference is released at fini.
    ZelRetain(context->listener);
    return context;
}

void zel_keyboard_button2__nodeInstanceTriggerStart(Instance **instance, void *window, ZelKey key,
                                                    ZelModifierKey modifierKey, ZelBoolean repeatWhenHeld,
                                                    ZelNodeTrigger pressed, ZelNodeTrigger released)
{
    Instance *context = *instance;
    if (!context)
        return;
    // The inputs are stored before starting, so the next update compares against them.
    context->stopped = false;
    context->key = key;
    context->modifierKey = modifierKey;
    context->repeatWhenHeld = repeatWhenHeld;
    void *givenWindow = nullptr;
    if (windowOf(window, &givenWindow))
        context->window = givenWindow;
    startListening(context, pressed, released);
}

void zel_keyboard_button2__nodeInstanceTriggerUpdate(Instance **instance, void *window, ZelKey key,
                                                     ZelModifierKey modifierKey, ZelBoolean repeatWhenHeld,
                                                     ZelNodeTrigger pressed, ZelNodeTrigger released)
{
    restartTriggersIfInputsChanged(*instance, window, key, modifierKey, repeatWhenHeld, pressed, released);
}

void zel_keyboard_button2__nodeInstanceEvent(Instance **instance, void *window, ZelKey key, ZelModifierKey modifierKey,
                                             ZelBoolean repeatWhenHeld, ZelNodeTrigger pressed,
                                             ZelNodeTrigger released)
{
    restartTriggersIfInputsChanged(*instance, window, key, modifierKey, repeatWhenHeld, pressed, released);
}

void zel_keyboard_button2__nodeInstanceTriggerStop(Instance **instance)
{
    Instance *context = *instance;
    if (!context)
        return;
    // Set before stopping, so a later event does not restart the listener.
    context->stopped = true;
    ZelKeyboard_stopListening(context->listener);
}

void zel_keyboard_button2__nodeInstanceFini(Instance **instance)
{
    // Only the listener is released here; the instance record was registered with the heap at
    // init.
    if (*instance)
        ZelRelease((*instance)->listener);
}
