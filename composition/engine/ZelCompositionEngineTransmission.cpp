// The engine's transmission: a node's execute and transmit within an event, the data-only
// passes that carry values without events, and the published inputs written into an instance.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "composition/engine/ZelCompositionEngine.h"
#include "composition/engine/ZelCompositionEnginePrivate.h"
#include "floor/ZelModule.h"

ZEL_MODULE_LOG_NAME()

using namespace ZelCompositionEngineDetail;

namespace ZelCompositionEngineDetail {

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

}  // namespace ZelCompositionEngineDetail

namespace {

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

}  // namespace

namespace ZelCompositionEngineDetail {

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

}  // namespace ZelCompositionEngineDetail

// Data-only passes.

namespace {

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

}  // namespace

namespace ZelCompositionEngineDetail {

/// A node's update after an outside change of its inputs: its trigger update, or the
/// subcomposition's.
void updateNode(const Module &module, uint32_t n, void *state)
{
    callTriggerFunction(module, n, state, false);
}

/// The plain form runs only the nodes: no locks, no updates, no telemetry. `claimed`: the
/// caller has claimed the pass's nodes already.
void runPass(const Module &module, const Pass &pass, void *state, bool locked, bool claimed)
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

}  // namespace ZelCompositionEngineDetail

namespace ZelCompositionEngine {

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

}  // namespace ZelCompositionEngine
