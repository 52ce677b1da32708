#pragma once
// Inside the engine: the helpers that its sources share (ZelCompositionEngine.cpp and the
// Claims, Scheduling and Transmission files beside it); each function is described where it is
// defined. Only those sources include this.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "composition/engine/ZelCompositionGraph.h"

namespace ZelCompositionEngineDetail {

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

// Class calls (ZelCompositionEngine.cpp).

const ZelNodeClassAdapter *adapterOf(const Node &node);
bool hasTriggerStart(const Node &node);
bool hasTriggerStop(const Node &node);
void callTriggerFunction(const Module &module, uint32_t n, void *state, bool start);
void callTriggerStop(const Module &module, uint32_t n, void *state);
void callEventFunction(const Module &module, uint32_t n, void *state, NodePorts &ports);

// Claims (ZelCompositionEngineClaims.cpp).

void lockSet(void *state, const std::vector<uint64_t> &nodes, uint64_t id);

// Execute, transmit and the data-only passes (ZelCompositionEngineTransmission.cpp).

void transmitPort(const Module &module, void *state, const Port &port, void *value, bool reportOutput);
bool execute(const Module &module, uint32_t n, void *state, uint64_t id, uint64_t chainIndex);
void transmit(const Module &module, uint32_t n, void *state, bool executed);
void updateNode(const Module &module, uint32_t n, void *state);
void runPass(const Module &module, const Pass &pass, void *state, bool locked, bool claimed = false);
void runPassFrom(const Module &module, uint32_t node, void *state, bool locked);
void writePublishedInputs(const Module &module, void *state, const void *const *inputs);

}  // namespace ZelCompositionEngineDetail
