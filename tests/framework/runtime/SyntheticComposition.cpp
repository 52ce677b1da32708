/*
 * Builds two small compositions from static node tables and registers per-node callbacks for
 * contexts, port reads, port writes and value release with the runtime. setup registers the
 * metadata, builds the top-level contexts and installs fireTrigger as the trigger function of
 * Trigger:fired, and instanceTriggerStart calls it while every node is claimed. fireTrigger enters
 * the trigger-workers group and schedules Trigger__fired. That worker either drops the event when
 * the composition is paused, or claims Trigger and A, marks A's input, leaves the group and runs A
 * inline through the test's hook. instanceTriggerStop waits on the same group and then reclaims
 * all nodes, so no worker or chain remains. The journal, the mutex-guarded hook and the global
 * zelRuntimeState are the state that the test thread and the worker threads share.
 */
#include "SyntheticComposition.h"

#include <json-c/json.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "framework/app/ZelEventLoop.h"
#include "floor/heap/ZelHeap.h"

namespace SyntheticComposition {

namespace {

// One port of a node: its name, its type index, its initial JSON text, and whether it is a trigger
// output that gets its own queue.
struct PortSpec
{
    const char *name;
    int type;  // 0 number, 1 event only
    const char *initial;
    bool trigger;
};

// A node spec: instance nodes get instance flags on their context and a child composition in their
// metadata, and outputs is passed on to zelCreateNodeContext.
struct NodeSpec
{
    std::string identifier;
    std::vector<PortSpec> ports;
    bool instance;
    uint64_t outputs;
};

// Module 0 is the top level and any other value selects the child. The position of a node in the
// vector is its node index, which is why A is index 1 everywhere.
const std::vector<NodeSpec> &module(int which)
{
    static const std::vector<NodeSpec> top = [] {
        std::vector<NodeSpec> nodes = {
            {"Trigger", {{"refresh", 1, "", false}, {"fired", 1, "", true}}, false, 0},
            {"A", {{"refresh", 1, "", false}, {"in", 0, "5", false}, {"out", 0, "", false}}, false, 0},
            {"Sub", {{"refresh", 1, "", false}}, true, 1},
        };
        // Fillers Node3 to Node15 (13 nodes) bring the top level to nodeCount = 16, so each index
        // that forAllNodes claims exists.
        for (uint64_t i = 3; i < nodeCount; ++i)
            nodes.push_back({"Node" + std::to_string(i), {{"refresh", 1, "", false}}, false, 0});
        return nodes;
    }();
    static const std::vector<NodeSpec> sub = {
        {"X", {{"refresh", 1, "", false}, {"value", 0, "7", false}}, false, 0},
        {"Y", {{"refresh", 1, "", false}}, false, 0},
    };
    return which == 0 ? top : sub;
}

// A null text is parsed as "", which gives no JSON object and so the value 0. The number is
// registered with free as its deallocator.
Number *makeNumber(const char *json)
{
    json_object *parsed = json_tokener_parse(json ? json : "");
    auto *number = static_cast<Number *>(malloc(sizeof(Number)));
    number->value = parsed ? json_object_get_int64(parsed) : 0;
    json_object_put(parsed);
    ZelRegister(number, free, "number");
    return number;
}

// Templated on the module, so each module has its own plain function pointer to hand to
// zelAddNodeMetadata. An index past the table gives null.
template <int Module>
ZelNodeContext *createContextForNode(uint64_t index)
{
    const auto &nodes = module(Module);
    if (index >= nodes.size())
        return nullptr;
    const NodeSpec &node = nodes[index];
    ZelNodeContext *context = zelCreateNodeContext(node.instance, node.instance, node.outputs);
    auto **ports = static_cast<ZelPortContext **>(malloc(sizeof(ZelPortContext *) * node.ports.size()));
    for (size_t i = 0; i < node.ports.size(); ++i)
    {
        const PortSpec &port = node.ports[i];
        // Only trigger ports get a queue: Trigger:fired becomes
        // "org.zel.composition.Trigger:fired", which fireTrigger later reads back as the
        // scheduling queue. Every other port gets "".
        std::string queue = port.trigger ? "org.zel.composition." + node.identifier + ":" + port.name : "";
        // Number ports get a heap slot that holds a Number pointer, while event-only ports get no
        // data, which makes later reads of them return null.
        ports[i] = zelCreatePortContext(port.type == 0 ? malloc(sizeof(Number *)) : nullptr, port.trigger, queue.c_str());
    }
    zelSetNodeContextPortContexts(context, ports, node.ports.size());
    return context;
}

// The two unnamed ints are ignored. The new value is made and retained before the old one is
// released, and the optional node lock surrounds the whole swap under a fresh event id.
void setPortValue(void *state, const char *port, const char *json, int lockNode, int, int, int releaseOldValue,
                  int storeNewValue)
{
    void *slot = zelGetDataForPort(state, port);
    if (!slot)
        return;
    uint64_t node = zelGetNodeIndexForPort(state, port);
    if (lockNode)
        zelLockNode(state, node, zelGetNextEventId(state));
    Number *made = nullptr;
    if (storeNewValue)
    {
        made = makeNumber(json);
        ZelRetain(made);
    }
    if (releaseOldValue)
        ZelRelease(*static_cast<Number **>(slot));
    if (storeNewValue)
        *static_cast<Number **>(slot) = made;
    if (lockNode)
        zelUnlockNode(state, node);
}

// No lock is taken here: the journal only records whether a lock was asked for and whether form 0
// (summary) was used, which the tests check. The result is a strdup'd decimal string, such as "5"
// for A:in.
char *getPortValue(void *state, const char *port, int form, int lockNode)
{
    void *slot = zelGetDataForPort(state, port);
    if (!slot)
        return nullptr;
    journal().note(std::string("get ") + port + (form == 0 ? " summary" : "") + (lockNode ? " locked" : ""));
    return strdup(std::to_string((*static_cast<Number **>(slot))->value).c_str());
}

void fireTriggerPortEvent(void *, const char *) {}

// Only type 0 slots hold a counted Number; event-only ports carry nothing to release.
void releasePortData(void *address, uint64_t typeIndex)
{
    if (typeIndex == 0)
        ZelRelease(*static_cast<Number **>(address));
}

// Each port is registered as "Node:port". An instance node also gets a temporary child state named
// "<parent>/Sub", for example "Top/Sub", filled recursively with module 1 and then freed.
template <int Module>
void addModuleMetadata(void *state)
{
    for (const NodeSpec &node : module(Module))
    {
        zelAddNodeMetadata(state, node.identifier.c_str(), createContextForNode<Module>, setPortValue, getPortValue,
                           fireTriggerPortEvent, releasePortData);
        for (const PortSpec &port : node.ports)
            zelAddPortMetadata(state, (node.identifier + ":" + port.name).c_str(), port.name, port.type, port.initial);
        if (node.instance)
        {
            char *identifier = zelConcatenateStrings2(zelGetCompositionStateCompositionIdentifier(state), "/Sub");
            void *child = zelCreateCompositionState(zelGetCompositionStateRuntimeState(state), identifier);
            addModuleMetadata<1>(child);
            zelFreeCompositionState(child);
            free(identifier);
        }
    }
}

// The test thread sets the hook while chain threads read it, so both go through this mutex.
std::mutex nodeClassMutex;
std::function<void()> nodeClass;

// The generated pattern of one trigger with one chain (node A).

struct ChainWorkerContext
{
    void *state;
    uint64_t *eventIdBox;
};

// Undoes what Trigger__fired set up: the state reference it retained, the event id box and the
// struct itself.
void freeChainWorkerContext(void *context)
{
    auto *chain = static_cast<ChainWorkerContext *>(context);
    ZelRelease(chain->state);
    free(chain->eventIdBox);
    free(chain);
}

// A runs only when its refresh port or its in port has an event; Trigger__fired sets the in port.
// The hook is copied under the mutex and run outside it, so a hook that blocks does not stall
// setNodeClass. The state sits in thread-local storage for the duration of the hook.
bool A__execute(void *state, uint64_t, uint64_t)
{
    ZelNodeContext *node = zelGetNodeContext(state, 1);
    bool executed = zelGetPortContextEvent(zelGetNodeContextPortContext(node, 0)) ||
                    zelGetPortContextEvent(zelGetNodeContextPortContext(node, 1));
    if (!executed)
        return false;
    zelSendNodeExecutionStarted(state, "A");
    std::function<void()> run;
    {
        std::lock_guard<std::mutex> lock(nodeClassMutex);
        run = nodeClass;
    }
    zelAddCompositionStateToThreadLocalStorage(state);
    if (run)
        run();
    zelRemoveCompositionStateFromThreadLocalStorage();
    zelSendNodeExecutionFinished(state, "A");
    return true;
}

// Events are cleared only after an execution, so an event that did not run A is not lost.
void A__transmit(void *state, bool executed)
{
    if (executed)
        zelResetNodeContextEvents(zelGetNodeContext(state, 1));
}

// Runs on the trigger port's queue. Both branches leave the group that fireTrigger entered, and
// both free the worker context and release the state reference that fireTrigger retained.
void Trigger__fired(void *context)
{
    auto *triggerContext = static_cast<ZelTriggerWorkerContext *>(context);
    void *state = triggerContext->compositionState;
    uint64_t id = *triggerContext->eventIdBox;
    zel_dispatch_group_t group = zelGetTriggerWorkersScheduled(state);
    if (zelIsPaused(state))
    {
        zelSendEventFinished(state, id);
        zel_dispatch_group_leave(group);
        zelReturnThreadsForTriggerWorker(state, id);
    }
    else
    {
        // Node 0 is Trigger and node 1 is A; both are claimed under this event's id before A's
        // input is marked.
        static const uint64_t lockSet[] = {0, 1};
        zelLockNodes(state, lockSet, 2, id);
        zelSendOutputPortsUpdated(state, "Trigger:fired", true, false, nullptr);
        zelSetPortContextEvent(zelGetNodeContextPortContext(zelGetNodeContext(state, 1), 1), true);
        zelSendInputPortsUpdated(state, "A:in", true, false, nullptr);
        // Trigger is released and the group is left before the chain runs. instanceTriggerStop's
        // group wait therefore ends once the worker gets here, and the chain is then awaited by
        // the node claims.
        zelUnlockNode(state, 0);
        zel_dispatch_group_leave(group);

        auto *chain = static_cast<ChainWorkerContext *>(malloc(sizeof(ChainWorkerContext)));
        chain->state = state;
        chain->eventIdBox = static_cast<uint64_t *>(malloc(sizeof(uint64_t)));
        *chain->eventIdBox = id;
        ZelRegisterF(chain, freeChainWorkerContext, "Synthetic", 0, "Trigger__fired#trigger", "chainWorkerContext");
        // A second state reference for the chain context; freeChainWorkerContext releases it when
        // the chain is released.
        ZelRetain(state);
        ZelRetain(chain);
        zelGrantThreadsToChain(state, 1, 1, id, 0);
        bool executed = A__execute(state, id, 0);
        A__transmit(state, executed);
        zelUnlockNode(state, 1);
        zelReturnThreadsForChainWorker(state, id, 0);
        ZelRelease(chain);
    }
    zelFreeTriggerWorkerContext(triggerContext);
    ZelRelease(state);
}

// All 16 nodes are claimed or released in one call, and each claim takes a fresh event id.
void forAllNodes(void *state, bool lock)
{
    static const std::vector<uint64_t> all = [] {
        std::vector<uint64_t> nodes;
        for (uint64_t i = 0; i < nodeCount; ++i)
            nodes.push_back(i);
        return nodes;
    }();
    if (lock)
        zelLockNodes(state, all.data(), all.size(), zelGetNextEventId(state));
    else
        zelUnlockNodes(state, all.data(), all.size());
}

void setup()
{
    journal().note("setup");
    void *state = zelCreateCompositionState(zelRuntimeState, "Top");
    addMetadata(state);
    zelInitContextForTopLevelComposition(state, true, 0);
    // Port 1 of node 0 is Trigger:fired. Storing fireTrigger there is what lets
    // instanceTriggerStart find it later.
    zelSetPortContextTriggerFunction(zelGetNodeContextPortContext(zelGetNodeContext(state, 0), 1),
                                     reinterpret_cast<const void *>(&fireTrigger));
    zelFreeCompositionState(state);
}

void cleanup()
{
    void *state = zelCreateCompositionState(zelRuntimeState, "Top");
    zelFiniContextForTopLevelComposition(state);
    zelFreeCompositionState(state);
    // The note comes after the contexts are finished, so a "cleanup" entry means teardown is
    // complete.
    journal().note("cleanup");
}

void instanceInit()
{
    journal().note("instanceInit");
}

void instanceFini()
{
    journal().note("instanceFini");
}

void instanceTriggerStart(void *)
{
    void *state = zelCreateCompositionState(zelRuntimeState, "Top");
    forAllNodes(state, true);
    journal().note("instanceTriggerStart");
    auto trigger = reinterpret_cast<void (*)(void)>(const_cast<void *>(
        zelGetPortContextTriggerFunction(zelGetNodeContextPortContext(zelGetNodeContext(state, 0), 1))));
    // fireTrigger only schedules, so this returns while the nodes are still claimed. The worker's
    // claim of nodes 0 and 1 then goes ahead after the release below.
    trigger();  // a start-up trigger fires while every node is claimed
    forAllNodes(state, false);
    zelFreeCompositionState(state);
}

void instanceTriggerStop(void *)
{
    void *state = zelCreateCompositionState(zelRuntimeState, "Top");
    // Claiming every node waits for any chain that still holds A; that is why the stop in the
    // first test waits for the gate.
    forAllNodes(state, true);
    journal().note("instanceTriggerStop");
    forAllNodes(state, false);
    // Waits until every scheduled trigger worker has left the group. The claim and release that
    // follow then wait for the chains those workers started.
    zel_dispatch_group_wait(zelGetTriggerWorkersScheduled(state), ZEL_DISPATCH_TIME_FOREVER);
    forAllNodes(state, true);
    forAllNodes(state, false);
    zelFreeCompositionState(state);
}

}  // namespace

void addMetadata(void *topState)
{
    addModuleMetadata<0>(topState);
}

ZelCompositionEntryPoints entryPoints()
{
    ZelCompositionEntryPoints entry;
    entry.setup = setup;
    entry.cleanup = cleanup;
    entry.instanceInit = instanceInit;
    entry.instanceFini = instanceFini;
    entry.instanceTriggerStart = instanceTriggerStart;
    entry.instanceTriggerStop = instanceTriggerStop;
    return entry;
}

void fireTrigger()
{
    void *state = zelCreateCompositionState(zelRuntimeState, "Top");
    // Each firing gets its own state, freed with free once its last reference goes. The retain is
    // balanced by the release at the end of Trigger__fired.
    ZelRegisterF(state, free, "Synthetic", 0, "Top__Trigger__fired#initial", "compositionState");
    ZelRetain(state);
    ZelPortContext *port = zelGetNodeContextPortContext(zelGetNodeContext(state, 0), 1);
    // The group is entered before scheduling, so a stop that waits on it cannot miss a worker that
    // has not yet started.
    zel_dispatch_group_enter(zelGetTriggerWorkersScheduled(state));
    uint64_t id = zelGetNextEventId(state);
    auto *box = static_cast<uint64_t *>(malloc(sizeof(uint64_t)));
    *box = id;
    ZelTriggerWorkerContext *context = zelCreateTriggerWorkerContext(state, nullptr, box);
    zelScheduleTriggerWorker(state, zelGetPortContextTriggerQueue(port), context, Trigger__fired, 1, 1, id, 1);
}

void setNodeClass(std::function<void()> run)
{
    std::lock_guard<std::mutex> lock(nodeClassMutex);
    nodeClass = std::move(run);
}

void Journal::note(const std::string &entry)
{
    std::lock_guard<std::mutex> lock(mutex);
    noted.push_back(entry);
}

std::vector<std::string> Journal::entries() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return noted;
}

// Builds on position, which takes the lock once; taking it here as well would lock the
// non-recursive mutex twice.
bool Journal::contains(const std::string &entry) const
{
    return position(entry) >= 0;
}

// A linear search that returns the first match; a duplicate entry is found at its earliest
// position.
int Journal::position(const std::string &entry) const
{
    std::lock_guard<std::mutex> lock(mutex);
    for (size_t i = 0; i < noted.size(); ++i)
        if (noted[i] == entry)
            return int(i);
    return -1;
}

void Journal::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    noted.clear();
}

Journal &journal()
{
    static Journal shared;
    return shared;
}

// done is tested before any pumping, so a condition that already holds returns true at once. Each
// round handles at most one event without waiting, then sleeps 1 ms; with seconds 0.1, false comes
// about 100 ms later.
bool pumpUntil(const std::function<bool()> &done, double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        ZelEventLoop_processEvent(ZelEventLoop_doNotWait);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace SyntheticComposition
