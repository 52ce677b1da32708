// Touch, gesture and pressure input of graphics windows on the test X server. The server's
// devices make no touches, gestures or pressure, so what is tested here is the selection of
// those events and the way to the monitors; the translation has its own tests.
#include "ZelWindowTestSupport.h"

#include <algorithm>
#include <cstdio>

#include "framework/heap/ZelHeap.h"
#include "framework/window/ZelNativeWindow.h"
#include "framework/window/ZelXInput2.h"
#include "library/ZelGraphicsView.h"

// After every other header: Xlib's macros clash with them.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace {

ZelWindowOpenGl openWindow()
{
    ZelWindowOpenGl window = nullptr;
    ZelWindowTest_offMain([&] {
        window = ZelWindowOpenGl_make(nullptr, nullptr, nullptr, nullptr, nullptr);
        ZelRetain(window);
    });
    return window;
}

void closeWindow(ZelWindowOpenGl window)
{
    std::atomic<bool> closed{false};
    ZelWindowTest_offMain([&] {
        ZelWindowOpenGl_close(window, [&] { closed = true; });
        ZelRelease(window);
    });
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return closed.load(); }));
}

bool selects(unsigned long window, std::initializer_list<int> types)
{
    std::vector<int> selected = ZelXInput2_getSelectedEvents(window);
    return std::all_of(types.begin(), types.end(), [&](int type) {
        return std::find(selected.begin(), selected.end(), type) != selected.end();
    });
}

bool selectsNone(unsigned long window, std::initializer_list<int> types)
{
    std::vector<int> selected = ZelXInput2_getSelectedEvents(window);
    return std::none_of(types.begin(), types.end(), [&](int type) {
        return std::find(selected.begin(), selected.end(), type) != selected.end();
    });
}

void xdotool(const std::string &arguments)
{
    std::string command = "xdotool " + arguments;
    ZelWindowTest_offMain([&] { EXPECT_EQ(std::system(command.c_str()), 0) << command; });
}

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

    ZelGraphicsView *view = window->contentView();
    view->addTouchesMovedTrigger(touched, nullptr, nullptr, nullptr);
    EXPECT_TRUE(ZelWindowTest_pumpUntil([&] { return selects(x11Window, touches); }));
    EXPECT_TRUE(selects(x11Window, gestures));
    view->removeTouchesMovedTrigger(touched, nullptr, nullptr, nullptr);
    EXPECT_TRUE(ZelWindowTest_pumpUntil([&] { return selectsNone(x11Window, touches); }));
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
    uint64_t monitor = ZelEventMonitor_add(ZelEventType_pressure | ZelEventType_mouseDown | ZelEventType_mouseMoved,
                                           [&](const ZelEvent &e) { seen.push_back(e); });
    char move[128];
    snprintf(move, sizeof move, "mousemove --window 0x%lx 20 30", window->nativeWindow()->x11Window());
    xdotool(move);
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return !seen.empty(); }));

    // Pressure that comes before the window saw its press waits for it.
    ZelNativeWindow::handlePressure(0.5, 1);
    EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), [](const ZelEvent &e) { return e.type == ZelEventType_pressure; }));
    seen.clear();
    xdotool("mousedown 1");
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return seen.size() >= 2; }));
    EXPECT_EQ(seen[0].type, ZelEventType_mouseDown);
    EXPECT_EQ(seen[1].type, ZelEventType_pressure);
    EXPECT_EQ(seen[1].window, static_cast<void *>(window));
    EXPECT_EQ(seen[1].stage, 1);
    EXPECT_EQ(seen[1].pressure, 0.5);
    EXPECT_EQ(seen[1].x, 20);
    EXPECT_EQ(seen[1].y, 30);

    seen.clear();
    ZelNativeWindow::handlePressure(0, 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].stage, 0);
    xdotool("mouseup 1");
    ZelEventMonitor_remove(monitor);
    closeWindow(window);
}
