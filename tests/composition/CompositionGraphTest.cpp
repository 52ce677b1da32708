// The graphs as the engine loads them: what each composition's tables must come to (counts,
// lock sets, chains, stateful orders, module details), so that a slip in transcribing a graph
// fails here, and the graphs the loader refuses.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>

#include "ZelTestSupport.h"
#include "composition/engine/ZelCompositionGraph.h"

using namespace ZelCompositionEngineDetail;

namespace {

const Module &load(const char *key)
{
    const ZelCompositionModule *module = ZelCompositionEngine::module(key);
    if (!module)
        throw std::runtime_error(std::string("no module ") + key);
    return *module;
}

size_t countPorts(const Module &module, const std::function<bool(const Port &)> &which)
{
    size_t count = 0;
    for (const Node &node : module.nodes)
        for (const Port &port : node.ports)
            count += which(port) ? 1 : 0;
    return count;
}

std::vector<std::string> identifiers(const Module &module, const std::vector<uint32_t> &nodes)
{
    std::vector<std::string> result;
    for (uint32_t node : nodes)
        result.push_back(module.nodes[node].identifier);
    return result;
}

}  // namespace

TEST(CompositionGraph, KeyShiftNoshiftHoldsWhatItsTablesState)
{
    const Module &module = load("key_shift_noshift");
    EXPECT_FALSE(module.isTop);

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
    ASSERT_EQ(module.nodes.size(), std::size(nodes));
    for (size_t n = 0; n < std::size(nodes); ++n)
    {
        SCOPED_TRACE(nodes[n].identifier);
        EXPECT_EQ(module.nodes[n].identifier, nodes[n].identifier);
        EXPECT_EQ(module.nodes[n].className, nodes[n].className);
        EXPECT_EQ(module.nodes[n].hasInstanceData, nodes[n].instance);
        EXPECT_FALSE(module.nodes[n].isComposition);
        EXPECT_EQ(module.nodes[n].ports.size(), nodes[n].ports);
    }

    EXPECT_EQ(countPorts(module, [](const Port &) { return true; }), 27u);
    EXPECT_EQ(countPorts(module, [](const Port &p) { return p.type != nullptr; }), 10u) << "value slots";
    EXPECT_EQ(countPorts(module, [](const Port &p) { return p.type && p.type->slotSize == 4; }), 6u);
    EXPECT_EQ(countPorts(module, [](const Port &p) { return !p.initial.empty(); }), 6u) << "constants";
    EXPECT_EQ(module.nodes[3].ports[3].initial, "\"none\"");
    EXPECT_EQ(module.nodes[2].ports[3].initial, "\"shift\"");
    EXPECT_EQ(module.cables.size(), 6u);
    EXPECT_EQ(std::count_if(module.cables.begin(), module.cables.end(), [](const Cable &c) { return c.carriesData; }),
              2);
    EXPECT_EQ(module.cables[0].toNode, 3u) << "KeyOut feeds ReceiveKeyboardButtons16 first";

    struct TriggerRow
    {
        const char *port;
        int64_t minThreads, maxThreads;
        size_t chains;
        std::vector<uint64_t> lockSet;
    };
    const TriggerRow triggers[] = {
        {"ReceiveKeyboardButtons15:pressed", 1, 1, 1, {2, 5}},
        {"ReceiveKeyboardButtons15:released", 1, 1, 1, {2, 5}},
        {"ReceiveKeyboardButtons16:pressed", 1, 1, 1, {3, 5}},
        {"ReceiveKeyboardButtons16:released", 1, 1, 1, {3, 5}},
        {"PublishedInputsTrigger:spunOff", 1, 2, 4, {}},
        {"ManuallyFirableTrigger:spunOff", 1, 1, 0, {4}},
    };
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
        EXPECT_EQ(module.nodes[trigger.node].ports[trigger.port].queueName,
                  std::string("org.zel.composition.") + triggers[t].port);
        EXPECT_EQ(trigger.contextFunction, trigger.workerName + "#trigger");
    }
    EXPECT_EQ(module.triggers[0].workerName, "key_shift_noshift__ReceiveKeyboardButtons15__pressed");
    EXPECT_EQ(module.triggers[4].kind, TriggerKind::publishedInputs);
    EXPECT_EQ(module.triggers[5].kind, TriggerKind::spunOff);

    // The published-inputs trigger's chains, their lock points and who schedules whom.
    const Trigger &published = module.triggers[4];
    EXPECT_EQ(published.inlineChain, 0u);
    EXPECT_TRUE(published.otherRoots.empty());
    const std::vector<std::vector<std::string>> chainNodes = {
        {"PublishedInputs"}, {"ReceiveKeyboardButtons16"}, {"ReceiveKeyboardButtons15"}, {"PublishedOutputs"}};
    const std::vector<std::vector<uint64_t>> upstream = {{}, {0}, {0}, {1, 2}};
    const std::vector<std::vector<uint64_t>> endLocks = {{2, 3, 5}, {5}, {5}, {}};
    const std::vector<std::vector<uint32_t>> schedules = {{1, 2}, {3}, {}, {}};
    for (size_t c = 0; c < 4; ++c)
    {
        SCOPED_TRACE(c);
        EXPECT_EQ(identifiers(module, published.chains[c].nodes), chainNodes[c]);
        EXPECT_EQ(published.chains[c].upstream, upstream[c]);
        EXPECT_EQ(published.chains[c].locks.back(), endLocks[c]);
        EXPECT_EQ(published.chains[c].schedules, schedules[c]);
    }
    EXPECT_EQ(published.chains[1].workerName, "PublishedInputsTrigger__spunOff__ReceiveKeyboardButtons16__worker");
    for (size_t t = 0; t < 4; ++t)
        EXPECT_FALSE(module.triggers[t].nodeStaysLocked);

    // Locks outside events: the data-only pass from PublishedInputs claims {2, 3} and lets each
    // button go after its trigger update.
    ASSERT_EQ(module.passes.size(), 1u);
    EXPECT_EQ(module.passes[0].lockSet, (std::vector<uint64_t>{2, 3}));
    std::vector<std::pair<int, uint32_t>> steps;
    for (const PassStep &step : module.passes[0].steps)
        steps.emplace_back(step.op, step.node);
    EXPECT_EQ(steps, (std::vector<std::pair<int, uint32_t>>{
                         {PassStep::run, 1}, {PassStep::update, 2}, {PassStep::unlock, 2}, {PassStep::update, 3},
                         {PassStep::unlock, 3}}));
    EXPECT_EQ(module.setupPasses.size(), 1u);
    EXPECT_EQ(identifiers(module, module.stateful),
              (std::vector<std::string>{"ReceiveKeyboardButtons15", "ReceiveKeyboardButtons16"}));
    EXPECT_EQ(module.allNodes, (std::vector<uint64_t>{0, 1, 2, 3, 4, 5}));
    ASSERT_EQ(module.publishedInputs.size(), 1u);
    EXPECT_EQ(module.publishedInputs[0].name, "Key");
    ASSERT_EQ(module.publishedOutputs.size(), 2u);
    EXPECT_EQ(module.publishedOutputs[1].type, nullptr) << "Decrement carries only events";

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

TEST(CompositionGraph, TheLoaderRefusesGraphsThatCannotRun)
{
    // A valid top graph, then one slip at a time.
    const std::string valid = R"({"module": "K", "kind": "top", "title": "T", "types": ["ZelKey", "event"],
      "nodes": [{"id": "A", "class": "c", "context": [0, 0, 0], "ports": [["refresh", "in", 1], ["go", "trigger", 1]]},
                {"id": "B", "class": "c", "context": [0, 0, 0], "ports": [["refresh", "in", 1], ["key", "in", 0]]}],
      "cables": [["A:go", "B:refresh"]],
      "triggers": [{"port": "A:go", "threads": [1, 1], "lock": [0, 1], "chains": [{"nodes": ["B"]}]}]})";
    struct Case
    {
        const char *from, *to, *message;
    };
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
    EXPECT_NE(std::unique_ptr<Module>(loadModule("K", valid.c_str(), {})), nullptr);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.message);
        std::string graph = valid;
        size_t at = graph.find(c.from);
        ASSERT_NE(at, std::string::npos);
        graph.replace(at, strlen(c.from), c.to);
        ZelLogCapture log;
        EXPECT_EQ(std::unique_ptr<Module>(loadModule("K", graph.c_str(), {})), nullptr);
        EXPECT_TRUE(log.contains(c.message)) << (log.messages().empty() ? "" : log.messages()[0]);
    }
}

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
    std::unique_ptr<Module> module(loadModule("W", graph, {}));
    ASSERT_NE(module, nullptr);
    const Trigger &trigger = module->triggers[0];
    EXPECT_EQ(trigger.inlineChain, 1u);
    EXPECT_EQ(trigger.otherRoots, (std::vector<uint32_t>{0}));
    EXPECT_EQ(trigger.chains[0].schedules, (std::vector<uint32_t>{3}));
    EXPECT_EQ(trigger.chains[1].schedules, (std::vector<uint32_t>{2}));
    EXPECT_TRUE(trigger.chains[2].schedules.empty());
    EXPECT_EQ(trigger.chains[1].locks[0], (std::vector<uint64_t>{})) << "a chain's last node locks nothing unless told";
    EXPECT_EQ(trigger.chains[0].locks[0], (std::vector<uint64_t>{4}));
    EXPECT_FALSE(trigger.nodeStaysLocked);
}
