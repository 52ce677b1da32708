// The key shift/no-shift subcomposition run by the engine inside a small parent ("Top" with the
// instances KeyShiftNoshift9 on X and KeyShiftNoshift8 on Z), under a runtime state as the
// application runs it. The keyboard-button and published-input classes are fakes
// (CompositionFakes.h): the node library is not linked into these tests.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#define COMPOSITION_FAKES_PARENT
#include "CompositionFakes.h"
#include "composition/engine/ZelCompositionGraph.h"
#include "ZelTestSupport.h"
#include "framework/app/ZelApp.h"
#include "framework/app/ZelEventLoop.h"
#include "framework/runtime/ZelCompositionRuntime.h"
#include "framework/runtime/ZelRuntimeState.h"

using namespace CompositionFakes;
using namespace std::chrono_literals;

// Declared here so the tests can call the module's published-input setter directly with a state
// made for "Top/KeyShiftNoshift9", a port name, a JSON value and the flag 1. A name the module
// lacks, such as "NoSuchInput", is expected to change nothing.
extern "C" void key_shift_noshift__compositionSetPublishedInputPortValue(void *state, const char *name,
                                                                         const char *json, int flag);

namespace {

// Indexes into tallies(), in the same order as each expected array below. The 9 and 8 suffixes
// pair with the instances KeyShiftNoshift9 (key X) and KeyShiftNoshift8 (key Z).
enum Tally
{
    up9,
    down9,
    up8,
    down8,
};

class KeyShiftNoshift : public testing::Test
{
protected:
    // Each test gets a fresh runtime state with the parent composition already started. The
    // assertion on the main thread matters because waitUntil drives the application's event loop
    // from this thread.
    void SetUp() override
    {
        // Taken before the fakes are installed, so TearDown's settleHeap compares against a count
        // that holds nothing this test made.
        heapAtStart = ZelHeap_getLiveCount();
        ASSERT_TRUE(ZelApp_isMainThread());
        useFakeClasses(true);
        ASSERT_NE(parent(), nullptr);
        runtime = new ZelRuntimeState;
        // The telemetry sink and entry points are set before startComposition, so the records of
        // the start itself reach the sink.
        runtime->setTelemetrySink(&telemetry);
        runtime->setCompositionEntryPoints(parentEntryPoints());
        zelRuntimeState = runtime;
        runtime->startComposition();
        // The composition starts asynchronously, so the tests wait for the started flag before
        // pressing any keys.
        ASSERT_TRUE(waitUntil([] { return started().load(); }));
    }

    // Undoes SetUp in reverse order. The runtime is finished before it is deleted, the global is
    // cleared so nothing later sees a deleted pointer, and the fakes are removed only after the
    // runtime has stopped using them.
    void TearDown() override
    {
        runtime->fini();
        delete runtime;
        zelRuntimeState = nullptr;
        useFakeClasses(false);
        settleHeap(heapAtStart);
    }

    // Polls done, then runs at most one pending event-loop event without blocking and sleeps 1 ms.
    // It returns false once the limit (20 s by default) has passed, so a hung event fails the
    // assertion instead of the run.
    static bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = 20000ms)
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            ZelEventLoop_processEvent(ZelEventLoop_doNotWait);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    /// How many events have finished in a composition.
    size_t finished(const std::string &identifier) const
    {
        size_t count = 0;
        for (const std::string &record : telemetry.records())
            if (record.rfind("event " + identifier + " ", 0) == 0)
                ++count;
        return count;
    }

    // Matches a whole record exactly, not a prefix.
    bool recorded(const std::string &record) const
    {
        auto records = telemetry.records();
        return std::find(records.begin(), records.end(), record) != records.end();
    }

    // Loads the four atomic tallies one by one, so the result is not one atomic snapshot. Callers
    // compare it only after the events they wait for have finished.
    std::array<int, 4> counts() const
    {
        return {tallies()[up9].load(), tallies()[down9].load(), tallies()[up8].load(), tallies()[down8].load()};
    }

    uint64_t heapAtStart = 0;
    ZelRecordingTelemetrySink telemetry;
    ZelRuntimeState *runtime = nullptr;
};

}  // namespace

// Covers press and release, with and without shift, on both instances. A release fires neither
// output, so its case expects no event of "Top".
TEST_F(KeyShiftNoshift, ShiftWithTheKeyFiresIncrementTheKeyAloneDecrementAndReleaseNeither)
{
    struct Case
    {
        const char *key;
        ZelModifierKey modifiers;
        bool release;
        std::array<int, 4> expected;  // up9, down9, up8, down8
        const char *instance;
        size_t parentEvents;
    };
    const Case cases[] = {
        {"X", ZelModifierKey_Shift, false, {1, 0, 0, 0}, "Top/KeyShiftNoshift9", 1},
        {"X", ZelModifierKey_None, false, {0, 1, 0, 0}, "Top/KeyShiftNoshift9", 1},
        {"X", ZelModifierKey_Shift, true, {0, 0, 0, 0}, "Top/KeyShiftNoshift9", 0},
        {"X", ZelModifierKey_None, true, {0, 0, 0, 0}, "Top/KeyShiftNoshift9", 0},
        {"Z", ZelModifierKey_Shift, false, {0, 0, 1, 0}, "Top/KeyShiftNoshift8", 1},
        {"Z", ZelModifierKey_None, false, {0, 0, 0, 1}, "Top/KeyShiftNoshift8", 1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + (c.modifiers == ZelModifierKey_Shift ? " with shift" : " alone") +
                     (c.release ? " released" : " pressed"));
        useFakeClasses(true);  // clears the tallies
        // Records accumulate across cases, so each case waits for counts relative to these
        // baselines.
        size_t inner = finished(c.instance), outer = finished("Top");
        press(key(c.key), c.modifiers, c.release);
        // Waits for both the instance's event and the parent's event, so the tallies are read only
        // after the output reached the parent.
        ASSERT_TRUE(waitUntil([&] { return finished(c.instance) == inner + 1 && finished("Top") == outer + c.parentEvents; }));
        EXPECT_EQ(counts(), c.expected);
    }
    // A key with another modifier, or another key, reaches no listener.
    press(key("X"), ZelModifierKey_Control);
    // Nothing is expected to run, so there is nothing to wait for and a short sleep stands in. The
    // expected {0,0,0,1} is the last case's tally, because tallies are cleared only at the start
    // of each case.
    press(key("Q"), ZelModifierKey_Shift);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(counts(), (std::array<int, 4>{0, 0, 0, 1}));
}

TEST_F(KeyShiftNoshift, HoldingTheKeyFiresOncePerRepeat)
{
    // The first press plus three repeats (last argument true) gives four parent events, all
    // increments of the X instance.
    press(key("X"), ZelModifierKey_Shift);
    for (int i = 0; i < 3; ++i)
        press(key("X"), ZelModifierKey_Shift, false, true);
    ASSERT_TRUE(waitUntil([&] { return finished("Top") == 4; }));
    EXPECT_EQ(counts(), (std::array<int, 4>{4, 0, 0, 0}));
}

TEST_F(KeyShiftNoshift, APausedCompositionFiresNothingAndStillReportsTheEventFinished)
{
    // While paused, the instance's event still finishes but fires no output. Unpausing and
    // sleeping then shows that nothing was kept to fire later.
    runtime->setPaused(true);
    press(key("X"), ZelModifierKey_Shift);
    ASSERT_TRUE(waitUntil([&] { return finished("Top/KeyShiftNoshift9") == 1; }));
    runtime->setPaused(false);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(counts(), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_FALSE(recorded("input Top/KeyShiftNoshift9 PublishedOutputs:Increment event=1 data=0 summary=-"));
    EXPECT_EQ(finished("Top"), 0u);
}

TEST_F(KeyShiftNoshift, SettingTheKeyRestartsBothListenersWithIt)
{
    // Through the module's published-input setter, as the parent's set-up does...
    void *child = zelCreateCompositionState(runtime, "Top/KeyShiftNoshift9");
    // Sets instance 9's key to Y; the unknown name that follows must be ignored.
    key_shift_noshift__compositionSetPublishedInputPortValue(child, "Key", "\"Y\"", 1);
    key_shift_noshift__compositionSetPublishedInputPortValue(child, "NoSuchInput", "\"W\"", 1);
    zelFreeCompositionState(child);
    // ... and through the parent's port, which updates the instance.
    void *top = zelCreateCompositionState(runtime, "Top");
    // Sets instance 8's key to W through the parent's port. Reading it back checks that the value
    // reached the instance.
    ZelCompositionEngine::setPortValue(parent(), top, "KeyShiftNoshift8:Key", "\"W\"", 1, 1, 1, 1, 1);
    char *value = ZelCompositionEngine::getPortValue(parent(), top, "KeyShiftNoshift8:Key", 1, 1);
    EXPECT_STREQ(value, "\"W\"");
    free(value);
    zelFreeCompositionState(top);
    // The port is reported with its summary (how a key is shown depends on the keyboard layout).
    auto records = telemetry.records();
    // Exactly one record reports instance 8's Key port with a summary other than "-".
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [](const std::string &record) {
                                const std::string reported = "input Top KeyShiftNoshift8:Key event=0 data=1 summary=";
                                return record.rfind(reported, 0) == 0 && record != reported + "-";
                            }),
              1);

    // X and Z no longer match any listener. Only Y with shift (up9) and W alone (down8) count,
    // which gives two parent events and {1,0,0,1}.
    press(key("X"), ZelModifierKey_Shift);
    press(key("Z"), ZelModifierKey_None);
    press(key("Y"), ZelModifierKey_Shift);
    press(key("W"), ZelModifierKey_None);
    ASSERT_TRUE(waitUntil([&] { return finished("Top") == 2; }));
    EXPECT_EQ(counts(), (std::array<int, 4>{1, 0, 0, 1}));
    // The buttons are shared with the event threads, so they are read under the keyboard's mutex.
    std::lock_guard<std::mutex> lock(keyboard().mutex);
    for (Button *button : keyboard().buttons)
        EXPECT_EQ(button->starts, 2) << "each listener started once and restarted once";
}

TEST_F(KeyShiftNoshift, UnknownPortsAndEventOnlyPortsChangeNothing)
{
    void *child = zelCreateCompositionState(runtime, "Top/KeyShiftNoshift9");
    const ZelCompositionModule *module = ZelCompositionEngine::module("key_shift_noshift");
    size_t before = telemetry.records().size();
    // Fires missing nodes, missing published inputs, a data port and an output. None of these may
    // start an event.
    for (const char *port : {"NoSuchNode:spunOff", "PublishedInputs:NoSuchPort", "ReceiveKeyboardButtons15:key",
                             "PublishedOutputs:Increment"})
    {
        SCOPED_TRACE(port);
        ZelCompositionEngine::fireTriggerPortEvent(module, child, port);
    }
    for (const char *port : {"NoSuchNode:x", "PublishedOutputs:Increment", "ReceiveKeyboardButtons15:pressed"})
    {
        SCOPED_TRACE(port);
        ZelCompositionEngine::setPortValue(module, child, port, "\"A\"", 1, 1, 1, 1, 1);
        // Setting a value on a missing node, an output or an event port stores nothing to read
        // back.
        EXPECT_EQ(ZelCompositionEngine::getPortValue(module, child, port, 1, 1), nullptr);
    }
    zelFreeCompositionState(child);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(telemetry.records().size(), before) << "nothing ran and nothing was reported";
}

TEST_F(KeyShiftNoshift, AnEventOfTheParentRunsThroughTheInstanceAndReturnsWhenItHasFinished)
{
    // Poke's event reaches KeyShiftNoshift9:Key; the instance runs it through PublishedInputs to
    // both buttons and PublishedOutputs, which fires nothing but ends the wait.
    void *top = zelCreateCompositionState(runtime, "Top");
    // Poke's event goes through the instance without pressing any key, so no tally changes.
    ZelCompositionEngine::fireTriggerPortEvent(parent(), top, "Poke:spunOff");
    zelFreeCompositionState(top);
    ASSERT_TRUE(waitUntil([&] { return finished("Top") == 1 && finished("Top/KeyShiftNoshift9") == 1; }));
    EXPECT_TRUE(recorded("started Top KeyShiftNoshift9"));
    EXPECT_TRUE(recorded("finished Top KeyShiftNoshift9"));
    EXPECT_EQ(counts(), (std::array<int, 4>{0, 0, 0, 0}));
    int events = 0;
    {
        std::lock_guard<std::mutex> lock(keyboard().mutex);
        for (Button *button : keyboard().buttons)
            events += button->events;
    }
    EXPECT_EQ(events, 2) << "both buttons of the instance ran once";

    // The instance goes on serving its keys.
    press(key("X"), ZelModifierKey_None);
    ASSERT_TRUE(waitUntil([&] { return counts()[down9] == 1; }));
}

TEST_F(KeyShiftNoshift, FiveHundredInterleavedEventsOnTwoInstancesAllArrive)
{
    // Each thread presses X or Z alternately by (i + t) % 2. Over i = 0…124, threads 0 and 1 (with
    // shift) press X 62 + 63 times and Z 63 + 62 times, and threads 2 and 3 (no shift) do the
    // same. That gives 125 in each tally.
    constexpr int perThread = 125;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < perThread; ++i)
                press(key((i + t) % 2 ? "X" : "Z"), t < 2 ? ZelModifierKey_Shift : ZelModifierKey_None);
        });
    // Meanwhile the parent runs events through one instance and sets the other's key, and the
    // first instance's published input is set while those events hold its published inputs.
    void *top = zelCreateCompositionState(runtime, "Top");
    void *child = zelCreateCompositionState(runtime, "Top/KeyShiftNoshift9");
    // Keys are reset to their current values, X and Z, so the listeners keep matching the presses
    // while being restarted during the burst.
    for (int i = 0; i < 20; ++i)
    {
        ZelCompositionEngine::fireTriggerPortEvent(parent(), top, "Poke:spunOff");
        key_shift_noshift__compositionSetPublishedInputPortValue(child, "Key", "\"X\"", 1);
        ZelCompositionEngine::setPortValue(parent(), top, "KeyShiftNoshift8:Key", "\"Z\"", 1, 1, 1, 1, 1);
    }
    zelFreeCompositionState(child);
    zelFreeCompositionState(top);
    for (std::thread &thread : threads)
        thread.join();
    ASSERT_TRUE(waitUntil([&] {
        auto c = counts();
        return c[0] + c[1] + c[2] + c[3] == 4 * perThread;
    }, 60000ms)) << counts()[0] << " " << counts()[1] << " " << counts()[2] << " " << counts()[3];
    EXPECT_EQ(counts(), (std::array<int, 4>{125, 125, 125, 125}));
}

TEST_F(KeyShiftNoshift, AnInnerEventThatTakesLongIsReportedAndStillAwaited)
{
    // The wrapped button sleeps 60 ms, and the long-wait threshold drops to 20 ms, so one Poke
    // event must log the warning.
    ZelNodeClassAdapter slowButton = buttonClass;
    slowButton.event = [](ZelNodeFrame &frame) {
        std::this_thread::sleep_for(60ms);
        buttonClass.event(frame);
    };
    ZelNodeClass_override("zel.keyboard.button2", &slowButton);
    ZelCompositionEngineDetail::longWaitNanoseconds = 20 * int64_t(ZEL_NSEC_PER_MSEC);
    ZelLogCapture log;
    void *top = zelCreateCompositionState(runtime, "Top");
    ZelCompositionEngine::fireTriggerPortEvent(parent(), top, "Poke:spunOff");
    zelFreeCompositionState(top);
    bool done = waitUntil([&] { return finished("Top") == 1; });
    // The threshold and button class are restored before ASSERT_TRUE, because a failed assertion
    // returns early and would otherwise leave them changed for later tests.
    ZelCompositionEngineDetail::longWaitNanoseconds = 5 * int64_t(ZEL_NSEC_PER_SEC);
    ZelNodeClass_override("zel.keyboard.button2", &buttonClass);
    ASSERT_TRUE(done);
    EXPECT_TRUE(log.contains("Warning: An event of \"Top/KeyShiftNoshift9\" has run for more than 0.02 seconds"));
}

TEST_F(KeyShiftNoshift, AnOutputWithoutCallbackIsReportedAndTheEventStillEnds)
{
    void *top = zelCreateCompositionState(runtime, "Top");
    // The logged message below shows this is the Increment output of KeyShiftNoshift9. Its
    // callback is saved so it can be restored.
    ZelPortContext *increment = zelGetNodeContextPortContext(zelGetNodeContext(top, 1), 2);
    const void *callback = zelGetPortContextTriggerFunction(increment);
    zelSetPortContextTriggerFunction(increment, nullptr);
    {
        // The capture is scoped so it ends before the callback is restored.
        ZelLogCapture log;
        press(key("X"), ZelModifierKey_Shift);
        ASSERT_TRUE(waitUntil([&] { return finished("Top/KeyShiftNoshift9") == 1; }));
        EXPECT_TRUE(log.contains("\"Top/KeyShiftNoshift9\" can't fire its output \"Increment\""));
    }
    zelSetPortContextTriggerFunction(increment, callback);
    zelFreeCompositionState(top);
    press(key("X"), ZelModifierKey_Shift);
    // up9 reaches 1 only now, which shows the press without a callback counted nothing and the
    // restored callback fires again.
    ASSERT_TRUE(waitUntil([&] { return counts()[up9] == 1; }));
}
