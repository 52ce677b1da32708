// The real parameter editor: one real value stepped by Increment × Scale and Decrement × Scale,
// held within Minimum..Maximum, published as text with three decimals and as a layer of its
// title and value. Its graph is keyhamdler.json; these are its named functions.
#include "composition/engine/ZelCompositionEngine.h"
#include "composition/engine/ZelSubcompositionClass.h"
#include "type/ZelLayer.h"
#include "type/ZelPoint2d.h"
#include "type/ZelReal.h"
#include "type/ZelText.h"

ZEL_COMPOSITION_MODULE_FUNCTIONS(keyhamdler)

#define ZEL_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" {
// The module's details are exported under the key's name, visible and kept by the linker, and must
// be defined before the class registration below, which expects `keyhamdler__moduleDetails` to be
// declared already.
__attribute__((visibility("default"), used)) const char *keyhamdler__moduleDetails =
    ZelCompositionEngine::moduleDetails(ZelCompositionEngine::module("keyhamdler"));
}

// The published ports are declared in this order: Position, Initialvalue and Title from the editor
// inputs, then Minimum, Maximum, Increment, Decrement and Scale, then the Text and Layer outputs.
// Every `inputs` array and parameter list below follows the same order. Decrement and Scale carry
// no default.
ZEL_SUBCOMPOSITION_CLASS(keyhamdler,
    ZEL_PARAMETER_EDITOR_INPUTS,
    ZEL_SUBCOMPOSITION_INPUT("Minimum", "ZelReal", NonBlocking, "{\"default\":-60}",
                             "{\"data\":\"Minimum\"}"),
    ZEL_SUBCOMPOSITION_INPUT("Maximum", "ZelReal", NonBlocking, "{\"default\":60}",
                             "{\"data\":\"Maximum\"}"),
    ZEL_SUBCOMPOSITION_INPUT("Increment", "ZelReal", NonBlocking, "{\"default\":1}",
                             "{\"data\":\"Increment\"}"),
    ZEL_SUBCOMPOSITION_INPUT("Decrement", "ZelReal", NonBlocking, "{}",
                             "{\"data\":\"Decrement\"}"),
    ZEL_SUBCOMPOSITION_INPUT("Scale", "ZelReal", NonBlocking, "{}",
                             "{\"data\":\"Scale\"}"),
    ZEL_SUBCOMPOSITION_OUTPUT("Text", "ZelText"), ZEL_SUBCOMPOSITION_OUTPUT("Layer", "ZelLayer"))

ZEL_EXPORT void *keyhamdler__nodeInstanceInit(void *state, ZelPoint2d Position, ZelReal Initialvalue, ZelText Title,
                                              ZelReal Minimum, ZelReal Maximum, ZelReal Increment, ZelReal Decrement,
                                              ZelReal Scale)
{
    // The inputs are passed as addresses of this call's own parameters, in the declared port
    // order, so they are valid only until the engine call returns.
    const void *inputs[] = {&Position, &Initialvalue, &Title, &Minimum, &Maximum, &Increment, &Decrement, &Scale};
    return ZelCompositionEngine::instanceInit(keyhamdler__module(), state, inputs);
}

// Fini, like trigger stop, takes only the instance box and no inputs.
ZEL_EXPORT void keyhamdler__nodeInstanceFini(void *state, void **instance)
{
    ZelCompositionEngine::instanceFini(keyhamdler__module(), state, instance);
}

// Trigger start receives the same eight inputs as init, because each published input is flagged to
// be passed to trigger start.
ZEL_EXPORT void keyhamdler__nodeInstanceTriggerStart(void *state, void **instance, ZelPoint2d Position,
                                                     ZelReal Initialvalue, ZelText Title, ZelReal Minimum,
                                                     ZelReal Maximum, ZelReal Increment, ZelReal Decrement,
                                                     ZelReal Scale)
{
    const void *inputs[] = {&Position, &Initialvalue, &Title, &Minimum, &Maximum, &Increment, &Decrement, &Scale};
    ZelCompositionEngine::instanceTriggerStart(keyhamdler__module(), state, instance, inputs);
}

ZEL_EXPORT void keyhamdler__nodeInstanceTriggerUpdate(void *state, void **instance, ZelPoint2d Position,
                                                      ZelReal Initialvalue, ZelText Title, ZelReal Minimum,
                                                      ZelReal Maximum, ZelReal Increment, ZelReal Decrement,
                                                      ZelReal Scale)
{
    const void *inputs[] = {&Position, &Initialvalue, &Title, &Minimum, &Maximum, &Increment, &Decrement, &Scale};
    ZelCompositionEngine::instanceTriggerUpdate(keyhamdler__module(), state, instance, inputs);
}

ZEL_EXPORT void keyhamdler__nodeInstanceTriggerStop(void *state, void **instance)
{
    ZelCompositionEngine::instanceTriggerStop(keyhamdler__module(), state, instance);
}

/// Text and Layer come back as they are in PublishedOutputs, not retained: the caller retains.
ZEL_EXPORT void keyhamdler__nodeInstanceEvent(void *state, void **instance, ZelPoint2d Position, bool PositionEvent,
                                              ZelReal Initialvalue, bool InitialvalueEvent, ZelText Title,
                                              bool TitleEvent, ZelReal Minimum, bool MinimumEvent, ZelReal Maximum,
                                              bool MaximumEvent, ZelReal Increment, bool IncrementEvent,
                                              ZelReal Decrement, bool DecrementEvent, ZelReal Scale, bool ScaleEvent,
                                              ZelText *Text, bool *TextEvent, ZelLayer *Layer, bool *LayerEvent)
{
    // Index i of `events` belongs to `inputs[i]`; for example, IncrementEvent is at index 5, next
    // to &Increment.
    const void *inputs[] = {&Position, &Initialvalue, &Title, &Minimum, &Maximum, &Increment, &Decrement, &Scale};
    const bool events[] = {PositionEvent, InitialvalueEvent, TitleEvent, MinimumEvent,
                           MaximumEvent,  IncrementEvent,    DecrementEvent, ScaleEvent};
    // These are the caller's own output slots, so the engine writes Text into index 0 and Layer
    // into index 1, in place. This differs from key_shift_noshift, whose trigger-only outputs pass
    // nullptr.
    void *const outputs[] = {Text, Layer};
    // The flags start false, so an output the module does not set this event reports no event.
    bool outputEvents[2] = {};
    // Only after the engine returns are the flags copied into the caller's TextEvent and
    // LayerEvent.
    ZelCompositionEngine::instanceEvent(keyhamdler__module(), state, instance, inputs, events, outputs, outputEvents);
    *TextEvent = outputEvents[0];
    *LayerEvent = outputEvents[1];
}
