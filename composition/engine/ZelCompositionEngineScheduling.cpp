// The engine's scheduling: trigger callbacks and the bindings they fire, trigger workers, chain
// workers and the chains they start, each worker and callback a function of its own from a
// fixed pool.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "composition/engine/ZelCompositionEngine.h"
#include "composition/engine/ZelCompositionEnginePrivate.h"
#include "library/ZelRenderedLayers.h"
#include "floor/ZelModule.h"

ZEL_MODULE_LOG_NAME()

using namespace ZelCompositionEngineDetail;

// One trigger of one module in one composition instance. bindTrigger makes it once and hands it
// back to every later bind with the same composition identifier, port identifier and module key.
// Bindings live in a map that is never freed, so the pooled callback that holds the pointer always
// finds it valid.
struct ZelTriggerBinding
{
    const Module *module;
    const Trigger *trigger;
    // fireDataTrigger uses this to create the composition state that each event runs in.
    std::string compositionIdentifier;
    // Built from the callback name, or from the port identifier when no name is given. It is the
    // name the event's composition state is registered under.
    std::string initialName;  // "<callback>#initial"
    // The display name of the top module when one is given, else of the module itself; passed to
    // ZelRegisterF with each event's state.
    const char *fileText;
    // Stays null when the pool is exhausted or the port's type has no data pool; installTriggers
    // then reports failure.
    const void *callback = nullptr;
};

namespace {

/// The chain worker context: the composition state (one reference) and the event id.
struct ChainWorkerContext
{
    // Retained in startChains and released only in freeChainWorkerContext, so the state outlives
    // every chain of the event.
    void *state;
    uint64_t *eventIdBox;
};

// The deallocator given to ZelRegisterF in startChains. It runs once the last chain has released
// the context.
void freeChainWorkerContext(void *context)
{
    auto *chain = static_cast<ChainWorkerContext *>(context);
    ZelRelease(chain->state);
    free(chain->eventIdBox);
    free(chain);
}

// The caller must already have retained the context once for this chain, because runChain releases
// it at the end. The upstream chain indices are copied into a malloc'd array and handed to the
// scheduler, with one thread as both minimum and maximum. For an empty list the copy is skipped
// and the count passed is zero.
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
        // The claims listed for step i are taken after the node runs and before its outputs are
        // transmitted.
        bool executed = execute(module, n, state, id, chainIndex);
        lockSet(state, chain.locks[i], id);
        transmit(module, n, state, executed);
        // The published-outputs node stays locked after its step; this function never unlocks it.
        if (module.nodes[n].role != Role::publishedOutputs)
            zelUnlockNode(state, n);
    }
    // One retain per scheduled chain is taken before any chain is scheduled. Each scheduled chain
    // ends in runChain's final release, so the count balances. Example: two schedules add two
    // references, the two chains drop them, and this chain drops its own.
    for (size_t s = 0; s < chain.schedules.size(); ++s)
        ZelRetain(context);
    for (uint32_t next : chain.schedules)
        scheduleChain(state, trigger, next, context, id);
    // Threads are returned before the release, while the context, and so the state reference it
    // holds, is still alive.
    zelReturnThreadsForChainWorker(state, id, chainIndex);
    ZelRelease(context);
}

/// The chains of an event, from its trigger worker: the context, the other root chains and
/// the inline chain.
void startChains(const Module &module, const Trigger &trigger, void *state, uint64_t id)
{
    // The context and its id box are malloc'd here and freed by freeChainWorkerContext.
    auto *context = static_cast<ChainWorkerContext *>(malloc(sizeof(ChainWorkerContext)));
    context->state = state;
    context->eventIdBox = static_cast<uint64_t *>(malloc(sizeof(uint64_t)));
    *context->eventIdBox = id;
    ZelRegisterF(context, freeChainWorkerContext, module.displayName.c_str(), 0, trigger.contextFunction.c_str(),
                 "chainWorkerContext");
    // The reference the context keeps on the state, dropped in freeChainWorkerContext.
    ZelRetain(state);
    // The inline chain's reference, released at the end of the runChain call below.
    ZelRetain(context);
    // The inline chain is not scheduled but runs in this worker, so it is granted one thread
    // directly instead of going through zelScheduleChainWorker.
    zelGrantThreadsToChain(state, 1, 1, id, trigger.inlineChain);
    // One reference per other root chain, each released when that chain's runChain ends. With
    // three other roots, the context gains four references in this function, one for each chain
    // started.
    for (size_t r = 0; r < trigger.otherRoots.size(); ++r)
        ZelRetain(context);
    for (uint32_t root : trigger.otherRoots)
        scheduleChain(state, trigger, root, context, id);
    runChain(module, trigger, trigger.inlineChain, context);
}

// Trigger callbacks from a fixed pool.

constexpr size_t callbackPoolSize = 512;
std::array<std::atomic<const ZelTriggerBinding *>, callbackPoolSize> callbackSlots{};
std::atomic<size_t> callbacksUsed{0};

template <size_t I>
void eventCallback()
{
    // This acquire pairs with the release store in bindTrigger, so a callback sees the binding
    // fully built.
    ZelCompositionEngine::fireEventTrigger(callbackSlots[I].load(std::memory_order_acquire));
}

template <size_t... I>
constexpr std::array<const void *, sizeof...(I)> eventCallbacks(std::index_sequence<I...>)
{
    // Each index gets its own instantiation, so every callback is a distinct function that knows
    // its binding without an argument.
    return {reinterpret_cast<const void *>(&eventCallback<I>)...};
}

// A node class calls a data trigger as a function of the trigger's own argument type: calling
// a function of another type through it is undefined (and a value that is no pointer would
// travel in another register), so each type that data triggers carry has a pool of its own.
template <class T, size_t I>
void dataCallback(T value)
{
    // The value arrives by value. fireDataTrigger copies its slotSize bytes into a box and retains
    // them, so the pointer to this local goes no further.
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
    // One pool per type T, built on the first call for that type.
    static const std::array<const void *, callbackPoolSize> pool =
        dataCallbacks<T>(std::make_index_sequence<callbackPoolSize>());
    return pool[index];
}

/// Calls a data trigger's callback with the value in `slot`.
template <class T>
void callDataCallback(const void *function, const void *slot)
{
    // Copies the bytes from the port slot into a T so the callback can take it by value; no retain
    // is taken here.
    T value;
    memcpy(&value, slot, sizeof value);
    reinterpret_cast<void (*)(T)>(const_cast<void *>(function))(value);
}

// Ties a type name and slot size to that type's callback pool and to the caller used by
// fireTriggerPortEvent.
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

// Both the name and the slot size must match; a null type finds nothing.
const DataTriggerType *findDataTriggerType(const ZelCompositionType *type)
{
    for (const DataTriggerType &known : dataTriggerTypes)
        if (type && strcmp(known.name, type->name) == 0 && known.size == type->slotSize)
            return &known;
    return nullptr;
}

// A null type marks an event trigger and takes the event pool. A typed port takes its type's pool,
// or null when its type is not listed, which bindTrigger logs.
const void *pooledCallback(size_t index, const ZelCompositionType *type)
{
    static const std::array<const void *, callbackPoolSize> events =
        eventCallbacks(std::make_index_sequence<callbackPoolSize>());
    if (!type)
        return events[index];
    const DataTriggerType *data = findDataTriggerType(type);
    return data ? data->callback(index) : nullptr;
}

// Returns false when any trigger here or in any subcomposition got no callback. The remaining
// triggers are still installed.
bool installTriggers(const Module *top, const Module &module, void *state)
{
    bool installed = true;
    const char *identifier = zelGetCompositionStateCompositionIdentifier(state);
    // Binding order puts published-input triggers first and the rest after, each group in module
    // order.
    std::vector<const Trigger *> order;
    for (const Trigger &trigger : module.triggers)
        if (trigger.kind == TriggerKind::publishedInputs)
            order.push_back(&trigger);
    for (const Trigger &trigger : module.triggers)
        if (trigger.kind != TriggerKind::publishedInputs)
            order.push_back(&trigger);
    // Example: the identifier "a/b" becomes "a__b", giving names such as "a__b__key__node__port".
    // The loop ends because the replacement holds no slash.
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
        // Once false it stays false, while the later triggers are still bound.
        installed = installed && callback;
        ZelPortContext *portContext = zelGetNodeContextPortContext(zelGetNodeContext(state, trigger->node), trigger->port);
        // Set even when null, so fireTriggerPortEvent skips a trigger whose binding failed.
        zelSetPortContextTriggerFunction(portContext, callback);
        // Its events keep their place in line for all they may claim, from the first one on
        // (ZelCompositionRuntime.h).
        if (!trigger->claimSet.empty())
            zelSetTriggerQueueClaim(state, zelGetPortContextTriggerQueue(portContext), trigger->claimSet.data(),
                                    trigger->claimSet.size());
    }
    for (uint64_t i = 0; i < module.nodes.size(); ++i)
        if (const Node &node = module.nodes[i]; node.child)
        {
            // This child composition state exists only for this block and is freed after the
            // recursion.
            ChildState child(state, node);
            // What the subcomposition's events may lead to here: the claims of the events of the
            // triggers that fire from its instance node's outputs.
            std::vector<uint64_t> reach;
            // Published-input triggers on the instance node are left out. Example: claim sets
            // {3,5} and {5,7} give the sorted, deduplicated reach {3,5,7}.
            for (const Trigger &trigger : module.triggers)
                if (trigger.node == i && trigger.kind != TriggerKind::publishedInputs)
                    reach.insert(reach.end(), trigger.claimSet.begin(), trigger.claimSet.end());
            std::sort(reach.begin(), reach.end());
            reach.erase(std::unique(reach.begin(), reach.end()), reach.end());
            zelSetSubcompositionClaimInParent(child.state, reach.data(), reach.size());
            // The recursion sits on the left of && so it still runs after an earlier failure.
            installed = installTriggers(top, *node.child, child.state) && installed;
        }
    return installed;
}

}  // namespace

// Workers, one function each, from fixed pools.

namespace ZelCompositionEngineDetail {

namespace {

// What a pooled worker needs; chain is null for trigger workers. Each slot is heap-allocated once
// and never freed.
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
// These counters only grow, even past the pool size, so an index is never reused.
std::atomic<size_t> triggerWorkersUsed{0}, chainWorkersUsed{0};

template <size_t I>
void triggerWorker(void *context)
{
    // This acquire pairs with the release store in bindTriggerWorker.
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
    // fetch_add runs before the check, so once the pool is full every later call also fails.
    size_t index = triggerWorkersUsed.fetch_add(1);
    if (index >= triggerWorkerPoolSize)
    {
        ZelLogHere("Error: More trigger workers are needed than the engine holds (%zu).", triggerWorkerPoolSize);
        // Callers get null as the worker function.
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
    // The chain's index is its offset in trigger.chains, so chain must be an element of that
    // vector.
    runChain(module, trigger, uint32_t(&chain - trigger.chains.data()), context);
}

/// An event that does not run (paused or stopping): its data let go, its end reported, its
/// worker out of the group.
void dropEvent(const Module &module, const Port &port, void *state, ZelTriggerWorkerContext *triggerContext,
               uint64_t id)
{
    // Releases the retain that fireDataTrigger took on the boxed value, since the value never
    // reaches the port slot.
    if (port.type && triggerContext->dataBox)
        port.type->release(triggerContext->dataBox);
    // In a subcomposition, the finished report is sent while the published-outputs node is locked
    // under a fresh event id. At the top it is sent without a lock.
    if (!module.isTop)
    {
        zelLockNode(state, module.publishedOutputsNode, zelGetNextEventId(state));
        zelSendEventFinished(state, id);
        zelUnlockNode(state, module.publishedOutputsNode);
    }
    else
        zelSendEventFinished(state, id);
    // Balances the group enter in fireDataTrigger.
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

    // Published-input events skip the pause and stop checks below.
    if (trigger.kind == TriggerKind::publishedInputs)
    {
        // nodeInstanceEvent holds nodes 0 and 1 for this event and has set the inputs.
        zelUnlockNode(state, trigger.node);
        // The group is left before the chains run, so whatever waits on scheduled trigger workers
        // does not also wait for the chains.
        zel_dispatch_group_leave(group);
        startChains(module, trigger, state, id);
    }
    else if (zelIsPaused(state) || zelIsStopping(state))
        dropEvent(module, port, state, triggerContext, id);
    else
    {
        // Waits for and takes every node the event may claim.
        lockSet(state, trigger.lockSet, id);
        // A stop asked for while this event waited for its nodes: the event goes no further,
        // so that the stop never waits for the events queued behind it.
        if (zelIsStopping(state))
        {
            // Nodes taken by lockSet are given back before the event is dropped.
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
                // The slot's old value is released. The box's bytes, with the retain
                // fireDataTrigger took, then move into the slot.
                port.type->release(slot);
                memcpy(slot, triggerContext->dataBox, port.type->slotSize);
            }
            // Sends the trigger's value on and reports it as output.
            transmitPort(module, state, port, slot, true);
            // With nodeStaysLocked set, the trigger node is still held after transmission.
            if (!trigger.nodeStaysLocked)
                zelUnlockNode(state, trigger.node);
            zel_dispatch_group_leave(group);
            // Without chains, the threads are returned here; otherwise each runChain returns its
            // own.
            if (trigger.chains.empty())
                zelReturnThreadsForTriggerWorker(state, id);
            else
                startChains(module, trigger, state, id);
        }
    }
    // Releases the state reference taken in fireDataTrigger; the chains keep their own through the
    // chain context.
    zelFreeTriggerWorkerContext(triggerContext);
    ZelRelease(state);
}

}  // namespace ZelCompositionEngineDetail

namespace ZelCompositionEngine {

void fireTriggerPortEvent(const ZelCompositionModule *module, void *state, const char *portIdentifier)
{
    if (!module || !portIdentifier)
        return;
    // triggersSorted is sorted by identifier; pairing the identifier with index 0 finds the first
    // entry for it.
    auto found = std::lower_bound(module->triggersSorted.begin(), module->triggersSorted.end(),
                                  std::pair<std::string, uint32_t>(portIdentifier, 0));
    if (found == module->triggersSorted.end() || found->first != portIdentifier)
        return;
    const Trigger &trigger = module->triggers[found->second];
    ZelPortContext *port =
        zelGetNodeContextPortContext(zelGetNodeContext(state, trigger.node), trigger.port);
    // Null when binding failed in installTriggers; the call then does nothing.
    const void *function = zelGetPortContextTriggerFunction(port);
    if (!function)
        return;
    const Port &triggerPort = module->nodes[trigger.node].ports[trigger.port];
    if (!triggerPort.type)
    {
        // An event trigger's callback is called directly, with no lock.
        reinterpret_cast<ZelEventTriggerFunction>(const_cast<void *>(function))();
        return;
    }
    // The node is locked under a fresh event id while its current data is read and handed to the
    // callback. A type with no data pool is locked and unlocked with no call.
    zelLockNode(state, trigger.node, zelGetNextEventId(state));
    if (const DataTriggerType *data = findDataTriggerType(triggerPort.type))
        data->call(function, zelGetPortContextData(port));
    zelUnlockNode(state, trigger.node);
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
    // The map is allocated and never deleted. The mutex covers both lookup and insertion, so
    // concurrent binds of one key share a single binding.
    static std::mutex mutex;
    static auto *bindings = new std::map<std::string, std::unique_ptr<ZelTriggerBinding>>;
    // The three parts are joined with newlines into one map key.
    std::string key = std::string(compositionIdentifier) + "\n" + portIdentifier + "\n" + module->key;
    std::lock_guard<std::mutex> lock(mutex);
    auto &binding = (*bindings)[key];
    // Only a new binding takes a pool index. Later binds of the same key return the existing
    // binding, even one whose callback stayed null.
    if (!binding)
    {
        binding = std::make_unique<ZelTriggerBinding>();
        binding->module = module;
        binding->trigger = &module->triggers[found->second];
        binding->compositionIdentifier = compositionIdentifier;
        binding->initialName = std::string(callbackName ? callbackName : portIdentifier) + "#initial";
        binding->fileText = (top ? top : module)->displayName.c_str();
        // The index is consumed even when the type has no pool, so such a binding still uses up a
        // slot.
        size_t index = callbacksUsed.fetch_add(1);
        if (index < callbackPoolSize)
        {
            callbackSlots[index].store(binding.get(), std::memory_order_release);
            const Port &port = module->nodes[binding->trigger->node].ports[binding->trigger->port];
            binding->callback = pooledCallback(index, port.type);
            // port.type is non-null here, because a null type always takes the event pool.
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

    // Each event runs in a state of its own, made from the stored composition identifier,
    // registered with free and retained once. runTriggerWorker releases that reference.
    void *state = zelCreateCompositionState(zelRuntimeState, binding->compositionIdentifier.c_str());
    ZelRegisterF(state, free, binding->fileText, 0, binding->initialName.c_str(), "compositionState");
    ZelRetain(state);
    ZelPortContext *portContext = zelGetNodeContextPortContext(zelGetNodeContext(state, trigger.node), trigger.port);
    // Entered here and left by runTriggerWorker or dropEvent.
    zel_dispatch_group_enter(zelGetTriggerWorkersScheduled(state));
    uint64_t id;
    // A published-input event takes the id of the event already executing in the composition
    // context. Other events take a new id, and spun-off triggers register it as executing.
    if (trigger.kind == TriggerKind::publishedInputs)
        id = zelGetOneExecutingEvent(zelGetCompositionContext(state));
    else
    {
        id = zelGetNextEventId(state);
        if (trigger.kind == TriggerKind::spunOff)
            zelSpunOffExecutingEvent(zelGetCompositionContext(state), id);
    }
    void *dataBox = nullptr;
    // The value is copied into a box and retained by its type. A null value, as from
    // fireEventTrigger, gives no box.
    if (port.type && value)
    {
        dataBox = malloc(port.type->slotSize);
        memcpy(dataBox, value, port.type->slotSize);
        port.type->retain(dataBox);
    }
    auto *idBox = static_cast<uint64_t *>(malloc(sizeof(uint64_t)));
    *idBox = id;
    ZelTriggerWorkerContext *context = zelCreateTriggerWorkerContext(state, dataBox, idBox);
    // Published-input events pass -1 for both thread counts instead of the trigger's minimum and
    // maximum.
    const bool granted = trigger.kind == TriggerKind::publishedInputs;
    zelScheduleTriggerWorker(state, zelGetPortContextTriggerQueue(portContext), context, trigger.worker,
                             granted ? -1 : trigger.minThreads, granted ? -1 : trigger.maxThreads, id,
                             trigger.chains.size());
}

void fireEventTrigger(const ZelTriggerBinding *binding)
{
    // Event triggers carry no value, so the worker gets no data box.
    fireDataTrigger(binding, nullptr);
}

bool installTriggerCallbacks(const ZelCompositionModule *top, void *state)
{
    // At the root, the top module serves as both top and module; a null top returns false.
    return top && installTriggers(top, *top, state);
}

}  // namespace ZelCompositionEngine
