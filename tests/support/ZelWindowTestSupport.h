#pragma once
// Graphics-window tests run against the test command's X server (tools/with-xserver.sh: a
// 1024x768 primary screen and a 1920x1080 secondary screen at its right). The test thread is
// the main thread: it runs the event loop while the code under test runs on another thread.
#include <gtest/gtest.h>
// After gtest: X11 defines None, which gtest uses as a name.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZelTestSupport.h"
#include "framework/app/ZelApp.h"
#include "framework/app/ZelEventLoop.h"
#include "framework/gl/ZelGlContext.h"
#include "framework/window/ZelWindowSystem.h"
#include "library/ZelWindow.h"
#include "type/ZelScreen.h"
#include "type/list/ZelList_ZelScreen.h"

/// The test server's two screens, as the display layer would describe them.
class ZelTestScreens : public ZelScreenDisplaySource
{
public:
    static ZelScreen screen(int64_t id, const char *name, float left, int64_t width, int64_t height)
    {
        ZelScreen s{};
        s.type = ZelScreenType_MatchId;
        s.id = id;
        s.glDisplayMask = -1;
        s.name = ZelText_make(name);
        s.isRealized = true;
        s.topLeft = ZelPoint2d_make(left, 0);
        s.width = width;
        s.height = height;
        s.dpiHorizontal = s.dpiVertical = 72;
        return s;
    }
    ZelScreen getActive() override { return getPrimary(); }
    ZelScreen getPrimary() override { return screen(1, "DUMMY0", 0, 1024, 768); }
    ZelList_ZelScreen getList() override
    {
        ZelList_ZelScreen list = ZelListCreate_ZelScreen();
        ZelListAppendValue_ZelScreen(list, getPrimary());
        ZelListAppendValue_ZelScreen(list, screen(2, "DUMMY1", 1024, 1920, 1080));
        return list;
    }
};

/// Runs `work` on another thread while the main thread runs the event loop; returns when it
/// has finished.
inline void ZelWindowTest_offMain(const std::function<void()> &work)
{
    std::atomic<bool> done{false};
    std::thread thread([&] {
        work();
        done = true;
        ZelEventLoop_wake();
    });
    while (!done)
        ZelEventLoop_processEvent(0);
    thread.join();
}

/// Runs the event loop until `done` holds; false after `seconds`.
inline bool ZelWindowTest_pumpUntil(const std::function<bool()> &done, double seconds = 5)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        ZelEventLoop_processEvent(ZelEventLoop_doNotWait);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

/// Runs the event loop for `seconds`.
inline void ZelWindowTest_pumpFor(double seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        ZelEventLoop_processEvent(ZelEventLoop_doNotWait);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

/// Holds the X server for one test: the test command runs test processes in parallel, and
/// windows of another process would take the focus or cover the pixels a test reads.
class ZelXServerLock
{
public:
    ZelXServerLock()
    {
        std::string display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
        for (char &c : display)
            if (c == '/' || c == ':')
                c = '_';
        descriptor = open(("/tmp/zel-xserver-test" + display + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (descriptor >= 0)
            flock(descriptor, LOCK_EX);
    }
    ~ZelXServerLock()
    {
        if (descriptor >= 0)
            close(descriptor);  // releases the lock
    }
    ZelXServerLock(const ZelXServerLock &) = delete;
    ZelXServerLock &operator=(const ZelXServerLock &) = delete;

private:
    int descriptor = -1;
};

class WindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const char *display = getenv("DISPLAY"), *testServer = getenv("ZEL_TEST_X_SERVER");
        if (!display || !testServer || strcmp(display, testServer) != 0)
            GTEST_SKIP() << "not on the test X server (run under tools/with-xserver.sh)";
        serverLock = std::make_unique<ZelXServerLock>();
        if (ZelGlContext_isInitialized() && ZelGlContext_getPlatform() != ZelGlContext_PlatformX11)
            GTEST_SKIP() << "this process already uses another GL platform";
        ZelWindowSystem_install();
        ZelApp_init(true);
        if (!ZelWindowSystem_isAvailable())
            GTEST_SKIP() << "the window system isn't available";
        if (ZelWindowSystem_getScreens().size() < 2)
            GTEST_SKIP() << "the X server has fewer than two screens";
        previousScreens = ZelScreen_setDisplaySource(&screens);
    }

    void TearDown() override
    {
        if (installedScreens())
            ZelScreen_setDisplaySource(previousScreens);
    }

    bool installedScreens() { return ZelScreen_getDisplaySource() == &screens; }

    ZelTestScreens screens;
    ZelScreenDisplaySource *previousScreens = nullptr;
    std::unique_ptr<ZelXServerLock> serverLock;
};

/// How many pixels of a window's content, in the rectangle, have a colour (0xRRGGBB) that
/// `counts` accepts, read from the X server; -1 when they can't be read.
template <class Counts>
int ZelWindowTest_countPixels(unsigned long x11Window, int x, int y, int width, int height, Counts counts)
{
    Display *display = ZelWindowSystem_getX11Display();
    XSync(display, False);
    XImage *image = XGetImage(display, x11Window, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return -1;
    int counted = 0;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            counted += counts(XGetPixel(image, column, row) & 0xFFFFFF) ? 1 : 0;
    XDestroyImage(image);
    return counted;
}

/// The colour (0xRRGGBB) of a pixel of a window's content, read from the X server; 0xDEADBEEF
/// when it can't be read.
inline unsigned long ZelWindowTest_pixelAt(unsigned long x11Window, int x, int y)
{
    unsigned long colour = 0xDEADBEEF;
    ZelWindowTest_countPixels(x11Window, x, y, 1, 1, [&](unsigned long pixel) {
        colour = pixel;
        return true;
    });
    return colour;
}
