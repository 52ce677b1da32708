// The switch parameter editor: a value that is -1 or 1, held as a counter wrapping within 0..1
// that Increment and Decrement step and Initialvalue sets through (A+1)/2, published as "-1"
// or "1" and as a layer of its title and value. Its graph is keyhamdler_1minus1.json; these are
// its named functions.
#include "composition/engine/ZelCompositionEngine.h"
#include "composition/engine/ZelSubcompositionClass.h"
#include "type/ZelInteger.h"
#include "type/ZelLayer.h"
#include "type/ZelPoint2d.h"
#include "type/ZelReal.h"
#include "type/ZelText.h"

// Every exported function below passes keyhamdler_1minus1__module() to the engine, so each call
// acts on this module's composition.
ZEL_COMPOSITION_MODULE_FUNCTIONS(keyhamdler_1minus1)

#define ZEL_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" {
// The variable is extern "C" and marked used, so the symbol keeps its unmangled
// `<Module>__moduleDetails` name and stays in the binary even though nothing here reads it.
__attribute__((visibility("default"), used)) const char *keyhamdler_1minus1__moduleDetails =
    ZelCompositionEngine::moduleDetails(ZelCompositionEngine::module("keyhamdler_1minus1"));
}

// The input arrays below list Position, Initialvalue and Title before Increment and Decrement. A
// port added here must be added at the same place in every input array and every signature below.
// The two outputs are likewise read by position: Text first, then Layer.
ZEL_SUBCOMPOSITION_CLASS(keyhamdler_1minus1,
    ZEL_PARAMETER_EDITOR_INPUTS,
    ZEL_SUBCOMPOSITION_INPUT("Increment", "ZelInteger", NonBlocking, "{\"default\":1}",
                             "{\"data\":\"Increment\"}"),
    ZEL_SUBCOMPOSITION_INPUT("Decrement", "ZelInteger", NonBlocking, "{\"default\":1}",
                             "{\"data\":\"Decrement\"}"),
    ZEL_SUBCOMPOSITION_OUTPUT("Text", "ZelText"), ZEL_SUBCOMPOSITION_OUTPUT("Layer", "ZelLayer"))

ZEL_EXPORT void *keyhamdler_1minus1__nodeInstanceInit(void *state, ZelPoint2d Position, ZelReal Initialvalue,
                                                      ZelText Title, ZelInteger Increment, ZelInteger Decrement)
{
    // The array holds pointers to the by-value parameters, in port order, and those pointers are
    // valid only for the length of this call.
    const void *inputs[] = {&Position, &Initialvalue, &Title, &Increment, &Decrement};
    // The engine's result is returned unchanged and becomes the instance that the later calls
    // receive.
    return ZelCompositionEngine::instanceInit(keyhamdler_1minus1__module(), state, inputs);
}

ZEL_EXPORT void keyhamdler_1minus1__nodeInstanceFini(void *state, void **instance)
{
    // The instance is passed by address, so the engine can act on the caller's pointer itself.
    ZelCompositionEngine::instanceFini(keyhamdler_1minus1__module(), state, instance);
}

ZEL_EXPORT void keyhamdler_1minus1__nodeInstanceTriggerStart(void *state, void **instance, ZelPoint2d Position,
                                                             ZelReal Initialvalue, ZelText Title,
                                                             ZelInteger Increment, ZelInteger Decrement)
{
    // The array uses the same order as in init, because the engine reads it by position.
    const void *inputs[] = {&Position, &Initialvalue, &Title, &Increment, &Decrement};
    ZelCompositionEngine::instanceTriggerStart(keyhamdler_1minus1__module(), state, instance, inputs);
}

ZEL_EXPORT void keyhamdler_1minus1__nodeInstanceTriggerUpdate(void *state, void **instance, ZelPoint2d Position,
                                                              ZelReal Initialvalue, ZelText Title,
                                                              ZelInteger Increment, ZelInteger Decrement)
{
    const void *inputs[] = {&Position, &Initialvalue, &Title, &Increment, &Decrement};
    // A trigger update sends the current values of all five inputs, in the same order.
    ZelCompositionEngine::instanceTriggerUpdate(keyhamdler_1minus1__module(), state, instance, inputs);
}

ZEL_EXPORT void keyhamdler_1minus1__nodeInstanceTriggerStop(void *state, void **instance)
{
    // Stopping takes no inputs, only the state and the instance.
    ZelCompositionEngine::instanceTriggerStop(keyhamdler_1minus1__module(), state, instance);
}

/// Text and Layer come back as they are in PublishedOutputs, not retained: the caller retains.
ZEL_EXPORT void keyhamdler_1minus1__nodeInstanceEvent(void *state, void **instance, ZelPoint2d Position,
                                                      bool PositionEvent, ZelReal Initialvalue,
                                                      bool InitialvalueEvent, ZelText Title, bool TitleEvent,
                                                      ZelInteger Increment, bool IncrementEvent, ZelInteger Decrement,
                                                      bool DecrementEvent, ZelText *Text, bool *TextEvent,
                                                      ZelLayer *Layer, bool *LayerEvent)
{
    const void *inputs[] = {&Position, &Initialvalue, &Title, &Increment, &Decrement};
    // The flags run parallel to the inputs: flag i says whether input i brought an event in this
    // call.
    const bool events[] = {PositionEvent, InitialvalueEvent, TitleEvent, IncrementEvent, DecrementEvent};
    // The engine writes into the caller's own Text and Layer storage, at indices 0 and 1.
    void *const outputs[] = {Text, Layer};
    // The flags start at zero, so an output that the engine leaves untouched reports no event.
    bool outputEvents[2] = {};
    // Both event flags are copied back only after the engine returns, because they are written
    // into the local array first.
    ZelCompositionEngine::instanceEvent(keyhamdler_1minus1__module(), state, instance, inputs, events, outputs,
                                        outputEvents);
    *TextEvent = outputEvents[0];
    *LayerEvent = outputEvents[1];
}
