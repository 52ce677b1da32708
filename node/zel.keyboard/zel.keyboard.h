#pragma once
// zel.keyboard.button2 ("Receive Keyboard Buttons"): fires `pressed` when a key goes down with a
// combination of modifier keys, and `released` when it goes up, for one window or for every
// window, optionally again on each automatic repeat. From trigger start to trigger stop it
// keeps a keyboard listener running, restarted whenever its inputs change.
//
// Ports: refresh, window (a rendered-layers value, passed as one pointer; none means every
// window), key, modifierKey, repeatWhenHeld, and the triggers pressed and released. The input
// events are not passed; the listener calls the triggers on the main thread, without arguments.
#include <cstdint>

#include "node/ZelNodeClass.h"
#include "node/zel.keyboard/ZelKeyboard.h"
#include "type/ZelBoolean.h"
#include "type/ZelKey.h"
#include "type/ZelModifierKey.h"

/// The instance: a zero-filled record registered with the heap ("context").
struct zel_keyboard_button2_Instance
{
    /// True from init until trigger start, and again after trigger stop.
    bool stopped;
    /// The listener, one reference held.
    ZelKeyboard *listener;
    /// What the listener was last started with; window NULL for every window.
    void *window;
    ZelKey key;
    ZelModifierKey modifierKey;
    ZelBoolean repeatWhenHeld;
};

ZEL_NODE_FUNCTION zel_keyboard_button2_Instance *zel_keyboard_button2__nodeInstanceInit(void);
ZEL_NODE_FUNCTION void zel_keyboard_button2__nodeInstanceTriggerStart(zel_keyboard_button2_Instance **instance,
                                                                      void *window, ZelKey key,
                                                                      ZelModifierKey modifierKey,
                                                                      ZelBoolean repeatWhenHeld, ZelNodeTrigger pressed,
                                                                      ZelNodeTrigger released);
/// Trigger update and the event function restart the listener when an input changed.
ZEL_NODE_FUNCTION void zel_keyboard_button2__nodeInstanceTriggerUpdate(zel_keyboard_button2_Instance **instance,
                                                                       void *window, ZelKey key,
                                                                       ZelModifierKey modifierKey,
                                                                       ZelBoolean repeatWhenHeld,
                                                                       ZelNodeTrigger pressed, ZelNodeTrigger released);
ZEL_NODE_FUNCTION void zel_keyboard_button2__nodeInstanceEvent(zel_keyboard_button2_Instance **instance, void *window,
                                                               ZelKey key, ZelModifierKey modifierKey,
                                                               ZelBoolean repeatWhenHeld, ZelNodeTrigger pressed,
                                                               ZelNodeTrigger released);
ZEL_NODE_FUNCTION void zel_keyboard_button2__nodeInstanceTriggerStop(zel_keyboard_button2_Instance **instance);
ZEL_NODE_FUNCTION void zel_keyboard_button2__nodeInstanceFini(zel_keyboard_button2_Instance **instance);
