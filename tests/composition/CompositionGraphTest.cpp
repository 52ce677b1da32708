// The graphs as the engine loads them: what each composition's tables must come to (counts,
// lock sets, chains, stateful orders, constants, module details), so that a slip in
// transcribing a graph fails here, and the graphs the loader refuses.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <set>

#include "ZelTestSupport.h"
#include "composition/engine/ZelCompositionGraph.h"

using namespace ZelCompositionEngineDetail;

namespace {

// Looks up a module the engine already holds under `key` and throws when there is none, so a test
// that names a missing module fails with the key in the error instead of dereferencing a null
// pointer.
const Module &load(const char *key)
{
    const ZelCompositionModule *module = ZelCompositionEngine::module(key);
    if (!module)
        throw std::runtime_error(std::string("no module ") + key);
    return *module;
}

// Walks every node's ports in node order and counts those the predicate accepts, so one helper
// gives totals, value slots and constants. For key_shift_noshift the six nodes have 3, 3, 7, 7, 3
// and 4 ports, so counting every port gives 27.
size_t countPorts(const Module &module, const std::function<bool(const Port &)> &which)
{
    size_t count = 0;
    for (const Node &node : module.nodes)
        for (const Port &port : node.ports)
            count += which(port) ? 1 : 0;
    return count;
}

// Maps node indices to identifiers in the same order, so chain, stateful and pass comparisons fail
// with readable names. Each index must be below `module.nodes.size()`, because it is used to index
// without a bounds check.
std::vector<std::string> identifiers(const Module &module, const std::vector<uint32_t> &nodes)
{
    std::vector<std::string> result;
    for (uint32_t node : nodes)
        result.push_back(module.nodes[node].identifier);
    return result;
}

}  // namespace

// Checks the key_shift_noshift subcomposition's loaded tables field by field: node rows, port and
// cable counts, the trigger table, the chains of the published-inputs trigger, the data-only pass,
// the stateful order and the exact details JSON.
TEST(CompositionGraph, KeyShiftNoshiftHoldsWhatItsTablesState)
{
    const Module &module = load("key_shift_noshift");
    EXPECT_FALSE(module.isTop);

    // One expected node row: identifier, class name, whether the node has instance data, and its
    // port count. Rows are listed in the node table's index order.
    struct NodeRow
    {
        const char *identifier, *className;
        bool instance;
        size_t ports;
    };
    const NodeRow nodes[] = {
        {"PublishedInputsTrigger", "zel.event.spinOffEvent2", false, 3},
        {"PublishedInputs", "zel.in.1.Key.ZelKey", false, 3},
        {"ReceiveKeyboardButtons15", "zel.keyboard.button2", true, 7},
        {"ReceiveKeyboardButtons16", "zel.keyboard.button2", true, 7},
        {"ManuallyFirableTrigger", "zel.event.spinOffEvent2", false, 3},
        {"PublishedOutputs", "zel.out.2.Increment.Decrement.event.event", false, 4},
    };
    // Asserted rather than expected so that the loop below never indexes past the end of
    // `module.nodes` when the counts differ.
    ASSERT_EQ(module.nodes.size(), std::size(nodes));
    for (size_t n = 0; n < std::size(nodes); ++n)
    {
        SCOPED_TRACE(nodes[n].identifier);
        EXPECT_EQ(module.nodes[n].identifier, nodes[n].identifier);
        EXPECT_EQ(module.nodes[n].className, nodes[n].className);
        // Only the two keyboard button nodes carry instance data; the spin-off, published-port and
        // published-output nodes do not.
        EXPECT_EQ(module.nodes[n].hasInstanceData, nodes[n].instance);
        EXPECT_FALSE(module.nodes[n].isComposition);
        EXPECT_EQ(module.nodes[n].ports.size(), nodes[n].ports);
    }

    // 27 is the sum of the six rows' port counts: 3 + 3 + 7 + 7 + 3 + 4.
    EXPECT_EQ(countPorts(module, [](const Port &) { return true; }), 27u);
    // A port with a non-null type has a value slot; the other 17 of the 27 carry only events.
    EXPECT_EQ(countPorts(module, [](const Port &p) { return p.type != nullptr; }), 10u) << "value slots";
    // Six of the ten typed ports have four-byte slots, so the other four have slots of another
    // size.
    EXPECT_EQ(countPorts(module, [](const Port &p) { return p.type && p.type->slotSize == 4; }), 6u);
    // A constant is a port whose `initial` JSON text is not empty. An empty string means "no
    // constant", not an empty value.
    EXPECT_EQ(countPorts(module, [](const Port &p) { return !p.initial.empty(); }), 6u) << "constants";
    // `initial` keeps the JSON text as written, quotes included. Port 3 is the one the fake button
    // class reads as its modifier key. Here ReceiveKeyboardButtons16 (node 3) has "none" and
    // ReceiveKeyboardButtons15 (node 2) has "shift".
    EXPECT_EQ(module.nodes[3].ports[3].initial, "\"none\"");
    EXPECT_EQ(module.nodes[2].ports[3].initial, "\"shift\"");
    // Of the six cables only two carry data; the other four carry only events.
    EXPECT_EQ(module.cables.size(), 6u);
    EXPECT_EQ(std::count_if(module.cables.begin(), module.cables.end(), [](const Cable &c) { return c.carriesData; }),
              2);
    // Cable order is kept from the graph, so the first cable's destination is node 3, not node 2.
    EXPECT_EQ(module.cables[0].toNode, 3u) << "KeyOut feeds ReceiveKeyboardButtons16 first";

    // One expected trigger row: its port identifier, thread bounds, chain count and the sorted
    // node indices it locks when its event starts.
    struct TriggerRow
    {
        const char *port;
        int64_t minThreads, maxThreads;
        size_t chains;
        std::vector<uint64_t> lockSet;
    };
    // Each button trigger locks its own node and node 5, the published outputs. The
    // published-inputs trigger locks nothing up front, because its chains carry the locks. The
    // manually firable trigger locks only its own node, 4.
    const TriggerRow triggers[] = {
        {"ReceiveKeyboardButtons15:pressed", 1, 1, 1, {2, 5}},
        {"ReceiveKeyboardButtons15:released", 1, 1, 1, {2, 5}},
        {"ReceiveKeyboardButtons16:pressed", 1, 1, 1, {3, 5}},
        {"ReceiveKeyboardButtons16:released", 1, 1, 1, {3, 5}},
        {"PublishedInputsTrigger:spunOff", 1, 2, 4, {}},
        {"ManuallyFirableTrigger:spunOff", 1, 1, 0, {4}},
    };
    // Asserted so that `module.triggers[t]` below stays in range.
    ASSERT_EQ(module.triggers.size(), std::size(triggers));
    for (size_t t = 0; t < std::size(triggers); ++t)
    {
        const Trigger &trigger = module.triggers[t];
        SCOPED_TRACE(triggers[t].port);
        EXPECT_EQ(trigger.identifier, triggers[t].port);
        EXPECT_EQ(trigger.minThreads, triggers[t].minThreads);
        EXPECT_EQ(trigger.maxThreads, triggers[t].maxThreads);
        EXPECT_EQ(trigger.chains.size(), triggers[t].chains);
        EXPECT_EQ(trigger.lockSet, triggers[t].lockSet);
        // Each trigger's port has its own queue, named by the fixed prefix followed by the trigger
        // identifier.
        EXPECT_EQ(module.nodes[trigger.node].ports[trigger.port].queueName,
                  std::string("org.zel.composition.") + triggers[t].port);
        // The context function name is the worker name followed by "#trigger" for every trigger of
        // this module.
        EXPECT_EQ(trigger.contextFunction, trigger.workerName + "#trigger");
    }
    // A trigger's worker name joins the module key, the node identifier and the port name with
    // double underscores.
    EXPECT_EQ(module.triggers[0].workerName, "key_shift_noshift__ReceiveKeyboardButtons15__pressed");
    // Button triggers come first in the table, then the published-inputs trigger at index 4 and
    // the manually firable spin-off at index 5.
    EXPECT_EQ(module.triggers[4].kind, TriggerKind::publishedInputs);
    EXPECT_EQ(module.triggers[5].kind, TriggerKind::spunOff);

    // The published-inputs trigger's chains, their lock points and who schedules whom.
    const Trigger &published = module.triggers[4];
    // Chain 0 runs inside the trigger's own worker, and no other chain starts without waiting for
    // an upstream chain.
    EXPECT_EQ(published.inlineChain, 0u);
    EXPECT_TRUE(published.otherRoots.empty());
    // Four chains of one node each. PublishedInputs feeds both buttons, and both buttons feed
    // PublishedOutputs.
    const std::vector<std::vector<std::string>> chainNodes = {
        {"PublishedInputs"}, {"ReceiveKeyboardButtons16"}, {"ReceiveKeyboardButtons15"}, {"PublishedOutputs"}};
    // Chains 1 and 2 wait for chain 0; chain 3 waits for both button chains 1 and 2.
    const std::vector<std::vector<uint64_t>> upstream = {{}, {0}, {0}, {1, 2}};
    // `locks.back()` is what each chain's last node claims before its transmit. PublishedInputs
    // claims both buttons and the outputs {2, 3, 5}, each button claims the outputs {5}, and
    // PublishedOutputs claims nothing.
    const std::vector<std::vector<uint64_t>> endLocks = {{2, 3, 5}, {5}, {5}, {}};
    // Chain 3 is scheduled once, at the end of chain 1, even though it also waits for chain 2.
    // Chain 2 therefore schedules nothing.
    const std::vector<std::vector<uint32_t>> schedules = {{1, 2}, {3}, {}, {}};
    for (size_t c = 0; c < 4; ++c)
    {
        SCOPED_TRACE(c);
        EXPECT_EQ(identifiers(module, published.chains[c].nodes), chainNodes[c]);
        EXPECT_EQ(published.chains[c].upstream, upstream[c]);
        EXPECT_EQ(published.chains[c].locks.back(), endLocks[c]);
        EXPECT_EQ(published.chains[c].schedules, schedules[c]);
    }
    // A chain's worker name joins the trigger's node and port with the chain's first node and
    // "worker".
    EXPECT_EQ(published.chains[1].workerName, "PublishedInputsTrigger__spunOff__ReceiveKeyboardButtons16__worker");
    for (size_t t = 0; t < 4; ++t)
        EXPECT_FALSE(module.triggers[t].nodeStaysLocked);

    // Locks outside events: the data-only pass from PublishedInputs claims {2, 3} and lets each
    // button go after its trigger update.
    ASSERT_EQ(module.passes.size(), 1u);
    // The one data-only pass starts at PublishedInputs and locks both button nodes, 2 and 3, but
    // not the outputs.
    EXPECT_EQ(module.passes[0].lockSet, (std::vector<uint64_t>{2, 3}));
    // The steps are reduced to (operation, node) pairs so that the whole sequence compares in one
    // expectation.
    std::vector<std::pair<int, uint32_t>> steps;
    for (const PassStep &step : module.passes[0].steps)
        steps.emplace_back(step.op, step.node);
    // The pass runs PublishedInputs (node 1), then updates each button and releases it before
    // moving to the next, so node 2 is let go before node 3 is touched.
    EXPECT_EQ(steps, (std::vector<std::pair<int, uint32_t>>{
                         {PassStep::run, 1}, {PassStep::update, 2}, {PassStep::unlock, 2}, {PassStep::update, 3},
                         {PassStep::unlock, 3}}));
    EXPECT_EQ(module.setupPasses.size(), 1u);
    // The stateful order lists the two button nodes, ReceiveKeyboardButtons15 before
    // ReceiveKeyboardButtons16.
    EXPECT_EQ(identifiers(module, module.stateful),
              (std::vector<std::string>{"ReceiveKeyboardButtons15", "ReceiveKeyboardButtons16"}));
    // `allNodes` holds every node index 0 to 5 in order.
    EXPECT_EQ(module.allNodes, (std::vector<uint64_t>{0, 1, 2, 3, 4, 5}));
    ASSERT_EQ(module.publishedInputs.size(), 1u);
    EXPECT_EQ(module.publishedInputs[0].name, "Key");
    ASSERT_EQ(module.publishedOutputs.size(), 2u);
    // The second published output has a null type because it carries only events; the first is
    // checked only for count.
    EXPECT_EQ(module.publishedOutputs[1].type, nullptr) << "Decrement carries only events";

    // The details string is compared byte for byte, so key order, escaping and the dependency
    // order all count. Dependencies are in byte order, which is why "ZelKey" comes before the
    // lowercase class names. The buttons' portContextIndex values 5 and 6 match the trigger ports
    // the fake button class reads, and the spin-offs' index 2 matches spunOff's port position.
    EXPECT_EQ(module.details,
              "{\"title\":\"Key_shift_noshift\",\"description\":\"\",\"keywords\":[],\"dependencies\":[\"ZelKey\","
              "\"zel.event.spinOffEvent2\",\"zel.in.1.Key.ZelKey\",\"zel.keyboard.button2\","
              "\"zel.out.2.Increment.Decrement.event.event\"],\"compatibility\":null,\"node\":{\"triggers\":["
              "{\"nodeIndex\":2,\"nodeIdentifier\":\"ReceiveKeyboardButtons15\",\"nodeClassName\":\"zel.keyboard."
              "button2\",\"portName\":\"pressed\",\"portContextIndex\":5,\"eventThrottling\":\"enqueue\",\"dataType\":"
              "\"event\",\"minWorkerThreadsNeeded\":1,\"maxWorkerThreadsNeeded\":1,\"chainCount\":1},"
              "{\"nodeIndex\":2,\"nodeIdentifier\":\"ReceiveKeyboardButtons15\",\"nodeClassName\":\"zel.keyboard."
              "button2\",\"portName\":\"released\",\"portContextIndex\":6,\"eventThrottling\":\"enqueue\",\"dataType\":"
              "\"event\",\"minWorkerThreadsNeeded\":1,\"maxWorkerThreadsNeeded\":1,\"chainCount\":1},"
              "{\"nodeIndex\":3,\"nodeIdentifier\":\"ReceiveKeyboardButtons16\",\"nodeClassName\":\"zel.keyboard."
              "button2\",\"portName\":\"pressed\",\"portContextIndex\":5,\"eventThrottling\":\"enqueue\",\"dataType\":"
              "\"event\",\"minWorkerThreadsNeeded\":1,\"maxWorkerThreadsNeeded\":1,\"chainCount\":1},"
              "{\"nodeIndex\":3,\"nodeIdentifier\":\"ReceiveKeyboardButtons16\",\"nodeClassName\":\"zel.keyboard."
              "button2\",\"portName\":\"released\",\"portContextIndex\":6,\"eventThrottling\":\"enqueue\",\"dataType\":"
              "\"event\",\"minWorkerThreadsNeeded\":1,\"maxWorkerThreadsNeeded\":1,\"chainCount\":1},"
              "{\"nodeIndex\":0,\"nodeIdentifier\":\"PublishedInputsTrigger\",\"nodeClassName\":\"zel.event."
              "spinOffEvent2\",\"portName\":\"spunOff\",\"portContextIndex\":2,\"eventThrottling\":\"enqueue\","
              "\"dataType\":\"event\",\"minWorkerThreadsNeeded\":1,\"maxWorkerThreadsNeeded\":2,\"chainCount\":4},"
              "{\"nodeIndex\":4,\"nodeIdentifier\":\"ManuallyFirableTrigger\",\"nodeClassName\":\"zel.event."
              "spinOffEvent2\",\"portName\":\"spunOff\",\"portContextIndex\":2,\"eventThrottling\":\"enqueue\","
              "\"dataType\":\"event\",\"minWorkerThreadsNeeded\":1,\"maxWorkerThreadsNeeded\":1,\"chainCount\":0}],"
              "\"nodes\":{\"PublishedInputsTrigger\":\"zel.event.spinOffEvent2\",\"PublishedInputs\":\"zel.in.1.Key."
              "ZelKey\",\"ReceiveKeyboardButtons15\":\"zel.keyboard.button2\",\"ReceiveKeyboardButtons16\":\"zel."
              "keyboard.button2\",\"ManuallyFirableTrigger\":\"zel.event.spinOffEvent2\",\"PublishedOutputs\":\"zel."
              "out.2.Increment.Decrement.event.event\"}}}");
}

// Starts from a graph that loads and applies one text replacement per case. Each edited graph must
// make `loadModule` return null and log a message containing the case's text.
TEST(CompositionGraph, TheLoaderRefusesGraphsThatCannotRun)
{
    // A valid top graph, then one slip at a time.
    const std::string valid = R"({"module": "K", "kind": "top", "title": "T", "types": ["ZelKey", "event"],
      "nodes": [{"id": "A", "class": "c", "context": [0, 0, 0], "ports": [["refresh", "in", 1], ["go", "trigger", 1]]},
                {"id": "B", "class": "c", "context": [0, 0, 0], "ports": [["refresh", "in", 1], ["key", "in", 0]]}],
      "cables": [["A:go", "B:refresh"]],
      "triggers": [{"port": "A:go", "threads": [1, 1], "lock": [0, 1], "chains": [{"nodes": ["B"]}]}]})";
    // One refusal case: the text to find in the valid graph, its replacement, and a fragment the
    // loader's log must contain.
    struct Case
    {
        const char *from, *to, *message;
    };
    // In order the cases cover: a type list not ending in "event" (port types index this list and
    // the last entry marks event-only ports); an unknown type; a cable into B's refresh turned
    // into an output; A's port 0 not named refresh; a lock set without the trigger's own node 0; a
    // descending lock set; a cable to a missing port; a trigger port missing from the trigger
    // table; a chain naming chain 0 as its upstream; and a subcomposition without a
    // PublishedInputsTrigger node.
    const Case cases[] = {
        {"\"ZelKey\", \"event\"", "\"ZelKey\"", "must end with \"event\""},
        {"\"ZelKey\", \"event\"", "\"NoSuchType\", \"event\"", "no type \"NoSuchType\""},
        {"[\"refresh\", \"in\", 1], [\"key\"", "[\"refresh\", \"out\", 1], [\"key\"", "not output to input"},
        {"[\"refresh\", \"in\", 1], [\"go\"", "[\"fresh\", \"in\", 1], [\"go\"", "is not refresh"},
        {"\"lock\": [0, 1]", "\"lock\": [1]", "lacks the trigger's own node"},
        {"\"lock\": [0, 1]", "\"lock\": [1, 0]", "not in ascending node order"},
        {"[\"A:go\", \"B:refresh\"]", "[\"A:go\", \"B:nothing\"]", "no port \"B:nothing\""},
        {"\"triggers\": [{\"port\": \"A:go\", \"threads\": [1, 1], \"lock\": [0, 1], \"chains\": [{\"nodes\": [\"B\"]}]}]",
         "\"triggers\": []", "missing from the trigger table"},
        {"\"nodes\": [\"B\"]", "\"nodes\": [\"B\"], \"upstream\": [0]", "upstream chain outside"},
        {"\"kind\": \"top\"", "\"kind\": \"subcomposition\"", "needs the node PublishedInputsTrigger"},
    };
    // The unmodified graph must load, so any refusal below comes from the one edit. The unique_ptr
    // deletes what `loadModule` returns.
    EXPECT_NE(std::unique_ptr<Module>(loadModule("K", valid.c_str(), {})), nullptr);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.message);
        std::string graph = valid;
        // If a case's `from` text no longer appears in the valid graph, this fails the case
        // instead of passing with no edit made.
        size_t at = graph.find(c.from);
        ASSERT_NE(at, std::string::npos);
        // Only the first occurrence is replaced. For the lock cases that is the single trigger's
        // lock list.
        graph.replace(at, strlen(c.from), c.to);
        // The capture is scoped to one case, so each case's message check sees only the messages
        // from its own load.
        ZelLogCapture log;
        EXPECT_EQ(std::unique_ptr<Module>(loadModule("K", graph.c_str(), {})), nullptr);
        // On failure, the first captured message is printed to show what the loader reported
        // instead.
        EXPECT_TRUE(log.contains(c.message)) << (log.messages().empty() ? "" : log.messages()[0]);
    }
}

// In the graph, T's trigger reaches A and B; B feeds C, and both A and C feed D.
TEST(CompositionGraph, ChainsAreScheduledByADepthFirstWalkOverTheRootChains)
{
    // Chains 0 and 1 are roots (1 runs in the trigger worker, 0 is scheduled by it); chain 3
    // waits for 0 and 2 and is scheduled at the end of 0, before 2 is scheduled at the end of 1.
    const char *graph = R"({"module": "W", "kind": "top", "title": "W", "types": ["event"],
      "nodes": [{"id": "T", "class": "c", "context": [0, 0, 0], "ports": [["refresh", "in", 0], ["go", "trigger", 0], ["out", "out", 0]]},
                {"id": "A", "class": "c", "context": [0, 0, 0], "ports": [["refresh", "in", 0], ["out", "out", 0]]},
                {"id": "B", "class": "c", "context": [0, 0, 0], "ports": [["refresh", "in", 0], ["out", "out", 0]]},
                {"id": "C", "class": "c", "context": [0, 0, 0], "ports": [["refresh", "in", 0], ["out", "out", 0]]},
                {"id": "D", "class": "c", "context": [0, 0, 0], "ports": [["refresh", "in", 0]]}],
      "cables": [["T:go", "A:refresh"], ["T:go", "B:refresh"], ["B:out", "C:refresh"], ["A:out", "D:refresh"],
                 ["C:out", "D:refresh"]],
      "triggers": [{"port": "T:go", "threads": [1, 1], "lock": [0, 1, 2, 3, 4], "chains": [
        {"nodes": [{"node": "A", "lock": ["D"]}]}, {"nodes": ["B"]}, {"nodes": [{"node": "C", "lock": [4]}], "upstream": [1]},
        {"nodes": ["D"], "upstream": [0, 2]}]}]})";
    // The third argument is empty; this module loads from its graph text alone.
    std::unique_ptr<Module> module(loadModule("W", graph, {}));
    ASSERT_NE(module, nullptr);
    const Trigger &trigger = module->triggers[0];
    EXPECT_EQ(trigger.inlineChain, 1u);
    // Chain 0 is the only root besides the inline chain, so it is the only chain the trigger
    // worker schedules directly.
    EXPECT_EQ(trigger.otherRoots, (std::vector<uint32_t>{0}));
    // Chain 3 appears only in chain 0's list, so it is scheduled once although it waits for two
    // chains.
    EXPECT_EQ(trigger.chains[0].schedules, (std::vector<uint32_t>{3}));
    EXPECT_EQ(trigger.chains[1].schedules, (std::vector<uint32_t>{2}));
    EXPECT_TRUE(trigger.chains[2].schedules.empty());
    EXPECT_EQ(trigger.chains[1].locks[0], (std::vector<uint64_t>{})) << "a chain's last node locks nothing unless told";
    // A lock given by node identifier ("D") resolves to the same index as one given by number, 4.
    EXPECT_EQ(trigger.chains[0].locks[0], (std::vector<uint64_t>{4}));
    EXPECT_FALSE(trigger.nodeStaysLocked);
}

namespace {

/// The stateful-node order, in its runs of one class.
std::vector<std::string> statefulOrder()
{
    // Prefixes `stem` to each suffix in place. Suffixes are listed in string order, so "10" and
    // "11" come before "2", and an empty suffix gives the bare stem.
    auto numbered = [](const std::string &stem, std::vector<std::string> suffixes) {
        for (std::string &suffix : suffixes)
            suffix = stem + suffix;
        return suffixes;
    };
    // Each inner list is one run of the expected order; the runs are joined unchanged.
    std::vector<std::vector<std::string>> runs = {
        numbered("MakeTextLayer", {"", "10", "11", "2", "3", "4", "5", "6", "7", "8", "9"}),
        {"RenderImageToWindow"},
        numbered("ReceiveKeyboardButtons", {"", "10", "2", "3", "4", "5", "6", "7", "8", "9"}),
        {"RenderLayersToWindow"},
        {"RotateImage"},
        {"AllowFirstEvent"},
        {"Count"},
        {"Count2", "Count3"},
        numbered("CountWithinRange", {"", "2", "5", "6"}),
        numbered("FireOnStart", {"", "10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "2", "20", "21",
                                 "22", "23", "25", "3", "4", "5", "6", "7", "8", "9"}),
        numbered("KeyShiftNoshift", {"", "10", "11", "12", "13", "14", "16", "2", "3", "4", "5", "6", "7", "8", "9"}),
        {"Keyhamdler1minus1"},
        numbered("Keyhamdler", {"10", "11", "12", "13"}),
        {"Keyhamdler1minus12"},
        {"KeyhamdlerInt2"},
        numbered("Keyhamdler", {"2", "3", "4", "5", "6", "7", "8", "9"}),
        {"MakeImageWithShadertoy"},
    };
    // Flattens the runs into one list in the given order, for comparison with `identifiers(module,
    // module.stateful)`.
    std::vector<std::string> order;
    for (const auto &run : runs)
        order.insert(order.end(), run.begin(), run.end());
    return order;
}

// Takes the text before ':' as the node identifier, finds the node through `nodeByIdentifier`,
// then scans that node's ports for the full identifier. For "Keyhamdler9:Scale" it searches node
// "Keyhamdler9". An unknown node makes `at` throw `std::out_of_range`; an unknown port throws
// `runtime_error`.
const Port &portOf(const Module &module, const std::string &identifier)
{
    const Node &node = module.nodes[module.nodeByIdentifier.at(identifier.substr(0, identifier.find(':')))];
    for (const Port &port : node.ports)
        if (port.identifier == identifier)
            return port;
    throw std::runtime_error("no port " + identifier);
}

// What the tables of a parameter editor state, to be recomputed from its graph.
struct EditorNode
{
    // Expected identifier and class name of one editor node, in node-table order.
    const char *identifier, *className;
    // Expected value of the node's `hasInstanceData`.
    bool instance;
    // Expected port count, which the editor's `ports` total must sum to.
    size_t ports;
};

struct EditorChain
{
    // The chain's nodes in the order they run.
    std::vector<std::string> nodes;
    std::vector<std::vector<uint64_t>> locks;  // what each node locks before its transmit
    // Indices of the chains this chain waits for.
    std::vector<uint64_t> upstream;
    // Indices of the chains scheduled at the end of this chain.
    std::vector<uint32_t> schedules;
};

struct EditorPass
{
    // Identifier of the node the pass starts from, used to find the pass through `passByNode`.
    const char *from;
    // The sorted node indices the pass locks; each must be unlocked exactly once by its steps.
    std::vector<uint64_t> lockSet;
    std::vector<std::string> steps;  // "run <node>" or "unlock <node>"
};

struct EditorTables
{
    // `key` is the name the module is registered under; `title` is the title expected in its
    // details JSON.
    const char *key, *title;
    std::vector<EditorNode> nodes;
    // Totals over the whole module: all ports, typed ports, non-empty constants, cables, and
    // cables whose source node is in no chain.
    size_t ports, slots, constantCount, cables, dataOnlyCables;
    // Published input names in table order; they match the published-input node's input ports.
    std::vector<std::string> publishedInputs;
    std::vector<std::string> portTypes;  // the published ports' types, which the details list
    // Expected maximum thread count of the published-inputs trigger.
    int64_t maxThreads;
    // Trigger identifiers in trigger-table order. The three editors do not all list the two
    // spin-offs in the same order.
    std::vector<std::string> triggerOrder;
    // Chains of the published-inputs trigger, indexed as in the trigger.
    std::vector<EditorChain> chains;
    // One entry per data-only pass, found by its start node rather than by position.
    std::vector<EditorPass> passes;
    std::vector<std::string> setup;  // the node each set-up pass starts from
    std::vector<std::pair<std::string, std::string>> constants;  // port, initial JSON text
};

// The published-input class names encode the input count, the input names, then their types. The
// node has refresh plus one input and one "Out" output per name, so 8 names give 1 + 8 + 8 = 17
// ports, 7 give 15, and 5 give 11.
const char *const realInputs =
    "zel.in.8.Position.Initialvalue.Title.Minimum.Maximum.Increment.Decrement.Scale.ZelPoint2d.ZelReal.ZelText."
    "ZelReal.ZelReal.ZelReal.ZelReal.ZelReal";
const char *const integerInputs =
    "zel.in.7.Position.Initialvalue.Title.Minimum.Maximum.Increment.Decrement.ZelPoint2d.ZelReal.ZelText.ZelReal."
    "ZelReal.ZelReal.ZelReal";
const char *const switchInputs =
    "zel.in.5.Position.Initialvalue.Title.Increment.Decrement.ZelPoint2d.ZelReal.ZelText.ZelInteger.ZelInteger";
// Class of each editor's published-output node, which has 4 ports.
const char *const editorOutputs = "zel.out.2.Text.Layer.ZelText.ZelLayer";
// Class of both the published-inputs trigger node and the manually firable trigger node, 3 ports
// each.
const char *const spinOff = "zel.event.spinOffEvent2";
// The title constant as JSON text, escaped once for C++ and once for JSON; it is compared byte for
// byte.
const char *const title = "\"\\\"a\\\" - Projector tilt angle : \"";
const char *const font = "{\"fontName\":\"Avenir-Medium\",\"pointSize\":24}";
// Constants are compared byte for byte, so the long digit string of y must match exactly as
// stored.
const char *const position = "{\"x\":0,\"y\":0.20000000298023224}";

// Built once on first use and shared by every later call. Holds the full expected tables of three
// parameter editors: keyhamdler, keyhamdler_int and keyhamdler_1minus1.
const std::vector<EditorTables> &editorTables()
{
    // Each row's port total equals the sum of its node rows; for keyhamdler, 3 + 17 + 3 + 4 × 8 +
    // 8 + 8 + 3 + 9 + 9 + 4 + 3 + 4 + 4 = 107. Each chain's `locks` has one entry per chain node.
    // A constant expected as "" asserts that the port has none.
    static const std::vector<EditorTables> tables = {
        {"keyhamdler", "Keyhamdler",
         {{"PublishedInputsTrigger", spinOff, false, 3},
          {"PublishedInputs", realInputs, false, 17},
          {"ShareValue", "zel.data.share.ZelReal", false, 3},
          {"MakeList3", "zel.list.make.2.ZelReal", false, 4},
          {"MakeDictionary", "zel.dictionary.make.ZelText.ZelReal", false, 4},
          {"Calculate", "zel.math.calculate", false, 4},
          {"MakeList5", "zel.list.make.2.ZelReal", false, 4},
          {"MakeList4", "zel.list.make.2.ZelText", false, 4},
          {"MakeList2", "zel.list.make.2.ZelText", false, 4},
          {"MakeDictionary2", "zel.dictionary.make.ZelText.ZelReal", false, 4},
          {"Calculate2", "zel.math.calculate", false, 4},
          {"CountWithinRange4", "zel.math.countWithinRange.ZelReal", true, 8},
          {"FormatNumber9", "zel.text.format.number", false, 8},
          {"ShareValue2", "zel.data.share.ZelPoint2d", false, 3},
          {"MakeTextLayer11", "zel.layer.make.text2", true, 9},
          {"MakeTextLayer6", "zel.layer.make.text2", true, 9},
          {"MakeList", "zel.list.make.2.ZelLayer", false, 4},
          {"ManuallyFirableTrigger", spinOff, false, 3},
          {"CombineLayers", "zel.layer.combine", true, 4},
          {"PublishedOutputs", editorOutputs, false, 4}},
         107, 82, 32, 27, 2,
         {"Position", "Initialvalue", "Title", "Minimum", "Maximum", "Increment", "Decrement", "Scale"},
         {"ZelLayer", "ZelPoint2d", "ZelReal", "ZelText"},
         4,
         {"ManuallyFirableTrigger:spunOff", "PublishedInputsTrigger:spunOff"},
         {{{"PublishedInputs"}, {{2, 3, 6, 11, 13, 14}}, {}, {1, 2, 3, 4, 5, 7}},
          {{"ShareValue"}, {{3, 6}}, {0}, {}},
          {{"MakeList5", "MakeDictionary2", "Calculate2"}, {{9}, {10}, {11}}, {0, 1}, {}},
          {{"MakeList3", "MakeDictionary", "Calculate"}, {{4}, {5}, {11}}, {0, 1}, {}},
          {{"CountWithinRange4", "FormatNumber9"}, {{12}, {15, 19}}, {0, 2, 3}, {6, 9}},
          {{"ShareValue2"}, {{14, 15}}, {0}, {}},
          {{"MakeTextLayer6"}, {{16}}, {4, 5}, {8}},
          {{"MakeTextLayer11"}, {{16}}, {0, 5}, {}},
          {{"MakeList", "CombineLayers"}, {{18}, {19}}, {6, 7}, {}},
          {{"PublishedOutputs"}, {{}}, {4, 8}, {}}},
         {{"PublishedInputs", {2, 3, 4, 5, 6, 9, 10, 11, 13, 14},
           {"run PublishedInputs", "unlock CountWithinRange4", "run MakeList3", "unlock MakeList3", "run MakeDictionary",
            "unlock MakeDictionary", "unlock Calculate", "run MakeList5", "unlock MakeList5", "run MakeDictionary2",
            "unlock MakeDictionary2", "unlock Calculate2", "unlock MakeTextLayer11", "unlock ShareValue",
            "unlock ShareValue2"}},
          {"MakeList3", {4, 5}, {"run MakeList3", "run MakeDictionary", "unlock MakeDictionary", "unlock Calculate"}},
          {"MakeList2", {4, 5}, {"run MakeList2", "run MakeDictionary", "unlock MakeDictionary", "unlock Calculate"}},
          {"MakeDictionary", {5}, {"run MakeDictionary", "unlock Calculate"}},
          {"MakeList5", {9, 10}, {"run MakeList5", "run MakeDictionary2", "unlock MakeDictionary2", "unlock Calculate2"}},
          {"MakeList4", {9, 10}, {"run MakeList4", "run MakeDictionary2", "unlock MakeDictionary2", "unlock Calculate2"}},
          {"MakeDictionary2", {10}, {"run MakeDictionary2", "unlock Calculate2"}},
          {"MakeList", {18}, {"run MakeList", "unlock CombineLayers"}}},
         {"PublishedInputs", "MakeList", "MakeList2", "MakeList4"},
         {{"Calculate:expression",
           "{\"expressions\":[\"A * B\"],\"inputVariables\":[\"A\",\"B\"],\"outputVariables\":[\"result\"]}"},
          {"CountWithinRange4:wrapMode", "\"saturate\""},
          {"CountWithinRange4:minimum", "-60"},
          {"FormatNumber9:value", "\"1.0\""},
          {"FormatNumber9:minimumDecimalPlaces", "3"},
          {"MakeList5:1", "1"},
          {"MakeList3:1", ""},
          {"MakeList2:2", "\"B\""},
          {"MakeTextLayer11:text", title},
          {"MakeTextLayer11:font", font},
          {"MakeTextLayer6:anchor", "\"left-center\""},
          {"MakeTextLayer6:wrapWidth", "Infinity"},
          {"MakeTextLayer6:rotation", ""},
          {"ShareValue2:value", position},
          {"PublishedInputs:Scale", ""}}},

        {"keyhamdler_int", "Keyhamdler_int",
         {{"PublishedInputsTrigger", spinOff, false, 3},
          {"PublishedInputs", integerInputs, false, 15},
          {"Round", "zel.math.round", false, 3},
          {"Round2", "zel.math.round", false, 3},
          {"Round3", "zel.math.round", false, 3},
          {"Round6", "zel.math.round", false, 3},
          {"Round7", "zel.math.round", false, 3},
          {"CountWithinRange4", "zel.math.countWithinRange.ZelInteger", true, 8},
          {"ConvertIntegerToRealNumber", "zel.type.integer.real", false, 3},
          {"FormatNumber9", "zel.text.format.number", false, 8},
          {"ShareValue2", "zel.data.share.ZelPoint2d", false, 3},
          {"MakeTextLayer11", "zel.layer.make.text2", true, 9},
          {"MakeTextLayer6", "zel.layer.make.text2", true, 9},
          {"MakeList", "zel.list.make.2.ZelLayer", false, 4},
          {"ManuallyFirableTrigger", spinOff, false, 3},
          {"CombineLayers", "zel.layer.combine", true, 4},
          {"PublishedOutputs", editorOutputs, false, 4}},
         88, 66, 30, 22, 0,
         {"Position", "Initialvalue", "Title", "Minimum", "Maximum", "Increment", "Decrement"},
         {"ZelLayer", "ZelPoint2d", "ZelReal", "ZelText"},
         7,
         {"PublishedInputsTrigger:spunOff", "ManuallyFirableTrigger:spunOff"},
         {{{"PublishedInputs"}, {{2, 3, 4, 5, 6, 10, 11}}, {}, {1, 2, 3, 4, 5, 7, 8}},
          {{"Round7"}, {{7}}, {0}, {6}},
          {{"Round6"}, {{7}}, {0}, {}},
          {{"Round3"}, {{7}}, {0}, {}},
          {{"Round2"}, {{7}}, {0}, {}},
          {{"Round"}, {{7}}, {0}, {}},
          {{"CountWithinRange4", "ConvertIntegerToRealNumber", "FormatNumber9"}, {{8}, {9}, {12, 16}}, {1, 2, 3, 4, 5},
           {9, 11}},
          {{"ShareValue2"}, {{11, 12}}, {0}, {}},
          {{"MakeTextLayer11"}, {{13}}, {0, 7}, {}},
          {{"MakeTextLayer6"}, {{13}}, {6, 7}, {10}},
          {{"MakeList", "CombineLayers"}, {{15}, {16}}, {8, 9}, {}},
          {{"PublishedOutputs"}, {{}}, {6, 10}, {}}},
         {{"PublishedInputs", {2, 3, 4, 5, 6, 10, 11},
           {"run PublishedInputs", "unlock MakeTextLayer11", "unlock Round", "unlock Round2", "unlock Round3",
            "unlock Round6", "unlock Round7", "unlock ShareValue2"}},
          {"MakeList", {15}, {"run MakeList", "unlock CombineLayers"}}},
         {"MakeList", "PublishedInputs"},
         {{"Round:real", "-60"},
          {"Round6:real", "1"},
          {"Round7:real", ""},
          {"CountWithinRange4:maximum", "10"},
          {"CountWithinRange4:wrapMode", "\"wrap\""},
          {"ConvertIntegerToRealNumber:integer", "0"},
          {"FormatNumber9:decimalPlaces", "0"},
          {"FormatNumber9:showThousandSeparator", "false"},
          {"MakeTextLayer11:text", title},
          {"MakeTextLayer11:center", "{\"x\":0.0,\"y\":0.0}"},
          {"MakeTextLayer6:text", "\"Hello World!\""},
          {"MakeTextLayer6:opacity", "1.0"},
          {"ShareValue2:value", position}}},

        {"keyhamdler_1minus1", "Keyhamdler_ 1minus 1",
         {{"PublishedInputsTrigger", spinOff, false, 3},
          {"PublishedInputs", switchInputs, false, 11},
          {"MakeList5", "zel.list.make.1.ZelText", false, 3},
          {"MakeList2", "zel.list.make.1.ZelReal", false, 3},
          {"MakeDictionary", "zel.dictionary.make.ZelText.ZelReal", false, 4},
          {"Calculate", "zel.math.calculate", false, 4},
          {"Round", "zel.math.round", false, 3},
          {"CountWithinRange4", "zel.math.countWithinRange.ZelInteger", true, 8},
          {"ConvertIntegerToRealNumber", "zel.type.integer.real", false, 3},
          {"FormatNumber9", "zel.text.format.number", false, 8},
          {"ConvertTextToReal", "zel.type.text.real", false, 3},
          {"MakeList4", "zel.list.make.1.ZelReal", false, 3},
          {"MakeList3", "zel.list.make.1.ZelText", false, 3},
          {"MakeDictionary2", "zel.dictionary.make.ZelText.ZelReal", false, 4},
          {"Calculate2", "zel.math.calculate", false, 4},
          {"ShareValue2", "zel.data.share.ZelPoint2d", false, 3},
          {"MakeTextLayer11", "zel.layer.make.text2", true, 9},
          {"SummarizeValue2", "zel.data.summarize.ZelReal", false, 3},
          {"MakeTextLayer6", "zel.layer.make.text2", true, 9},
          {"MakeList", "zel.list.make.2.ZelLayer", false, 4},
          {"ManuallyFirableTrigger", spinOff, false, 3},
          {"CombineLayers", "zel.layer.combine", true, 4},
          {"SummarizeValue", "zel.data.summarize.ZelReal", false, 3},
          {"PublishedOutputs", editorOutputs, false, 4}},
         109, 80, 33, 27, 2,
         {"Position", "Initialvalue", "Title", "Increment", "Decrement"},
         {"ZelInteger", "ZelLayer", "ZelPoint2d", "ZelReal", "ZelText"},
         4,
         {"PublishedInputsTrigger:spunOff", "ManuallyFirableTrigger:spunOff"},
         {{{"PublishedInputs"}, {{3, 7, 15, 16}}, {}, {1, 2, 3, 5}},
          {{"MakeList2", "MakeDictionary", "Calculate", "Round"}, {{4}, {5}, {6}, {7}}, {0}, {}},
          {{"CountWithinRange4", "ConvertIntegerToRealNumber", "FormatNumber9", "ConvertTextToReal", "MakeList4",
            "MakeDictionary2", "Calculate2"},
           {{8}, {9}, {10}, {11}, {13}, {14}, {17, 22}}, {0, 1}, {4, 8}},
          {{"ShareValue2"}, {{16, 18}}, {0}, {}},
          {{"SummarizeValue2"}, {{18}}, {2}, {6}},
          {{"MakeTextLayer11"}, {{19}}, {0, 3}, {}},
          {{"MakeTextLayer6"}, {{19}}, {3, 4}, {7}},
          {{"MakeList", "CombineLayers"}, {{21}, {23}}, {5, 6}, {9}},
          {{"SummarizeValue"}, {{23}}, {2}, {}},
          {{"PublishedOutputs"}, {{}}, {7, 8}, {}}},
         {{"PublishedInputs", {3, 4, 5, 7, 15, 16},
           {"run PublishedInputs", "unlock CountWithinRange4", "run MakeList2", "unlock MakeList2", "run MakeDictionary",
            "unlock MakeDictionary", "unlock Calculate", "unlock MakeTextLayer11", "unlock ShareValue2"}},
          {"MakeList5", {13, 14}, {"run MakeList5", "run MakeDictionary2", "unlock MakeDictionary2", "unlock Calculate2"}},
          {"MakeList2", {4, 5}, {"run MakeList2", "run MakeDictionary", "unlock MakeDictionary", "unlock Calculate"}},
          {"MakeDictionary", {5}, {"run MakeDictionary", "unlock Calculate"}},
          {"MakeList4", {13, 14}, {"run MakeList4", "run MakeDictionary2", "unlock MakeDictionary2", "unlock Calculate2"}},
          {"MakeList3", {4, 5}, {"run MakeList3", "run MakeDictionary", "unlock MakeDictionary", "unlock Calculate"}},
          {"MakeDictionary2", {14}, {"run MakeDictionary2", "unlock Calculate2"}},
          {"MakeList", {21}, {"run MakeList", "unlock CombineLayers"}}},
         {"MakeList", "MakeList3", "MakeList4", "MakeList5", "PublishedInputs"},
         {{"Calculate:expression",
           "{\"expressions\":[\"(A+1)\\/2\"],\"inputVariables\":[\"A\"],\"outputVariables\":[\"result\"]}"},
          {"Calculate2:expression",
           "{\"expressions\":[\"2*A-1\"],\"inputVariables\":[\"A\"],\"outputVariables\":[\"result\"]}"},
          {"Round:real", "0.0"},
          {"MakeList2:1", "0"},
          {"MakeList4:1", ""},
          {"MakeList5:1", "\"A\""},
          {"CountWithinRange4:maximum", "1"},
          {"ConvertTextToReal:text", "\"\""},
          {"FormatNumber9:value", "\"1.0\""},
          {"MakeTextLayer11:text", title},
          {"MakeTextLayer11:wrapWidth", "Infinity"},
          {"MakeTextLayer6:font", font},
          {"MakeTextLayer6:rotation", ""},
          {"ShareValue2:value", position}}},
    };
    return tables;
}

// Turns a pass step into "run X", "unlock X" or "update X". Any operation other than run or unlock
// prints as "update", which only the key_shift_noshift pass is shown to use.
std::string stepText(const Module &module, const PassStep &step)
{
    return std::string(step.op == PassStep::run ? "run " : step.op == PassStep::unlock ? "unlock " : "update ") +
           module.nodes[step.node].identifier;
}

}  // namespace

// Checks the top composition's tables in bulk: node and port counts, the type table, node kinds,
// triggers and thread counts, the stateful order and its lifecycle reach, and the data-only
// passes.
TEST(CompositionGraph, TopHoldsWhatItsTablesState)
{
    const Module &module = load("QuillanezAdiREx86_64");
    EXPECT_TRUE(module.isTop);
    // Node 106 is Keyhamdler9 with 11 ports: refresh, eight published inputs (Position through
    // Scale, so Scale is port 8) and two outputs.
    ASSERT_EQ(module.nodes.size(), 220u);
    EXPECT_EQ(module.nodes.front().identifier, "RenderImageToWindow");
    EXPECT_EQ(module.nodes.back().identifier, "SummarizeValue3");
    EXPECT_EQ(module.nodeByIdentifier.at("Keyhamdler9"), 106u);
    EXPECT_EQ(module.nodes[106].ports.size(), 11u);
    EXPECT_EQ(module.nodes[106].ports[8].identifier, "Keyhamdler9:Scale");

    // Ports: 1136, every port 0 refresh (event only, no constant) and no other refresh; 834 with
    // a value slot; 417 constants, all on inputs.
    EXPECT_EQ(countPorts(module, [](const Port &) { return true; }), 1136u);
    // 220 refresh ports for 220 nodes; the loop below pins each one to port 0.
    EXPECT_EQ(countPorts(module, [](const Port &p) { return p.name == "refresh"; }), 220u);
    for (const Node &node : module.nodes)
        EXPECT_TRUE(node.ports[0].name == "refresh" && !node.ports[0].type && node.ports[0].initial.empty())
            << node.identifier;
    // 834 typed plus 302 event-only ports make the 1136 total.
    EXPECT_EQ(countPorts(module, [](const Port &p) { return p.type != nullptr; }), 834u);
    EXPECT_EQ(countPorts(module, [](const Port &p) { return p.type == nullptr; }), 302u);
    EXPECT_EQ(countPorts(module, [](const Port &p) { return !p.initial.empty(); }), 417u);
    // No output or trigger port has a constant, so all 417 are on inputs.
    EXPECT_EQ(countPorts(module, [](const Port &p) { return !p.initial.empty() && p.kind != PortKind::input; }), 0u);

    // The type table, with the number of ports of each type.
    const std::vector<std::pair<const char *, size_t>> types = {
        {"ZelText", 256}, {"ZelList_ZelText", 80}, {"ZelReal", 156}, {"ZelList_ZelReal", 6}, {"ZelLayer", 51},
        {"ZelList_ZelLayer", 2}, {"ZelFont", 11}, {"ZelAnchor", 11}, {"ZelPoint2d", 29}, {"ZelImage", 13},
        {"ZelWindowDescription", 14}, {"ZelRenderedLayers", 12}, {"ZelKey", 25}, {"ZelModifierKey", 10},
        {"ZelBoolean", 45}, {"ZelMultisample", 1}, {"ZelInteger", 84}, {"ZelData", 5}, {"ZelImageFormat", 1},
        {"ZelMathExpressionList", 3}, {"ZelDictionary_ZelText_ZelReal", 6}, {"ZelScreen", 4},
        {"ZelCoordinateUnit", 1}, {"ZelWrapMode", 4}, {"ZelNumberFormat", 1}, {"ZelFileType", 2},
        {"ZelImageColorDepth", 1}};
    // The table holds the 27 listed types plus one more entry at the end, the event type, so index
    // 27 is the event type.
    ASSERT_EQ(module.types.size(), types.size() + 1);
    for (uint32_t t = 0; t < types.size(); ++t)
    {
        EXPECT_STREQ(module.types[t]->name, types[t].first);
        // Of the 27 listed types, only index 9, ZelImage, has an interprocess string function.
        EXPECT_EQ(module.types[t]->getInterprocessString != nullptr, t == 9) << "only an image has that form";
        // The per-type counts add up to 834, the typed-port total, so every typed port falls in
        // exactly one listed type.
        EXPECT_EQ(countPorts(module, [t](const Port &p) { return p.typeIndex == t; }), types[t].second)
            << types[t].first;
    }

    // Node kinds: 133 stateless, 57 stateful, 30 instances (true, true, 2).
    size_t stateless = 0, stateful = 0, instances = 0;
    // Composition nodes count as instances only when they have instance data and two output
    // events. Other nodes split by instance data. Since 133 + 57 + 30 = 220, every one of the 30
    // composition nodes meets that condition.
    for (const Node &node : module.nodes)
    {
        if (node.isComposition)
            instances += node.hasInstanceData && node.outputEventCount == 2;
        else
            (node.hasInstanceData ? stateful : stateless) += 1;
    }
    EXPECT_EQ(stateless, 133u);
    EXPECT_EQ(stateful, 57u);
    EXPECT_EQ(instances, 30u);

    // 77 triggers, two of them with data; each with its own queue.
    ASSERT_EQ(module.triggers.size(), 77u);
    // Only two trigger ports carry a value; the other 75 triggers carry only events.
    EXPECT_EQ(countPorts(module, [](const Port &p) { return p.kind == PortKind::trigger && p.type; }), 2u);
    EXPECT_EQ(portOf(module, "FireOnStart17:started").queueName, "org.zel.composition.FireOnStart17:started");
    // Index 11 in the type table is ZelRenderedLayers.
    EXPECT_EQ(portOf(module, "RenderLayersToWindow:updatedWindow").typeIndex, 11u);
    // 27 is the index past the listed types, the event type, so this trigger output carries only
    // events.
    EXPECT_EQ(portOf(module, "KeyShiftNoshift9:Increment").typeIndex, 27u);
    struct Threads
    {
        const char *port;
        int64_t maxThreads;
    };
    // The thread counts differ widely by trigger; minThreads is 1 for every sampled trigger.
    for (const Threads &row : {Threads{"ReceiveKeyboardButtons5:pressed", 118}, {"ReceiveKeyboardButtons:released", 2},
                               {"ReceiveKeyboardButtons2:pressed", 1}, {"FireOnStart17:started", 46},
                               {"FireOnStart7:started", 4}, {"KeyShiftNoshift12:Decrement", 3},
                               {"RenderImageToWindow:updatedWindow", 118}, {"ManuallyFirableTrigger:spunOff", 1}})
    {
        // `triggersSorted` is ordered by (identifier, index), so `lower_bound` with index 0 lands
        // on the entry for this identifier, whose second field is its trigger-table index.
        const Trigger &trigger = module.triggers[std::lower_bound(module.triggersSorted.begin(),
                                                                  module.triggersSorted.end(),
                                                                  std::pair<std::string, uint32_t>(row.port, 0))
                                                     ->second];
        EXPECT_EQ(trigger.identifier, row.port);
        EXPECT_EQ(trigger.minThreads, 1);
        EXPECT_EQ(trigger.maxThreads, row.maxThreads) << row.port;
    }
    // The alphabetically first trigger is an ordinary trigger.
    EXPECT_EQ(module.triggers[module.triggersSorted.front().second].kind, TriggerKind::ordinary);
    EXPECT_EQ(module.triggers[std::lower_bound(module.triggersSorted.begin(), module.triggersSorted.end(),
                                               std::pair<std::string, uint32_t>("ManuallyFirableTrigger:spunOff", 0))
                                  ->second]
                  .kind,
              TriggerKind::spunOff);

    // The stateful-node order, and which of those nodes the start, the stop and the fini reach.
    EXPECT_EQ(identifiers(module, module.stateful), statefulOrder());
    // For each stateful node, a child composition counts for start, stop and fini. A class node
    // counts only where its adapter defines that function, and an adapter that `ZelNodeClass_find`
    // cannot find counts for none.
    size_t started = 0, stopped = 0, finalised = 0;
    for (uint32_t n : module.stateful)
    {
        const Node &node = module.nodes[n];
        const ZelNodeClassAdapter *adapter = node.child ? nullptr : ZelNodeClass_find(node.className.c_str());
        started += node.child || (adapter && adapter->triggerStart);
        stopped += node.child || (adapter && adapter->triggerStop);
        finalised += node.child || (adapter && adapter->fini);
    }
    EXPECT_EQ(started, 66u);
    EXPECT_EQ(stopped, 42u);
    EXPECT_EQ(finalised, 69u);

    // The data-only passes: 32 makers, and the set-up's 35 runs in their order.
    EXPECT_EQ(module.passes.size(), 32u);
    // Collects only the run steps of all set-up passes in pass order. MakeDictionary,
    // MakeDictionary2 and MakeDictionary3 each appear twice because two passes run each of them.
    std::vector<std::string> setupRuns;
    for (const Pass &pass : module.setupPasses)
        for (const PassStep &step : pass.steps)
            if (step.op == PassStep::run)
                setupRuns.push_back(module.nodes[step.node].identifier);
    const std::vector<std::string> expectedRuns = {
        "MakeList16", "MakeList17", "MakeList18", "MakeDictionary2", "MakeList19", "MakeList2", "MakeList20",
        "MakeList21", "MakeDictionary3", "MakeList22", "MakeDictionary3", "MakeList23", "MakeList25", "MakeList26",
        "MakeList28", "MakeList29", "MakeList3", "MakeList30", "MakeList32", "MakeList4", "MakeList5",
        "MakeDictionary", "MakeList6", "MakeDictionary", "MakeList7", "MakeList8", "MakeDictionary2", "MakeList9",
        "MakeList", "MakeList10", "MakeList11", "MakeList12", "MakeList13", "MakeList14", "MakeList15"};
    EXPECT_EQ(setupRuns, expectedRuns);
    // `passByNode` maps a node index to its pass index. The pass starting at node 47 locks nodes
    // 69 and 70.
    const Pass &fromMakeList8 = module.passes[module.passByNode[47]];
    EXPECT_EQ(fromMakeList8.lockSet, (std::vector<uint64_t>{69, 70}));
    // The pass starting at node 203 locks a single node, 207.
    EXPECT_EQ(module.passes[module.passByNode[203]].lockSet, (std::vector<uint64_t>{207})) << "MakeList23";
}

// Checks that constants keep their JSON text exactly as written: "1" stays distinct from "true",
// "1.0" from "1", escaped slashes stay escaped, and long float digits are not reformatted.
TEST(CompositionGraph, TopConstantsAreRegisteredByteForByte)
{
    const Module &module = load("QuillanezAdiREx86_64");
    // "\"\"" is an empty-text constant, while "" means the port has no constant at all.
    const std::pair<const char *, const char *> constants[] = {
        {"FetchData:url", "\"\""},  // an empty text, not "no constant"
        {"ConvertTextToReal6:text", "\"\""},
        {"Keyhamdler9:Scale", ""},
        {"RenderImageToWindow:image", ""},
        {"SaveData:overwriteUrl", "1"},
        {"SaveImage:overwriteUrl", "true"},
        {"FormatNumber:value", "\"1.0\""},
        {"Keyhamdler8:Minimum", "-10"},
        {"Keyhamdler3:Increment", "1"},
        {"Keyhamdler3:Decrement", "1.0"},
        {"Keyhamdler12:Maximum", "0.40000000000000002"},
        {"Keyhamdler13:Position", "{\"x\":0.5,\"y\":-0.55000001192092896}"},
        {"Keyhamdler9:Title", "\"\\\"x\\\", \\\"X\\\" - Projector x position : \""},
        {"KeyShiftNoshift12:Key", "\"1\""},
        {"ReceiveKeyboardButtons6:modifierKey", "\"shift\""},
        {"ReceiveKeyboardButtons3:repeatWhenHeld", "true"},
        {"MakeTextLayer11:wrapWidth", "Infinity"},
        {"MakeTextLayer11:anchor", "\"center-center\""},
        {"MakeTextLayer3:text", "\"\\\"s\\\" - save parameters, \\\"q\\\"  - quit, \\\"n\\\" - reset to saved\""},
        {"Calculate:expression",
         "{\"expressions\":[\"1\\/(10^A)\"],\"inputVariables\":[\"A\"],\"outputVariables\":[\"result\"]}"},
        {"SplitText2:separator", "\"\\/\""},
        {"SaveImage:url", "\"~\\/Desktop\\/MyImage\""},
        {"MakeList3:14", "\"\\n\""},
        {"MakeList18:2", "100.0"},
        {"CountWithinRange6:wrapMode", "\"saturate\""},
        {"RenderLayersToWindow:multisampling", "\"2\""},
        {"ChangeScreen3:screen", "{\"type\":\"primary\"}"},
        {"MakeImageWithShadertoy:colorDepth", "\"8bpc\""},
        {"MakeImageWithShadertoy:fragmentShader",
         "\"void mainImage(out vec4 fragColor, vec2 fragCoord)\\n{\\n\\tfragColor = "
         "vec4((fragCoord\\/iResolution.xy).rgr, 1);\\n}\""},
        {"MakeTextLayer:font",
         "{\"fontName\":\"Avenir-Medium\",\"pointSize\":36.0,\"underline\":false,\"color\":{\"r\":0.99998635053634644,"
         "\"g\":1.0,\"b\":1.0,\"a\":1.0},\"alignment\":\"left\",\"characterSpacing\":1.1575659490694665,"
         "\"lineSpacing\":1.0}"},
    };
    // Each lookup goes through `portOf`, so a missing node or port throws rather than silently
    // passing.
    for (const auto &[port, json] : constants)
        EXPECT_EQ(portOf(module, port).initial, json) << port;

    // The two shader texts: their JSON size, and what they read as. The size depends on the
    // escaping as well as the text: a slash may be written bare or as \/ (the main function's
    // last division is written bare).
    struct Shader
    {
        // `port` names the constant. `jsonBytes` is the JSON text's length, `characters` the
        // decoded string's length, and `lines` its newline count.
        const char *port;
        size_t jsonBytes, characters, lines;
    };
    // For the first shader the JSON text is 184 bytes longer than the string. The two quotes plus
    // one backslash for each of the 118 newlines account for 120 of these, leaving 64 for the
    // other escapes if each is two bytes for one character.
    for (const Shader &shader : {Shader{"MakeList2:1", 3864, 3680, 118}, Shader{"MakeList9:1", 1867, 1775, 68}})
    {
        const std::string &json = portOf(module, shader.port).initial;
        EXPECT_EQ(json.size(), shader.jsonBytes) << shader.port;
        // If parsing fails the result is null, and the type check below fails instead of reading a
        // string.
        json_object *parsed = json_tokener_parse(json.c_str());
        ASSERT_TRUE(json_object_is_type(parsed, json_type_string)) << shader.port;
        // The text is copied before `json_object_put` releases the parsed object that owns it.
        std::string text = json_object_get_string(parsed);
        json_object_put(parsed);
        EXPECT_EQ(text.size(), shader.characters) << shader.port;
        // The newline count equals the line count because the text ends with a newline, as the
        // next expectation requires.
        EXPECT_EQ(size_t(std::count(text.begin(), text.end(), '\n')), shader.lines) << shader.port;
        EXPECT_EQ(text.back(), '\n') << shader.port;
    }
    // These searches run on the raw JSON text, which works because the searched signatures contain
    // no escaped characters.
    EXPECT_NE(portOf(module, "MakeList2:1").initial.find("void mainImage(out vec4 fragColor, vec2 fragCoord)"),
              std::string::npos);
    for (const char *function : {"vec3 RotateX(", "vec3 RotateY(", "vec3 RotateZ(", "float RaySphereIntersect("})
        EXPECT_NE(portOf(module, "MakeList9:1").initial.find(function), std::string::npos) << function;

}

namespace {

// Finds a trigger by identifier through the sorted index. `lower_bound` with index 0 lands on the
// first entry for that identifier, and the end and identifier checks make an unknown trigger
// throw.
const Trigger &triggerOf(const Module &module, const std::string &port)
{
    auto found = std::lower_bound(module.triggersSorted.begin(), module.triggersSorted.end(),
                                  std::pair<std::string, uint32_t>(port, 0));
    if (found == module.triggersSorted.end() || found->first != port)
        throw std::runtime_error("no trigger " + port);
    return module.triggers[found->second];
}

/// The destination port identifiers of a port's cables, in cable order.
std::vector<std::string> destinations(const Module &module, const std::string &port)
{
    // Destination identifiers in the order of the port's cable list, so duplicates and order both
    // count.
    std::vector<std::string> result;
    for (uint32_t c : portOf(module, port).cables)
        result.push_back(module.nodes[module.cables[c].toNode].ports[module.cables[c].toPort].identifier);
    return result;
}

/// The nodes that a node's data and event outputs reach (trigger outputs not followed).
std::set<uint64_t> successors(const Module &module, uint32_t node)
{
    // Follows only output ports; trigger ports are skipped, so a trigger's cables never extend a
    // node's successors. The set drops repeats when several cables reach the same node.
    std::set<uint64_t> result;
    for (const Port &port : module.nodes[node].ports)
        if (port.kind == PortKind::output)
            for (uint32_t c : port.cables)
                result.insert(module.cables[c].toNode);
    return result;
}

// Iterative depth-first walk that includes the start nodes; `seen` stops repeat visits where paths
// merge. In the W graph, starting from B gives {B, C, D}.
std::set<uint64_t> downstream(const Module &module, std::set<uint64_t> from)
{
    std::set<uint64_t> seen;
    std::vector<uint64_t> todo(from.begin(), from.end());
    while (!todo.empty())
    {
        uint64_t n = todo.back();
        todo.pop_back();
        if (!seen.insert(n).second)
            continue;
        for (uint64_t next : successors(module, uint32_t(n)))
            todo.push_back(next);
    }
    return seen;
}

}  // namespace

// Checks the top composition's cables, cable orders, blocking ports and per-trigger tables, then
// checks each trigger's chains and locks against rules derived from the cables themselves.
TEST(CompositionGraph, TopEventsFollowTheirTables)
{
    const Module &module = load("QuillanezAdiREx86_64");

    // Cables: 314, 226 of them carrying data; 84 leave trigger ports.
    EXPECT_EQ(module.cables.size(), 314u);
    EXPECT_EQ(std::count_if(module.cables.begin(), module.cables.end(), [](const Cable &c) { return c.carriesData; }),
              226);
    EXPECT_EQ(std::count_if(module.cables.begin(), module.cables.end(),
                            [&](const Cable &c) {
                                return module.nodes[c.fromNode].ports[c.fromPort].kind == PortKind::trigger;
                            }),
              84);
    // Orders of the outputs that feed several inputs.
    using Ports = std::vector<std::string>;
    // Cable order follows the destinations' identifier string order here ("GetItemFromList10"
    // before "GetItemFromList2"), but not for every port: KeyhamdlerInt2:Text lists MakeList17
    // before MakeList10.
    EXPECT_EQ(destinations(module, "SplitText:splitTexts"),
              (Ports{"GetItemFromList:list", "GetItemFromList10:list", "GetItemFromList11:list", "GetItemFromList12:list",
                     "GetItemFromList13:list", "GetItemFromList14:list", "GetItemFromList15:list",
                     "GetItemFromList16:list", "GetItemFromList2:list", "GetItemFromList3:list", "GetItemFromList4:list",
                     "GetItemFromList5:list", "GetItemFromList6:list", "GetItemFromList7:list", "GetItemFromList8:list"}));
    EXPECT_EQ(destinations(module, "ShareValue:sameValue"),
              (Ports{"Keyhamdler10:Scale", "Keyhamdler11:Scale", "Keyhamdler12:Scale", "Keyhamdler13:Scale",
                     "Keyhamdler2:Scale", "Keyhamdler3:Scale", "Keyhamdler4:Scale", "Keyhamdler5:Scale",
                     "Keyhamdler6:Scale", "Keyhamdler7:Scale", "Keyhamdler8:Scale", "Keyhamdler9:Scale"}));
    EXPECT_EQ(destinations(module, "KeyhamdlerInt2:Text"), (Ports{"MakeList17:2", "MakeList10:9"}));
    EXPECT_EQ(destinations(module, "Keyhamdler8:Text"), (Ports{"MakeList10:2", "MakeList15:6"}));
    EXPECT_EQ(destinations(module, "Keyhamdler5:Layer"), Ports{}) << "the cutting planes have no line";
    EXPECT_EQ(destinations(module, "FireOnStart23:started"), (Ports{"KeyhamdlerInt2:Maximum", "KeyhamdlerInt2:Position"}));
    EXPECT_EQ(destinations(module, "AllowFirstEvent:firstEvent"),
              (Ports{"CountWithinRange5:setCount", "CountWithinRange6:setCount", "ListFiles2:folder",
                     "SelectInput:which"}));
    EXPECT_EQ(destinations(module, "FireOnStart:started"), (Ports{"Count:setCount", "Count2:setCount", "ListFiles:folder"}));
    EXPECT_EQ(destinations(module, "CountWithinRange:count"), (Ports{"SelectOutput:which", "SelectOutput2:which"}));
    EXPECT_EQ(destinations(module, "MakeImageWithShadertoy:shaderImage"),
              (Ports{"RenderImageToWindow:image", "SelectOutput2:in"}));
    // Only the count is pinned for FireOnStart13:started.
    EXPECT_EQ(destinations(module, "FireOnStart13:started").size(), 11u);
    // Shift with a key steps its parameter up and the key alone steps it down: B like the others.
    for (const Node &node : module.nodes)
        if (node.className == "key_shift_noshift")
            for (const char *output : {"Increment", "Decrement"})
            {
                // Each key_shift_noshift instance sends each output down exactly one cable to a
                // port of the same name, so Increment never reaches a Decrement input.
                Ports to = destinations(module, node.identifier + ":" + output);
                ASSERT_EQ(to.size(), 1u) << node.identifier;
                EXPECT_EQ(to[0].substr(to[0].find(':') + 1), output) << node.identifier;
            }

    // Inputs whose event passes only as the class decides: the select nodes' routing inputs, the
    // editors' Position and Title, the allow-first node's event (its reset passes none), and
    // the projector image's screen.
    std::vector<std::string> doors;
    // `rfind(..., 0) == 0` is a prefix test, so nodes of every editor class are skipped here and
    // checked in the next loop. Key_shift_noshift nodes are not skipped, so their absence from the
    // list means none of their ports block.
    for (const Node &node : module.nodes)
        for (const Port &port : node.ports)
            if (port.blocking != Blocking::none && node.className.rfind("keyhamdler", 0) != 0)
                doors.push_back(port.identifier + (port.blocking == Blocking::door ? " door" : " wall"));
    EXPECT_EQ(doors, (Ports{"GetScreenValues:screen door", "AllowFirstEvent:event door", "AllowFirstEvent:reset wall",
                            "SelectInput:option1 door", "SelectInput:option2 door", "SelectOutput:which door",
                            "SelectOutput:in door", "SelectOutput2:which door", "SelectOutput2:in door"}));
    for (const Node &node : module.nodes)
    {
        // Every editor instance's Position and Title inputs are doors and all its other ports are
        // none.
        if (node.child && node.className != "key_shift_noshift")
        {
            for (const Port &port : node.ports)
                EXPECT_EQ(port.blocking, port.name == "Position" || port.name == "Title" ? Blocking::door : Blocking::none)
                    << port.identifier;
        }
    }

    // Each trigger: its first lock set, chain count, thread counts, inline chain and label.
    struct Row
    {
        // `lock` is the size of the first lock set. `label` is what follows "#" in the context
        // function name.
        const char *port;
        size_t lock, chains;
        int64_t maxThreads;
        uint32_t inlineChain;
        const char *label;
    };
    // Rows with zero chains skip the inline-chain and label checks; their lock set of 1 is the
    // trigger's own node.
    const Row rows[] = {
        {"ReceiveKeyboardButtons:pressed", 11, 5, 3, 1, "sendInput"},
        {"ReceiveKeyboardButtons:released", 2, 3, 2, 0, "sendInput"},
        {"ReceiveKeyboardButtons10:pressed", 90, 34, 58, 0, "sendInput"},
        {"ReceiveKeyboardButtons2:pressed", 2, 1, 1, 0, "sendInput"},
        {"ReceiveKeyboardButtons3:pressed", 7, 3, 2, 0, "sendInput"},
        {"ReceiveKeyboardButtons5:pressed", 101, 38, 118, 1, "sendInput"},
        {"ReceiveKeyboardButtons6:pressed", 101, 38, 118, 1, "sendInput"},
        {"ReceiveKeyboardButtons8:pressed", 23, 5, 3, 0, "sendInput"},
        {"ReceiveKeyboardButtons9:pressed", 54, 28, 46, 0, "sendInput"},
        {"ReceiveKeyboardButtons9:released", 1, 0, 1, 0, "sendInput"},
        {"ManuallyFirableTrigger:spunOff", 1, 0, 1, 0, "sendInput"},
        {"RenderImageToWindow:updatedWindow", 2, 42, 118, 0, "sendOutput"},
        {"RenderLayersToWindow:updatedWindow", 1, 0, 1, 0, "sendInput"},
        {"KeyShiftNoshift4:Increment", 19, 6, 4, 0, "sendInput"},
        {"KeyShiftNoshift12:Decrement", 17, 5, 3, 0, "sendInput"},
        {"FireOnStart:started", 32, 13, 8, 8, "sendInput10"},
        {"FireOnStart2:started", 3, 1, 1, 0, "sendInput"},
        {"FireOnStart3:started", 11, 5, 4, 1, "sendInput4"},
        {"FireOnStart4:started", 2, 1, 1, 0, "sendInput"},
        {"FireOnStart5:started", 11, 5, 3, 1, "sendInput4"},
        {"FireOnStart6:started", 17, 5, 3, 0, "sendInput"},
        {"FireOnStart12:started", 19, 6, 4, 0, "sendInput"},
        {"FireOnStart13:started", 24, 16, 13, 14, "sendInput56"},
        {"FireOnStart16:started", 6, 3, 2, 0, "sendInput"},
        {"FireOnStart17:started", 54, 28, 46, 0, "sendInput"},
        {"FireOnStart21:started", 2, 1, 1, 0, "sendInput"},
        {"FireOnStart23:started", 19, 6, 4, 0, "sendInput4"},
    };
    for (const Row &row : rows)
    {
        SCOPED_TRACE(row.port);
        const Trigger &trigger = triggerOf(module, row.port);
        EXPECT_EQ(trigger.lockSet.size(), row.lock);
        EXPECT_EQ(trigger.chains.size(), row.chains);
        EXPECT_EQ(trigger.minThreads, 1);
        EXPECT_EQ(trigger.maxThreads, row.maxThreads);
        if (row.chains)
        {
            EXPECT_EQ(trigger.inlineChain, row.inlineChain);
            EXPECT_EQ(trigger.contextFunction, trigger.workerName + "#" + row.label);
        }
    }
    // Lock sets are in ascending node order, so a set holding node 0 starts with it.
    EXPECT_EQ(triggerOf(module, "ReceiveKeyboardButtons5:pressed").lockSet.front(), 0u);
    // One of the three triggers that claim along their chains: its first lock set holds only nodes
    // 45 and 49.
    EXPECT_EQ(triggerOf(module, "FireOnStart4:started").lockSet, (std::vector<uint64_t>{45, 49}));
    // This trigger's own node stays locked, unlike the key_shift_noshift button triggers.
    EXPECT_TRUE(triggerOf(module, "RenderImageToWindow:updatedWindow").nodeStaysLocked);
    EXPECT_EQ(triggerOf(module, "ReceiveKeyboardButtons10:pressed").chains[1].workerName,
              "ReceiveKeyboardButtons10__pressed__GetItemFromList8__worker");

    // Every trigger's event: its first claim is its node and all it reaches (but for the three that
    // claim along their chains); every node it reaches runs in exactly one chain, after the chains
    // that feed it; each node claims, before its transmit, the one node its cables reach or, where
    // they reach several, everything downstream; every node claimed runs.
    std::set<uint64_t> reached;
    for (const Trigger &trigger : module.triggers)
    {
        SCOPED_TRACE(trigger.identifier);
        // The nodes the trigger's own cables reach directly; everything else the event reaches is
        // downstream of these.
        std::set<uint64_t> first;
        for (uint32_t c : module.nodes[trigger.node].ports[trigger.port].cables)
            first.insert(module.cables[c].toNode);
        std::set<uint64_t> all = downstream(module, first);
        std::set<uint64_t> claim = all;
        claim.insert(trigger.node);
        // These three triggers claim nodes along their chains rather than all at once, so their
        // first lock set is exempt from the equality check.
        const bool alongChains = trigger.identifier == "RenderImageToWindow:updatedWindow" ||
                                 trigger.identifier == "FireOnStart4:started" ||
                                 trigger.identifier == "ReceiveKeyboardButtons:released";
        if (!alongChains)
        {
            EXPECT_EQ(std::set<uint64_t>(trigger.lockSet.begin(), trigger.lockSet.end()), claim);
        }
        // Maps each node run by this event to its (chain, position). A failed `emplace` means the
        // node appears in two chains or twice in one.
        std::map<uint64_t, std::pair<uint32_t, size_t>> where;
        std::set<uint64_t> claimed(trigger.lockSet.begin(), trigger.lockSet.end());
        for (uint32_t c = 0; c < trigger.chains.size(); ++c)
            for (size_t i = 0; i < trigger.chains[c].nodes.size(); ++i)
            {
                uint64_t n = trigger.chains[c].nodes[i];
                EXPECT_TRUE(where.emplace(n, std::make_pair(c, i)).second) << "twice " << module.nodes[n].identifier;
                reached.insert(n);
                std::set<uint64_t> next = successors(module, uint32_t(n));
                // The lock rule: a node with one successor claims just that successor; with
                // several it claims everything downstream of them, successors included. A node
                // feeding X and Y, where X feeds Z, claims {X, Y, Z}.
                std::set<uint64_t> rule = next.size() > 1 ? downstream(module, next) : next;
                EXPECT_EQ(std::set<uint64_t>(trigger.chains[c].locks[i].begin(), trigger.chains[c].locks[i].end()), rule)
                    << module.nodes[n].identifier;
                claimed.insert(trigger.chains[c].locks[i].begin(), trigger.chains[c].locks[i].end());
            }
        std::set<uint64_t> run;
        for (const auto &entry : where)
            run.insert(entry.first);
        // Every node the event reaches runs, and no other node does.
        EXPECT_EQ(run, all);
        // The trigger's node stays in the expected claims only if its own event reaches it again.
        if (!all.count(trigger.node))
            claimed.erase(trigger.node);
        EXPECT_EQ(claimed, all);
        // Reports whether `chain` waits for `on`, directly or through the upstream lists of the
        // chains it waits for.
        std::function<bool(uint32_t, uint32_t)> waitsFor = [&](uint32_t chain, uint32_t on) {
            for (uint64_t up : trigger.chains[chain].upstream)
                if (up == on || waitsFor(uint32_t(up), on))
                    return true;
            return false;
        };
        // For every cable between two run nodes, the consumer must run later in the same chain or
        // in a chain that waits for the producer's chain. `where.at` finds every successor because
        // the downstream set is closed under successors and was just checked equal to the run set.
        for (const auto &[n, at] : where)
            for (uint64_t next : successors(module, uint32_t(n)))
            {
                auto [chain, position] = where.at(next);
                EXPECT_TRUE(chain == at.first ? position > at.second : waitsFor(chain, at.first))
                    << module.nodes[n].identifier << " feeds " << module.nodes[next].identifier << " too late";
            }
    }
    // 167 distinct nodes are run by at least one trigger's event across the whole table.
    EXPECT_EQ(reached.size(), 167u) << "the nodes with an execute and transmit pair";

    // Who schedules which chain, where the tables say it.
    auto schedules = [&](const char *port, uint32_t chain) {
        return triggerOf(module, port).chains[chain].schedules;
    };
    using Chains = std::vector<uint32_t>;
    // Chain 0 of this trigger schedules fifteen chains at its end, and chain 13 schedules none.
    EXPECT_EQ(schedules("ReceiveKeyboardButtons10:pressed", 0), (Chains{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(schedules("ReceiveKeyboardButtons10:pressed", 1), (Chains{21, 30, 32}));
    EXPECT_EQ(schedules("ReceiveKeyboardButtons10:pressed", 5), (Chains{16}));
    EXPECT_EQ(schedules("ReceiveKeyboardButtons10:pressed", 13), Chains{});
    EXPECT_EQ(schedules("ReceiveKeyboardButtons10:pressed", 21), (Chains{29}));
    EXPECT_EQ(schedules("ReceiveKeyboardButtons10:pressed", 29), (Chains{31, 33}));
    EXPECT_EQ(schedules("ReceiveKeyboardButtons5:pressed", 0), (Chains{2}));
    EXPECT_EQ(schedules("ReceiveKeyboardButtons5:pressed", 2), (Chains{3, 32}));
    EXPECT_EQ(schedules("ReceiveKeyboardButtons5:pressed", 4), (Chains{24, 34, 36}));
    EXPECT_EQ(schedules("RenderImageToWindow:updatedWindow", 0), (Chains{1, 3, 5, 6}));
    EXPECT_EQ(schedules("RenderImageToWindow:updatedWindow", 8), (Chains{28, 38, 40}));
    EXPECT_EQ(schedules("RenderImageToWindow:updatedWindow", 28), (Chains{37}));
    EXPECT_EQ(schedules("ReceiveKeyboardButtons9:pressed", 1), (Chains{13, 24, 26}));
    EXPECT_EQ(schedules("ReceiveKeyboardButtons9:pressed", 13), (Chains{23}));
    EXPECT_EQ(schedules("FireOnStart:started", 0), (Chains{1, 6}));
    EXPECT_EQ(schedules("FireOnStart:started", 9), (Chains{10}));
    // Ten chains besides the inline chain 14 start without waiting, so the trigger worker
    // schedules each of them directly.
    EXPECT_EQ(triggerOf(module, "FireOnStart13:started").otherRoots, (Chains{0, 4, 5, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(schedules("FireOnStart13:started", 1), (Chains{6}));
    EXPECT_EQ(schedules("FireOnStart13:started", 6), (Chains{15}));
    EXPECT_EQ(schedules("ReceiveKeyboardButtons:pressed", 3), (Chains{4}));
    EXPECT_EQ(schedules("KeyShiftNoshift:Increment", 0), (Chains{1, 2, 4}));
    EXPECT_EQ(schedules("KeyShiftNoshift:Increment", 1), (Chains{3, 5}));
    EXPECT_EQ(schedules("KeyShiftNoshift13:Increment", 1), (Chains{3, 4}));
}

// Adds up the top module and each child module one level down. Children of children are not
// followed.
TEST(CompositionGraph, TheWholeHierarchyHoldsWhatItsTablesState)
{
    const Module &module = load("QuillanezAdiREx86_64");
    size_t compositions = 1, nodes = module.nodes.size(), ports = countPorts(module, [](const Port &) { return true; });
    size_t triggers = module.triggers.size();
    for (const Node &node : module.nodes)
        if (node.child)
        {
            ++compositions;
            nodes += node.child->nodes.size();
            ports += countPorts(*node.child, [](const Port &) { return true; });
            triggers += node.child->triggers.size();
        }
    // 31 compositions are the top plus the 30 instance nodes counted earlier.
    EXPECT_EQ(compositions, 31u);
    EXPECT_EQ(nodes, 615u);
    EXPECT_EQ(ports, 3131u);
    EXPECT_EQ(triggers, 197u);
    // A constant inside an instance: the toggle editor's first expression, byte for byte.
    const Module &toggle = *module.nodes[module.nodeByIdentifier.at("Keyhamdler1minus1")].child;
    // Constants inside a child module keep their exact JSON text too, escaped slash included.
    EXPECT_EQ(portOf(toggle, "Calculate:expression").initial,
              "{\"expressions\":[\"(A+1)\\/2\"],\"inputVariables\":[\"A\"],\"outputVariables\":[\"result\"]}");
}

// Checks each editor module against its row in `editorTables`, recomputing counts, constants,
// triggers, chains, passes and details from the loaded module.
TEST(CompositionGraph, EachParameterEditorHoldsWhatItsTablesState)
{
    for (const EditorTables &tables : editorTables())
    {
        SCOPED_TRACE(tables.key);
        const Module &module = load(tables.key);
        EXPECT_FALSE(module.isTop);

        ASSERT_EQ(module.nodes.size(), tables.nodes.size());
        for (size_t n = 0; n < tables.nodes.size(); ++n)
        {
            const EditorNode &row = tables.nodes[n];
            SCOPED_TRACE(row.identifier);
            EXPECT_EQ(module.nodes[n].identifier, row.identifier);
            EXPECT_EQ(module.nodes[n].className, row.className);
            EXPECT_EQ(module.nodes[n].hasInstanceData, row.instance);
            EXPECT_FALSE(module.nodes[n].isComposition);
            // No editor node is a composition with output events.
            EXPECT_EQ(module.nodes[n].outputEventCount, 0u);
            EXPECT_EQ(module.nodes[n].ports.size(), row.ports);
        }
        EXPECT_EQ(countPorts(module, [](const Port &) { return true; }), tables.ports);
        EXPECT_EQ(countPorts(module, [](const Port &p) { return p.type != nullptr; }), tables.slots) << "value slots";
        EXPECT_EQ(countPorts(module, [](const Port &p) { return !p.initial.empty(); }), tables.constantCount);
        // Each listed constant must exist and match exactly. An expected "" asserts the port has
        // no constant.
        for (const auto &[identifier, initial] : tables.constants)
        {
            bool found = false;
            for (const Node &node : module.nodes)
                for (const Port &port : node.ports)
                    if (port.identifier == identifier)
                    {
                        found = true;
                        EXPECT_EQ(port.initial, initial) << identifier;
                    }
            EXPECT_TRUE(found) << identifier;
        }
        // Slot sizes come from the types: texts, layers, lists, reals and points 8, the
        // enumerations 4, the expression lists and dictionaries 16, transforms 24, fonts 64.
        for (const Node &node : module.nodes)
            for (const Port &port : node.ports)
                if (port.type && (!strcmp(port.type->name, "ZelFont") || !strcmp(port.type->name, "ZelTransform2d") ||
                                  !strcmp(port.type->name, "ZelMathExpressionList")))
                {
                    // Only fonts, 2D transforms and math expression lists are checked here, at 64,
                    // 24 and 16 bytes.
                    EXPECT_EQ(port.type->slotSize, !strcmp(port.type->name, "ZelFont")          ? 64u
                                                   : !strcmp(port.type->name, "ZelTransform2d") ? 24u
                                                                                               : 16u);
                }

        EXPECT_EQ(module.cables.size(), tables.cables);
        // Every editor cable carries data. The count below is of cables whose source node runs in
        // no chain of any trigger.
        EXPECT_TRUE(std::all_of(module.cables.begin(), module.cables.end(), [](const Cable &c) { return c.carriesData; }));
        EXPECT_EQ(std::count_if(module.cables.begin(), module.cables.end(),
                                [&](const Cable &c) { return !module.nodes[c.fromNode].inChains; }),
                  ptrdiff_t(tables.dataOnlyCables));

        std::vector<std::string> published;
        for (const PublishedPort &port : module.publishedInputs)
            published.push_back(port.name);
        EXPECT_EQ(published, tables.publishedInputs);
        ASSERT_EQ(module.publishedOutputs.size(), 2u);
        EXPECT_STREQ(module.publishedOutputs[0].type->name, "ZelText");
        EXPECT_STREQ(module.publishedOutputs[1].type->name, "ZelLayer");
        for (size_t k = 0; k < module.publishedInputs.size(); ++k)
        {
            SCOPED_TRACE(module.publishedInputs[k].name);
            // Published input k is port 1 + k of node 1, and its output is port 1 + n + k, named
            // with "Out". For keyhamdler, n is 8, so Position is port 1 and PositionOut port 9.
            const Port &input = module.nodes[1].ports[1 + k];
            EXPECT_EQ(input.blocking, Blocking::door) << "the published-input class's inputs are doors";
            EXPECT_EQ(input.type, module.publishedInputs[k].type);
            EXPECT_EQ(module.nodes[1].ports[1 + module.publishedInputs.size() + k].name, input.name + "Out");
        }

        // Triggers: the published-inputs trigger with its chains, the manually firable one with none.
        std::vector<std::string> order;
        for (const Trigger &trigger : module.triggers)
            order.push_back(trigger.identifier);
        EXPECT_EQ(order, tables.triggerOrder);
        const Trigger *published0 = nullptr;
        for (const Trigger &trigger : module.triggers)
        {
            EXPECT_EQ(module.nodes[trigger.node].ports[trigger.port].queueName,
                      "org.zel.composition." + trigger.identifier);
            // Both triggers sit on port 2, the spunOff port of a spin-off node, which comes after
            // refresh and fire.
            EXPECT_EQ(trigger.port, 2u);
            if (trigger.kind == TriggerKind::publishedInputs)
                published0 = &trigger;
            else
            {
                EXPECT_EQ(trigger.kind, TriggerKind::spunOff);
                EXPECT_TRUE(trigger.chains.empty());
                // The manually firable trigger locks only its own node and has no chains.
                EXPECT_EQ(trigger.lockSet, std::vector<uint64_t>{trigger.node});
                EXPECT_EQ(trigger.maxThreads, 1);
            }
        }
        ASSERT_NE(published0, nullptr);
        EXPECT_EQ(published0->node, 0u);
        EXPECT_EQ(published0->minThreads, 1);
        EXPECT_EQ(published0->maxThreads, tables.maxThreads);
        // The published-inputs trigger claims nothing up front; its chains carry every lock.
        EXPECT_TRUE(published0->lockSet.empty());
        EXPECT_EQ(published0->contextFunction, std::string(tables.key) + "__PublishedInputsTrigger__spunOff#trigger");
        EXPECT_EQ(published0->inlineChain, 0u);
        EXPECT_TRUE(published0->otherRoots.empty());
        ASSERT_EQ(published0->chains.size(), tables.chains.size());
        for (size_t c = 0; c < tables.chains.size(); ++c)
        {
            SCOPED_TRACE("chain " + std::to_string(c));
            const Chain &chain = published0->chains[c];
            EXPECT_EQ(identifiers(module, chain.nodes), tables.chains[c].nodes);
            EXPECT_EQ(chain.locks, tables.chains[c].locks);
            EXPECT_EQ(chain.upstream, tables.chains[c].upstream);
            EXPECT_EQ(chain.schedules, tables.chains[c].schedules);
            // Each chain's worker name is built from the trigger's node and port and the chain's
            // first node.
            EXPECT_EQ(chain.workerName, "PublishedInputsTrigger__spunOff__" + tables.chains[c].nodes[0] + "__worker");
        }

        // Data-only passes: what setting a node's port runs, and the set-up's order.
        ASSERT_EQ(module.passes.size(), tables.passes.size());
        for (const EditorPass &expected : tables.passes)
        {
            SCOPED_TRACE(std::string("pass from ") + expected.from);
            // `passByNode` is negative for a node with no pass, which the assert turns into a
            // clear failure before indexing.
            int32_t index = module.passByNode[module.nodeByIdentifier.at(expected.from)];
            ASSERT_GE(index, 0);
            const Pass &pass = module.passes[index];
            EXPECT_EQ(pass.lockSet, expected.lockSet);
            std::vector<std::string> steps;
            for (const PassStep &step : pass.steps)
                steps.push_back(stepText(module, step));
            EXPECT_EQ(steps, expected.steps);
            // Each node that the pass locks is let go once.
            std::vector<uint64_t> unlocked;
            // The sorted unlock list must equal the lock set, so each locked node is released
            // exactly once and nothing unlocked goes unlocked.
            for (const PassStep &step : pass.steps)
                if (step.op == PassStep::unlock)
                    unlocked.push_back(step.node);
            std::sort(unlocked.begin(), unlocked.end());
            EXPECT_EQ(unlocked, pass.lockSet);
        }
        std::vector<std::string> setup;
        for (const Pass &pass : module.setupPasses)
            setup.push_back(module.nodes[pass.from].identifier);
        EXPECT_EQ(setup, tables.setup);
        // All three editors have the same four stateful nodes, in string order.
        EXPECT_EQ(identifiers(module, module.stateful),
                  (std::vector<std::string>{"CombineLayers", "CountWithinRange4", "MakeTextLayer11", "MakeTextLayer6"}));

        // Module details: the published ports' types and every class of the node table, sorted.
        json_object *details = json_tokener_parse(module.details.c_str());
        ASSERT_NE(details, nullptr);
        // A `std::set` gives byte order, which matches the details' sorted dependency list.
        // Uppercase type names therefore precede lowercase class names.
        std::set<std::string> expectedDependencies(tables.portTypes.begin(), tables.portTypes.end());
        for (const EditorNode &row : tables.nodes)
            expectedDependencies.insert(row.className);
        std::vector<std::string> dependencies;
        json_object *array = json_object_object_get(details, "dependencies");
        for (size_t i = 0; i < json_object_array_length(array); ++i)
            dependencies.push_back(json_object_get_string(json_object_array_get_idx(array, i)));
        EXPECT_EQ(dependencies, std::vector<std::string>(expectedDependencies.begin(), expectedDependencies.end()));
        EXPECT_STREQ(json_object_get_string(json_object_object_get(details, "title")), tables.title);
        std::vector<std::string> keys;
        // json-c iterates keys in insertion order, so this pins the details' key order as well as
        // "compatibility" being a JSON null.
        json_object_object_foreach(details, key, value)
        {
            keys.push_back(key);
            if (keys.back() == "compatibility")
            {
                EXPECT_EQ(value, nullptr);
            }
        }
        EXPECT_EQ(keys, (std::vector<std::string>{"title", "description", "keywords", "dependencies", "compatibility",
                                                  "node"}));
        // The details list the two triggers in trigger-table order, so entry t describes
        // `module.triggers[t]`.
        json_object *triggers = json_object_object_get(json_object_object_get(details, "node"), "triggers");
        ASSERT_EQ(json_object_array_length(triggers), 2u);
        for (size_t t = 0; t < 2; ++t)
        {
            json_object *entry = json_object_array_get_idx(triggers, t);
            const Trigger &trigger = module.triggers[t];
            EXPECT_EQ(json_object_get_int(json_object_object_get(entry, "nodeIndex")), int(trigger.node));
            EXPECT_EQ(json_object_get_int(json_object_object_get(entry, "maxWorkerThreadsNeeded")),
                      trigger.kind == TriggerKind::publishedInputs ? tables.maxThreads : 1);
            EXPECT_EQ(json_object_get_int(json_object_object_get(entry, "chainCount")),
                      trigger.kind == TriggerKind::publishedInputs ? int(tables.chains.size()) : 0);
        }
        // Releases the parsed details once every value read from them has been compared.
        json_object_put(details);
    }
}
