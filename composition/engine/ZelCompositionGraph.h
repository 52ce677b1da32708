#pragma once
// Inside the engine: a composition graph as loaded from its data file (README.md beside the
// compositions tells the file's form), with everything the engine derives from it once: port
// identifiers, cables per port, trigger kinds, chain lock points and who schedules which chain,
// the data-only passes, the module details. Only the engine's sources include this.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "composition/engine/ZelCompositionEngine.h"
#include "composition/engine/ZelCompositionTypes.h"
#include "composition/engine/ZelNodeClasses.h"
#include "platform/dispatch/ZelDispatch.h"

/// A graph text built into the program.
struct ZelEmbeddedGraph
{
    const char *moduleKey;
    const char *text;
};
/// Ends with {NULL, NULL} (generated from composition/*/*.json).
extern const ZelEmbeddedGraph zelEmbeddedGraphs[];

/// Where the engine finds a class's adapter; an override replaces `current`.
struct ZelNodeClassSlot
{
    std::atomic<const ZelNodeClassAdapter *> current{nullptr};
};
ZelNodeClassSlot *ZelNodeClass_slot(const char *className);
/// The adapters of the classes that only the top composition uses (ZelNodeClassesTop.cpp), or
/// NULL for another class.
const ZelNodeClassAdapter *ZelNodeClass_findTopAdapter(std::string_view className);
/// What the adapter of zel.screen.get adds to the class: the class gives a secondary screen
/// that no display matches (a single display) the size 0 x 0; its width and height then carry
/// no event where the node's screen input is a door (the projector image's size, which so keeps
/// the 640 x 480 it has at start-up instead of shrinking to nothing). Its other outputs, and
/// every output of a sized screen, carry theirs.
void ZelNodeClass_reportScreenSize(ZelNodeFrame &frame);

namespace ZelCompositionEngineDetail {

enum class PortKind : uint8_t
{
    input,
    output,
    trigger,  // an output trigger: its cables are served by its trigger worker
};

enum class Blocking : uint8_t
{
    none,
    door,
    wall,
};

/// The four built-in nodes of a subcomposition are handled by the engine itself.
enum class Role : uint8_t
{
    plain,
    publishedInputsTrigger,
    publishedInputs,
    manuallyFirableTrigger,
    publishedOutputs,
};

struct Port
{
    std::string name;
    std::string identifier;  // "<node>:<port>"
    PortKind kind = PortKind::input;
    uint32_t typeIndex = 0;
    const ZelCompositionType *type = nullptr;  // NULL for an event-only port
    std::string initial;
    Blocking blocking = Blocking::none;
    std::string queueName;          // triggers only
    std::vector<uint32_t> cables;   // cables leaving this port, in module order
};

struct Module;

struct Node
{
    std::string identifier;
    std::string className;
    std::string childSuffix;  // "/<identifier>"
    bool hasInstanceData = false;
    bool isComposition = false;
    uint64_t outputEventCount = 0;
    std::vector<Port> ports;
    Role role = Role::plain;
    ZelNodeClassSlot *classSlot = nullptr;  // NULL for a subcomposition instance
    const Module *child = nullptr;          // the module of a subcomposition instance
    bool inChains = false;                  // some event reaches it
};

struct Cable
{
    uint32_t fromNode, fromPort, toNode, toPort;
    bool carriesData;
};

struct Chain
{
    std::string workerName;
    std::vector<uint32_t> nodes;
    std::vector<std::vector<uint64_t>> locks;  // per node: what is locked before its transmit
    std::vector<uint64_t> upstream;
    std::vector<uint32_t> schedules;  // chains its worker schedules after its last node
    zel_dispatch_function_t worker = nullptr;
};

enum class TriggerKind : uint8_t
{
    ordinary,
    publishedInputs,
    spunOff,
};

struct Trigger
{
    uint32_t node = 0, port = 0;
    std::string identifier;
    std::string workerName;
    std::string contextFunction;  // the chain worker context's registration text
    TriggerKind kind = TriggerKind::ordinary;
    int64_t minThreads = 1, maxThreads = 1;
    std::vector<uint64_t> lockSet;
    std::vector<uint64_t> claimSet;  // every node its event may claim: the lock set and the chains' locks
    std::vector<Chain> chains;
    uint32_t inlineChain = 0;
    std::vector<uint32_t> otherRoots;
    bool nodeStaysLocked = false;  // the trigger's node is downstream of the trigger
    zel_dispatch_function_t worker = nullptr;
};

struct PassStep
{
    enum Op : uint8_t
    {
        run,
        update,
        unlock,
    } op;
    uint32_t node;
};

/// A data-only pass: values move along cables without events.
struct Pass
{
    uint32_t from = 0;
    std::vector<uint64_t> lockSet;  // taken under a fresh id in the locked form
    std::vector<PassStep> steps;
};

struct PublishedPort
{
    std::string name;
    uint32_t typeIndex;
    const ZelCompositionType *type;  // NULL for an event-only port
};

struct Module
{
    std::string key;
    bool isTop = false;
    std::string title, description;
    std::vector<std::string> keywords, dependencies;
    std::string displayName;   // the file text of registrations
    std::string chainLabel;    // "<worker>#<label>" of chain worker contexts
    std::vector<const ZelCompositionType *> types;  // the last entry (event only) is NULL
    std::vector<Node> nodes;
    std::vector<Cable> cables;
    std::vector<Trigger> triggers;
    std::vector<Pass> passes;
    std::vector<int32_t> passByNode;  // the update pass from each node, or -1
    std::vector<Pass> setupPasses;
    std::vector<uint32_t> stateful;   // the stateful-node order
    std::vector<PublishedPort> publishedInputs, publishedOutputs;
    std::vector<uint64_t> allNodes;
    std::vector<std::pair<std::string, uint32_t>> triggersSorted;         // by port identifier
    std::vector<std::pair<std::string, uint32_t>> publishedInputsSorted;  // by name
    std::unordered_map<std::string, uint32_t> nodeByIdentifier;
    std::string details;
    ZelCompositionModuleFunctions functions{};
    uint32_t publishedOutputsNode = 0;
};

/// Loads a graph text; NULL (and a logged message) when it is not a valid graph.
Module *loadModule(const char *moduleKey, const char *text, const ZelCompositionModuleFunctions &functions);

/// The trampolines that give each trigger and chain a worker function of its own.
zel_dispatch_function_t bindTriggerWorker(const Module &module, const Trigger &trigger);
zel_dispatch_function_t bindChainWorker(const Module &module, const Trigger &trigger, const Chain &chain);

/// How long a wait for an instance's inner event goes before it is reported (5 s; tests
/// shorten it).
extern std::atomic<int64_t> longWaitNanoseconds;

void runTriggerWorker(const Module &module, const Trigger &trigger, void *context);
void runChainWorker(const Module &module, const Trigger &trigger, const Chain &chain, void *context);

}  // namespace ZelCompositionEngineDetail
