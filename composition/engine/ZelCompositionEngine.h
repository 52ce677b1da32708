#pragma once
// The composition engine: runs any composition graph (README.md beside the compositions tells
// its form) under the composition runtime's contract. Each composition module is a graph plus
// thin named wrappers: its composition-level functions (ZEL_COMPOSITION_MODULE_FUNCTIONS), its
// node-instance functions when it is a subcomposition, and the trigger callbacks of the top
// module (ZEL_COMPOSITION_TRIGGER_CALLBACK) or callbacks made by installTriggerCallbacks.
//
// What runs an event: a trigger callback only schedules its trigger worker; the worker claims
// the trigger's lock set, delivers the event (and the data) along the trigger port's cables,
// leaves the scheduled-trigger-worker group and starts the chains (the highest root chain in
// itself); a chain worker runs its nodes in order, each executed and then transmitted with the
// next lock point claimed in between, and schedules the chains that follow it. A node whose
// class is a subcomposition runs the inner event through that module and waits for it.
#include <cstdint>

#include "framework/runtime/ZelCompositionRuntime.h"

namespace ZelCompositionEngineDetail {
struct Module;
}
typedef ZelCompositionEngineDetail::Module ZelCompositionModule;

/// The five functions a module registers with each of its nodes.
struct ZelCompositionModuleFunctions
{
    ZelCreateContextForNodeFunction createContextForNode;
    ZelSetPortValueFunction setPortValue;
    ZelGetPortValueFunction getPortValue;
    ZelFireTriggerPortEventFunction fireTriggerPortEvent;
    ZelReleasePortDataFunction releasePortData;
};

/// A trigger callback's binding: which trigger of which composition it fires.
struct ZelTriggerBinding;

namespace ZelCompositionEngine {

/// The module built into the program (or registered) under that key, loaded on first use;
/// NULL, with a logged message, when there is none or its graph is not valid.
const ZelCompositionModule *module(const char *moduleKey);
/// Loads a graph given as text under a key of its own (tests; modules made at run time).
const ZelCompositionModule *registerModule(const char *moduleKey, const char *graphText,
                                           const ZelCompositionModuleFunctions &functions);

/// The module's details, as exported by `<module key>__moduleDetails`.
const char *moduleDetails(const ZelCompositionModule *module);

// Composition-level functions.
void addNodeMetadata(const ZelCompositionModule *module, void *compositionState);
ZelNodeContext *createContextForNode(const ZelCompositionModule *module, uint64_t nodeIndex);
void setPortValue(const ZelCompositionModule *module, void *compositionState, const char *portIdentifier,
                  const char *valueAsJson, int lockNode, int updateNode, int sendTelemetry, int releaseOldValue,
                  int storeNewValue);
char *getPortValue(const ZelCompositionModule *module, void *compositionState, const char *portIdentifier,
                   int valueForm, int lockNode);
void releasePortData(const ZelCompositionModule *module, void *portDataAddress, uint64_t typeIndex);
void fireTriggerPortEvent(const ZelCompositionModule *module, void *compositionState, const char *portIdentifier);
void setPublishedInputPortValue(const ZelCompositionModule *module, void *compositionState,
                                const char *publishedInputName, const char *valueAsJson, int flag);
void performDataOnlyTransmissions(const ZelCompositionModule *module, void *compositionState);

// Node-instance functions. `inputs` holds the address of each published input's value, in
// port order; `outputs` the address of each published output's value (NULL for an
// event-only output). The top module takes none.
void *instanceInit(const ZelCompositionModule *module, void *compositionState, const void *const *inputs);
void instanceFini(const ZelCompositionModule *module, void *compositionState, void **instanceBox);
void instanceTriggerStart(const ZelCompositionModule *module, void *compositionState, void **instanceBox,
                          const void *const *inputs);
void instanceTriggerUpdate(const ZelCompositionModule *module, void *compositionState, void **instanceBox,
                           const void *const *inputs);
void instanceTriggerStop(const ZelCompositionModule *module, void *compositionState, void **instanceBox);
/// Runs one event of the parent through the instance and returns once it has finished there.
void instanceEvent(const ZelCompositionModule *module, void *compositionState, void **instanceBox,
                   const void *const *inputs, const bool *inputEvents, void *const *outputs, bool *outputEvents);

// Trigger callbacks.

/// The binding of a trigger port of the composition `compositionIdentifier` ("Top",
/// "Top/KeyShiftNoshift9"), whose module is `module`, named `callbackName` for the heap's
/// records; made once and kept for the program's life. NULL when the module has no such
/// trigger. `top` is the top module of the hierarchy (its display name marks the states).
const ZelTriggerBinding *bindTrigger(const ZelCompositionModule *top, const ZelCompositionModule *module,
                                     const char *compositionIdentifier, const char *portIdentifier,
                                     const char *callbackName);
/// What every trigger callback does: schedule the trigger's worker and return.
void fireEventTrigger(const ZelTriggerBinding *binding);
/// The same for a data trigger; `value` is the address of the value fired.
void fireDataTrigger(const ZelTriggerBinding *binding, const void *value);
/// A callback of its own for the binding (from a fixed pool), to store in the port context.
const void *callbackFunction(const ZelTriggerBinding *binding);
/// Stores a callback in every trigger port of the hierarchy under `compositionState` (the
/// top's triggers first, then each instance's, its published-inputs trigger first); false
/// when a trigger got none (logged).
bool installTriggerCallbacks(const ZelCompositionModule *top, void *compositionState);

/// The set-up of a top module: metadata, contexts and first values, data-only passes (each
/// instance's published inputs from its node's constants included) and the trigger callbacks,
/// all for the composition of `compositionState`. False, with the reason logged, when it could
/// not be done: no module, no runtime state, a context or slot the runtime did not make, a
/// trigger without a callback. The caller then reports it (zelCompositionSetupFailed).
bool setUp(const ZelCompositionModule *top, void *compositionState);

}  // namespace ZelCompositionEngine

/// Defines the composition-level functions of module `key`, exported under their names
/// (`key__compositionSetPortValue` and the rest), and `key__compositionFunctions()`.
#define ZEL_COMPOSITION_MODULE_FUNCTIONS(key)                                                                   \
    static const ZelCompositionModule *key##__module()                                                          \
    {                                                                                                           \
        static const ZelCompositionModule *loaded = ZelCompositionEngine::module(#key);                       \
        return loaded;                                                                                          \
    }                                                                                                           \
    extern "C" __attribute__((visibility("default"))) ZelNodeContext *key##__compositionCreateContextForNode(   \
        uint64_t nodeIndex)                                                                                     \
    {                                                                                                           \
        return ZelCompositionEngine::createContextForNode(key##__module(), nodeIndex);                         \
    }                                                                                                           \
    extern "C" __attribute__((visibility("default"))) void key##__compositionSetPortValue(                      \
        void *state, const char *port, const char *json, int lockNode, int updateNode, int sendTelemetry,       \
        int releaseOldValue, int storeNewValue)                                                                 \
    {                                                                                                           \
        ZelCompositionEngine::setPortValue(key##__module(), state, port, json, lockNode, updateNode,          \
                                           sendTelemetry, releaseOldValue, storeNewValue);                      \
    }                                                                                                           \
    extern "C" __attribute__((visibility("default"))) char *key##__compositionGetPortValue(                     \
        void *state, const char *port, int valueForm, int lockNode)                                             \
    {                                                                                                           \
        return ZelCompositionEngine::getPortValue(key##__module(), state, port, valueForm, lockNode);          \
    }                                                                                                           \
    extern "C" __attribute__((visibility("default"))) void key##__compositionFireTriggerPortEvent(              \
        void *state, const char *port)                                                                          \
    {                                                                                                           \
        ZelCompositionEngine::fireTriggerPortEvent(key##__module(), state, port);                              \
    }                                                                                                           \
    extern "C" __attribute__((visibility("default"))) void key##__compositionReleasePortData(void *address,     \
                                                                                               uint64_t type)   \
    {                                                                                                           \
        ZelCompositionEngine::releasePortData(key##__module(), address, type);                                 \
    }                                                                                                           \
    extern "C" __attribute__((visibility("default"))) void key##__compositionAddNodeMetadata(void *state)       \
    {                                                                                                           \
        ZelCompositionEngine::addNodeMetadata(key##__module(), state);                                         \
    }                                                                                                           \
    extern "C" __attribute__((visibility("default"))) void key##__compositionPerformDataOnlyTransmissions(      \
        void *state)                                                                                            \
    {                                                                                                           \
        ZelCompositionEngine::performDataOnlyTransmissions(key##__module(), state);                            \
    }                                                                                                           \
    extern "C" __attribute__((visibility("default"))) void key##__compositionSetPublishedInputPortValue(        \
        void *state, const char *name, const char *json, int flag)                                              \
    {                                                                                                           \
        ZelCompositionEngine::setPublishedInputPortValue(key##__module(), state, name, json, flag);            \
    }                                                                                                           \
    ZelCompositionModuleFunctions key##__compositionFunctions()                                                 \
    {                                                                                                           \
        return {key##__compositionCreateContextForNode, key##__compositionSetPortValue,                         \
                key##__compositionGetPortValue, key##__compositionFireTriggerPortEvent,                         \
                key##__compositionReleasePortData};                                                             \
    }

/// Defines a named trigger callback of an event-only trigger: `topKey` is the top module,
/// `moduleKey` the module that holds the trigger, `identifier` its composition ("Top",
/// "Top/KeyShiftNoshift9"), `port` the trigger's port identifier.
#define ZEL_COMPOSITION_TRIGGER_CALLBACK(name, topKey, moduleKey, identifier, port)                             \
    extern "C" __attribute__((visibility("default"))) void name(void)                                         \
    {                                                                                                           \
        static const ZelTriggerBinding *binding = ZelCompositionEngine::bindTrigger(                           \
            ZelCompositionEngine::module(topKey), ZelCompositionEngine::module(moduleKey), identifier, port, #name); \
        ZelCompositionEngine::fireEventTrigger(binding);                                                       \
    }
