// Touch, gesture and pressure input of graphics windows on the test X server: the selection of
// those events and the way to the monitors; and, on a server with driven input devices
// (tools/with-xserver.sh --input-devices), a touch screen's touches, pinches, swipes and a
// pen's pressure through the server's own input path. The translation has its own tests.
#include "ZelInputTestDevice.h"
#include "ZelWindowTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "floor/heap/ZelHeap.h"
#include "framework/window/ZelNativeWindow.h"
#include "framework/window/ZelXInput2.h"
#include "library/ZelGraphicsView.h"

// After every other header: Xlib's macros clash with them.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace {

// Makes the window through the off-main helper with every function null, and retains it;
// closeWindow balances that retain.
ZelWindowOpenGl openWindow()
{
    ZelWindowOpenGl window = nullptr;
    ZelWindowTest_offMain([&] {
        window = ZelWindowOpenGl_make(nullptr, nullptr, nullptr, nullptr, nullptr);
        ZelRetain(window);
    });
    return window;
}

// Pumps until the close callback has set the flag; the ASSERT returns only from this helper on
// timeout.
void closeWindow(ZelWindowOpenGl window)
{
    std::atomic<bool> closed{false};
    ZelWindowTest_offMain([&] {
        ZelWindowOpenGl_close(window, [&] { closed = true; });
        ZelRelease(window);
    });
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return closed.load(); }));
}

// True when every listed type is among the window's selected XInput2 events; an empty list is
// always true, so with no gesture constants the gesture checks pass trivially.
bool selects(unsigned long window, std::initializer_list<int> types)
{
    std::vector<int> selected = ZelXInput2_getSelectedEvents(window);
    return std::all_of(types.begin(), types.end(), [&](int type) {
        return std::find(selected.begin(), selected.end(), type) != selected.end();
    });
}

// True when none of the listed types is selected; also true for an empty list.
bool selectsNone(unsigned long window, std::initializer_list<int> types)
{
    std::vector<int> selected = ZelXInput2_getSelectedEvents(window);
    return std::none_of(types.begin(), types.end(), [&](int type) {
        return std::find(selected.begin(), selected.end(), type) != selected.end();
    });
}

// Runs xdotool through std::system on the off-main helper and expects exit status 0.
void xdotool(const std::string &arguments)
{
    std::string command = "xdotool " + arguments;
    ZelWindowTest_offMain([&] { EXPECT_EQ(std::system(command.c_str()), 0) << command; });
}

// Does nothing; it only serves as the registered touch function.
void touched(void *) {}

}  // namespace

using GraphicsWindowInput = WindowTest;

TEST_F(GraphicsWindowInput, WindowsSelectGesturesAndTouchesWhileTouchesAreWanted)
{
    if (!ZelXInput2_isAvailable())
        GTEST_SKIP() << "the X server has no XInput 2.2";
    // Raw pointer events of every device, for pressure.
    EXPECT_TRUE(selects(DefaultRootWindow(ZelWindowSystem_getX11Display()),
                        {XI_RawMotion, XI_RawButtonPress, XI_RawButtonRelease}));

    ZelWindowOpenGl window = openWindow();
    ASSERT_NE(window, nullptr);
    unsigned long x11Window = window->nativeWindow()->x11Window();
    const std::initializer_list<int> touches = {XI_TouchBegin, XI_TouchUpdate, XI_TouchEnd};
#ifdef XI_GesturePinchBegin
    const std::initializer_list<int> gestures = {XI_GesturePinchBegin, XI_GesturePinchUpdate, XI_GesturePinchEnd,
                                                 XI_GestureSwipeBegin, XI_GestureSwipeUpdate, XI_GestureSwipeEnd};
#else
    const std::initializer_list<int> gestures = {};
#endif
    // Pointer events stay with the window's own connection.
    const std::initializer_list<int> pointer = {XI_Motion, XI_ButtonPress, XI_ButtonRelease};
    EXPECT_TRUE(selects(x11Window, gestures));
    EXPECT_TRUE(selectsNone(x11Window, touches));
    EXPECT_TRUE(selectsNone(x11Window, pointer));

    // Touches are selected for trackpads alone, each on its own: the test server has none, so
    // wanting touches selects none for the master devices.
    ZelGraphicsView *view = window->contentView();
    view->addTouchesMovedTrigger(touched, nullptr, nullptr, nullptr);
    // Registration happens through the main loop, so the test pumps until the trigger appears
    // before checking selections.
    EXPECT_TRUE(ZelWindowTest_pumpUntil([&] { return view->touchTriggers.count(touched) == 1; }));
    EXPECT_TRUE(selectsNone(x11Window, touches));
    EXPECT_TRUE(selects(x11Window, gestures));
    view->removeTouchesMovedTrigger(touched, nullptr, nullptr, nullptr);
    EXPECT_TRUE(ZelWindowTest_pumpUntil([&] { return view->touchTriggers.empty(); }));
    EXPECT_TRUE(selectsNone(x11Window, touches));
    EXPECT_TRUE(selects(x11Window, gestures));
    EXPECT_TRUE(selectsNone(x11Window, pointer));

    closeWindow(window);
}

TEST_F(GraphicsWindowInput, PressureGoesToTheWindowWithThePointerAfterItsPress)
{
    ZelWindowOpenGl window = openWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return window->isMainWindow(); }));
    std::vector<ZelEvent> seen;
    // Mouse moves are included so the test can tell when the pointer has reached the window.
    uint64_t monitor = ZelEventMonitor_add(ZelEventType_pressure | ZelEventType_mouseDown | ZelEventType_mouseMoved,
                                           [&](const ZelEvent &e) { seen.push_back(e); });
    char move[128];
    // Moves the pointer to (20, 30) in the window; the first event seen shows the window has it.
    snprintf(move, sizeof move, "mousemove --window 0x%lx 20 30", window->nativeWindow()->x11Window());
    xdotool(move);
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return !seen.empty(); }));

    // Pressure that comes before the window saw its press waits for it.
    ZelNativeWindow::handlePressure(0.5, 1);
    EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), [](const ZelEvent &e) { return e.type == ZelEventType_pressure; }));
    seen.clear();
    xdotool("mousedown 1");
    // The press comes first, then the held pressure, carrying the window and the pointer's (20,
    // 30).
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return seen.size() >= 2; }));
    EXPECT_EQ(seen[0].type, ZelEventType_mouseDown);
    EXPECT_EQ(seen[1].type, ZelEventType_pressure);
    EXPECT_EQ(seen[1].window, static_cast<void *>(window));
    EXPECT_EQ(seen[1].stage, 1);
    EXPECT_EQ(seen[1].pressure, 0.5);
    EXPECT_EQ(seen[1].x, 20);
    EXPECT_EQ(seen[1].y, 30);

    seen.clear();
    // Once the window has seen its press, pressure is reported at once, with no pumping needed.
    ZelNativeWindow::handlePressure(0, 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].stage, 0);
    xdotool("mouseup 1");
    ZelEventMonitor_remove(monitor);
    closeWindow(window);
}

namespace {

std::atomic<int> touchCalls{0};
void countTouches(void *)
{
    ++touchCalls;
}
std::vector<double> magnifications;
void zoomed(double magnification)
{
    magnifications.push_back(magnification);
}
int leftSwipes = 0, rightSwipes = 0;
void swipedLeft()
{
    ++leftSwipes;
}
void swipedRight()
{
    ++rightSwipes;
}

/// A point in a window's content, in the driven devices' absolute units (0 to 65535 over the
/// root window).
struct DevicePoint
{
    double x = 0, y = 0;
};

// Translates a content point to root coordinates, then scales by 65535 / (size - 1) so the last
// root pixel maps to 65535; on a 1024-pixel-wide root, x 1023 gives 65535 and x 0 gives 0.
DevicePoint devicePoint(unsigned long x11Window, int x, int y)
{
    Display *display = ZelWindowSystem_getX11Display();
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, x11Window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    int screen = DefaultScreen(display);
    double width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
    return {rootX * 65535 / (width - 1), rootY * 65535 / (height - 1)};
}

bool has(const std::vector<ZelEvent> &events, ZelEventType type)
{
    return std::any_of(events.begin(), events.end(), [&](const ZelEvent &e) { return e.type == type; });
}

}  // namespace

/// On a server with driven input devices only; each device is driven by one process.
class GraphicsWindowInputDevices : public WindowTest
{
protected:
    // The environment check and the device claim come before the base SetUp, so a skipped test
    // never starts it; claim lets only one process drive the devices.
    void SetUp() override
    {
        if (!getenv("ZEL_TEST_INPUT_DEVICES"))
            GTEST_SKIP() << "the X server has no driven input devices (tools/with-xserver.sh --input-devices)";
        if (!ZelInputTestDevice::claim())
            GTEST_SKIP() << "another process drives the X server's input devices";
        WindowTest::SetUp();
        if (IsSkipped())
            return;
        if (!ZelXInput2_isAvailable())
            GTEST_SKIP() << "the X server has no XInput 2.2";
        window = openWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return window->isMainWindow(); }));
        x11Window = window->nativeWindow()->x11Window();
    }
    // Each part is undone only if SetUp got that far, since SetUp can skip early.
    void TearDown() override
    {
        if (monitor)
            ZelEventMonitor_remove(monitor);
        if (window)
            closeWindow(window);
        WindowTest::TearDown();
    }

    /// Records the monitors' events of these types from now on.
    void watch(uint64_t types)
    {
        // Events are appended to seen as the main loop delivers them.
        monitor = ZelEventMonitor_add(types, [this](const ZelEvent &e) { seen.push_back(e); });
    }

    ZelWindowOpenGl window = nullptr;
    unsigned long x11Window = 0;
    uint64_t monitor = 0;
    std::vector<ZelEvent> seen;
};

TEST_F(GraphicsWindowInputDevices, ATouchScreensTouchesStayPointerClicksWhileTheWindowWantsTouches)
{
    ZelInputTestDevice &screen = ZelInputTestDevice::get("touch");
    ASSERT_TRUE(screen.isOpen());
    touchCalls = 0;
    ZelGraphicsView *view = window->contentView();
    view->addTouchesMovedTrigger(countTouches, nullptr, nullptr, nullptr);
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return view->touchTriggers.count(countTouches) == 1; }));
    watch(ZelEventType_mouseDown | ZelEventType_mouseUp);

    DevicePoint at = devicePoint(x11Window, 40, 50);
    // Touch 1 begins, updates and ends at one spot; sync waits until the device's events are
    // through.
    ASSERT_TRUE(screen.touch(1, XI_TouchBegin, at.x, at.y));
    ASSERT_TRUE(screen.touch(1, XI_TouchUpdate, at.x, at.y));
    ASSERT_TRUE(screen.touch(1, XI_TouchEnd, at.x, at.y));
    ASSERT_TRUE(screen.sync());
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return has(seen, ZelEventType_mouseUp); }))
        << "the touch made no click";
    // The touch became a mouse down in this window at (40, 50), within one pixel.
    ASSERT_EQ(seen[0].type, ZelEventType_mouseDown);
    EXPECT_EQ(seen[0].window, static_cast<void *>(window));
    EXPECT_EQ(seen[0].button, 0);
    EXPECT_NEAR(seen[0].x, 40, 1);
    EXPECT_NEAR(seen[0].y, 50, 1);
    // Pumps 0.2 s more so a late touch trigger would be counted; the count must stay 0.
    ZelWindowTest_pumpFor(0.2);
    EXPECT_EQ(touchCalls.load(), 0);

    view->removeTouchesMovedTrigger(countTouches, nullptr, nullptr, nullptr);
    ZelWindowTest_pumpUntil([&] { return view->touchTriggers.empty(); });
}

TEST_F(GraphicsWindowInputDevices, PinchesAndSideSwipesReachTheTriggers)
{
    ZelInputTestDevice &trackpad = ZelInputTestDevice::get("gesture");
    ASSERT_TRUE(trackpad.isOpen());
    magnifications.clear();
    leftSwipes = rightSwipes = 0;
    ZelGraphicsView *view = window->contentView();
    // Only the gesture functions, with no touch function.
    view->addTouchesMovedTrigger(nullptr, zoomed, swipedLeft, swipedRight);
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return view->zoomedTriggers.count(zoomed) == 1; }));
    // Gestures go to the window under the pointer.
    watch(ZelEventType_mouseMoved);
    char move[128];
    snprintf(move, sizeof move, "mousemove --window 0x%lx 20 30", x11Window);
    xdotool(move);
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return !seen.empty(); }));

    // Scales 1.5, then 1.25 (a change of 0 reports nothing).
    ASSERT_TRUE(trackpad.pinch(XI_GesturePinchBegin, 1));
    ASSERT_TRUE(trackpad.pinch(XI_GesturePinchUpdate, 1.5));
    ASSERT_TRUE(trackpad.pinch(XI_GesturePinchUpdate, 1.5));
    ASSERT_TRUE(trackpad.pinch(XI_GesturePinchUpdate, 1.25));
    ASSERT_TRUE(trackpad.pinch(XI_GesturePinchEnd, 1.25));
    // Fingers to the left, to the right, and mostly down (which reports nothing).
    for (double dx : {-40.0, 50.0, 5.0})
    {
        ASSERT_TRUE(trackpad.swipe(XI_GestureSwipeBegin, 0, 0));
        ASSERT_TRUE(trackpad.swipe(XI_GestureSwipeUpdate, dx, 10));
        ASSERT_TRUE(trackpad.swipe(XI_GestureSwipeUpdate, dx, 10));
        ASSERT_TRUE(trackpad.swipe(XI_GestureSwipeEnd, 0, 0));
    }
    ASSERT_TRUE(trackpad.sync());
    // After the wait, 0.2 s more of pumping lets any extra event arrive before the exact counts
    // are checked.
    EXPECT_TRUE(ZelWindowTest_pumpUntil([&] { return magnifications.size() == 2 && leftSwipes + rightSwipes == 2; }));
    ZelWindowTest_pumpFor(0.2);
    ASSERT_EQ(magnifications.size(), 2u);
    EXPECT_DOUBLE_EQ(magnifications[0], 0.5);
    EXPECT_DOUBLE_EQ(magnifications[1], -0.25);
    EXPECT_EQ(leftSwipes, 1);
    EXPECT_EQ(rightSwipes, 1);

    view->removeTouchesMovedTrigger(nullptr, zoomed, swipedLeft, swipedRight);
    ZelWindowTest_pumpUntil([&] { return view->zoomedTriggers.empty(); });
}

TEST_F(GraphicsWindowInputDevices, APensPressureGoesToTheWindowUnderItWithItsStages)
{
    ZelInputTestDevice &pen = ZelInputTestDevice::get("pen");
    ASSERT_TRUE(pen.isOpen());
    watch(ZelEventType_pressure | ZelEventType_mouseDown | ZelEventType_mouseUp | ZelEventType_mouseMoved);
    DevicePoint at = devicePoint(x11Window, 60, 70);
    // Axes 0 and 1 carry the position and axis 4 the pressure, here 0, so the pen hovers without
    // pressing.
    ASSERT_TRUE(pen.moveTo({{0, at.x}, {1, at.y}, {4, 0}}));
    ASSERT_TRUE(pen.sync());
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return has(seen, ZelEventType_mouseMoved); }));
    ZelWindowTest_pumpFor(0.1);
    EXPECT_FALSE(has(seen, ZelEventType_pressure));  // no button held: no pressure
    seen.clear();

    auto pressures = [&] {
        std::vector<ZelEvent> found;
        std::copy_if(seen.begin(), seen.end(), std::back_inserter(found),
                     [](const ZelEvent &e) { return e.type == ZelEventType_pressure; });
        return found;
    };
    // Pressed at 0.3 of the axis: stage 1, 0.6 of the way to a force press; pressed deeper to
    // 0.8: stage 2, 0.6 of the rest; released: stage 0.
    ASSERT_TRUE(pen.button(1, true, {{0, at.x}, {1, at.y}, {4, 300}}));
    ASSERT_TRUE(pen.sync());
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return pressures().size() == 1; }));
    // The press reaches the monitor before its pressure.
    ASSERT_EQ(seen[0].type, ZelEventType_mouseDown);
    ZelEvent first = pressures()[0];
    EXPECT_EQ(first.window, static_cast<void *>(window));
    EXPECT_EQ(first.stage, 1);
    EXPECT_NEAR(first.pressure, 0.6, 1e-9);
    EXPECT_NEAR(first.x, 60, 1);
    EXPECT_NEAR(first.y, 70, 1);

    ASSERT_TRUE(pen.moveTo({{0, at.x}, {1, at.y}, {4, 800}}));
    ASSERT_TRUE(pen.sync());
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return pressures().size() == 2; }));
    EXPECT_EQ(pressures()[1].stage, 2);
    EXPECT_NEAR(pressures()[1].pressure, 0.6, 1e-9);

    ASSERT_TRUE(pen.button(1, false, {{0, at.x}, {1, at.y}, {4, 0}}));
    ASSERT_TRUE(pen.sync());
    // Waits for both the release's pressure and the mouse up, since they may arrive on different
    // turns of the loop.
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return pressures().size() == 3 && has(seen, ZelEventType_mouseUp); }));
    EXPECT_EQ(pressures()[2].stage, 0);
    EXPECT_EQ(pressures()[2].pressure, 0);
}
