// Mouse listeners, pointer coordinates and the pointer status, against windows that the test
// describes through the window hooks and events dispatched as the window layer does.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "ZelTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "node/zel.mouse/ZelMouse.h"
#include "platform/dispatch/ZelDispatch.h"
#include "platform/events/ZelEventMonitor.h"
#include "platform/events/ZelPointerLocation.h"
#include "platform/events/ZelWindowHooks.h"

namespace {

/// A window as the hooks describe it: content at the global (left, top), the viewport filling
/// it unless set otherwise.
struct FakeWindow
{
    // The record that getFacts copies out for this window. Tests edit its fields between
    // dispatches, and the hooks read them at each call, so a change takes effect on the next
    // event.
    ZelWindowFacts facts{};
    // Starts as the key window, with the viewport covering the whole content area and a 1024 by
    // 768 screen, until a test overrides a field.
    FakeWindow(double left, double top, double width, double height)
    {
        facts.isKeyWindow = true;
        facts.contentLeft = left;
        facts.contentTop = top;
        facts.contentWidth = width;
        facts.contentHeight = height;
        facts.viewportWidth = width;
        facts.viewportHeight = height;
        facts.screenWidth = 1024;
        facts.screenHeight = 768;
    }
};

// The windows the hooks can see, matched by pointer identity. The key-window lookup and the hit
// test both return the first match, so this order decides ties.
std::vector<FakeWindow *> windows;
// Read by the isResizing hook; SetUp clears it so that each test starts with no resize in
// progress.
bool resizing;

// The lambdas capture nothing and read the globals above, so a test steers the hooks by editing
// those globals rather than reinstalling them.
void installHooks()
{
    ZelWindowHooks hooks{};
    // Returns false for any pointer not in the list, such as a window the test has already
    // removed.
    hooks.getFacts = [](void *window, ZelWindowFacts *facts) {
        for (FakeWindow *w : windows)
            if (w == window)
            {
                *facts = w->facts;
                return true;
            }
        return false;
    };
    // With the fixture's order, this is the first window unless a test clears its flag.
    hooks.getKeyWindow = []() -> void * {
        for (FakeWindow *w : windows)
            if (w->facts.isKeyWindow)
                return w;
        return nullptr;
    };
    // The +1 puts the right and bottom edges inside the hit test. For the window at left 200 with
    // width 100, x is accepted from 200 up to but not including 301.
    hooks.getGraphicsWindowAt = [](double x, double y) -> void * {
        for (FakeWindow *w : windows)
            if (x >= w->facts.contentLeft && x < w->facts.contentLeft + w->facts.contentWidth + 1 &&
                y >= w->facts.contentTop && y < w->facts.contentTop + w->facts.contentHeight + 1)
                return w;
        return nullptr;
    };
    hooks.isResizing = [] { return resizing; };
    ZelWindowHooks_install(hooks);
}

// Builds an event as the window layer would deliver it, with one click by default. Button 0 is the
// left button; the tests use 1 for the right one.
ZelEvent pointer(ZelEventType type, void *window, double x, double y, int button = 0, uint64_t flags = 0)
{
    ZelEvent event{};
    event.type = type;
    event.window = window;
    event.x = x;
    event.y = y;
    event.button = button;
    event.modifierFlags = flags;
    event.clickCount = 1;
    return event;
}

// The shared sink for report. SetUp empties it, and tests with several blocks empty it again
// between them.
std::vector<ZelPoint2d> reported;
void report(ZelPoint2d point) { reported.push_back(point); }

/// A mouse context held for the test, stopped and freed after it.
struct Listener
{
    // Each listener gets its own context, so each test body owns its listeners independently.
    ZelMouse *context = ZelMouse_make();
    Listener() { ZelRetain(context); }
    // Stopping comes before the release. TearDown then finds no monitors left, because these
    // locals are destroyed when the test body ends, before TearDown runs.
    ~Listener()
    {
        ZelMouse_stopListening(context);
        ZelRelease(context);
    }
};

// Two 100 by 100 windows side by side with a gap: the key window at the origin and a second window
// at x 200.
class Mouse : public testing::Test
{
protected:
    FakeWindow window{0, 0, 100, 100};
    FakeWindow other{200, 0, 100, 100};

    void SetUp() override
    {
        resizing = false;
        reported.clear();
        windows = {&window, &other};
        // The constructor makes every window key, so this leaves the first window as the only key
        // window.
        other.facts.isKeyWindow = false;
        // Hooks are installed again for each test because TearDown replaces them with an empty
        // set.
        installHooks();
    }
    void TearDown() override
    {
        // Clears the hooks before the fixture's windows are destroyed, so nothing keeps reading
        // them afterward.
        ZelWindowHooks_install(ZelWindowHooks{});
        windows.clear();
        // Every listener of the test has been stopped by this point, so no event monitor should
        // remain.
        EXPECT_EQ(ZelEventMonitor_getCount(), 0u);
    }
};

// Compares both coordinates within 1e-5.
#define EXPECT_POINT(point, ex, ey)          \
    do                                       \
    {                                        \
        EXPECT_NEAR((point).x, (ex), 1e-5f); \
        EXPECT_NEAR((point).y, (ey), 1e-5f); \
    } while (0)

}  // namespace

TEST_F(Mouse, ConversionsToZelCoordinates)
{
    FakeWindow small(0, 0, 5, 3);
    windows.push_back(&small);
    // In a 5 by 3 view, columns 0 to 4 span x from -1 to 1, and rows 0 to 2 span y from -0.6 to
    // 0.6, that is ±3/5.
    EXPECT_POINT(ZelMouse_convertViewToZelCoordinates(&small, 0, 0), -1, -0.6f);
    EXPECT_POINT(ZelMouse_convertViewToZelCoordinates(&small, 4, 2), 1, 0.6f);
    EXPECT_POINT(ZelMouse_convertViewToZelCoordinates(&small, 2, 1), 0, 0);

    // Window points are rounded, one row down, before the view conversion.
    bool inside = false;
    // 10.4 rounds to 10, and 20.6 rounds to 21, one row down to 20, which matches the view point
    // (10, 20).
    ZelPoint2d p = ZelMouse_convertWindowToZelCoordinates(&window, &inside, 10.4, 20.6);
    ZelPoint2d q = ZelMouse_convertViewToZelCoordinates(&window, 10, 20);
    EXPECT_POINT(p, q.x, q.y);
    EXPECT_TRUE(inside);
    // 100.2 rounds to 100, past the last column 99 of the 100-wide content.
    ZelMouse_convertWindowToZelCoordinates(&window, &inside, 100.2, 50);
    EXPECT_FALSE(inside);

    // A letterboxed viewport: its corners are the extremes.
    FakeWindow wide(0, 0, 200, 100);
    // The viewport is 100 wide, centred in 200 of content, and keeps the constructor's height of
    // 100, so it is square.
    wide.facts.viewportLeft = 50;
    wide.facts.viewportWidth = 100;
    windows.push_back(&wide);
    EXPECT_POINT(ZelMouse_convertViewToZelCoordinates(&wide, 50, 0), -1, -1);
    EXPECT_POINT(ZelMouse_convertViewToZelCoordinates(&wide, 149, 99), 1, 1);

    // Full screen on a screen right of the primary: the screen's pixels span the viewport.
    FakeWindow full(1024, 0, 1920, 1080);
    full.facts.isFullScreen = true;
    full.facts.screenLeft = 1024;
    full.facts.screenWidth = 1920;
    full.facts.screenHeight = 1080;
    windows.push_back(&full);
    // On a 1920 by 1080 screen, y spans ±1080/1920 = ±0.5625. The screen's top-left pixel at
    // global (1024, 0) maps to x -1 and y +0.5625, and its last pixel at (2943, 1079) maps to (1,
    // -0.5625).
    EXPECT_POINT(ZelMouse_convertFullScreenToZelCoordinates(&full, &inside, 1024, 0), -1, 0.5625f);
    EXPECT_TRUE(inside);
    EXPECT_POINT(ZelMouse_convertFullScreenToZelCoordinates(&full, &inside, 2943, 1079), 1, -0.5625f);
    // Global x 1000 lies left of the screen's left edge at 1024.
    ZelMouse_convertFullScreenToZelCoordinates(&full, &inside, 1000, 10);
    EXPECT_FALSE(inside);

    // Deltas scale by 2/100 in the 100-wide window and flip y: 10 gives 0.2, and 20 gives -0.4.
    EXPECT_POINT(ZelMouse_convertDeltaToZelCoordinates(&window, 10, 20), 0.2f, -0.4f);
}

TEST_F(Mouse, MovesPressesAndReleasesInsideAndOutsideTheWindow)
{
    {
        // Moves report positions outside the content area too, and moves over the desktop
        // only while the window has the keyboard focus.
        Listener moves;
        // Needs shift. The move at 150 lies outside the content and still reports, with x past 1.
        ZelMouse_startListeningForMoves(moves.context, report, &window, ZelModifierKey_Shift, false);
        ZelEventMonitor_dispatch(pointer(ZelEventType_mouseMoved, &window, 150, 50, 0, ZelEventModifier_shift));
        ZelEventMonitor_dispatch(pointer(ZelEventType_mouseMoved, &window, 50, 50));  // no shift
        // With no window, the global point (50, 0) is reported as the window's view point (50,
        // 99), with y 1. It reports only while the window is key, so the next dispatch is dropped.
        ZelEventMonitor_dispatch(pointer(ZelEventType_mouseMoved, nullptr, 50, 0, 0, ZelEventModifier_shift));
        window.facts.isKeyWindow = false;
        ZelEventMonitor_dispatch(pointer(ZelEventType_mouseMoved, nullptr, 50, 0, 0, ZelEventModifier_shift));
        window.facts.isKeyWindow = true;
        ASSERT_EQ(reported.size(), 2u);
        EXPECT_GT(reported[0].x, 1);
        EXPECT_POINT(reported[1], ZelMouse_convertViewToZelCoordinates(&window, 50, 99).x, 1);
    }
    {
        reported.clear();
        Listener presses;
        // The second callback, left null here, is the force-press one, as the pressure test shows.
        ZelMouse_startListeningForPresses(presses.context, report, nullptr, ZelMouseButton_Left, &window,
                                          ZelModifierKey_Any);
        // Each of the four presses that follow is dropped for its own reason: outside the content,
        // on another window, the wrong button, or a resize in progress.
        ZelEventMonitor_dispatch(pointer(ZelEventType_mouseDown, &window, 150, 50));  // outside
        ZelEventMonitor_dispatch(pointer(ZelEventType_mouseDown, &other, 50, 50));    // another window
        ZelEventMonitor_dispatch(pointer(ZelEventType_mouseDown, &window, 50, 50, 1));  // right button
        resizing = true;
        ZelEventMonitor_dispatch(pointer(ZelEventType_mouseDown, &window, 50, 50));
        resizing = false;
        EXPECT_TRUE(reported.empty());
        ZelEventMonitor_dispatch(pointer(ZelEventType_mouseDown, &window, 0, 0));
        ASSERT_EQ(reported.size(), 1u);
        // A press at the window's top-left corner reports (-1, 1).
        EXPECT_POINT(reported[0], -1, 1);
    }
    {
        reported.clear();
        Listener releases;
        // With the final flag true, a release outside the content is still reported.
        ZelMouse_startListeningForReleases(releases.context, report, ZelMouseButton_Left, &window, ZelModifierKey_Any,
                                           true);
        ZelEventMonitor_dispatch(pointer(ZelEventType_mouseUp, &window, 150, 50));
        EXPECT_EQ(reported.size(), 1u);
    }
    {
        // Without a window: global positions, counted over a graphics window.
        reported.clear();
        Listener anywhere;
        // With no window and any button, points are global: the second window's (10, 20) becomes
        // (210, 20). The press at (500, 500) hits no graphics window and is dropped.
        ZelMouse_startListeningForPresses(anywhere.context, report, nullptr, ZelMouseButton_Any, nullptr,
                                          ZelModifierKey_Any);
        ZelEventMonitor_dispatch(pointer(ZelEventType_mouseDown, &other, 10, 20, 2));
        ZelEventMonitor_dispatch(pointer(ZelEventType_mouseDown, nullptr, 500, 500));
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_POINT(reported[0], 210, 20);
    }
}

TEST_F(Mouse, ARightButtonListenerTakesControlWithTheLeftButton)
{
    Listener presses;
    // With ZelModifierKey_None, two of the last three presses count; the left button alone is not
    // the right button.
    ZelMouse_startListeningForPresses(presses.context, report, nullptr, ZelMouseButton_Right, &window,
                                      ZelModifierKey_None);
    ZelEventMonitor_dispatch(pointer(ZelEventType_mouseDown, &window, 10, 10, 0));  // left alone
    ZelEventMonitor_dispatch(pointer(ZelEventType_mouseDown, &window, 10, 10, 0, ZelEventModifier_control));
    ZelEventMonitor_dispatch(pointer(ZelEventType_mouseDown, &window, 10, 10, 1));
    ZelEventMonitor_dispatch(pointer(ZelEventType_mouseDown, &window, 10, 10, 1, ZelEventModifier_control));
    EXPECT_EQ(reported.size(), 2u);
}

TEST_F(Mouse, ButtonsPastTheTable)
{
    // Button 5 lies past the table of buttons, and the three listeners are compared by how many
    // event monitors they add.
    Listener releases, drags, clicks;
    unsigned before = ZelEventMonitor_getCount();
    ZelMouse_startListeningForReleases(releases.context, report, ZelMouseButton(5), &window, ZelModifierKey_Any,
                                       true);
    ZelMouse_startListeningForDrags(drags.context, report, ZelMouseButton(5), &window, ZelModifierKey_Any);
    EXPECT_EQ(ZelEventMonitor_getCount(), before);  // they watch nothing
    ZelMouse_startListeningForClicks(clicks.context, report, nullptr, nullptr, ZelMouseButton(5), &window,
                                     ZelModifierKey_Any);
    EXPECT_EQ(ZelEventMonitor_getCount(), before + 1);  // the left button
}

TEST_F(Mouse, ScrollsAndDeltasBelowTheirThresholdsReportNothing)
{
    std::vector<ZelPoint2d> scrolls;
    Listener scroller;
    // The callback is a capturing lambda, so it collects into a local vector.
    ZelMouse_startListeningForScrollsWithCallback(
        scroller.context, [&](ZelPoint2d delta) { scrolls.push_back(delta); }, &window, ZelModifierKey_Any);
    ZelEvent scroll = pointer(ZelEventType_scrollWheel, &window, 10, 10);
    scroll.scrollX = 0.000001;
    scroll.scrollY = -0.000001;
    ZelEventMonitor_dispatch(scroll);
    // Only this event reports: the first falls below the threshold and the third comes from
    // another window. Scroll x flips sign, so 1 arrives as -1.
    scroll.scrollX = 1;  // the wheel tilted left
    scroll.scrollY = 0;
    ZelEventMonitor_dispatch(scroll);
    scroll.window = &other;
    ZelEventMonitor_dispatch(scroll);
    ASSERT_EQ(scrolls.size(), 1u);
    EXPECT_POINT(scrolls[0], -1, 0);

    Listener mover;
    ZelMouse_startListeningForDeltas(mover.context, report, &window, ZelModifierKey_Any);
    // Deltas need a previous point, and the next move is below the threshold. The drag counts as a
    // move, and its (10, 5) pixels scale to (0.2, -0.1) at 2/100.
    ZelEventMonitor_dispatch(pointer(ZelEventType_mouseMoved, &window, 10, 10));  // nothing before it
    ZelEventMonitor_dispatch(pointer(ZelEventType_mouseMoved, &window, 10.00001, 10));
    ZelEventMonitor_dispatch(pointer(ZelEventType_mouseDragged, &window, 20, 15));
    ZelEventMonitor_dispatch(pointer(ZelEventType_mouseMoved, &other, 20, 15));  // another window
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_POINT(reported[0], 0.2f, -0.1f);
}

TEST_F(Mouse, ADoubleClickReportsOnlyTheDoubleClickAfterTheInterval)
{
    // The click functions run on the click queue: they count by kind.
    static std::atomic<int> singles, doubles, triples;
    singles = doubles = triples = 0;
    Listener clicks;
    ZelMouse_startListeningForClicks(
        clicks.context, [](ZelPoint2d) { ++singles; }, [](ZelPoint2d) { ++doubles; }, [](ZelPoint2d) { ++triples; },
        ZelMouseButton_Left, &window, ZelModifierKey_Any);
    auto start = std::chrono::steady_clock::now();
    ZelEvent up = pointer(ZelEventType_mouseUp, &window, 10, 10);
    ZelEventMonitor_dispatch(up);
    up.clickCount = 2;
    // The second release carries a click count of 2. Only the double click should be reported,
    // once the interval has passed with no third click.
    ZelEventMonitor_dispatch(up);
    // The decisions wait one interval on the click queue, then read the window on the main
    // thread: run the main queue meanwhile.
    while (doubles == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
    {
        ZelDispatch_runMainQueue();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ZelMouse_stopListening(clicks.context);
    EXPECT_EQ(singles.load(), 0);
    EXPECT_EQ(doubles.load(), 1);
    EXPECT_EQ(triples.load(), 0);
    // The 0.9 factor gives some slack for clock and scheduling error.
    EXPECT_GE(waited, ZelEvent_doubleClickInterval * 0.9);
}

TEST_F(Mouse, PressureAndForcePresses)
{
    // Static so that the capture-free callback can reach it.
    static std::vector<double> pressures;
    pressures.clear();
    Listener pressure, presses;
    ZelMouse_startListeningForPressureChanges(
        pressure.context, [](ZelReal value) { pressures.push_back(value); }, ZelMouseButton_Left, ZelModifierKey_Any);
    // No press callback; report serves as the force-press callback.
    ZelMouse_startListeningForPresses(presses.context, nullptr, report, ZelMouseButton_Left, &window,
                                      ZelModifierKey_Any);
    auto pressureEvent = [&](double value, int stage) {
        ZelEvent e = pointer(ZelEventType_pressure, &window, 10, 10);
        e.pressure = value;
        e.stage = stage;
        return e;
    };
    // Pressure is reported only while a button is held, so this event and the one after the
    // release are dropped.
    ZelEventMonitor_dispatch(pressureEvent(0.5, 1));  // no button held yet
    ZelEventMonitor_dispatch(pointer(ZelEventType_mouseDown, &window, 10, 10));
    ZelEventMonitor_dispatch(pressureEvent(0.5, 1));
    ZelEventMonitor_dispatch(pressureEvent(0.25, 2));
    ZelEventMonitor_dispatch(pressureEvent(0.5, 2));
    ZelEventMonitor_dispatch(pointer(ZelEventType_mouseUp, &window, 10, 10));
    ZelEventMonitor_dispatch(pressureEvent(0, 0));
    // Each reported value is pressure plus the stage minus one: 0.5 at stage 1 gives 0.5, 0.25 at
    // stage 2 gives 1.25, and 0.5 at stage 2 gives 1.5.
    EXPECT_EQ(pressures, (std::vector<double>{0.5, 1.25, 1.5}));
    // The second stage-2 event adds no force press, because the stage does not change.
    EXPECT_EQ(reported.size(), 1u);  // one force press, at the step from stage 1 to 2
}

TEST_F(Mouse, StatusKeepsButtonsAndReadsThemWithModifiers)
{
    // Status is tracked only between use and disuse, so the use comes before the first dispatch.
    ZelMouseStatus_use();
    ZelPoint2d position;
    bool pressed = false;
    ZelEventMonitor_dispatch(pointer(ZelEventType_mouseDown, &window, 30, 40, 0, ZelEventModifier_control));
    EXPECT_TRUE(ZelMouse_getStatus(&position, &pressed, ZelMouseButton_Right, nullptr, ZelModifierKey_Shift, false));
    EXPECT_TRUE(pressed);  // control with the left button is the right button, whatever the rule
    // With no window given, the position is the event's point, and this window sits at the origin.
    EXPECT_POINT(position, 30, 40);
    EXPECT_TRUE(ZelMouse_getStatus(&position, &pressed, ZelMouseButton_Left, nullptr, ZelModifierKey_Shift, false));
    EXPECT_FALSE(pressed);  // shift is not held
    // Button 4 reads as not pressed, and the call still succeeds.
    EXPECT_TRUE(ZelMouse_getStatus(&position, &pressed, ZelMouseButton(4), nullptr, ZelModifierKey_Any, false));
    EXPECT_FALSE(pressed);

    // Outside the key window a false state stays false.
    window.facts.isKeyWindow = false;
    pressed = false;
    EXPECT_TRUE(ZelMouse_getStatus(&position, &pressed, ZelMouseButton_Left, &window, ZelModifierKey_Any, false));
    EXPECT_FALSE(pressed);
    // When the final flag is true, the call fails outright for a window that is not key.
    EXPECT_FALSE(ZelMouse_getStatus(&position, &pressed, ZelMouseButton_Left, &window, ZelModifierKey_Any, true));
    window.facts.isKeyWindow = true;
    EXPECT_TRUE(ZelMouse_getStatus(&position, &pressed, ZelMouseButton_Left, &window, ZelModifierKey_Any, true));
    // The left press from earlier is still held, and ZelModifierKey_Any ignores its control key.
    EXPECT_TRUE(pressed);

    // A press that starts on a window edge being dragged is not a press.
    ZelEventMonitor_dispatch(pointer(ZelEventType_mouseUp, &window, 30, 40));
    resizing = true;
    ZelEventMonitor_dispatch(pointer(ZelEventType_mouseDown, &window, 30, 40));
    resizing = false;
    EXPECT_TRUE(ZelMouse_getStatus(&position, &pressed, ZelMouseButton_Any, nullptr, ZelModifierKey_Any, false));
    EXPECT_FALSE(pressed);
    ZelMouseStatus_disuse();
    ZelMouseStatus_disuse();  // unbalanced: ignored
}

TEST_F(Mouse, MovesStartWithThePointersPosition)
{
    std::vector<ZelPoint2d> moves;
    Listener withNone, withShift;
    ZelMouse_startListeningForMovesWithCallback(
        withNone.context, [&](ZelPoint2d p) { moves.push_back(p); }, &window, ZelModifierKey_None);
    // A listener without modifiers reports the pointer's position as soon as it starts.
    EXPECT_EQ(moves.size(), 1u);
    ZelMouse_startListeningForMovesWithCallback(
        withShift.context, [&](ZelPoint2d p) { moves.push_back(p); }, &window, ZelModifierKey_Shift);
    // The listener that needs shift adds nothing at its start here.
    EXPECT_EQ(moves.size(), 1u);
}

TEST_F(Mouse, GlobalMovesReadThePointerFromTheXServer)
{
    // Reading the pointer needs an X server, found through DISPLAY.
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "no X server";
    double x = -1, y = -1;
    ASSERT_TRUE(ZelPointerLocation_get(&x, &y, nullptr));
    // With no windows, the reported point stays global and can be compared with the pointer
    // location read above.
    windows.clear();  // no window of ours under the pointer
    Listener moves;
    ZelMouse_startListeningForMoves(moves.context, report, nullptr, ZelModifierKey_Any, true);
    // The pointer is read on the main queue at the display's pace; the first reading reports.
    auto start = std::chrono::steady_clock::now();
    while (reported.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
    {
        ZelDispatch_runMainQueue();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ZelMouse_stopListening(moves.context);
    ASSERT_EQ(reported.size(), 1u);
    // Assumes the pointer has not moved since it was read; the values are narrowed to float to
    // match the reported point.
    EXPECT_POINT(reported[0], float(x), float(y));
}
