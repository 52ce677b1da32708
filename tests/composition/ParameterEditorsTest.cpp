// The three parameter editors run by the engine inside a small parent ("Top" with the instances
// Real, Int, Switch1 and Switch2), each fed by a router whose mask picks the published inputs
// that an event reaches, and each output counted by a tally. The editors' classes are the node
// library's own.
//
// FAKES: the text-layer maker, the layer combiner and the layer-list maker draw and are not in
// the program yet; each is replaced, while it is missing, by a fake written to its class's
// contract (GraphicsFakes.h: a scene text object or group carrying the node's id). Once the
// graphics classes are in, the tests run on them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "CompositionFakes.h"
#include "GraphicsFakes.h"
#include "ZelTestSupport.h"
#include "type/ZelFont.h"
#include "type/ZelLayer.h"
#include "type/ZelPoint2d.h"
#include "type/ZelText.h"
#include "type/ZelTransform.h"
#include "type/ZelTransform2d.h"
#include "type/list/ZelList_ZelLayer.h"
#include "type/list/ZelList_ZelSceneObject.h"

using namespace CompositionFakes;
using namespace std::chrono_literals;

ZEL_COMPOSITION_MODULE_FUNCTIONS(test_editors)

namespace {

// The parent: per instance a trigger Go<X>, a router Route<X> whose mask (bit k for published
// input k) decides which inputs the event reaches, the instance, and tallies of its Text and
// Layer events (tallies 2i and 2i + 1).
struct Instance
{
    const char *identifier, *moduleKey;
    std::vector<std::pair<std::string, std::string>> inputs;  // name, "type index:JSON"
    int tally;
};

// Types: 0 ZelInteger, 1 ZelPoint2d, 2 ZelReal, 3 ZelText, 4 ZelLayer, 5 event.
const char *const titleJson = "\"\\\"x\\\" - Test : \"";

const std::vector<Instance> &instances()
{
    static const std::vector<Instance> list = {
        {"Real", "keyhamdler",
         {{"Position", "1:{\"x\":0.5,\"y\":0.3}"}, {"Initialvalue", "2:0"}, {"Title", std::string("3:") + titleJson},
          {"Minimum", "2:-10"}, {"Maximum", "2:10"}, {"Increment", "2:0.02"}, {"Decrement", "2:0.02"},
          {"Scale", "2:1"}},
         0},
        {"Int", "keyhamdler_int",
         {{"Position", "1:{\"x\":0.5,\"y\":0.4}"}, {"Initialvalue", "2:0"}, {"Title", std::string("3:") + titleJson},
          {"Minimum", "2:0"}, {"Maximum", "2:9"}, {"Increment", "2:1"}, {"Decrement", "2:1"}},
         2},
        {"Switch1", "keyhamdler_1minus1",
         {{"Position", "1:{\"x\":0.5,\"y\":0.5}"}, {"Initialvalue", "2:-1"}, {"Title", std::string("3:") + titleJson},
          {"Increment", "0:1"}, {"Decrement", "0:1"}},
         4},
        {"Switch2", "keyhamdler_1minus1",
         {{"Position", "1:{\"x\":0.5,\"y\":0.6}"}, {"Initialvalue", "2:-1"}, {"Title", std::string("3:") + titleJson},
          {"Increment", "0:1"}, {"Decrement", "0:1"}},
         6},
    };
    return list;
}

std::string quoted(const std::string &text)
{
    json_object *js = json_object_new_string(text.c_str());
    std::string result = json_object_to_json_string_ext(js, JSON_C_TO_STRING_PLAIN);
    json_object_put(js);
    return result;
}

std::string parentGraph()
{
    std::string nodes, cables, triggers, stateful;
    size_t index = 0;
    for (const Instance &instance : instances())
    {
        const std::string x = instance.identifier;
        const size_t go = index, route = index + 1, node = index + 2, text = index + 3, layer = index + 4;
        index += 5;
        std::string routePorts = "[\"refresh\", \"in\", 5], [\"mask\", \"in\", 0, \"0\", \"door\"]";
        std::string ports = "[\"refresh\", \"in\", 5]";
        for (size_t k = 0; k < instance.inputs.size(); ++k)
        {
            const auto &[name, typed] = instance.inputs[k];
            const size_t colon = typed.find(':');
            const bool door = name == "Position" || name == "Title";
            ports += ", [" + quoted(name) + ", \"in\", " + typed.substr(0, colon) + ", " + quoted(typed.substr(colon + 1)) +
                     (door ? ", \"door\"]" : "]");
            routePorts += ", [\"p" + std::to_string(k + 1) + "\", \"out\", 5]";
            cables += "[\"Route" + x + ":p" + std::to_string(k + 1) + "\", \"" + x + ":" + name + "\"], ";
        }
        ports += ", [\"Text\", \"out\", 3], [\"Layer\", \"out\", 4]";
        nodes += "{\"id\": \"Go" + x + "\", \"class\": \"test.none\", \"context\": [0, 0, 0], \"ports\": [[\"refresh\", "
                 "\"in\", 5], [\"go\", \"trigger\", 5]]},\n";
        nodes += "{\"id\": \"Route" + x + "\", \"class\": \"test.route\", \"context\": [0, 0, 0], \"ports\": [" +
                 routePorts + "]},\n";
        nodes += "{\"id\": \"" + x + "\", \"class\": \"" + instance.moduleKey + "\", \"context\": [1, 1, 2], \"ports\": [" +
                 ports + "]},\n";
        for (int t = 0; t < 2; ++t)
            nodes += std::string("{\"id\": \"") + (t ? "Layer" : "Text") + "Tally" + x +
                     "\", \"class\": \"test.tally\", \"context\": [0, 0, 0], \"ports\": [[\"refresh\", \"in\", 5], "
                     "[\"which\", \"in\", 0, \"" +
                     std::to_string(instance.tally + t) + "\"]]},\n";
        cables += "[\"Go" + x + ":go\", \"Route" + x + ":mask\"], [\"" + x + ":Text\", \"TextTally" + x + ":refresh\"], [\"" +
                  x + ":Layer\", \"LayerTally" + x + ":refresh\"], ";
        triggers += "{\"port\": \"Go" + x + ":go\", \"threads\": [1, 1], \"lock\": [" + std::to_string(go) + ", " +
                    std::to_string(route) + ", " + std::to_string(node) + ", " + std::to_string(text) + ", " +
                    std::to_string(layer) + "], \"chains\": [{\"nodes\": [\"Route" + x + "\", {\"node\": \"" + x +
                    "\", \"lock\": [" + std::to_string(text) + ", " + std::to_string(layer) + "]}, \"TextTally" + x +
                    "\", \"LayerTally" + x + "\"]}]},\n";
        stateful += (stateful.empty() ? "\"" : ", \"") + x + "\"";
    }
    nodes.erase(nodes.size() - 2);
    cables.erase(cables.size() - 2);
    triggers.erase(triggers.size() - 2);
    return "{\"module\": \"test_editors\", \"kind\": \"top\", \"title\": \"Editors\", \"displayName\": \"Test-editors\",\n"
           "\"types\": [\"ZelInteger\", \"ZelPoint2d\", \"ZelReal\", \"ZelText\", \"ZelLayer\", \"event\"],\n"
           "\"nodes\": [" +
           nodes + "],\n\"cables\": [" + cables + "],\n\"triggers\": [" + triggers + "],\n\"stateful\": [" + stateful +
           "]}";
}

// test.route: each output p<k> carries the event when bit k - 1 of the mask is set.
const ZelNodeClassAdapter routeClass = {
    "test.route", ZelNodeInstance::none,
    [](ZelNodeFrame &frame) {
        const ZelInteger mask = frame.value<ZelInteger>(1);
        for (uint32_t k = 0; k < 8; ++k)
            *frame.outputEvent(2 + k) = (mask >> k) & 1;
    },
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

enum Input : int
{
    position = 1,
    initialvalue = 2,
    title = 4,
};
// Bits after Title: the real editor's Minimum 8, Maximum 16, Increment 32, Decrement 64, Scale
// 128; the integer editor's the same without Scale; the switch editor's Increment 8,
// Decrement 16.

class ParameterEditors : public testing::Test
{
protected:
    void SetUp() override
    {
        heapAtStart = ZelHeap_getLiveCount();
        const char *locale = getenv("LC_ALL");
        savedLocale = locale ? locale : "";
        hadLocale = locale != nullptr;
        setenv("LC_ALL", "C", 1);
        useFakeClasses(true);
        GraphicsFakes::useFakesWhereMissing(true);
        ZelNodeClass_override("test.route", &routeClass);
        static const std::string graph = parentGraph();
        module = ZelCompositionEngine::registerModule("test_editors", graph.c_str(), test_editors__compositionFunctions());
        ASSERT_NE(module, nullptr);
        runtime.setTelemetrySink(&telemetry);
        zelRuntimeState = &runtime;
        state = zelCreateCompositionState(&runtime, "Top");
        ZelCompositionEngine::setUp(module, state);
        ZelCompositionEngine::instanceInit(module, state, nullptr);
        ZelCompositionEngine::instanceTriggerStart(module, state, nullptr, nullptr);
    }

    void TearDown() override
    {
        if (state)
        {
            ZelCompositionEngine::instanceTriggerStop(module, state, nullptr);
            ZelCompositionEngine::instanceFini(module, state, nullptr);
            zelFiniContextForTopLevelComposition(state);
            zelFreeCompositionState(state);
        }
        zelRuntimeState = nullptr;
        GraphicsFakes::useFakesWhereMissing(false);
        ZelNodeClass_override("test.route", nullptr);
        useFakeClasses(false);
        if (hadLocale)
            setenv("LC_ALL", savedLocale.c_str(), 1);
        else
            unsetenv("LC_ALL");
        settleHeap(heapAtStart);
    }

    size_t finishedEvents() const
    {
        size_t count = 0;
        for (const std::string &record : telemetry.records())
            count += record.rfind("event Top ", 0) == 0;
        return count;
    }

    /// Sets a port of the parent as the runtime would (lock, update, telemetry, release, store).
    void set(const std::string &port, const std::string &json)
    {
        ZelCompositionEngine::setPortValue(module, state, port.c_str(), json.c_str(), 1, 1, 1, 1, 1);
    }

    /// One event of the parent into the instance, reaching the inputs of the mask; returns once
    /// it has finished.
    void fire(const std::string &instance, int mask)
    {
        set("Route" + instance + ":mask", std::to_string(mask));
        const size_t before = finishedEvents();
        ZelCompositionEngine::fireTriggerPortEvent(module, state, ("Go" + instance + ":go").c_str());
        for (int i = 0; i < 20000 && finishedEvents() == before; ++i)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(finishedEvents(), before + 1) << "the event on " << instance << " did not finish";
    }

    std::string text(const std::string &instance)
    {
        return ZelTest_take(ZelCompositionEngine::getPortValue(module, state, (instance + ":Text").c_str(), 1, 1));
    }

    /// A port inside an instance, as JSON text.
    std::string inner(const std::string &instance, const char *moduleKey, const char *port)
    {
        void *child = zelCreateCompositionState(&runtime, ("Top/" + instance).c_str());
        std::string value =
            ZelTest_take(ZelCompositionEngine::getPortValue(ZelCompositionEngine::module(moduleKey), child, port, 1, 1));
        zelFreeCompositionState(child);
        return value;
    }

    /// The address of a port's slot inside an instance.
    void *innerSlot(const std::string &instance, const char *port)
    {
        void *child = zelCreateCompositionState(&runtime, ("Top/" + instance).c_str());
        void *slot = zelGetDataForPort(child, port);
        zelFreeCompositionState(child);
        return slot;
    }

    /// The heap's live count once the last workers of the events have let their records go.
    static uint64_t steadyLiveCount()
    {
        uint64_t count = ZelHeap_getLiveCount();
        for (int i = 0; i < 500; ++i)
        {
            std::this_thread::sleep_for(5ms);
            const uint64_t now = ZelHeap_getLiveCount();
            if (now == count)
                break;
            count = now;
        }
        return count;
    }

    std::pair<int, int> outputEvents(const Instance &instance) const
    {
        return {tallies()[instance.tally].load(), tallies()[instance.tally + 1].load()};
    }

    uint64_t heapAtStart = 0;
    std::string savedLocale;
    bool hadLocale = false;
    ZelRecordingTelemetrySink telemetry;
    ZelRuntimeState runtime;
    const ZelCompositionModule *module = nullptr;
    void *state = nullptr;
};

}  // namespace

TEST_F(ParameterEditors, TheSetUpPassCarriesThePublishedValuesAsFarAsTheListsAndDictionaries)
{
    // The real editor: the range and the start value reach the counter, the step the first
    // item of both lists and so the A of both dictionaries; the scale and the position wait for
    // the first event that runs their share nodes.
    EXPECT_EQ(inner("Real", "keyhamdler", "CountWithinRange4:minimum"), "-10.0");
    EXPECT_EQ(inner("Real", "keyhamdler", "CountWithinRange4:maximum"), "10.0");
    EXPECT_EQ(inner("Real", "keyhamdler", "MakeList5:1"), "0.02");
    EXPECT_EQ(inner("Real", "keyhamdler", "Calculate:values"), "{\"keys\":[\"A\",\"B\"],\"values\":[0.02,0.0]}");
    EXPECT_EQ(inner("Real", "keyhamdler", "MakeTextLayer11:center"), "{\"x\":0.0,\"y\":0.0}");
    EXPECT_EQ(inner("Real", "keyhamdler", "MakeTextLayer11:text"), titleJson);
    // The integer editor stops at the rounding nodes: the counter keeps its own range.
    EXPECT_EQ(inner("Int", "keyhamdler_int", "Round2:real"), "9.0");
    EXPECT_EQ(inner("Int", "keyhamdler_int", "CountWithinRange4:maximum"), "10");
    // The switch editor: {A: Initialvalue} for (A+1)/2, {A: 0} for 2*A-1, the steps at the counter.
    EXPECT_EQ(inner("Switch1", "keyhamdler_1minus1", "Calculate:values"), "{\"keys\":[\"A\"],\"values\":[-1.0]}");
    EXPECT_EQ(inner("Switch1", "keyhamdler_1minus1", "Calculate2:values"), "{\"keys\":[\"A\"],\"values\":[0.0]}");
    EXPECT_EQ(inner("Switch1", "keyhamdler_1minus1", "CountWithinRange4:increment"), "1");
    auto records = telemetry.records();
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [](const std::string &r) { return r.rfind("started ", 0) == 0; }),
              0)
        << "no node executed at set-up";
}

TEST_F(ParameterEditors, TheRealEditorStepsByIncrementTimesScaleAndHoldsTheRange)
{
    const int all = 255, increment = 32, minimumMaximum = 8 | 16;
    fire("Real", all);  // as at start-up: the scale reaches both step paths
    EXPECT_EQ(text("Real"), "\"0.000\"");
    fire("Real", increment);
    EXPECT_EQ(text("Real"), "\"0.020\"");

    set("Real:Initialvalue", "10");
    fire("Real", initialvalue);
    fire("Real", increment);
    EXPECT_EQ(text("Real"), "\"10.000\"") << "at Maximum an Increment stays there";

    set("Real:Maximum", "60");
    set("Real:Initialvalue", "100");
    fire("Real", initialvalue | minimumMaximum);
    EXPECT_EQ(text("Real"), "\"60.000\"") << "the start value is limited too";

    // A Maximum lowered without an event takes effect at the next event, before its step.
    set("Real:Initialvalue", "8");
    set("Real:Maximum", "10");
    fire("Real", initialvalue | minimumMaximum);
    EXPECT_EQ(text("Real"), "\"8.000\"");
    set("Real:Maximum", "5");
    fire("Real", increment);
    EXPECT_EQ(text("Real"), "\"5.000\"");

    // Scale 0.1 with Increment and Decrement equal: the Scale event steps up and down at once.
    set("Real:Scale", "0.1");
    fire("Real", 128);
    EXPECT_EQ(text("Real"), "\"5.000\"");
    set("Real:Minimum", "-10");
    fire("Real", 64 | minimumMaximum);
    EXPECT_EQ(text("Real"), "\"4.998\"") << "the down step is Decrement × the last Scale";
}

TEST_F(ParameterEditors, TheIntegerEditorRoundsItsInputsAndWrapsWithinItsRange)
{
    const int minimumMaximum = 8 | 16, increment = 32, decrement = 64;
    struct Step
    {
        const char *initialvalue;  // NULL: no Initialvalue event
        int events;
        const char *expected;
    };
    const Step steps[] = {
        {"9", minimumMaximum, "\"9\""},
        {nullptr, increment, "\"0\""},
        {nullptr, decrement, "\"9\""},
        {"12", 0, "\"2\""},
        {"-3", 0, "\"7\""},
        {"-2.5", 0, "\"7\""},
        {"2.5", 0, "\"3\""},
        {"5", increment, "\"5\""},  // the set comes after the step
    };
    for (const Step &step : steps)
    {
        SCOPED_TRACE(std::string(step.initialvalue ? step.initialvalue : "step") + " " + std::to_string(step.events));
        int mask = step.events;
        if (step.initialvalue)
        {
            set("Int:Initialvalue", step.initialvalue);
            mask |= initialvalue;
        }
        fire("Int", mask);
        EXPECT_EQ(text("Int"), step.expected);
    }
    set("Int:Increment", "1.5");
    fire("Int", increment);
    EXPECT_EQ(text("Int"), "\"7\"") << "Increment 1.5 steps by 2";
}

TEST_F(ParameterEditors, TheSwitchEditorMapsInitialValuesToMinusOneOrOneAndStepsFlipIt)
{
    const char *const cases[][2] = {{"-1", "\"-1\""}, {"0", "\"1\""},  {"-0.5", "\"-1\""}, {"2", "\"-1\""},
                                    {"-2", "\"1\""},  {"1", "\"1\""}};
    for (const auto &[value, expected] : cases)
    {
        SCOPED_TRACE(value);
        set("Switch1:Initialvalue", value);
        fire("Switch1", initialvalue);
        EXPECT_EQ(text("Switch1"), expected);
    }
    const int increment = 8, decrement = 16;
    fire("Switch1", increment);
    EXPECT_EQ(text("Switch1"), "\"-1\"");
    fire("Switch1", decrement);
    EXPECT_EQ(text("Switch1"), "\"1\"");
    set("Switch1:Increment", "2");
    fire("Switch1", increment);
    EXPECT_EQ(text("Switch1"), "\"1\"") << "an even step leaves the value";
    // Initialvalue with Increment in one event: the set wins.
    set("Switch1:Initialvalue", "-1");
    fire("Switch1", initialvalue | increment);
    EXPECT_EQ(text("Switch1"), "\"-1\"");
}

TEST_F(ParameterEditors, PositionAndTitleAreDoorsThatGiveOnlyTheLayerAnEvent)
{
    for (const Instance &instance : instances())
    {
        SCOPED_TRACE(instance.identifier);
        const std::string before = text(instance.identifier);
        fire(instance.identifier, position);
        EXPECT_EQ(outputEvents(instance), (std::pair<int, int>{0, 1}));
        fire(instance.identifier, title);
        EXPECT_EQ(outputEvents(instance), (std::pair<int, int>{0, 2}));
        EXPECT_EQ(text(instance.identifier), before) << "Text keeps its value";
        // The value layer shows its placeholder until the value first comes.
        ZelLayer layer = *static_cast<ZelLayer *>(innerSlot(instance.identifier, "MakeTextLayer6:layer"));
        EXPECT_STREQ(ZelSceneObject_getText(layer), "Hello World!");
        // Any other input gives both outputs an event, also when the value does not change.
        fire(instance.identifier, initialvalue);
        EXPECT_EQ(outputEvents(instance), (std::pair<int, int>{1, 3}));
    }
}

TEST_F(ParameterEditors, TwoSwitchInstancesKeepTheirOwnValueAndHoldOneReferencePerSlot)
{
    const int increment = 8;
    fire("Switch1", initialvalue);
    fire("Switch2", initialvalue);
    fire("Switch1", increment);
    EXPECT_EQ(text("Switch1"), "\"1\"");
    EXPECT_EQ(text("Switch2"), "\"-1\"");
    EXPECT_EQ(outputEvents(instances()[3]), (std::pair<int, int>{1, 1}));

    // A hundred more events leave no value behind: every slot holds one reference to its value.
    const uint64_t live = steadyLiveCount();
    for (int i = 0; i < 100; ++i)
        fire(i % 3 ? "Switch1" : "Switch2", i % 2 ? increment : initialvalue | increment);
    EXPECT_EQ(steadyLiveCount(), live);
    struct Held
    {
        const char *port;
        int64_t slots;  // the slots that hold the value, directly or through a dictionary
    };
    const Held held[] = {
        {"MakeList4:list", 4},     // MakeList4:list, MakeDictionary2:values, its dictionary, Calculate2:values
        {"MakeList2:list", 4},     // the same for MakeDictionary and Calculate
        {"SummarizeValue:summary", 3},  // SummarizeValue:summary, PublishedOutputs:Text, the parent's Text
        {"MakeList:list", 2},      // MakeList:list, CombineLayers:layers
        {"CombineLayers:layer", 3},  // CombineLayers:layer, PublishedOutputs:Layer, the parent's Layer
    };
    for (const Held &h : held)
    {
        SCOPED_TRACE(h.port);
        void *value = *static_cast<void **>(innerSlot("Switch1", h.port));
        EXPECT_EQ(ZelHeap_getReferenceCount(value), h.slots);
    }
}

TEST_F(ParameterEditors, ASetThatOnlyReleasesLeavesTheSlotEmpty)
{
    // Before any value event the value layer's text is the registered "Hello World!", held by
    // that slot alone.
    void *child = zelCreateCompositionState(&runtime, "Top/Real");
    const ZelCompositionModule *editor = ZelCompositionEngine::module("keyhamdler");
    ZelText placeholder = *static_cast<ZelText *>(zelGetDataForPort(child, "MakeTextLayer6:text"));
    ASSERT_STREQ(placeholder, "Hello World!");
    ASSERT_EQ(ZelHeap_getReferenceCount(placeholder), 1);
    ZelCompositionEngine::setPortValue(editor, child, "MakeTextLayer6:text", "\"ignored\"", 1, 0, 1, 1, 0);
    EXPECT_FALSE(ZelHeap_isRegistered(placeholder));
    EXPECT_EQ(*static_cast<ZelText *>(zelGetDataForPort(child, "MakeTextLayer6:text")), nullptr);
    // The slot takes a value again as usual, and clean-up releases only that one.
    ZelCompositionEngine::setPortValue(editor, child, "MakeTextLayer6:text", "\"again\"", 1, 0, 0, 1, 1);
    EXPECT_STREQ(*static_cast<ZelText *>(zelGetDataForPort(child, "MakeTextLayer6:text")), "again");
    zelFreeCompositionState(child);
}

TEST_F(ParameterEditors, AnInstanceWhosePublishedInputsTriggerHasNoCallbackReportsItAndDoesNotWait)
{
    void *child = zelCreateCompositionState(&runtime, "Top/Switch2");
    ZelPortContext *port = zelGetNodeContextPortContext(zelGetNodeContext(child, 0), 2);
    const void *callback = zelGetPortContextTriggerFunction(port);
    zelSetPortContextTriggerFunction(port, nullptr);
    {
        ZelLogCapture log;
        fire("Switch2", position);
        EXPECT_TRUE(log.contains("\"Top/Switch2\" can't run an event: its published-inputs trigger has no callback"));
    }
    EXPECT_EQ(outputEvents(instances()[3]), (std::pair<int, int>{0, 0})) << "the instance reported no output event";
    zelSetPortContextTriggerFunction(port, callback);
    fire("Switch2", initialvalue);
    EXPECT_EQ(outputEvents(instances()[3]), (std::pair<int, int>{1, 1})) << "the instance still runs once it has one";
    zelFreeCompositionState(child);
}

TEST_F(ParameterEditors, SettingAnInnerPortRunsThePassFromItsNodeAndNothingElse)
{
    void *child = zelCreateCompositionState(&runtime, "Top/Switch1");
    const ZelCompositionModule *editor = ZelCompositionEngine::module("keyhamdler_1minus1");
    telemetry.wantPortData("Calculate:values");
    // A key list re-made from its new item reaches the dictionary and Calculate's values.
    ZelCompositionEngine::setPortValue(editor, child, "MakeList3:1", "\"B\"", 1, 1, 1, 1, 1);
    EXPECT_EQ(inner("Switch1", "keyhamdler_1minus1", "MakeDictionary:keys"), "[\"B\"]");
    EXPECT_EQ(inner("Switch1", "keyhamdler_1minus1", "Calculate:values"), "{\"keys\":[\"B\"],\"values\":[-1.0]}");
    auto records = telemetry.records();
    for (const char *record :
         {"output Top/Switch1 MakeDictionary:dictionary event=0 data=1 summary=", "input Top/Switch1 Calculate:values "
                                                                                 "event=0 data=1 summary="})
        EXPECT_EQ(std::count_if(records.begin(), records.end(),
                                [&](const std::string &r) { return r.rfind(record, 0) == 0 && r.back() != '-'; }),
                  1)
            << record;
    // A list set from outside is made again from its item at once.
    ZelCompositionEngine::setPortValue(editor, child, "MakeList2:list", "[5]", 1, 1, 0, 1, 1);
    EXPECT_EQ(inner("Switch1", "keyhamdler_1minus1", "MakeList2:list"), "[-1.0]");
    // A port of a node without a pass only takes its value.
    ZelCompositionEngine::setPortValue(editor, child, "Round:real", "0.75", 1, 1, 1, 1, 1);
    EXPECT_EQ(inner("Switch1", "keyhamdler_1minus1", "Round:real"), "0.75");
    EXPECT_EQ(inner("Switch1", "keyhamdler_1minus1", "Round:rounded"), "0");
    zelFreeCompositionState(child);

    // A published input that the module lacks changes nothing.
    void *integer = zelCreateCompositionState(&runtime, "Top/Int");
    ZelCompositionEngine::setPublishedInputPortValue(ZelCompositionEngine::module("keyhamdler_int"), integer, "Scale",
                                                     "5", 1);
    zelFreeCompositionState(integer);
    records = telemetry.records();
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [](const std::string &r) { return r.find("Top/Int") != std::string::npos; }),
              0);
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [](const std::string &r) { return r.rfind("started ", 0) == 0; }),
              0)
        << "no node executed";
}
