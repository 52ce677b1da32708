// The engine: the calls into node classes and subcompositions, the modules, the node contexts,
// the set-up of a top module and the node-instance functions that make and end instances. Node
// claims from outside an event are in ZelCompositionEngineClaims.cpp, the workers and trigger
// callbacks in ZelCompositionEngineScheduling.cpp, execute and transmit and the data-only
// passes in ZelCompositionEngineTransmission.cpp.
#include "composition/engine/ZelCompositionEngine.h"

#include <json-c/json.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "composition/engine/ZelCompositionEnginePrivate.h"
#include "floor/ZelModule.h"

ZEL_MODULE_LOG_NAME()

using namespace ZelCompositionEngineDetail;

/// The modules that the program holds, with their composition-level functions (one line per
/// module, ZelCompositionModules.cpp).
struct ZelCompositionModuleEntry
{
    // This must match the layout of the definition in ZelCompositionModules.cpp, which fills the
    // array. The array ends with an entry whose key and function are both null, and each walk
    // below stops there.
    const char *moduleKey;
    ZelCompositionModuleFunctions (*functions)(void);
};
extern const ZelCompositionModuleEntry zelCompositionModules[];

namespace ZelCompositionEngineDetail {

/// The current adapter of a class node; NULL (logged once per class) when the class is not
/// in the program.
const ZelNodeClassAdapter *adapterOf(const Node &node)
{
    // Subcomposition nodes and role nodes never get a class slot, so they return here without a
    // log.
    if (!node.classSlot)
        return nullptr;
    // Read atomically on each call: the slot's adapter can change while the program runs, so it
    // isn't kept in the node.
    const ZelNodeClassAdapter *adapter = node.classSlot->current.load(std::memory_order_acquire);
    // An adapter without isPresent counts as present. One whose isPresent returns false is treated
    // as missing.
    if (adapter && (!adapter->isPresent || adapter->isPresent()))
        return adapter;
    // Shared by all threads. The set's insert returns true only the first time a class name is
    // seen, so each missing class is logged once for the whole program, however many nodes or
    // calls reach it.
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> lock(mutex);
    if (reported.insert(node.className).second)
        ZelLogHere("Error: The node class \"%s\" is not in the program; its nodes do nothing.",
                   node.className.c_str());
    return nullptr;
}

bool hasTriggerStart(const Node &node)
{
    // A subcomposition always counts, since its start is handed on to the child module; the
    // adapter lookup is skipped for it.
    const ZelNodeClassAdapter *adapter = node.child ? nullptr : adapterOf(node);
    return node.child || (adapter && adapter->triggerStart);
}

bool hasTriggerStop(const Node &node)
{
    const ZelNodeClassAdapter *adapter = node.child ? nullptr : adapterOf(node);
    return node.child || (adapter && adapter->triggerStop);
}

}  // namespace ZelCompositionEngineDetail

namespace {

// Whether the instance is held by reference count. This is true for any subcomposition, and for a
// class only when its adapter is present and says counted.
bool isCounted(const Node &node)
{
    if (node.child)
        return true;  // what a subcomposition's init returns is held like a heap value (NULL)
    const ZelNodeClassAdapter *adapter = adapterOf(node);
    return adapter && adapter->instance == ZelNodeInstance::counted;
}

/// The address of each published input of an instance node (its input ports 1 to n).
std::vector<const void *> instanceInputs(const Node &node, const NodePorts &ports)
{
    // Example: a child with three published inputs gives the slots of ports 1, 2 and 3; port 0 is
    // not taken as an input here.
    std::vector<const void *> inputs;
    for (uint32_t k = 0; k < node.child->publishedInputs.size(); ++k)
        inputs.push_back(ports.slot(1 + k));
    return inputs;
}

// Class calls. Every call runs with the composition state in thread-local storage.

struct StateInStorage
{
    // Set for the scope of one call and removed by the destructor, so it is removed on every way
    // out of that scope.
    explicit StateInStorage(void *state) { zelAddCompositionStateToThreadLocalStorage(state); }
    ~StateInStorage() { zelRemoveCompositionStateFromThreadLocalStorage(); }
};

/// Retains the instance now in the box and releases the one there before the call.
void swapInstanceReferences(const Node &node, void **box, void *before)
{
    // Retain comes before release. When the call left the same instance in the box, its count goes
    // up and down and never touches zero. When the call put a new instance there, the new one
    // gains a reference and the old one loses one. Nothing happens for uncounted nodes or when
    // there is no box.
    if (box && isCounted(node))
    {
        ZelRetain(*box);
        ZelRelease(before);
    }
}

}  // namespace

namespace ZelCompositionEngineDetail {

/// Calls a trigger function of a class or subcomposition node: start or update.
void callTriggerFunction(const Module &module, uint32_t n, void *state, bool start)
{
    const Node &node = module.nodes[n];
    NodePorts ports(state, module, n);
    // The box is the malloc'd slot that initStatefulNodes set. The trigger function may write a
    // new instance into it.
    auto **box = static_cast<void **>(zelGetNodeContextInstanceData(ports.context));
    if (node.hasInstanceData && !box)
        return;  // its instance was never made (the runtime did not have it added)
    // Kept so it can be released after the call, once the box's new content has been retained.
    void *before = box ? *box : nullptr;
    if (node.child)
    {
        ChildState child(state, node);
        std::vector<const void *> inputs = instanceInputs(node, ports);
        StateInStorage current(state);
        if (start)
            ZelCompositionEngine::instanceTriggerStart(node.child, child.state, box, inputs.data());
        else
            ZelCompositionEngine::instanceTriggerUpdate(node.child, child.state, box, inputs.data());
    }
    else if (const ZelNodeClassAdapter *adapter = adapterOf(node))
    {
        auto function = start ? adapter->triggerStart : adapter->triggerUpdate;
        if (!function)
            return;
        // Zeroed flags for the frame. This function does not read them after the call.
        bool flags[64] = {};
        ZelNodeFrame frame(ports.ports.data(), ports.count, flags, box);
        StateInStorage current(state);
        function(frame);
    }
    swapInstanceReferences(node, box, before);
}

void callTriggerStop(const Module &module, uint32_t n, void *state)
{
    const Node &node = module.nodes[n];
    ZelNodeContext *context = zelGetNodeContext(state, n);
    auto **box = static_cast<void **>(zelGetNodeContextInstanceData(context));
    // A stop without a box returns before any call, and so does the final else below.
    // swapInstanceReferences therefore runs only after a stop function has actually run.
    if (!box)
        return;  // never initialised, so never started
    void *before = *box;
    if (node.child)
    {
        ChildState child(state, node);
        StateInStorage current(state);
        ZelCompositionEngine::instanceTriggerStop(node.child, child.state, box);
    }
    else if (const ZelNodeClassAdapter *adapter = adapterOf(node); adapter && adapter->triggerStop)
    {
        StateInStorage current(state);
        adapter->triggerStop(box);
    }
    else
        return;
    swapInstanceReferences(node, box, before);
}

/// Steps 3 to 7 of executing a node: the class call with its inputs, outputs and instance,
/// the references of the outputs and the instance, and the output events by event blocking.
void callEventFunction(const Module &module, uint32_t n, void *state, NodePorts &ports)
{
    const Node &node = module.nodes[n];
    bool flags[64] = {};
    // The outputs' values before the call.
    alignas(16) unsigned char saved[512];
    std::unique_ptr<unsigned char[]> large;
    // needed sums each typed output's slot rounded up to 16 bytes. Outputs of 8, 24 and 16 bytes
    // need 16 + 32 + 16 = 64 bytes, which fits the 512 on the stack; only larger totals use the
    // heap.
    size_t needed = 0;
    for (uint32_t p = 0; p < ports.count; ++p)
        if (node.ports[p].kind == PortKind::output && node.ports[p].type)
            needed += (node.ports[p].type->slotSize + 15) & ~size_t(15);
    unsigned char *old = saved;
    if (needed > sizeof(saved))
    {
        large.reset(new unsigned char[needed]);
        old = large.get();
    }
    {
        // Raw copies: the call writes new values over the slots without touching counts, so these
        // copies are released below, after the new values are retained.
        unsigned char *at = old;
        for (uint32_t p = 0; p < ports.count; ++p)
            if (node.ports[p].kind == PortKind::output && node.ports[p].type)
            {
                memcpy(at, ports.slot(p), node.ports[p].type->slotSize);
                // Same rounding as in the sum, so the later walk finds each saved value at the
                // same offset.
                at += (node.ports[p].type->slotSize + 15) & ~size_t(15);
            }
    }
    // A node without instance data gets no box, so before is null and swapInstanceReferences does
    // nothing for it.
    auto **box = node.hasInstanceData ? static_cast<void **>(zelGetNodeContextInstanceData(ports.context)) : nullptr;
    void *before = box ? *box : nullptr;

    if (node.hasInstanceData && !box)
    {
        // Never initialised: there is no instance to run (its outputs keep their values).
    }
    else if (node.child)
    {
        const Module &child = *node.child;
        const uint32_t inputs = uint32_t(child.publishedInputs.size());
        // The child's published inputs are ports 1 to n of this node, and its published outputs
        // follow them. With 2 inputs and 1 output, the output is port 3.
        std::vector<const void *> values = instanceInputs(node, ports);
        std::vector<uint8_t> events(inputs);
        std::vector<void *> outputs(child.publishedOutputs.size());
        std::vector<uint8_t> outputEvents(child.publishedOutputs.size(), 0);
        bool inputEvents[64] = {}, reported[64] = {};
        for (uint32_t k = 0; k < inputs; ++k)
            inputEvents[k] = ports.event(1 + k);
        for (uint32_t k = 0; k < outputs.size(); ++k)
            outputs[k] = ports.slot(1 + inputs + k);
        ChildState childState(state, node);
        {
            StateInStorage current(state);
            // reported receives one flag per published output of the child. Each flag is copied
            // into flags at that output's port index.
            ZelCompositionEngine::instanceEvent(&child, childState.state, box, values.data(), inputEvents,
                                                outputs.data(), reported);
        }
        for (uint32_t k = 0; k < outputs.size(); ++k)
            flags[1 + inputs + k] = reported[k];
    }
    else if (const ZelNodeClassAdapter *adapter = adapterOf(node); adapter && adapter->event)
    {
        ZelNodeFrame frame(ports.ports.data(), ports.count, flags, box);
        StateInStorage current(state);
        adapter->event(frame);
    }

    // Every output's event is set from flags, which the class or the child filled. Outputs it did
    // not mark get false.
    for (uint32_t p = 0; p < ports.count; ++p)
        if (node.ports[p].kind == PortKind::output)
            zelSetPortContextEvent(ports.ports[p], flags[p]);
    {
        unsigned char *at = old;
        for (uint32_t p = 0; p < ports.count; ++p)
            if (node.ports[p].kind == PortKind::output && node.ports[p].type)
            {
                // The new value is retained before the saved old one is released, so a slot the
                // call left unchanged keeps its count.
                node.ports[p].type->retain(ports.slot(p));
                node.ports[p].type->release(at);
                at += (node.ports[p].type->slotSize + 15) & ~size_t(15);
            }
    }
    swapInstanceReferences(node, box, before);

    // Event blocking: refresh and non-blocking inputs reach every output; an event that came
    // through doors only leaves where the class said; walls let nothing through.
    bool open = false, door = false;
    for (uint32_t p = 0; p < ports.count; ++p)
        if (node.ports[p].kind == PortKind::input && ports.event(p))
        {
            if (node.ports[p].blocking == Blocking::none)
                open = true;
            else if (node.ports[p].blocking == Blocking::door)
                door = true;
        }
    // Worked cases: an event on any non-blocking input sets every output's event. Events only on
    // door inputs skip this, so the flags set above stay. Events only on walls, or no input events
    // at all, clear every output's event, whatever the call reported.
    if (open || !door)
        for (uint32_t p = 0; p < ports.count; ++p)
            if (node.ports[p].kind == PortKind::output)
                zelSetPortContextEvent(ports.ports[p], open);
}

}  // namespace ZelCompositionEngineDetail

namespace {

// Modules.

struct Registry
{
    // Recursive because module() holds it while addModule completes a module, and completeModule
    // calls module() again on the same thread for each child composition.
    std::recursive_mutex mutex;
    std::map<std::string, std::unique_ptr<Module>> modules;
    std::map<std::string, ZelCompositionModuleFunctions> registeredFunctions;
    // Keys that failed to load or complete. module() returns null for them without retrying, until
    // registerModule clears the key.
    std::set<std::string> failed;
};

Registry &registry()
{
    // Never deleted, so the module pointers handed out stay valid to the end of the program,
    // static destruction included.
    static Registry *shared = new Registry;  // modules live as long as the program
    return *shared;
}

// Reads the registry without locking, because its callers already hold the mutex. A key found only
// in the built-in table counts as known even if no graph is embedded for it; module() then fails
// for that key.
bool knownModule(const std::string &key)
{
    Registry &shared = registry();
    if (shared.modules.count(key) || shared.registeredFunctions.count(key))
        return true;
    for (const ZelCompositionModuleEntry *entry = zelCompositionModules; entry->moduleKey; ++entry)
        if (key == entry->moduleKey)
            return true;
    return false;
}

/// Links a loaded module to its classes and child modules and gives it its workers; the
/// caller holds the registry's lock.
bool completeModule(Module &module)
{
    for (Node &node : module.nodes)
    {
        // These role nodes have no class and no child module, so they get neither.
        if (node.role == Role::publishedInputsTrigger || node.role == Role::manuallyFirableTrigger ||
            node.role == Role::publishedOutputs)
            continue;
        if (knownModule(node.className))
        {
            // Loads the child first, recursively. A child that can't be loaded makes this module
            // fail too.
            node.child = ZelCompositionEngine::module(node.className.c_str());
            if (!node.child)
                return false;
            // The node needs port 0 plus one port per published input and output of the child. A
            // child with 2 inputs and 1 output needs 4 ports.
            if (node.ports.size() != 1 + node.child->publishedInputs.size() + node.child->publishedOutputs.size() ||
                !node.hasInstanceData || !node.isComposition)
            {
                ZelLogHere("Error: The node \"%s\" of \"%s\" does not match the ports of \"%s\".",
                           node.identifier.c_str(), module.key.c_str(), node.className.c_str());
                return false;
            }
            continue;
        }
        node.classSlot = ZelNodeClass_slot(node.className.c_str());  // a missing class is reported when called
    }
    for (Trigger &trigger : module.triggers)
    {
        // A trigger or a chain left without a worker fails the whole module, but only after the
        // loop has tried to bind every chain of that trigger.
        trigger.worker = bindTriggerWorker(module, trigger);
        for (Chain &chain : trigger.chains)
            chain.worker = bindChainWorker(module, trigger, chain);
        if (!trigger.worker || std::any_of(trigger.chains.begin(), trigger.chains.end(),
                                           [](const Chain &chain) { return !chain.worker; }))
            return false;
    }
    return true;
}

const Module *addModule(const char *key, const char *text, const ZelCompositionModuleFunctions &functions)
{
    Registry &shared = registry();
    Module *loaded = loadModule(key, text, functions);
    if (!loaded)
    {
        shared.failed.insert(key);
        return nullptr;
    }
    // Stored before completion, so a lookup of the same key during completion returns this module
    // instead of loading it again. On failure the entry is erased, which deletes the module, and
    // the key is marked failed.
    shared.modules[key].reset(loaded);
    if (!completeModule(*loaded))
    {
        shared.modules.erase(key);
        shared.failed.insert(key);
        return nullptr;
    }
    return loaded;
}

/// Whether the runtime made every context of the hierarchy, with a slot for every data port;
/// the first one missing is logged.
bool contextsComplete(const Module &module, void *state)
{
    // Used only to name the composition in the log.
    const char *identifier = zelGetCompositionStateCompositionIdentifier(state);
    for (uint32_t n = 0; n < module.nodes.size(); ++n)
    {
        const Node &node = module.nodes[n];
        ZelNodeContext *context = zelGetNodeContext(state, n);
        if (!context)
        {
            ZelLogHere("Error: \"%s\" can't be set up: node %u (\"%s\") has no context.", identifier, n,
                       node.identifier.c_str());
            return false;
        }
        for (uint32_t p = 0; p < node.ports.size(); ++p)
        {
            ZelPortContext *port = zelGetNodeContextPortContext(context, p);
            // Every port needs a context. Only typed ports, which carry a value, also need a data
            // slot.
            if (!port || (node.ports[p].type && !zelGetPortContextData(port)))
            {
                ZelLogHere("Error: \"%s\" can't be set up: port \"%s\" has no %s.", identifier,
                           node.ports[p].identifier.c_str(), port ? "value slot" : "context");
                return false;
            }
        }
        // Subcompositions are checked with their own state, depth first. The first gap found
        // anywhere stops the whole check.
        if (node.child)
        {
            ChildState child(state, node);
            if (!contextsComplete(*node.child, child.state))
                return false;
        }
    }
    return true;
}

}  // namespace

namespace ZelCompositionEngine {

const ZelCompositionModule *module(const char *moduleKey)
{
    if (!moduleKey)
        return nullptr;
    Registry &shared = registry();
    std::lock_guard<std::recursive_mutex> lock(shared.mutex);
    auto found = shared.modules.find(moduleKey);
    if (found != shared.modules.end())
        return found->second.get();
    // A key that failed once returns null here without being logged again.
    if (shared.failed.count(moduleKey))
        return nullptr;
    const ZelCompositionModuleEntry *entry = zelCompositionModules;
    while (entry->moduleKey && strcmp(entry->moduleKey, moduleKey) != 0)
        ++entry;
    const ZelEmbeddedGraph *graph = zelEmbeddedGraphs;
    while (graph->moduleKey && strcmp(graph->moduleKey, moduleKey) != 0)
        ++graph;
    // A module needs both a functions entry and an embedded graph. Both arrays end with a null
    // key, so a missing key leaves its walk on that last entry.
    if (!entry->moduleKey || !graph->moduleKey)
    {
        ZelLogHere("Error: The program has no composition \"%s\".", moduleKey);
        shared.failed.insert(moduleKey);
        return nullptr;
    }
    return addModule(moduleKey, graph->text, entry->functions());
}

const ZelCompositionModule *registerModule(const char *moduleKey, const char *graphText,
                                           const ZelCompositionModuleFunctions &functions)
{
    Registry &shared = registry();
    std::lock_guard<std::recursive_mutex> lock(shared.mutex);
    // A key that is already loaded returns the existing module, and the graph and functions passed
    // in go unused.
    if (shared.modules.count(moduleKey))
        return shared.modules[moduleKey].get();
    // Recording the functions first lets knownModule see the key while the graph is completed.
    // Clearing failed lets a key that failed before be tried again.
    shared.registeredFunctions[moduleKey] = functions;
    shared.failed.erase(moduleKey);
    return addModule(moduleKey, graphText, functions);
}

const char *moduleDetails(const ZelCompositionModule *module)
{
    // A null module gives an empty JSON object rather than a null pointer.
    return module ? module->details.c_str() : "{}";
}

void addNodeMetadata(const ZelCompositionModule *module, void *state)
{
    if (!module)
        return;
    const ZelCompositionModuleFunctions &f = module->functions;
    for (const Node &node : module->nodes)
    {
        // Nodes are added in module order, which is the index n that zelGetNodeContext(state, n)
        // is asked for elsewhere in this file. Each node carries the module's functions,
        // createContextForNode among them.
        zelAddNodeMetadata(state, node.identifier.c_str(), f.createContextForNode, f.setPortValue, f.getPortValue,
                           f.fireTriggerPortEvent, f.releasePortData);
        for (const Port &port : node.ports)
            zelAddPortMetadata(state, port.identifier.c_str(), port.name.c_str(), port.typeIndex,
                               port.initial.c_str());
        if (node.child)
        {
            ChildState child(state, node);
            addNodeMetadata(node.child, child.state);
        }
    }
}

ZelNodeContext *createContextForNode(const ZelCompositionModule *module, uint64_t nodeIndex)
{
    // No module, or an index past the end, gives no context.
    if (!module || nodeIndex >= module->nodes.size())
        return nullptr;
    const Node &node = module->nodes[nodeIndex];
    ZelNodeContext *context = zelCreateNodeContext(node.hasInstanceData, node.isComposition, node.outputEventCount);
    // One port context per port, in port order, so port p of the node is context p.
    auto **ports = static_cast<ZelPortContext **>(malloc(sizeof(ZelPortContext *) * node.ports.size()));
    for (size_t p = 0; p < node.ports.size(); ++p)
    {
        // Ports without a type carry only events and get no value slot.
        const Port &port = node.ports[p];
        // Zeroed: a release before the first store then releases nothing.
        ports[p] = zelCreatePortContext(port.type ? calloc(1, port.type->slotSize) : nullptr,
                                        port.kind == PortKind::trigger, port.queueName.c_str());
    }
    zelSetNodeContextPortContexts(context, ports, node.ports.size());
    return context;
}

void releasePortData(const ZelCompositionModule *module, void *address, uint64_t typeIndex)
{
    // Quietly ignores a null module or address, an index past the types, and a type with no entry.
    if (module && address && typeIndex < module->types.size() && module->types[typeIndex])
        module->types[typeIndex]->release(address);
}

namespace {

void initStatefulNodes(const Module &module, void *state)
{
    // Only stateful nodes are visited, and of those only the ones the runtime reports as being
    // added or replaced.
    for (uint32_t n : module.stateful)
    {
        const Node &node = module.nodes[n];
        json_object *json = nullptr;
        if (!zelIsNodeBeingAddedOrReplaced(state, node.identifier.c_str(), &json))
            continue;
        NodePorts ports(state, module, n);
        void *instance = nullptr;
        if (node.child)
        {
            ChildState child(state, node);
            std::vector<const void *> inputs = instanceInputs(node, ports);
            StateInStorage current(state);
            instance = instanceInit(node.child, child.state, inputs.data());
        }
        else if (const ZelNodeClassAdapter *adapter = adapterOf(node); adapter && adapter->init)
        {
            bool flags[64] = {};
            ZelNodeFrame frame(ports.ports.data(), ports.count, flags, nullptr);
            StateInStorage current(state);
            instance = adapter->init(frame);
        }
        // A box is made even when no init ran and the instance is null, so later calls treat the
        // node as initialised.
        auto **box = static_cast<void **>(malloc(sizeof(void *)));
        *box = instance;
        zelSetNodeContextInstanceData(ports.context, box);
        // This is the one reference the box owns, released by finiStatefulNodes.
        if (isCounted(node))
            ZelRetain(*static_cast<void **>(zelGetNodeContextInstanceData(ports.context)));
        // Released whether or not an instance was made; json_object_put does nothing on null.
        json_object_put(json);
    }
}

void finiStatefulNodes(const Module &module, void *state)
{
    for (uint32_t n : module.stateful)
    {
        const Node &node = module.nodes[n];
        json_object *json = nullptr;
        if (!zelIsNodeBeingRemovedOrReplaced(state, node.identifier.c_str(), &json))
            continue;
        ZelNodeContext *context = zelGetNodeContext(state, n);
        auto **box = static_cast<void **>(zelGetNodeContextInstanceData(context));
        if (box)
        {
            void *before = *box;
            if (node.child)
            {
                ChildState child(state, node);
                StateInStorage current(state);
                instanceFini(node.child, child.state, box);
            }
            else if (const ZelNodeClassAdapter *adapter = adapterOf(node); adapter && adapter->fini)
            {
                StateInStorage current(state);
                adapter->fini(box);
            }
            // Example with instance P in the box. If fini leaves P there, the three calls give +1,
            // -1 and -1, which drops the init reference. If fini puts Q there, Q gains and loses
            // one, and P loses the reference the box held.
            if (isCounted(node))
            {
                ZelRetain(*box);
                ZelRelease(before);
                ZelRelease(*box);  // the reference taken at init
            }
        }
        json_object_put(json);
    }
}

}  // namespace

void *instanceInit(const ZelCompositionModule *module, void *state, const void *const *inputs)
{
    if (!module)
        return nullptr;
    // A subcomposition gets its published inputs written and a pass run from node 1 before its
    // stateful nodes are initialised, so their init functions see those inputs. The top module
    // skips this step.
    if (!module->isTop)
    {
        writePublishedInputs(*module, state, inputs);
        runPassFrom(*module, 1, state, false);
    }
    initStatefulNodes(*module, state);
    // Always null, which is the null instance that isCounted describes for a subcomposition.
    return nullptr;
}

void instanceFini(const ZelCompositionModule *module, void *state, void **)
{
    // The box parameter is not used.
    if (module)
        finiStatefulNodes(*module, state);
}

bool setUp(const ZelCompositionModule *top, void *state)
{
    if (!top)
    {
        ZelLogHere("Error: There is no composition to set up.");
        return false;
    }
    if (!state || !zelGetCompositionStateRuntimeState(state))
    {
        ZelLogHere("Error: \"%s\" can't be set up without a runtime state.", top->key.c_str());
        return false;
    }
    // The metadata hands the runtime createContextForNode, which makes the contexts checked next,
    // so the metadata must come first.
    addNodeMetadata(top, state);
    zelInitContextForTopLevelComposition(state, true, 0);
    // Contexts are checked before the data-only transmissions, which read and write the port
    // slots.
    if (!contextsComplete(*top, state))
        return false;
    performDataOnlyTransmissions(top, state);
    // Callbacks are installed last, after the ports hold the values from the data-only passes.
    if (!installTriggerCallbacks(top, state))
    {
        ZelLogHere("Error: \"%s\" can't be set up: a trigger has no callback.", top->key.c_str());
        return false;
    }
    return true;
}

}  // namespace ZelCompositionEngine
