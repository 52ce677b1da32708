// The key shift/no-shift subcomposition: one key fires Increment when pressed with Shift and
// Decrement when pressed alone. Its graph is key_shift_noshift.json; these are its named
// functions.
#include "composition/engine/ZelCompositionEngine.h"
#include "composition/engine/ZelSubcompositionClass.h"
#include "type/ZelKey.h"

ZEL_COMPOSITION_MODULE_FUNCTIONS(key_shift_noshift)

#define ZEL_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" {
__attribute__((visibility("default"), used)) const char *key_shift_noshift__moduleDetails =
    ZelCompositionEngine::moduleDetails(ZelCompositionEngine::module("key_shift_noshift"));
}

ZEL_SUBCOMPOSITION_CLASS(key_shift_noshift,
    ZEL_SUBCOMPOSITION_INPUT("Key", "ZelKey", NonBlocking, "{\"default\":\"O\"}",
                             "{\"data\":\"Key\"}"),
    ZEL_SUBCOMPOSITION_TRIGGER("Increment"), ZEL_SUBCOMPOSITION_TRIGGER("Decrement"))

ZEL_EXPORT void *key_shift_noshift__nodeInstanceInit(void *state, ZelKey Key)
{
    const void *inputs[] = {&Key};
    return ZelCompositionEngine::instanceInit(key_shift_noshift__module(), state, inputs);
}

ZEL_EXPORT void key_shift_noshift__nodeInstanceFini(void *state, void **instance)
{
    ZelCompositionEngine::instanceFini(key_shift_noshift__module(), state, instance);
}

ZEL_EXPORT void key_shift_noshift__nodeInstanceTriggerStart(void *state, void **instance, ZelKey Key)
{
    const void *inputs[] = {&Key};
    ZelCompositionEngine::instanceTriggerStart(key_shift_noshift__module(), state, instance, inputs);
}

ZEL_EXPORT void key_shift_noshift__nodeInstanceTriggerUpdate(void *state, void **instance, ZelKey Key)
{
    const void *inputs[] = {&Key};
    ZelCompositionEngine::instanceTriggerUpdate(key_shift_noshift__module(), state, instance, inputs);
}

ZEL_EXPORT void key_shift_noshift__nodeInstanceTriggerStop(void *state, void **instance)
{
    ZelCompositionEngine::instanceTriggerStop(key_shift_noshift__module(), state, instance);
}

/// The outputs are triggers: the module fires the parent's Increment and Decrement through
/// the instance node's own trigger ports, so the two functions given here are not called.
ZEL_EXPORT void key_shift_noshift__nodeInstanceEvent(void *state, void **instance, ZelKey Key, bool KeyEvent,
                                                     [[maybe_unused]] void (*Increment)(void), [[maybe_unused]] void (*Decrement)(void))
{
    const void *inputs[] = {&Key};
    const bool events[] = {KeyEvent};
    bool outputEvents[2] = {};
    ZelCompositionEngine::instanceEvent(key_shift_noshift__module(), state, instance, inputs, events, nullptr,
                                        outputEvents);
}
