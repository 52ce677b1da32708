// The engine's node claims from outside an event: port access, the published-input setter and
// the node-instance functions that run in a parent's claims (start, update, stop, event).
#include <json-c/json.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "composition/engine/ZelCompositionEngine.h"
#include "composition/engine/ZelCompositionEnginePrivate.h"
#include "floor/ZelModule.h"

ZEL_MODULE_LOG_NAME()

using namespace ZelCompositionEngineDetail;

namespace ZelCompositionEngineDetail {

void lockSet(void *state, const std::vector<uint64_t> &nodes, uint64_t id)
{
    if (nodes.size() == 1)
        zelLockNode(state, nodes[0], id);
    else if (!nodes.empty())
        zelLockNodes(state, nodes.data(), nodes.size(), id);
}

std::atomic<int64_t> longWaitNanoseconds{5 * int64_t(ZEL_NSEC_PER_SEC)};

}  // namespace ZelCompositionEngineDetail

namespace {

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

}  // namespace

namespace ZelCompositionEngine {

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

}  // namespace ZelCompositionEngine
