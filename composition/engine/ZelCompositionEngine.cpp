// The engine: trigger callbacks and workers, chain workers, node execute and transmit, the
// composition-level functions and the node-instance functions of subcompositions, for any graph.
#include "composition/engine/ZelCompositionEngine.h"

#include <json-c/json.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "composition/engine/ZelCompositionGraph.h"
#include "library/ZelRenderedLayers.h"
#include "framework/ZelModule.h"

ZEL_MODULE_LOG_NAME()

using namespace ZelCompositionEngineDetail;

/// The modules that the program holds, with their composition-level functions (one line per
/// module, ZelCompositionModules.cpp).
struct ZelCompositionModuleEntry
{
    const char *moduleKey;
    ZelCompositionModuleFunctions (*functions)(void);
};
extern const ZelCompositionModuleEntry zelCompositionModules[];

struct ZelTriggerBinding
{
    const Module *module;
    const Trigger *trigger;
    std::string compositionIdentifier;
    std::string initialName;  // "<callback>#initial"
    const char *fileText;
    const void *callback = nullptr;
};

namespace {

/// The chain worker context: the composition state (one reference) and the event id.
struct ChainWorkerContext
{
    void *state;
    uint64_t *eventIdBox;
};

void freeChainWorkerContext(void *context)
{
    auto *chain = static_cast<ChainWorkerContext *>(context);
    ZelRelease(chain->state);
    free(chain->eventIdBox);
    free(chain);
}

/// The port contexts of one node, fetched once per call.
struct NodePorts
{
    ZelNodeContext *context = nullptr;
    std::array<ZelPortContext *, 64> ports{};
    uint32_t count = 0;

    NodePorts(void *state, const Module &module, uint32_t node)
    {
        context = zelGetNodeContext(state, node);
        count = uint32_t(module.nodes[node].ports.size());
        for (uint32_t p = 0; p < count; ++p)
            ports[p] = zelGetNodeContextPortContext(context, p);
    }
    void *slot(uint32_t port) const { return zelGetPortContextData(ports[port]); }
    bool event(uint32_t port) const { return zelGetPortContextEvent(ports[port]); }
};

/// The composition state of a subcomposition instance, made for one call.
struct ChildState
{
    char *identifier;
    void *state;

    ChildState(void *parentState, const Node &node)
    {
        identifier = zelConcatenateStrings2(zelGetCompositionStateCompositionIdentifier(parentState),
                                            node.childSuffix.c_str());
        state = zelCreateCompositionState(zelGetCompositionStateRuntimeState(parentState), identifier);
    }
    ~ChildState()
    {
        zelFreeCompositionState(state);
        free(identifier);
    }
    ChildState(const ChildState &) = delete;
    ChildState &operator=(const ChildState &) = delete;
};

/// The current adapter of a class node; NULL (logged once per class) when the class is not
/// in the program.
const ZelNodeClassAdapter *adapterOf(const Node &node)
{
    if (!node.classSlot)
        return nullptr;
    const ZelNodeClassAdapter *adapter = node.classSlot->current.load(std::memory_order_acquire);
    if (adapter && (!adapter->isPresent || adapter->isPresent()))
        return adapter;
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
    const ZelNodeClassAdapter *adapter = node.child ? nullptr : adapterOf(node);
    return node.child || (adapter && adapter->triggerStart);
}

bool hasTriggerStop(const Node &node)
{
    const ZelNodeClassAdapter *adapter = node.child ? nullptr : adapterOf(node);
    return node.child || (adapter && adapter->triggerStop);
}

bool isCounted(const Node &node)
{
    if (node.child)
        return true;  // what a subcomposition's init returns is held like a heap value (NULL)
    const ZelNodeClassAdapter *adapter = adapterOf(node);
    return adapter && adapter->instance == ZelNodeInstance::counted;
}

void lockSet(void *state, const std::vector<uint64_t> &nodes, uint64_t id)
{
    if (nodes.size() == 1)
        zelLockNode(state, nodes[0], id);
    else if (!nodes.empty())
        zelLockNodes(state, nodes.data(), nodes.size(), id);
}

/// The address of each published input of an instance node (its input ports 1 to n).
std::vector<const void *> instanceInputs(const Node &node, const NodePorts &ports)
{
    std::vector<const void *> inputs;
    for (uint32_t k = 0; k < node.child->publishedInputs.size(); ++k)
        inputs.push_back(ports.slot(1 + k));
    return inputs;
}

// Class calls. Every call runs with the composition state in thread-local storage.

struct StateInStorage
{
    explicit StateInStorage(void *state) { zelAddCompositionStateToThreadLocalStorage(state); }
    ~StateInStorage() { zelRemoveCompositionStateFromThreadLocalStorage(); }
};

/// Retains the instance now in the box and releases the one there before the call.
void swapInstanceReferences(const Node &node, void **box, void *before)
{
    if (box && isCounted(node))
    {
        ZelRetain(*box);
        ZelRelease(before);
    }
}

/// Calls a trigger function of a class or subcomposition node: start or update.
void callTriggerFunction(const Module &module, uint32_t n, void *state, bool start)
{
    const Node &node = module.nodes[n];
    NodePorts ports(state, module, n);
    auto **box = static_cast<void **>(zelGetNodeContextInstanceData(ports.context));
    if (node.hasInstanceData && !box)
        return;  // its instance was never made (the runtime did not have it added)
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
        unsigned char *at = old;
        for (uint32_t p = 0; p < ports.count; ++p)
            if (node.ports[p].kind == PortKind::output && node.ports[p].type)
            {
                memcpy(at, ports.slot(p), node.ports[p].type->slotSize);
                at += (node.ports[p].type->slotSize + 15) & ~size_t(15);
            }
    }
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

    for (uint32_t p = 0; p < ports.count; ++p)
        if (node.ports[p].kind == PortKind::output)
            zelSetPortContextEvent(ports.ports[p], flags[p]);
    {
        unsigned char *at = old;
        for (uint32_t p = 0; p < ports.count; ++p)
            if (node.ports[p].kind == PortKind::output && node.ports[p].type)
            {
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
    if (open || !door)
        for (uint32_t p = 0; p < ports.count; ++p)
            if (node.ports[p].kind == PortKind::output)
                zelSetPortContextEvent(ports.ports[p], open);
}

/// Carries an output (or a trigger port) that has an event along its cables, with telemetry.
void transmitPort(const Module &module, void *state, const Port &port, void *value, bool reportOutput)
{
    bool answers[64];
    bool wanted = false;
    const size_t cableCount = port.cables.size();
    std::vector<bool> manyAnswers;
    if (cableCount > 64)
        manyAnswers.resize(cableCount);
    auto answer = [&](size_t c) -> bool { return cableCount > 64 ? bool(manyAnswers[c]) : answers[c]; };
    for (size_t c = 0; c < cableCount; ++c)
    {
        const Cable &cable = module.cables[port.cables[c]];
        bool yes = zelShouldSendPortDataTelemetry(state, module.nodes[cable.toNode].ports[cable.toPort].identifier.c_str());
        if (cableCount > 64)
            manyAnswers[c] = yes;
        else
            answers[c] = yes;
        wanted = wanted || yes;
    }
    if (port.type && zelShouldSendPortDataTelemetry(state, port.identifier.c_str()))
        wanted = true;
    char *summary = port.type && wanted ? port.type->getSummary(value) : nullptr;
    if (reportOutput)
        zelSendOutputPortsUpdated(state, port.identifier.c_str(), true, summary != nullptr, summary);
    for (size_t c = 0; c < cableCount; ++c)
    {
        const Cable &cable = module.cables[port.cables[c]];
        const Port &destination = module.nodes[cable.toNode].ports[cable.toPort];
        ZelPortContext *to = zelGetNodeContextPortContext(zelGetNodeContext(state, cable.toNode), cable.toPort);
        if (cable.carriesData)
        {
            void *slot = zelGetPortContextData(to);
            port.type->retain(value);
            port.type->release(slot);
            memcpy(slot, value, port.type->slotSize);
            zelSetPortContextEvent(to, true);
            zelSendInputPortsUpdated(state, destination.identifier.c_str(), true, answer(c), answer(c) ? summary : nullptr);
        }
        else
        {
            zelSetPortContextEvent(to, true);
            char *held = destination.type && answer(c) ? destination.type->getSummary(zelGetPortContextData(to)) : nullptr;
            zelSendInputPortsUpdated(state, destination.identifier.c_str(), true, false, held);
            free(held);
        }
    }
    free(summary);
}

/// PublishedOutputs: hands the event's outputs to the parent and ends the event here; it
/// stays locked for an event the parent waits for, else it lets itself go.
bool executePublishedOutputs(const Module &module, uint32_t n, void *state, uint64_t id)
{
    const Node &node = module.nodes[n];
    NodePorts ports(state, module, n);
    bool executed = false;
    for (uint32_t p = 0; p < ports.count; ++p)
        executed = executed || ports.event(p);
    ZelNodeContext *composition = zelGetCompositionContext(state);
    const uint32_t inputs = uint32_t(module.publishedInputs.size());
    for (uint32_t k = 0; k < module.publishedOutputs.size(); ++k)
        if (!module.publishedOutputs[k].type && ports.event(1 + k))
        {
            auto fire = reinterpret_cast<ZelEventTriggerFunction>(const_cast<void *>(zelGetPortContextTriggerFunction(
                zelGetNodeContextPortContext(composition, 1 + inputs + k))));
            if (fire)
                fire();
            else
                ZelLogHere("Error: \"%s\" can't fire its output \"%s\": the output has no callback.",
                           zelGetCompositionStateCompositionIdentifier(state),
                           module.publishedOutputs[k].name.c_str());
        }
    for (uint32_t k = 0; k < module.publishedOutputs.size(); ++k)
        if (module.publishedOutputs[k].type)
            zelSetNodeContextOutputEvent(composition, k, ports.event(1 + k));
    // The events are cleared here, not in the transmit that follows: once the node is let go
    // (or the waiting parent is), another event may already be setting them.
    if (executed)
        zelResetNodeContextEvents(ports.context);
    (void)node;
    if (zelFinishedExecutingEvent(composition, id))
        zel_dispatch_group_leave(zelGetNodeContextExecutingGroup(composition));
    else
        zelUnlockNode(state, n);
    return executed;
}

bool execute(const Module &module, uint32_t n, void *state, uint64_t id, uint64_t chainIndex)
{
    const Node &node = module.nodes[n];
    if (node.role == Role::publishedOutputs)
        return executePublishedOutputs(module, n, state, id);
    NodePorts ports(state, module, n);
    bool executed = false;
    for (uint32_t p = 0; p < ports.count && !executed; ++p)
        executed = node.ports[p].kind == PortKind::input && ports.event(p);
    if (!executed)
        return false;
    if (node.child)
    {
        char *identifier = zelConcatenateStrings2(zelGetCompositionStateCompositionIdentifier(state),
                                                  node.childSuffix.c_str());
        zelStartedExecutingEvent(ports.context, id);
        zelGrantThreadsToSubcomposition(state, id, chainIndex, identifier);
        free(identifier);
    }
    const bool telemetry = node.role == Role::plain;
    if (telemetry)
        zelSendNodeExecutionStarted(state, node.identifier.c_str());
    callEventFunction(module, n, state, ports);
    if (telemetry)
        zelSendNodeExecutionFinished(state, node.identifier.c_str());
    return true;
}

void transmit(const Module &module, uint32_t n, void *state, bool executed)
{
    const Node &node = module.nodes[n];
    if (!executed || node.role == Role::publishedOutputs)
        return;
    NodePorts ports(state, module, n);
    const bool reportOutputs = node.role != Role::publishedInputs;
    for (uint32_t p = 0; p < ports.count; ++p)
    {
        const Port &port = node.ports[p];
        // The top composition reports an output with an event even when no cable leaves it.
        if (port.kind == PortKind::output && ports.event(p) && (!port.cables.empty() || module.isTop))
            transmitPort(module, state, port, ports.slot(p), reportOutputs);
    }
    zelResetNodeContextEvents(ports.context);
}

void scheduleChain(void *state, const Trigger &trigger, uint32_t chain, void *context, uint64_t id)
{
    const std::vector<uint64_t> &upstream = trigger.chains[chain].upstream;
    auto *array = static_cast<uint64_t *>(malloc(sizeof(uint64_t) * upstream.size()));
    if (array && !upstream.empty())
        memcpy(array, upstream.data(), sizeof(uint64_t) * upstream.size());
    zelScheduleChainWorker(state, zel_dispatch_get_global_queue(0, 0), context, trigger.chains[chain].worker, 1, 1,
                           id, chain, array, upstream.size());
}

/// Runs one chain in the calling worker: its nodes, the chains it schedules, the return of
/// its threads and the release of the context.
void runChain(const Module &module, const Trigger &trigger, uint32_t chainIndex, void *context)
{
    auto *chainContext = static_cast<ChainWorkerContext *>(context);
    void *state = chainContext->state;
    const uint64_t id = *chainContext->eventIdBox;
    const Chain &chain = trigger.chains[chainIndex];
    for (size_t i = 0; i < chain.nodes.size(); ++i)
    {
        const uint32_t n = chain.nodes[i];
        bool executed = execute(module, n, state, id, chainIndex);
        lockSet(state, chain.locks[i], id);
        transmit(module, n, state, executed);
        if (module.nodes[n].role != Role::publishedOutputs)
            zelUnlockNode(state, n);
    }
    for (size_t s = 0; s < chain.schedules.size(); ++s)
        ZelRetain(context);
    for (uint32_t next : chain.schedules)
        scheduleChain(state, trigger, next, context, id);
    zelReturnThreadsForChainWorker(state, id, chainIndex);
    ZelRelease(context);
}

/// The chains of an event, from its trigger worker: the context, the other root chains and
/// the inline chain.
void startChains(const Module &module, const Trigger &trigger, void *state, uint64_t id)
{
    auto *context = static_cast<ChainWorkerContext *>(malloc(sizeof(ChainWorkerContext)));
    context->state = state;
    context->eventIdBox = static_cast<uint64_t *>(malloc(sizeof(uint64_t)));
    *context->eventIdBox = id;
    ZelRegisterF(context, freeChainWorkerContext, module.displayName.c_str(), 0, trigger.contextFunction.c_str(),
                 "chainWorkerContext");
    ZelRetain(state);
    ZelRetain(context);
    zelGrantThreadsToChain(state, 1, 1, id, trigger.inlineChain);
    for (size_t r = 0; r < trigger.otherRoots.size(); ++r)
        ZelRetain(context);
    for (uint32_t root : trigger.otherRoots)
        scheduleChain(state, trigger, root, context, id);
    runChain(module, trigger, trigger.inlineChain, context);
}

// Data-only passes.

/// Runs a node without an event reaching it: its data inputs marked, its class called, its
/// outputs carried along their data cables without events.
void runDataOnly(const Module &module, uint32_t n, void *state, bool telemetry)
{
    const Node &node = module.nodes[n];
    NodePorts ports(state, module, n);
    for (uint32_t p = 1; p < ports.count; ++p)
        if (node.ports[p].kind == PortKind::input && node.ports[p].type)
            zelSetPortContextEvent(ports.ports[p], true);
    callEventFunction(module, n, state, ports);
    for (uint32_t p = 0; p < ports.count; ++p)
    {
        const Port &port = node.ports[p];
        if (port.kind != PortKind::output || !port.type || port.cables.empty())
            continue;
        void *value = ports.slot(p);
        std::vector<bool> answers(port.cables.size(), false);
        char *summary = nullptr;
        if (telemetry)
        {
            bool wanted = false;
            for (size_t c = 0; c < port.cables.size(); ++c)
            {
                const Cable &cable = module.cables[port.cables[c]];
                answers[c] = zelShouldSendPortDataTelemetry(
                    state, module.nodes[cable.toNode].ports[cable.toPort].identifier.c_str());
                wanted = wanted || answers[c];
            }
            wanted = zelShouldSendPortDataTelemetry(state, port.identifier.c_str()) || wanted;
            summary = wanted ? port.type->getSummary(value) : nullptr;
            if (node.role != Role::publishedInputs)
                zelSendOutputPortsUpdated(state, port.identifier.c_str(), false, summary != nullptr, summary);
        }
        for (size_t c = 0; c < port.cables.size(); ++c)
        {
            const Cable &cable = module.cables[port.cables[c]];
            if (!cable.carriesData)
                continue;
            void *slot = zelGetPortContextData(
                zelGetNodeContextPortContext(zelGetNodeContext(state, cable.toNode), cable.toPort));
            port.type->retain(value);
            port.type->release(slot);
            memcpy(slot, value, port.type->slotSize);
            if (telemetry)
                zelSendInputPortsUpdated(state, module.nodes[cable.toNode].ports[cable.toPort].identifier.c_str(),
                                         false, answers[c], answers[c] ? summary : nullptr);
        }
        free(summary);
    }
    zelResetNodeContextEvents(ports.context);
}

/// A node's update after an outside change of its inputs: its trigger update, or the
/// subcomposition's.
void updateNode(const Module &module, uint32_t n, void *state)
{
    callTriggerFunction(module, n, state, false);
}

/// The plain form runs only the nodes: no locks, no updates, no telemetry. `claimed`: the
/// caller has claimed the pass's nodes already.
void runPass(const Module &module, const Pass &pass, void *state, bool locked, bool claimed = false)
{
    if (locked && !claimed)
        lockSet(state, pass.lockSet, zelGetNextEventId(state));
    for (const PassStep &step : pass.steps)
    {
        if (step.op == PassStep::run)
            runDataOnly(module, step.node, state, locked);
        else if (!locked)
            continue;
        else if (step.op == PassStep::update)
            updateNode(module, step.node, state);
        else
            zelUnlockNode(state, step.node);
    }
}

void runPassFrom(const Module &module, uint32_t node, void *state, bool locked)
{
    if (node < module.passByNode.size() && module.passByNode[node] >= 0)
        runPass(module, module.passes[module.passByNode[node]], state, locked);
}

/// Stores the published inputs into PublishedInputs' inputs.
void writePublishedInputs(const Module &module, void *state, const void *const *inputs)
{
    if (!inputs)
        return;
    NodePorts ports(state, module, 1);
    for (uint32_t k = 0; k < module.publishedInputs.size(); ++k)
    {
        const ZelCompositionType *type = module.publishedInputs[k].type;
        if (!type || !inputs[k])
            continue;
        void *slot = ports.slot(1 + k);
        type->retain(inputs[k]);
        type->release(slot);
        memcpy(slot, inputs[k], type->slotSize);
    }
}

/// Waits on an instance's executing group; a wait that passes five seconds is reported once
/// and goes on (the pool grows, so the inner event is not starved of threads).
void waitForInnerEvent(zel_dispatch_group_t group, void *state)
{
    const int64_t limit = longWaitNanoseconds.load();
    if (zel_dispatch_group_wait(group, zel_dispatch_time(ZEL_DISPATCH_TIME_NOW, limit)) == 0)
        return;
    ZelLogHere("Warning: An event of \"%s\" has run for more than %.3g seconds; still waiting for it.",
               zelGetCompositionStateCompositionIdentifier(state), double(limit) / ZEL_NSEC_PER_SEC);
    zel_dispatch_group_wait(group, ZEL_DISPATCH_TIME_FOREVER);
}

// Modules.

struct Registry
{
    std::recursive_mutex mutex;
    std::map<std::string, std::unique_ptr<Module>> modules;
    std::map<std::string, ZelCompositionModuleFunctions> registeredFunctions;
    std::set<std::string> failed;
};

Registry &registry()
{
    static Registry *shared = new Registry;  // modules live as long as the program
    return *shared;
}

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
        if (node.role == Role::publishedInputsTrigger || node.role == Role::manuallyFirableTrigger ||
            node.role == Role::publishedOutputs)
            continue;
        if (knownModule(node.className))
        {
            node.child = ZelCompositionEngine::module(node.className.c_str());
            if (!node.child)
                return false;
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
    shared.modules[key].reset(loaded);
    if (!completeModule(*loaded))
    {
        shared.modules.erase(key);
        shared.failed.insert(key);
        return nullptr;
    }
    return loaded;
}

// Trigger callbacks from a fixed pool.

constexpr size_t callbackPoolSize = 512;
std::array<std::atomic<const ZelTriggerBinding *>, callbackPoolSize> callbackSlots{};
std::atomic<size_t> callbacksUsed{0};

template <size_t I>
void eventCallback()
{
    ZelCompositionEngine::fireEventTrigger(callbackSlots[I].load(std::memory_order_acquire));
}

template <size_t... I>
constexpr std::array<const void *, sizeof...(I)> eventCallbacks(std::index_sequence<I...>)
{
    return {reinterpret_cast<const void *>(&eventCallback<I>)...};
}

// A node class calls a data trigger as a function of the trigger's own argument type: calling
// a function of another type through it is undefined (and a value that is no pointer would
// travel in another register), so each type that data triggers carry has a pool of its own.
template <class T, size_t I>
void dataCallback(T value)
{
    ZelCompositionEngine::fireDataTrigger(callbackSlots[I].load(std::memory_order_acquire), &value);
}

template <class T, size_t... I>
constexpr std::array<const void *, sizeof...(I)> dataCallbacks(std::index_sequence<I...>)
{
    return {reinterpret_cast<const void *>(&dataCallback<T, I>)...};
}

template <class T>
const void *typedDataCallback(size_t index)
{
    static const std::array<const void *, callbackPoolSize> pool =
        dataCallbacks<T>(std::make_index_sequence<callbackPoolSize>());
    return pool[index];
}

/// Calls a data trigger's callback with the value in `slot`.
template <class T>
void callDataCallback(const void *function, const void *slot)
{
    T value;
    memcpy(&value, slot, sizeof value);
    reinterpret_cast<void (*)(T)>(const_cast<void *>(function))(value);
}

struct DataTriggerType
{
    const char *name;
    size_t size;
    const void *(*callback)(size_t index);
    void (*call)(const void *function, const void *slot);
};

#define ZEL_DATA_TRIGGER_TYPE(T) {#T, sizeof(T), typedDataCallback<T>, callDataCallback<T>}

/// The types that data triggers carry; a trigger of any other type is refused when bound.
const DataTriggerType dataTriggerTypes[] = {
    ZEL_DATA_TRIGGER_TYPE(ZelRenderedLayers),
};

#undef ZEL_DATA_TRIGGER_TYPE

const DataTriggerType *findDataTriggerType(const ZelCompositionType *type)
{
    for (const DataTriggerType &known : dataTriggerTypes)
        if (type && strcmp(known.name, type->name) == 0 && known.size == type->slotSize)
            return &known;
    return nullptr;
}

const void *pooledCallback(size_t index, const ZelCompositionType *type)
{
    static const std::array<const void *, callbackPoolSize> events =
        eventCallbacks(std::make_index_sequence<callbackPoolSize>());
    if (!type)
        return events[index];
    const DataTriggerType *data = findDataTriggerType(type);
    return data ? data->callback(index) : nullptr;
}

bool installTriggers(const Module *top, const Module &module, void *state)
{
    bool installed = true;
    const char *identifier = zelGetCompositionStateCompositionIdentifier(state);
    std::vector<const Trigger *> order;
    for (const Trigger &trigger : module.triggers)
        if (trigger.kind == TriggerKind::publishedInputs)
            order.push_back(&trigger);
    for (const Trigger &trigger : module.triggers)
        if (trigger.kind != TriggerKind::publishedInputs)
            order.push_back(&trigger);
    std::string prefix = identifier;
    for (size_t slash; (slash = prefix.find('/')) != std::string::npos;)
        prefix.replace(slash, 1, "__");
    for (const Trigger *trigger : order)
    {
        const Node &node = module.nodes[trigger->node];
        std::string name = prefix + "__" + module.key + "__" + node.identifier + "__" + node.ports[trigger->port].name;
        const ZelTriggerBinding *binding = ZelCompositionEngine::bindTrigger(top, &module, identifier,
                                                                             trigger->identifier.c_str(), name.c_str());
        const void *callback = ZelCompositionEngine::callbackFunction(binding);
        installed = installed && callback;
        zelSetPortContextTriggerFunction(
            zelGetNodeContextPortContext(zelGetNodeContext(state, trigger->node), trigger->port), callback);
    }
    for (const Node &node : module.nodes)
        if (node.child)
        {
            ChildState child(state, node);
            installed = installTriggers(top, *node.child, child.state) && installed;
        }
    return installed;
}

/// Whether the runtime made every context of the hierarchy, with a slot for every data port;
/// the first one missing is logged.
bool contextsComplete(const Module &module, void *state)
{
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
            if (!port || (node.ports[p].type && !zelGetPortContextData(port)))
            {
                ZelLogHere("Error: \"%s\" can't be set up: port \"%s\" has no %s.", identifier,
                           node.ports[p].identifier.c_str(), port ? "value slot" : "context");
                return false;
            }
        }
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

// Workers, one function each, from fixed pools.

namespace ZelCompositionEngineDetail {

std::atomic<int64_t> longWaitNanoseconds{5 * int64_t(ZEL_NSEC_PER_SEC)};

namespace {

struct WorkerSlot
{
    const Module *module;
    const Trigger *trigger;
    const Chain *chain;
};

constexpr size_t triggerWorkerPoolSize = 256;
constexpr size_t chainWorkerPoolSize = 2048;
std::array<std::atomic<const WorkerSlot *>, triggerWorkerPoolSize> triggerWorkerSlots{};
std::array<std::atomic<const WorkerSlot *>, chainWorkerPoolSize> chainWorkerSlots{};
std::atomic<size_t> triggerWorkersUsed{0}, chainWorkersUsed{0};

template <size_t I>
void triggerWorker(void *context)
{
    const WorkerSlot *slot = triggerWorkerSlots[I].load(std::memory_order_acquire);
    runTriggerWorker(*slot->module, *slot->trigger, context);
}

template <size_t I>
void chainWorker(void *context)
{
    const WorkerSlot *slot = chainWorkerSlots[I].load(std::memory_order_acquire);
    runChainWorker(*slot->module, *slot->trigger, *slot->chain, context);
}

template <size_t... I>
constexpr std::array<zel_dispatch_function_t, sizeof...(I)> triggerWorkers(std::index_sequence<I...>)
{
    return {&triggerWorker<I>...};
}

template <size_t... I>
constexpr std::array<zel_dispatch_function_t, sizeof...(I)> chainWorkers(std::index_sequence<I...>)
{
    return {&chainWorker<I>...};
}

// Constant tables: modules load while the program's statics are still being set up.
constexpr std::array<zel_dispatch_function_t, triggerWorkerPoolSize> triggerWorkerPool =
    triggerWorkers(std::make_index_sequence<triggerWorkerPoolSize>());
constexpr std::array<zel_dispatch_function_t, chainWorkerPoolSize> chainWorkerPool =
    chainWorkers(std::make_index_sequence<chainWorkerPoolSize>());

}  // namespace

zel_dispatch_function_t bindTriggerWorker(const Module &module, const Trigger &trigger)
{
    size_t index = triggerWorkersUsed.fetch_add(1);
    if (index >= triggerWorkerPoolSize)
    {
        ZelLogHere("Error: More trigger workers are needed than the engine holds (%zu).", triggerWorkerPoolSize);
        return nullptr;
    }
    triggerWorkerSlots[index].store(new WorkerSlot{&module, &trigger, nullptr}, std::memory_order_release);
    return triggerWorkerPool[index];
}

zel_dispatch_function_t bindChainWorker(const Module &module, const Trigger &trigger, const Chain &chain)
{
    size_t index = chainWorkersUsed.fetch_add(1);
    if (index >= chainWorkerPoolSize)
    {
        ZelLogHere("Error: More chain workers are needed than the engine holds (%zu).", chainWorkerPoolSize);
        return nullptr;
    }
    chainWorkerSlots[index].store(new WorkerSlot{&module, &trigger, &chain}, std::memory_order_release);
    return chainWorkerPool[index];
}

void runChainWorker(const Module &module, const Trigger &trigger, const Chain &chain, void *context)
{
    runChain(module, trigger, uint32_t(&chain - trigger.chains.data()), context);
}

/// An event that does not run (paused or stopping): its data let go, its end reported, its
/// worker out of the group.
void dropEvent(const Module &module, const Port &port, void *state, ZelTriggerWorkerContext *triggerContext,
               uint64_t id)
{
    if (port.type && triggerContext->dataBox)
        port.type->release(triggerContext->dataBox);
    if (!module.isTop)
    {
        zelLockNode(state, module.publishedOutputsNode, zelGetNextEventId(state));
        zelSendEventFinished(state, id);
        zelUnlockNode(state, module.publishedOutputsNode);
    }
    else
        zelSendEventFinished(state, id);
    zel_dispatch_group_leave(zelGetTriggerWorkersScheduled(state));
    zelReturnThreadsForTriggerWorker(state, id);
}

void runTriggerWorker(const Module &module, const Trigger &trigger, void *context)
{
    auto *triggerContext = static_cast<ZelTriggerWorkerContext *>(context);
    void *state = triggerContext->compositionState;
    const uint64_t id = *triggerContext->eventIdBox;
    zel_dispatch_group_t group = zelGetTriggerWorkersScheduled(state);
    const Node &node = module.nodes[trigger.node];
    const Port &port = node.ports[trigger.port];

    if (trigger.kind == TriggerKind::publishedInputs)
    {
        // nodeInstanceEvent holds nodes 0 and 1 for this event and has set the inputs.
        zelUnlockNode(state, trigger.node);
        zel_dispatch_group_leave(group);
        startChains(module, trigger, state, id);
    }
    else if (zelIsPaused(state) || zelIsStopping(state))
        dropEvent(module, port, state, triggerContext, id);
    else
    {
        lockSet(state, trigger.lockSet, id);
        // A stop asked for while this event waited for its nodes: the event goes no further,
        // so that the stop never waits for the events queued behind it.
        if (zelIsStopping(state))
        {
            for (uint64_t n : trigger.lockSet)
                zelUnlockNode(state, n);
            dropEvent(module, port, state, triggerContext, id);
        }
        else
        {
            void *slot = zelGetPortContextData(
                zelGetNodeContextPortContext(zelGetNodeContext(state, trigger.node), trigger.port));
            if (port.type && slot && triggerContext->dataBox)
            {
                port.type->release(slot);
                memcpy(slot, triggerContext->dataBox, port.type->slotSize);
            }
            transmitPort(module, state, port, slot, true);
            if (!trigger.nodeStaysLocked)
                zelUnlockNode(state, trigger.node);
            zel_dispatch_group_leave(group);
            if (trigger.chains.empty())
                zelReturnThreadsForTriggerWorker(state, id);
            else
                startChains(module, trigger, state, id);
        }
    }
    zelFreeTriggerWorkerContext(triggerContext);
    ZelRelease(state);
}

}  // namespace ZelCompositionEngineDetail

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
    if (shared.failed.count(moduleKey))
        return nullptr;
    const ZelCompositionModuleEntry *entry = zelCompositionModules;
    while (entry->moduleKey && strcmp(entry->moduleKey, moduleKey) != 0)
        ++entry;
    const ZelEmbeddedGraph *graph = zelEmbeddedGraphs;
    while (graph->moduleKey && strcmp(graph->moduleKey, moduleKey) != 0)
        ++graph;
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
    if (shared.modules.count(moduleKey))
        return shared.modules[moduleKey].get();
    shared.registeredFunctions[moduleKey] = functions;
    shared.failed.erase(moduleKey);
    return addModule(moduleKey, graphText, functions);
}

const char *moduleDetails(const ZelCompositionModule *module)
{
    return module ? module->details.c_str() : "{}";
}

void addNodeMetadata(const ZelCompositionModule *module, void *state)
{
    if (!module)
        return;
    const ZelCompositionModuleFunctions &f = module->functions;
    for (const Node &node : module->nodes)
    {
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
    if (!module || nodeIndex >= module->nodes.size())
        return nullptr;
    const Node &node = module->nodes[nodeIndex];
    ZelNodeContext *context = zelCreateNodeContext(node.hasInstanceData, node.isComposition, node.outputEventCount);
    auto **ports = static_cast<ZelPortContext **>(malloc(sizeof(ZelPortContext *) * node.ports.size()));
    for (size_t p = 0; p < node.ports.size(); ++p)
    {
        const Port &port = node.ports[p];
        // Zeroed: a release before the first store then releases nothing.
        ports[p] = zelCreatePortContext(port.type ? calloc(1, port.type->slotSize) : nullptr,
                                        port.kind == PortKind::trigger, port.queueName.c_str());
    }
    zelSetNodeContextPortContexts(context, ports, node.ports.size());
    return context;
}

void setPortValue(const ZelCompositionModule *module, void *state, const char *portIdentifier,
                  const char *valueAsJson, int lockNode, int updateNode, int sendTelemetry, int releaseOldValue,
                  int storeNewValue)
{
    void *slot = zelGetDataForPort(state, portIdentifier);
    if (!module || !slot)
        return;
    const uint64_t typeIndex = zelGetTypeIndexForPort(state, portIdentifier);
    const uint64_t nodeIndex = zelGetNodeIndexForPort(state, portIdentifier);
    if (nodeIndex >= module->nodes.size())
        return;
    char *summary = nullptr;
    const Pass *pass =
        updateNode && module->passByNode[nodeIndex] >= 0 ? &module->passes[module->passByNode[nodeIndex]] : nullptr;
    // A pass that claims nodes below this one claims them together with it, in one ascending
    // claim: holding this node while waiting for lower ones could close a circle with a claim
    // that has taken those and waits for this one.
    const bool claimTogether = lockNode && pass && !pass->lockSet.empty() && pass->lockSet.front() < nodeIndex;
    if (claimTogether)
    {
        std::vector<uint64_t> nodes = pass->lockSet;
        nodes.insert(std::upper_bound(nodes.begin(), nodes.end(), nodeIndex), nodeIndex);
        lockSet(state, nodes, zelGetNextEventId(state));
    }
    else if (lockNode)
        zelLockNode(state, nodeIndex, zelGetNextEventId(state));
    const ZelCompositionType *type = typeIndex < module->types.size() ? module->types[typeIndex] : nullptr;
    if (type)
    {
        alignas(16) unsigned char made[512];
        std::unique_ptr<unsigned char[]> large;
        unsigned char *value = made;
        if (type->slotSize > sizeof(made))
        {
            large.reset(new unsigned char[type->slotSize]);
            value = large.get();
        }
        if (storeNewValue)
        {
            json_object *js = json_tokener_parse(valueAsJson ? valueAsJson : "");
            type->makeFromJson(value, js);
            type->retain(value);
            json_object_put(js);
        }
        if (releaseOldValue)
        {
            type->release(slot);
            // Without a new value the slot must not keep the one just let go (it would be read,
            // and released again at clean-up): it takes the type's value for no JSON.
            if (!storeNewValue)
            {
                type->makeFromJson(slot, nullptr);
                type->retain(slot);
            }
        }
        if (storeNewValue)
        {
            memcpy(slot, value, type->slotSize);
            if (sendTelemetry)
                summary = type->getSummary(slot);
        }
    }
    if (updateNode)
    {
        const Node &node = module->nodes[nodeIndex];
        if (pass)
            runPass(*module, *pass, state, true, claimTogether);
        else if (node.child || (adapterOf(node) && adapterOf(node)->triggerUpdate))
            ::updateNode(*module, uint32_t(nodeIndex), state);
    }
    if (lockNode)
        zelUnlockNode(state, nodeIndex);
    if (sendTelemetry)
    {
        zelSendInputPortsUpdated(state, portIdentifier, false, true, summary);
        free(summary);
    }
}

char *getPortValue(const ZelCompositionModule *module, void *state, const char *portIdentifier, int valueForm,
                   int lockNode)
{
    void *slot = zelGetDataForPort(state, portIdentifier);
    if (!module || !slot)
        return nullptr;
    const uint64_t typeIndex = zelGetTypeIndexForPort(state, portIdentifier);
    const uint64_t nodeIndex = zelGetNodeIndexForPort(state, portIdentifier);
    const ZelCompositionType *type = typeIndex < module->types.size() ? module->types[typeIndex] : nullptr;
    if (lockNode)
        zelLockNode(state, nodeIndex, zelGetNextEventId(state));
    char *value = nullptr;  // a type outside the table makes no text
    if (type && valueForm == 0)
        value = type->getSummary(slot);
    else if (type && valueForm == 2 && type->getInterprocessString)
        value = type->getInterprocessString(slot);
    else if (type)
        value = type->getString(slot);
    if (lockNode)
        zelUnlockNode(state, nodeIndex);
    return value;
}

void releasePortData(const ZelCompositionModule *module, void *address, uint64_t typeIndex)
{
    if (module && address && typeIndex < module->types.size() && module->types[typeIndex])
        module->types[typeIndex]->release(address);
}

void fireTriggerPortEvent(const ZelCompositionModule *module, void *state, const char *portIdentifier)
{
    if (!module || !portIdentifier)
        return;
    auto found = std::lower_bound(module->triggersSorted.begin(), module->triggersSorted.end(),
                                  std::pair<std::string, uint32_t>(portIdentifier, 0));
    if (found == module->triggersSorted.end() || found->first != portIdentifier)
        return;
    const Trigger &trigger = module->triggers[found->second];
    ZelPortContext *port =
        zelGetNodeContextPortContext(zelGetNodeContext(state, trigger.node), trigger.port);
    const void *function = zelGetPortContextTriggerFunction(port);
    if (!function)
        return;
    const Port &triggerPort = module->nodes[trigger.node].ports[trigger.port];
    if (!triggerPort.type)
    {
        reinterpret_cast<ZelEventTriggerFunction>(const_cast<void *>(function))();
        return;
    }
    zelLockNode(state, trigger.node, zelGetNextEventId(state));
    if (const DataTriggerType *data = findDataTriggerType(triggerPort.type))
        data->call(function, zelGetPortContextData(port));
    zelUnlockNode(state, trigger.node);
}

namespace {

void setPublishedInputWorker(const ZelCompositionModule *module, void *context)
{
    // Read the fields before the record goes.
    auto *worker = static_cast<ZelPublishedInputWorkerContext *>(context);
    void *state = worker->compositionState;
    const char *portIdentifier = worker->portIdentifier;
    const char *valueAsJson = worker->valueAsJson;
    const int flag = worker->flag;
    free(worker);
    // With the flag, the caller holds PublishedInputs already (see below).
    setPortValue(module, state, portIdentifier, valueAsJson, 0, flag, flag, 1, 1);
}

}  // namespace

void setPublishedInputPortValue(const ZelCompositionModule *module, void *state, const char *name,
                                const char *valueAsJson, int flag)
{
    if (!module || module->isTop || !name)
        return;
    auto found = std::lower_bound(module->publishedInputsSorted.begin(), module->publishedInputsSorted.end(),
                                  std::pair<std::string, uint32_t>(name, 0));
    if (found == module->publishedInputsSorted.end() || found->first != name)
        return;
    const std::string &portIdentifier = module->nodes[1].ports[1 + found->second].identifier;
    // The write waits on the published-inputs trigger's queue, where an instance event's worker
    // may be queued while that event holds nodes 0 and 1: claiming PublishedInputs from inside
    // the queue would wait for a worker queued behind it. So the nodes are claimed first, in
    // ascending order, and the write on the queue takes no lock of its own.
    static const uint64_t published[] = {0, 1};
    if (flag)
        zelLockNodes(state, published, 2, zelGetNextEventId(state));
    ZelPublishedInputWorkerContext *context =
        zelCreatePublishedInputWorkerContext(state, portIdentifier.c_str(), valueAsJson, flag);
    ZelPortContext *trigger = zelGetNodeContextPortContext(zelGetNodeContext(state, 0), 2);
    zel_dispatch_sync(zelGetPortContextTriggerQueue(trigger), [module, context] { setPublishedInputWorker(module, context); });
    if (flag)
        zelUnlockNodes(state, published, 2);
}

void performDataOnlyTransmissions(const ZelCompositionModule *module, void *state)
{
    if (!module)
        return;
    for (const Pass &pass : module->setupPasses)
        runPass(*module, pass, state, false);
    // Each subcomposition instance takes its input constants as its published inputs, then
    // carries them through its own set-up passes.
    for (const Node &node : module->nodes)
        if (node.child)
        {
            ChildState child(state, node);
            for (uint32_t k = 0; k < node.child->publishedInputs.size(); ++k)
                setPublishedInputPortValue(node.child, child.state, node.child->publishedInputs[k].name.c_str(),
                                           node.ports[1 + k].initial.c_str(), 0);
            performDataOnlyTransmissions(node.child, child.state);
        }
}

namespace {

void initStatefulNodes(const Module &module, void *state)
{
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
        auto **box = static_cast<void **>(malloc(sizeof(void *)));
        *box = instance;
        zelSetNodeContextInstanceData(ports.context, box);
        if (isCounted(node))
            ZelRetain(*static_cast<void **>(zelGetNodeContextInstanceData(ports.context)));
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
    if (!module->isTop)
    {
        writePublishedInputs(*module, state, inputs);
        runPassFrom(*module, 1, state, false);
    }
    initStatefulNodes(*module, state);
    return nullptr;
}

void instanceFini(const ZelCompositionModule *module, void *state, void **)
{
    if (module)
        finiStatefulNodes(*module, state);
}

void instanceTriggerStart(const ZelCompositionModule *module, void *state, void **, const void *const *inputs)
{
    if (!module)
        return;
    if (!module->isTop)
    {
        writePublishedInputs(*module, state, inputs);
        runPassFrom(*module, 1, state, false);
    }
    zelLockNodes(state, module->allNodes.data(), module->allNodes.size(), zelGetNextEventId(state));
    for (uint32_t n : module->stateful)
        if (hasTriggerStart(module->nodes[n]) && zelGetNodeContextInstanceData(zelGetNodeContext(state, n)))
            callTriggerFunction(*module, n, state, true);
    zelUnlockNodes(state, module->allNodes.data(), module->allNodes.size());
}

void instanceTriggerUpdate(const ZelCompositionModule *module, void *state, void **, const void *const *inputs)
{
    if (!module || module->isTop)
        return;
    static const uint64_t published[] = {0, 1};
    static const uint64_t releaseOrder[] = {1, 0};
    zelLockNodes(state, published, 2, zelGetNextEventId(state));
    writePublishedInputs(*module, state, inputs);
    runPassFrom(*module, 1, state, true);
    zelUnlockNodes(state, releaseOrder, 2);
}

void instanceTriggerStop(const ZelCompositionModule *module, void *state, void **)
{
    if (!module)
        return;
    zelLockNodes(state, module->allNodes.data(), module->allNodes.size(), zelGetNextEventId(state));
    for (uint32_t n : module->stateful)
        if (hasTriggerStop(module->nodes[n]))
            callTriggerStop(*module, n, state);
    zelUnlockNodes(state, module->allNodes.data(), module->allNodes.size());
    if (module->isTop)
    {
        zel_dispatch_group_wait(zelGetTriggerWorkersScheduled(state), ZEL_DISPATCH_TIME_FOREVER);
        zelLockNodes(state, module->allNodes.data(), module->allNodes.size(), zelGetNextEventId(state));
        zelUnlockNodes(state, module->allNodes.data(), module->allNodes.size());
    }
}

void instanceEvent(const ZelCompositionModule *module, void *state, void **, const void *const *inputs,
                   const bool *inputEvents, void *const *outputs, bool *outputEvents)
{
    if (!module || module->isTop)
        return;
    ZelNodeContext *composition = zelGetCompositionContext(state);
    const uint64_t id = zelGetOneExecutingEvent(composition);
    static const uint64_t published[] = {0, 1};
    zelLockNodes(state, published, 2, id);
    writePublishedInputs(*module, state, inputs);
    runPassFrom(*module, 1, state, true);
    {
        NodePorts ports(state, *module, 1);
        for (uint32_t k = 0; k < module->publishedInputs.size(); ++k)
            zelSetPortContextEvent(ports.ports[1 + k], inputEvents && inputEvents[k]);
    }
    zel_dispatch_group_t group = zelGetNodeContextExecutingGroup(composition);
    auto fire = reinterpret_cast<ZelEventTriggerFunction>(const_cast<void *>(
        zelGetPortContextTriggerFunction(zelGetNodeContextPortContext(zelGetNodeContext(state, 0), 2))));
    if (!group || !fire)
    {
        ZelLogHere("Error: \"%s\" can't run an event: its published-inputs trigger has no callback.",
                   zelGetCompositionStateCompositionIdentifier(state));
        zelFinishedExecutingEvent(composition, id);
        zelUnlockNodes(state, published, 2);
        return;
    }
    zel_dispatch_group_enter(group);
    fire();
    waitForInnerEvent(group, state);
    NodePorts results(state, *module, module->publishedOutputsNode);
    for (uint32_t k = 0; k < module->publishedOutputs.size(); ++k)
    {
        const ZelCompositionType *type = module->publishedOutputs[k].type;
        if (type && outputs && outputs[k])
            memcpy(outputs[k], results.slot(1 + k), type->slotSize);
        if (outputEvents)
            outputEvents[k] = type && zelGetNodeContextOutputEvent(composition, k);
    }
    zelUnlockNode(state, module->publishedOutputsNode);
}

const ZelTriggerBinding *bindTrigger(const ZelCompositionModule *top, const ZelCompositionModule *module,
                                     const char *compositionIdentifier, const char *portIdentifier,
                                     const char *callbackName)
{
    if (!module || !compositionIdentifier || !portIdentifier)
        return nullptr;
    auto found = std::lower_bound(module->triggersSorted.begin(), module->triggersSorted.end(),
                                  std::pair<std::string, uint32_t>(portIdentifier, 0));
    if (found == module->triggersSorted.end() || found->first != portIdentifier)
    {
        ZelLogHere("Error: \"%s\" has no trigger \"%s\".", module->key.c_str(), portIdentifier);
        return nullptr;
    }
    static std::mutex mutex;
    static auto *bindings = new std::map<std::string, std::unique_ptr<ZelTriggerBinding>>;
    std::string key = std::string(compositionIdentifier) + "\n" + portIdentifier + "\n" + module->key;
    std::lock_guard<std::mutex> lock(mutex);
    auto &binding = (*bindings)[key];
    if (!binding)
    {
        binding = std::make_unique<ZelTriggerBinding>();
        binding->module = module;
        binding->trigger = &module->triggers[found->second];
        binding->compositionIdentifier = compositionIdentifier;
        binding->initialName = std::string(callbackName ? callbackName : portIdentifier) + "#initial";
        binding->fileText = (top ? top : module)->displayName.c_str();
        size_t index = callbacksUsed.fetch_add(1);
        if (index < callbackPoolSize)
        {
            callbackSlots[index].store(binding.get(), std::memory_order_release);
            const Port &port = module->nodes[binding->trigger->node].ports[binding->trigger->port];
            binding->callback = pooledCallback(index, port.type);
            if (!binding->callback)
                ZelLogHere("Error: The trigger \"%s\" of \"%s\" carries %s, which no trigger callback is made for.",
                           portIdentifier, module->key.c_str(), port.type->name);
        }
        else
            ZelLogHere("Error: More trigger callbacks are needed than the engine holds (%zu).", callbackPoolSize);
    }
    return binding.get();
}

const void *callbackFunction(const ZelTriggerBinding *binding)
{
    return binding ? binding->callback : nullptr;
}

void fireDataTrigger(const ZelTriggerBinding *binding, const void *value)
{
    if (!binding)
        return;
    const Module &module = *binding->module;
    const Trigger &trigger = *binding->trigger;
    const Port &port = module.nodes[trigger.node].ports[trigger.port];

    void *state = zelCreateCompositionState(zelRuntimeState, binding->compositionIdentifier.c_str());
    ZelRegisterF(state, free, binding->fileText, 0, binding->initialName.c_str(), "compositionState");
    ZelRetain(state);
    ZelPortContext *portContext = zelGetNodeContextPortContext(zelGetNodeContext(state, trigger.node), trigger.port);
    zel_dispatch_group_enter(zelGetTriggerWorkersScheduled(state));
    uint64_t id;
    if (trigger.kind == TriggerKind::publishedInputs)
        id = zelGetOneExecutingEvent(zelGetCompositionContext(state));
    else
    {
        id = zelGetNextEventId(state);
        if (trigger.kind == TriggerKind::spunOff)
            zelSpunOffExecutingEvent(zelGetCompositionContext(state), id);
    }
    void *dataBox = nullptr;
    if (port.type && value)
    {
        dataBox = malloc(port.type->slotSize);
        memcpy(dataBox, value, port.type->slotSize);
        port.type->retain(dataBox);
    }
    auto *idBox = static_cast<uint64_t *>(malloc(sizeof(uint64_t)));
    *idBox = id;
    ZelTriggerWorkerContext *context = zelCreateTriggerWorkerContext(state, dataBox, idBox);
    const bool granted = trigger.kind == TriggerKind::publishedInputs;
    zelScheduleTriggerWorker(state, zelGetPortContextTriggerQueue(portContext), context, trigger.worker,
                             granted ? -1 : trigger.minThreads, granted ? -1 : trigger.maxThreads, id,
                             trigger.chains.size());
}

void fireEventTrigger(const ZelTriggerBinding *binding)
{
    fireDataTrigger(binding, nullptr);
}

bool installTriggerCallbacks(const ZelCompositionModule *top, void *state)
{
    return top && installTriggers(top, *top, state);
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
    addNodeMetadata(top, state);
    zelInitContextForTopLevelComposition(state, true, 0);
    if (!contextsComplete(*top, state))
        return false;
    performDataOnlyTransmissions(top, state);
    if (!installTriggerCallbacks(top, state))
    {
        ZelLogHere("Error: \"%s\" can't be set up: a trigger has no callback.", top->key.c_str());
        return false;
    }
    return true;
}

}  // namespace ZelCompositionEngine
