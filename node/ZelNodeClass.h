#pragma once
// The contract between a composition and a node class.
//
// A node class is a module of free functions with fixed names. A class named
// "zel.<family>.<name>[.<Type>...]" exports its functions as the name with every "." turned
// into "_", two underscores and the function's name:
//
//     zel.list.get.ZelText        ->  zel_list_get_ZelText__nodeEvent
//     zel.event.allowFirst        ->  zel_event_allowFirst__nodeInstanceInit
//     every module                ->  <symbol>__moduleDetails (a JSON text)
//
// Functions. A stateless class has `nodeEvent`. A stateful class has `nodeInstanceInit` and
// `nodeInstanceEvent`, and only where it needs them `nodeInstanceFini`,
// `nodeInstanceTriggerStart`, `nodeInstanceTriggerUpdate` and `nodeInstanceTriggerStop`; a
// caller calls only those the class has (ZelNodeClassDeclaration::functions says which).
//
// Arguments of an event function (`nodeEvent`, `nodeInstanceEvent`): for a stateful class
// first the address of the instance data, then one group per port in port order (the
// "refresh" port at index 0 is never passed):
//   - data input:      the value, by value (records whole: ZelData, a dictionary, a point);
//                      followed by a `bool` (true when this input received the event) when
//                      the port is declared with ZelNodePort_eventPassed;
//   - event input:     its `bool`;
//   - data output:     a pointer to the port's value slot; followed by a `bool *` for the
//                      output's event when declared with ZelNodePort_eventPassed;
//   - event output:    a `bool *`;
//   - trigger output:  its trigger function (ZelNodeTrigger, or `void (*)(T)` for a trigger
//                      that carries a value).
// `nodeInstanceInit` takes the input values declared with ZelNodePort_passedToInit, in port
// order, and returns the instance. `nodeInstanceTriggerStart` and `nodeInstanceTriggerUpdate`
// take the address of the instance, the input values declared with
// ZelNodePort_passedToTriggerStart, then every trigger function, in port order.
// `nodeInstanceTriggerStop` and `nodeInstanceFini` take the address of the instance.
//
// What the caller does around a call (and the class relies on):
//   1. passes input values lent for the call: the class never releases them, and retains
//      what it keeps beyond the call;
//   2. passes the address of each data output's slot, holding the port's current value, and
//      for each declared output event a `bool` set to false;
//   3. pushes the composition state into thread-local storage around the call;
//   4. afterwards sets each output's event by the event rule (below), retains each data
//      output's value through the type's `_retain` and releases the value that was there
//      before through `_release`. A class stores values it made (registered, not retained)
//      or inputs it passes on, and never releases what the output held: an output it leaves
//      alone keeps its value;
//   5. for a pointer instance: retains the instance now in the box and releases the one that
//      was there before the call. After `nodeInstanceInit` it boxes the result (and retains
//      a pointer); after `nodeInstanceFini` it releases the instance once more.
//
// The event rule, applied after every call. P: refresh or a non-blocking input received the
// event; D: a door received it. If P, or not D, every output carries the event exactly when
// P. Otherwise (doors only) each output carries it exactly when the class set its flag. A
// wall's event thus leaves through no output; refresh always fires every output.
//
// Port declarations are data kept with each class (ZEL_NODE_CLASS below) and found by class
// name with ZelNodeClassDeclaration_find, so a composition engine can check its tables against them.
#include <json-c/json.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "floor/ZelModule.h"

/// An event-only trigger function: calling it fires the trigger (it schedules and returns).
typedef void (*ZelNodeTrigger)(void);

/// Declares a class function with its exported name (C linkage, visible to the program).
#define ZEL_NODE_FUNCTION extern "C" __attribute__((visibility("default")))

enum class ZelNodePortKind : uint8_t
{
    InputData,      ///< a value with an event
    InputEvent,     ///< an event only
    OutputData,     ///< a value with an event
    OutputEvent,    ///< an event only
    OutputTrigger,  ///< an event source the class fires itself
};

/// What an input does with an event that reaches it (outputs are always NonBlocking).
enum class ZelNodeEventBlocking : uint8_t
{
    NonBlocking,  ///< leaves through every output
    Door,         ///< leaves through the outputs whose flags the class sets
    Wall,         ///< leaves through no output
};

/// Flags of a port declaration.
enum : uint32_t
{
    ZelNodePort_eventPassed = 1,           ///< a data port whose event flag is an argument too
    ZelNodePort_passedToInit = 2,          ///< an input that nodeInstanceInit takes
    ZelNodePort_passedToTriggerStart = 4,  ///< an input that trigger start and update take
};

struct ZelNodePort
{
    const char *name;
    ZelNodePortKind kind;
    /// The type name ("ZelText", "ZelList_ZelText"); "void" for a trigger without a value;
    /// NULL for event-only ports.
    const char *type;
    uint32_t flags;
    ZelNodeEventBlocking eventBlocking;
    /// The JSON text of the port's details ("{}", {"default":-60}, {"eventBlocking":"door"}).
    const char *details;
    /// For a data port whose value and event are declared apart (a subcomposition's published
    /// ports): the JSON text of the event's details, {"data":"Position","eventBlocking":"door"};
    /// NULL when `details` covers both.
    const char *eventDetails;
};

/// Which class functions exist.
enum : uint32_t
{
    ZelNodeFunction_nodeEvent = 1,
    ZelNodeFunction_nodeInstanceInit = 2,
    ZelNodeFunction_nodeInstanceEvent = 4,
    ZelNodeFunction_nodeInstanceFini = 8,
    ZelNodeFunction_nodeInstanceTriggerStart = 16,
    ZelNodeFunction_nodeInstanceTriggerUpdate = 32,
    ZelNodeFunction_nodeInstanceTriggerStop = 64,
};

struct ZelNodeClassDeclaration
{
    const char *name;                  ///< "zel.list.get.ZelText"
    const char *const *moduleDetails;  ///< the exported details text
    uint32_t functions;                ///< ZelNodeFunction_* bits
    const ZelNodePort *ports;          ///< in port order, refresh left out
    size_t portCount;
};

/// Adds a class to the table that ZelNodeClassDeclaration_find reads (done at load by ZEL_NODE_CLASS).
void ZelNodeClassDeclaration_register(const ZelNodeClassDeclaration *nodeClass);
/// The declaration of a class linked into the program, or NULL.
const ZelNodeClassDeclaration *ZelNodeClassDeclaration_find(const char *className);
/// Every class linked into the program, in order of name.
std::vector<const ZelNodeClassDeclaration *> ZelNodeClassDeclaration_getAll(void);
/// The symbol prefix of a class name: "zel.list.get.ZelText" gives "zel_list_get_ZelText".
std::string ZelNodeClassDeclaration_getSymbol(const char *className);
/// The port of that name, or NULL.
const ZelNodePort *ZelNodeClassDeclaration_findPort(const ZelNodeClassDeclaration *nodeClass, const char *portName);

/// The event rule for one call: whether the node's outputs carry the event, given which inputs
/// received it (`inputEvents[i]` for the class's i-th port; output entries are not read) and
/// the flag the class set for the output. Applies to every output alike.
bool ZelNodeClassDeclaration_outputCarriesEvent(const ZelNodeClassDeclaration *nodeClass, bool refreshEvent,
                                                const bool *inputEvents, bool classFlag);

/// Reads a module-details text. Several texts put a comma after the last member of an array
/// or object; the reader accepts that. A new JSON object (json_object_put it), or NULL when
/// the text is not a JSON object.
json_object *ZelModuleDetails_parse(const char *text);

/// Registers a class declaration at load. Each port is a ZelNodePort initializer.
#define ZEL_NODE_CLASS(Symbol, className, functionBits, ...)                                                   \
    static const ZelNodePort Symbol##__ports[] = {__VA_ARGS__};                                                \
    static const ZelNodeClassDeclaration Symbol##__class = {className, &Symbol##__moduleDetails, functionBits, \
                                                            Symbol##__ports,                                   \
                                                            sizeof(Symbol##__ports) / sizeof(ZelNodePort)};    \
    [[maybe_unused]] static const bool Symbol##__registered =                                                  \
        (ZelNodeClassDeclaration_register(&Symbol##__class), true);

// Port declarations, one per port in port order.
#define ZEL_PORT(name, kind, type, flags, blocking, details)                              \
    {                                                                                     \
        name, ZelNodePortKind::kind, type, flags, ZelNodeEventBlocking::blocking, details \
    }
#define ZEL_IN(name, type) ZEL_PORT(name, InputData, type, 0, NonBlocking, "{}")
#define ZEL_IN_EVENT_PASSED(name, type) ZEL_PORT(name, InputData, type, ZelNodePort_eventPassed, NonBlocking, "{}")
#define ZEL_IN_DOOR(name, type) \
    ZEL_PORT(name, InputData, type, ZelNodePort_eventPassed, Door, "{\"eventBlocking\":\"door\"}")
#define ZEL_IN_EVENT(name) ZEL_PORT(name, InputEvent, nullptr, 0, NonBlocking, "{}")
#define ZEL_OUT(name, type) ZEL_PORT(name, OutputData, type, 0, NonBlocking, "{}")
#define ZEL_OUT_EVENT_PASSED(name, type) ZEL_PORT(name, OutputData, type, ZelNodePort_eventPassed, NonBlocking, "{}")
#define ZEL_OUT_EVENT(name) ZEL_PORT(name, OutputEvent, nullptr, 0, NonBlocking, "{}")
#define ZEL_TRIGGER(name, type) ZEL_PORT(name, OutputTrigger, type, 0, NonBlocking, "{}")

/// A library node class's module: its log name, its exported details and the source path
/// that its log lines and heap registrations carry ("node/zel.event/zel.event.allowFirst").
#define ZEL_NODE_MODULE(Symbol, sourcePath, details) \
    ZEL_MODULE(Symbol, details)                      \
    [[maybe_unused]] static const char ZelNode_sourcePath[] = sourcePath;

/// Logs under the module's log name and source path, with the class function's short name
/// ("nodeEvent", "listFiles").
#define ZelNodeLog(function, ...) ZelLog(ZelLog_moduleName, ZelNode_sourcePath, __LINE__, function, __VA_ARGS__)

/// Registers a newly allocated instance record (freed with free) as nodeInstanceInit does.
#define ZelNodeRegisterInstance(pointer, label) \
    ZelRegisterF((pointer), free, ZelNode_sourcePath, __LINE__, "nodeInstanceInit", (label))
