// The classes that shape events: allow-first, fire-on-start, spin-off, stop, published ports.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "NodeTestSupport.h"
#include "ZelTestSupport.h"
#include "framework/app/ZelApp.h"
#include "floor/heap/ZelHeap.h"
#include "node/zel.app/zel.app.h"
#include "node/zel.event/zel.event.h"
#include "node/zel.in/zel.in.h"
#include "node/zel.out/zel.out.h"

namespace {

std::atomic<int> fired{0};
void countFiring()
{
    ++fired;
}

}  // namespace

TEST(EventNodes, AllowFirstWithReset)
{
    // Each step: which ports received the event, and whether firstEvent carries it after the
    // caller applies the event rule.
    struct Step
    {
        bool refresh, event, reset, carries;
        uint64_t cell;
    } steps[] = {
        {false, true, false, true, 1},                                   // the first event passes
        {false, true, false, false, 1},                                  // later ones do not
        {false, true, false, false, 1}, {false, false, true, false, 0},  // reset alone: nothing leaves, the cell clears
        {false, true, true, true, 1},   // reset and event together: the reset comes first
        {true, false, false, true, 1},  // refresh always leaves, and changes nothing
        {false, true, false, false, 1},
    };
    const ZelNodeClassDeclaration *declaration = ZelNodeClassDeclaration_find("zel.event.allowFirst");
    ASSERT_NE(declaration, nullptr);

    uint64_t *instance = zel_event_allowFirst__nodeInstanceInit();
    ZelRetain(instance);
    EXPECT_EQ(*instance, 0u);
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        const Step &s = steps[i];
        bool firstEvent = false;
        zel_event_allowFirst__nodeInstanceEvent(&instance, s.event, s.reset, &firstEvent);
        bool inputs[] = {s.event, s.reset, false};
        EXPECT_EQ(ZelNodeClassDeclaration_outputCarriesEvent(declaration, s.refresh, inputs, firstEvent), s.carries)
            << i;
        EXPECT_EQ(*instance, s.cell) << i;
    }
    zel_event_allowFirst__nodeInstanceFini(&instance);
    ZelRelease(instance);
}

TEST(EventNodes, FireOnStartFiresOncePerInstance)
{
    fired = 0;
    uint8_t *instance = zel_event_fireOnStart__nodeInstanceInit();
    ZelRetain(instance);
    zel_event_fireOnStart__nodeInstanceEvent(&instance, countFiring);
    EXPECT_EQ(fired, 0);
    zel_event_fireOnStart__nodeInstanceTriggerStart(&instance, countFiring);
    zel_event_fireOnStart__nodeInstanceTriggerStart(&instance, countFiring);
    EXPECT_EQ(fired, 1);
    zel_event_fireOnStart__nodeInstanceFini(&instance);
    ZelRelease(instance);

    uint8_t *another = zel_event_fireOnStart__nodeInstanceInit();
    ZelRetain(another);
    zel_event_fireOnStart__nodeInstanceTriggerStart(&another, countFiring);
    EXPECT_EQ(fired, 2);
    ZelRelease(another);
}

TEST(EventNodes, SpinOffFiresEachRun)
{
    fired = 0;
    zel_event_spinOffEvent2__nodeEvent(true, countFiring);
    zel_event_spinOffEvent2__nodeEvent(false, countFiring);  // refresh alone runs it too
    EXPECT_EQ(fired, 2);
}

namespace {

std::atomic<int> stops{0};
void countStop()
{
    ++stops;
}

}  // namespace

TEST(EventNodes, StopCompositionOnlyOnItsOwnInput)
{
    stops = 0;
    ZelApp_setStopHandler(countStop);
    zel_app_stopComposition__nodeEvent(false);  // refresh alone
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(stops, 0);
    EXPECT_FALSE(ZelApp_isStopRequested());

    zel_app_stopComposition__nodeEvent(true);
    for (int i = 0; i < 200 && stops == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(stops, 1);
    ZelApp_setStopHandler(nullptr);
}

TEST(PublishedPortNodes, AnInputPassesOnlyItsOwnEvent)
{
    ZelKey keyOut = ZelKey(5);
    bool keyOutEvent = false;
    zel_in_1_Key_ZelKey__nodeEvent(ZelKey(9), false, &keyOut, &keyOutEvent);
    EXPECT_EQ(keyOut, ZelKey(5));
    EXPECT_FALSE(keyOutEvent);
    zel_in_1_Key_ZelKey__nodeEvent(ZelKey(9), true, &keyOut, &keyOutEvent);
    EXPECT_EQ(keyOut, ZelKey(9));
    EXPECT_TRUE(keyOutEvent);

    // An event at Title only: Title's output takes the value and the event; the others keep
    // their values and get no event.
    ZelText title = ZelText_make("Dome radius");
    ZelText_retain(title);
    ZelPoint2d position{1, 1};
    ZelReal initial = 7;
    ZelText titleOut = nullptr;
    ZelInteger increment = 3, decrement = 4;
    bool events[5] = {};
    zel_in_5_Position_Initialvalue_Title_Increment_Decrement_ZelPoint2d_ZelReal_ZelText_ZelInteger_ZelInteger__nodeEvent(
        {0, 0.2f}, false, 1.5, false, title, true, 10, false, 20, false, &position, &events[0], &initial, &events[1],
        &titleOut, &events[2], &increment, &events[3], &decrement, &events[4]);
    EXPECT_EQ(titleOut, title);
    EXPECT_EQ(position.x, 1);
    EXPECT_EQ(initial, 7);
    EXPECT_EQ(increment, 3);
    EXPECT_EQ(decrement, 4);
    EXPECT_EQ(std::vector<bool>(events, events + 5), (std::vector<bool>{false, false, true, false, false}));

    // An event at refresh alone reaches every output through the event rule, not the class.
    const ZelNodeClassDeclaration *declaration = ZelNodeClassDeclaration_find("zel.in.1.Key.ZelKey");
    bool none[2] = {};
    EXPECT_TRUE(ZelNodeClassDeclaration_outputCarriesEvent(declaration, true, none, false));
    ZelText_release(title);

    zel_out_2_Increment_Decrement_event_event__nodeEvent(true, false, true);  // nothing to do
}
