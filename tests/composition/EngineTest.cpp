// The engine on a small graph of fake classes: the event rule of doors, walls and refresh, a
// chain that fans out into two scheduled chains, and data-only passes at set-up and after a
// port is set.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "CompositionFakes.h"
#include "ZelTestSupport.h"

using namespace CompositionFakes;
using namespace std::chrono_literals;

// Uses the same module name as the graph's "module" field and the registerModule call in SetUp.
ZEL_COMPOSITION_MODULE_FUNCTIONS(test_gates)

namespace {

// Go fires into each input of Gate; Gate's outputs reach two tallies along two chains; Maker
// feeds Gate's door with a value only.
const char *gatesGraph = R"({
  "module": "test_gates", "kind": "top", "title": "Gates", "types": ["ZelInteger", "event"],
  "nodes": [
    {"id": "Go", "class": "test.none", "context": [0, 0, 0],
     "ports": [["refresh", "in", 1], ["toRefresh", "trigger", 1], ["toDoor", "trigger", 1], ["toWall", "trigger", 1],
               ["toPlain", "trigger", 1]]},
    {"id": "Gate", "class": "test.gate", "context": [0, 0, 0],
     "ports": [["refresh", "in", 1], ["door", "in", 0, "5", "door"], ["wall", "in", 1, "", "wall"], ["plain", "in", 1],
               ["value", "out", 0], ["done", "out", 1], ["spare", "out", 1]]},
    {"id": "ValueTally", "class": "test.tally", "context": [0, 0, 0], "ports": [["refresh", "in", 1], ["which", "in", 0, "0"]]},
    {"id": "DoneTally", "class": "test.tally", "context": [0, 0, 0], "ports": [["refresh", "in", 1], ["which", "in", 0, "1"]]},
    {"id": "Maker", "class": "test.maker", "context": [0, 0, 0], "ports": [["refresh", "in", 1], ["item", "in", 0, "2"], ["list", "out", 0]]}
  ],
  "cables": [
    ["Go:toRefresh", "Gate:refresh"], ["Go:toDoor", "Gate:door"], ["Go:toWall", "Gate:wall"], ["Go:toPlain", "Gate:plain"],
    ["Gate:value", "ValueTally:refresh"], ["Gate:done", "DoneTally:refresh"], ["Maker:list", "Gate:door"]
  ],
  "triggers": [
    {"port": "Go:toRefresh", "threads": [1, 1], "lock": [0, 1, 2, 3], "chains": [
      {"nodes": [{"node": "Gate", "lock": [2, 3]}]}, {"nodes": ["ValueTally"], "upstream": [0]}, {"nodes": ["DoneTally"], "upstream": [0]}]},
    {"port": "Go:toDoor", "threads": [1, 1], "lock": [0, 1, 2, 3], "chains": [
      {"nodes": [{"node": "Gate", "lock": [2, 3]}]}, {"nodes": ["ValueTally"], "upstream": [0]}, {"nodes": ["DoneTally"], "upstream": [0]}]},
    {"port": "Go:toWall", "threads": [1, 1], "lock": [0, 1, 2, 3], "chains": [
      {"nodes": [{"node": "Gate", "lock": [2, 3]}]}, {"nodes": ["ValueTally"], "upstream": [0]}, {"nodes": ["DoneTally"], "upstream": [0]}]},
    {"port": "Go:toPlain", "threads": [1, 1], "lock": [0, 1, 2, 3], "chains": [
      {"nodes": [{"node": "Gate", "lock": [2, 3]}]}, {"nodes": ["ValueTally"], "upstream": [0]}, {"nodes": ["DoneTally"], "upstream": [0]}]}
  ],
  "dataOnly": [{"from": "Maker", "lock": [1]}],
  "setup": ["Maker"]
})";

// test.gate: value = door + 1, reported only when the door had the event.
const ZelNodeClassAdapter gateClass = {
    "test.gate", ZelNodeInstance::none,
    [](ZelNodeFrame &frame) {
        *frame.output<ZelInteger>(4) = frame.value<ZelInteger>(1) + 1;
        *frame.outputEvent(4) = frame.event(1);
    },
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// test.maker: list = item * 10.
const ZelNodeClassAdapter makerClass = {
    "test.maker", ZelNodeInstance::none,
    [](ZelNodeFrame &frame) { *frame.output<ZelInteger>(2) = frame.value<ZelInteger>(1) * 10; },
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// Each test gets its own module registration, runtime, top-level state and telemetry, with fake
// classes switched on and test.gate and test.maker overridden by the adapters above.
class Engine : public testing::Test
{
protected:
    void SetUp() override
    {
        // Recorded so that TearDown's settleHeap can compare the live count after everything the
        // test created is freed.
        heapAtStart = ZelHeap_getLiveCount();
        useFakeClasses(true);
        // Installed before the module is registered and set up, so the set-up pass runs makerClass
        // on Maker: item's default 2 times 10 gives 20, which lands on Gate:door.
        ZelNodeClass_override("test.gate", &gateClass);
        ZelNodeClass_override("test.maker", &makerClass);
        module = ZelCompositionEngine::registerModule("test_gates", gatesGraph, test_gates__compositionFunctions());
        ASSERT_NE(module, nullptr);
        // The sink is attached before the state exists, so records from set-up are captured too.
        runtime.setTelemetrySink(&telemetry);
        zelRuntimeState = &runtime;
        state = zelCreateCompositionState(&runtime, "Top");
        ZelCompositionEngine::setUp(module, state);
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse: the context is finished before the state is freed, and the
        // global runtime pointer is cleared before the heap is checked.
        zelFiniContextForTopLevelComposition(state);
        zelFreeCompositionState(state);
        zelRuntimeState = nullptr;
        useFakeClasses(false);
        settleHeap(heapAtStart);
    }

    // Trigger firing is asynchronous, so tests count "event Top " records to learn how many events
    // have completed. rfind at position 0 only tests the prefix.
    size_t finishedEvents() const
    {
        size_t count = 0;
        for (const std::string &record : telemetry.records())
            count += record.rfind("event Top ", 0) == 0;
        return count;
    }

    std::string port(const char *identifier, int form = 1)
    {
        return ZelTest_take(ZelCompositionEngine::getPortValue(module, state, identifier, form, 1));
    }

    /// Five presses wait behind an event from outside that holds Gate; the stop comes, and that
    /// event lets go `held` later. Answers how often the tallies ran (twice for each press that
    /// ran past its trigger), once all five are reported finished.
    int pressesThatRanWhenLetGoAfterTheStop(std::chrono::milliseconds held)
    {
        // Node 1 is Gate, the second entry in the graph's nodes. Locking it under a fresh event id
        // makes each press's first chain, which needs Gate, wait.
        const uint64_t holder = zelGetNextEventId(state);
        zelLockNode(state, 1, holder);
        for (int i = 0; i < 5; ++i)
            ZelCompositionEngine::fireTriggerPortEvent(module, state, "Go:toPlain");
        // Gives the five presses time to reach their wait before the stop is ordered.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        runtime.stopCompositionAsOrderedByComposition();
        // The hold length is what the two callers vary: 50 ms lets all five run, while 700 ms is
        // past half a second, so they are dropped.
        std::this_thread::sleep_for(held);
        zelUnlockNode(state, 1);
        // Polls for up to about 10 s. Dropped presses must also be reported finished for the count
        // to reach 5.
        for (int i = 0; i < 10000 && finishedEvents() < 5; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(finishedEvents(), 5u);
        // Index 0 is ValueTally (which 0) and index 1 is DoneTally (which 1). A plain press bumps
        // both, so 5 presses that ran give 10.
        return tallies()[0].load() + tallies()[1].load();
    }

    uint64_t heapAtStart = 0;
    ZelRecordingTelemetrySink telemetry;
    ZelRuntimeState runtime;
    // Returned by registerModule in SetUp; the fixture only reads through it.
    const ZelCompositionModule *module = nullptr;
    // The top-level composition state named "Top", created in SetUp and freed in TearDown.
    void *state = nullptr;
};

}  // namespace

TEST_F(Engine, DoorsPassWhatTheClassReportsWallsNothingRefreshAndPlainInputsEverything)
{
    EXPECT_EQ(port("Gate:door"), "20") << "the set-up pass carried Maker's value";
    // Each case gives a trigger and the counts ValueTally and DoneTally should show after that one
    // fire.
    struct Case
    {
        const char *trigger;
        int value, done;
    };
    const Case cases[] = {
        {"Go:toDoor", 1, 0},
        {"Go:toWall", 0, 0},
        {"Go:toPlain", 1, 1},
        {"Go:toRefresh", 1, 1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.trigger);
        useFakeClasses(true);
        size_t before = finishedEvents();
        ZelCompositionEngine::fireTriggerPortEvent(module, state, c.trigger);
        for (int i = 0; i < 10000 && finishedEvents() == before; ++i)
            std::this_thread::sleep_for(1ms);
        ASSERT_EQ(finishedEvents(), before + 1);
        EXPECT_EQ(tallies()[0].load(), c.value);
        EXPECT_EQ(tallies()[1].load(), c.done);
    }
    // The door still holds 20 from set-up, since the trigger cables carry events only, so value is
    // 20 + 1.
    EXPECT_EQ(port("Gate:value"), "21");
    EXPECT_EQ(port("Gate:value", 0), "21");
    auto records = telemetry.records();
    // Gate:spare has no cable, yet a plain or refresh fire still reports it with its event.
    EXPECT_NE(std::find(records.begin(), records.end(), "output Top Gate:spare event=1 data=0 summary=-"), records.end())
        << "the top reports an output with an event that no cable leaves";
}

TEST_F(Engine, SettingAPortRunsItsDataOnlyPassWithoutEvents)
{
    // Asks the sink to record Gate:door's data as well, which adds the "input Top Gate:door"
    // record expected below.
    telemetry.wantPortData("Gate:door");
    // Maker:item becomes 3, and the data-only pass from Maker sends 3 times 10 = 30 through
    // Maker:list into Gate:door.
    ZelCompositionEngine::setPortValue(module, state, "Maker:item", "3", 1, 1, 1, 1, 1);
    EXPECT_EQ(port("Gate:door"), "30");
    auto records = telemetry.records();
    std::vector<std::string> expected = {
        "output Top Maker:list event=0 data=1 summary=30",
        "input Top Gate:door event=0 data=1 summary=30",
        "input Top Maker:item event=0 data=1 summary=3",
    };
    EXPECT_EQ(records, expected);
    // Only the new value moved: no node ran.
    EXPECT_EQ(tallies()[0].load() + tallies()[1].load(), 0);
}

TEST_F(Engine, EventsComingToTheirTurnSoonAfterTheStopStillRun)
{
    // Each press reaches both tallies.
    EXPECT_EQ(pressesThatRanWhenLetGoAfterTheStop(50ms), 10) << "a save just before a quit is still made";
}

TEST_F(Engine, EventsStillWaitingForTheirNodesHalfASecondAfterTheStopAreDroppedAndReportedFinished)
{
    // With Gate held 700 ms past the stop, every press is dropped before its chains run, so
    // neither tally moves.
    EXPECT_EQ(pressesThatRanWhenLetGoAfterTheStop(700ms), 0) << "no press went on past its trigger";
}
