// Graphics windows on the test X server: making from a composition thread, the frame road,
// properties, full screen, closing, and what X sees.
#include "ZelWindowTestSupport.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <unistd.h>

#include "framework/gl/ZelIoSurfacePool.h"
#include "floor/heap/ZelHeap.h"
#include "library/ZelGraphicsView.h"
#include "platform/events/ZelWindowHooks.h"
#include "type/ZelWindowReference.h"

// After every other header: Xlib's macros (None, Bool, Status) clash with them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

/// The owner of a window: records the callbacks and draws four coloured quarters (top left
/// red, top right green, bottom left blue, bottom right white) into the surfaces it hands back.
struct Owner
{
    // record and recorded both lock this mutex, so callbacks appending to calls never interleave
    // with the test copying it.
    std::mutex mutex;
    std::vector<std::string> calls;
    // Set by init from ZelApp_isMainThread; the first test expects it true even though the window
    // is made off the main thread.
    bool initOnMainThread = false;
    // Atomic because pump predicates such as `owner.draws > 0` read it while draw increments it.
    std::atomic<int> draws{0};
    // Written by resize and read by draw to size its surface; the letterbox test waits on width
    // reaching 1440.
    std::atomic<uint32_t> width{0}, height{0};
    // When false, draw still records and counts the call but hands back no surface.
    bool paint = true;

    void record(const std::string &call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
    }
    // Returns a copy taken under the lock, so the caller can index it without holding the mutex.
    std::vector<std::string> recorded()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }

    // Scale is truncated to an int for the record, so a scale of 1.0 becomes "init 1", the first
    // call the opening test expects.
    static void init(void *self, float scale)
    {
        auto *owner = static_cast<Owner *>(self);
        owner->initOnMainThread = ZelApp_isMainThread();
        owner->record("init " + std::to_string(int(scale)));
    }
    static void updateBacking(void *self, float) { static_cast<Owner *>(self)->record("updateBacking"); }
    // The size is stored before the call is recorded; a later draw reads it, e.g. 1024 x 768 after
    // the first resize.
    static void resize(void *self, uint32_t width, uint32_t height)
    {
        auto *owner = static_cast<Owner *>(self);
        owner->width = width;
        owner->height = height;
        owner->record("resize " + std::to_string(width) + "x" + std::to_string(height));
    }
    // Counts the call, then paints the four quarters into a pooled surface and returns it; null
    // when painting is off or the pool gives no surface.
    static ZelIoSurfaceHolder draw(void *self)
    {
        auto *owner = static_cast<Owner *>(self);
        owner->record("draw");
        ++owner->draws;
        if (!owner->paint)
            return nullptr;
        // The pool takes 16-bit sizes, so the atomics are narrowed here.
        uint16_t w = uint16_t(owner->width.load()), h = uint16_t(owner->height.load());
        ZelIoSurfaceHolder surface = nullptr;
        // The lambda runs with a GL context; surface is captured by reference, so the assignment
        // inside is what draw returns.
        ZelGlContext_perform([&](ZelGlContext context) {
            GLuint texture = 0;
            // The pool hands back the surface and, through the out parameter, the texture name to
            // render into.
            surface = ZelIoSurfacePool_use(context, w, h, &texture);
            if (!surface)
                return;
            // A temporary framebuffer with the texture as its colour attachment makes glClear
            // write into the surface.
            GLuint framebuffer = 0;
            glGenFramebuffers(1, &framebuffer);
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, texture, 0);
            // The scissor box confines each clear to one quarter.
            glEnable(GL_SCISSOR_TEST);
            struct Quarter
            {
                int x, y;
                float r, g, b;
            } quarters[] = {{0, h / 2, 1, 0, 0}, {w / 2, h / 2, 0, 1, 0}, {0, 0, 0, 0, 1}, {w / 2, 0, 1, 1, 1}};
            for (const Quarter &q : quarters)
            {
                // w - w / 2 rounds up for odd sizes. For w = 1023: w / 2 = 511, and each quarter
                // is 512 wide, so the left and right quarters overlap on column 511, and the later
                // clear wins.
                glScissor(q.x, q.y, w - w / 2, h - h / 2);
                glClearColor(q.r, q.g, q.b, 0.5f);  // alpha that the window must not show
                glClear(GL_COLOR_BUFFER_BIT);
            }
            // Leaves the context without scissoring and without this framebuffer bound, and frees
            // the framebuffer name made above.
            glDisable(GL_SCISSOR_TEST);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &framebuffer);
        });
        return surface;
    }
};

// The four static callbacks get &owner back as their self pointer, so the Owner must outlive the
// window.
ZelWindowOpenGl makeWindow(Owner &owner)
{
    return ZelWindowOpenGl_make(Owner::init, Owner::updateBacking, Owner::resize, Owner::draw, &owner);
}

/// Closes and lets go of a window, from another thread, and waits for the completion.
class Closer
{
public:
    // Everything runs off the main thread; the completion is then awaited by pumping the main
    // loop, so a close that finishes asynchronously can run there.
    static void closeAndRelease(ZelWindowOpenGl window)
    {
        std::atomic<bool> completed{false};
        ZelWindowTest_offMain([&] {
            // Triggers go off before the close; the resize test shows that once they are disabled,
            // no more frame requests arrive.
            ZelWindowOpenGl_disableTriggers(window);
            ZelWindowOpenGl_close(window, [&] { completed = true; });
            ZelRelease(window);
        });
        ZelWindowTest_pumpUntil([&] { return completed.load(); });
    }
};

// Builds the list and retains it once more; applyProperties releases that extra reference after
// applying.
ZelList_ZelWindowProperty propertyList(std::initializer_list<ZelWindowProperty> properties)
{
    ZelList_ZelWindowProperty list = ZelListCreate_ZelWindowProperty();
    for (const ZelWindowProperty &p : properties)
        ZelListAppendValue_ZelWindowProperty(list, p);
    ZelList_ZelWindowProperty_retain(list);
    return list;
}

ZelWindowProperty sizeProperty(int64_t width, int64_t height)
{
    // Zero-initialised, so every field the property type does not use stays zero.
    ZelWindowProperty p{};
    p.type = ZelWindowPropertyType_Size;
    p.width = width;
    p.height = height;
    return p;
}

ZelWindowProperty positionProperty(int64_t left, int64_t top)
{
    ZelWindowProperty p{};
    p.type = ZelWindowPropertyType_Position;
    p.left = left;
    p.top = top;
    return p;
}

ZelWindowProperty fullScreenProperty(bool fullScreen, ZelScreenType type)
{
    ZelWindowProperty p{};
    p.type = ZelWindowPropertyType_FullScreen;
    p.fullScreen = fullScreen;
    // A screen made from no JSON, with only its type then set to pick primary or secondary.
    p.screen = ZelScreen_makeFromJson(nullptr);
    p.screen.type = type;
    return p;
}

ZelWindowProperty titleProperty(const char *title)
{
    ZelWindowProperty p{};
    p.type = ZelWindowPropertyType_Title;
    p.title = ZelText_make(title);
    return p;
}

ZelWindowProperty aspectRatioProperty(double ratio)
{
    ZelWindowProperty p{};
    p.type = ZelWindowPropertyType_AspectRatio;
    p.aspectRatio = ratio;
    return p;
}

// Properties are set off the main thread, as the other Zel calls in these tests are; the list's
// extra retain from propertyList is dropped afterwards, so each list is meant to be applied once.
void applyProperties(ZelWindowOpenGl window, ZelList_ZelWindowProperty list)
{
    ZelWindowTest_offMain([&] { ZelWindowOpenGl_setProperties(window, list); });
    ZelList_ZelWindowProperty_release(list);
}

/// The window's place on the root window as xwininfo reports it: x, y, width, height.
std::vector<int> xwininfoGeometry(unsigned long window)
{
    // Flushes pending X requests first, so xwininfo sees the geometry the window was just given.
    XSync(ZelWindowSystem_getX11Display(), False);
    char command[64];
    snprintf(command, sizeof command, "xwininfo -id 0x%lx", window);
    FILE *pipe = popen(command, "r");
    std::map<std::string, int> values;
    char line[256];
    // Each output line is searched for every key, and the integer after the key is parsed with
    // atoi.
    while (pipe && fgets(line, sizeof line, pipe))
    {
        std::string text(line);
        for (const char *key : {"Absolute upper-left X:", "Absolute upper-left Y:", "Width:", "Height:"})
        {
            size_t at = text.find(key);
            if (at != std::string::npos)
                values[key] = std::atoi(text.c_str() + at + strlen(key));
        }
    }
    if (pipe)
        pclose(pipe);
    // Keys that never appeared read as 0 through the map's operator[], so a failed popen gives {0,
    // 0, 0, 0}.
    return {values["Absolute upper-left X:"], values["Absolute upper-left Y:"], values["Width:"], values["Height:"]};
}

/// The colour (0xRRGGBB) of a pixel of the window's content, read from the X server.
unsigned long pixelAt(unsigned long window, int x, int y)
{
    return ZelWindowTest_pixelAt(window, x, y);
}

}  // namespace

using GraphicsWindow = WindowTest;

TEST_F(GraphicsWindow, OpenedFromAnotherThreadRunsInitThenResizeThenDraw)
{
    Owner owner;
    ZelWindowOpenGl window = nullptr;
    ZelWindowTest_offMain([&] {
        window = makeWindow(owner);
        // The retain keeps the window alive past the lambda; it is the one reference left when the
        // count is checked below.
        ZelRetain(window);
    });
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(owner.initOnMainThread);
    // The first expose draws the first frame: no redraw is asked for.
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return owner.draws > 0; }));
    std::vector<std::string> calls = owner.recorded();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "init 1");
    // The first resize carries the default 1024 x 768 content size, before any draw.
    EXPECT_EQ(calls[1], "resize 1024x768");
    EXPECT_EQ(calls[2], "draw");
    // Only the test's own retain remains; closeAndRelease drops it.
    EXPECT_EQ(ZelHeap_getReferenceCount(window), 1);
    Closer::closeAndRelease(window);
}

namespace {

/// A window made off the main thread, retained, its first frame drawn.
ZelWindowOpenGl openWindow(Owner &owner)
{
    ZelWindowOpenGl window = nullptr;
    ZelWindowTest_offMain([&] {
        window = makeWindow(owner);
        ZelRetain(window);
    });
    // Pumps only when a window was made; a null window is handed back for the caller's ASSERT.
    if (window)
        ZelWindowTest_pumpUntil([&] { return owner.draws > 0; });
    return window;
}

std::vector<int> geometryOf(ZelWindowOpenGl window)
{
    // Geometry is read from the X server through the native X11 window, not from the window
    // object.
    return xwininfoGeometry(window->nativeWindow()->x11Window());
}

}  // namespace

TEST_F(GraphicsWindow, ScreenshotShowsTheSurfaceUpright)
{
    Owner owner;
    ZelWindowOpenGl window = openWindow(owner);
    ASSERT_NE(window, nullptr);
    // A short pump lets the drawn frame reach the X server before pixels are read.
    ZelWindowTest_pumpFor(0.05);
    unsigned long x = window->nativeWindow()->x11Window();
    // The checks sit on each side of the halves of 1024 x 768 (511/512 across, 383/384 down). Red
    // at the top left shows the surface is not flipped, and full colours show the 0.5 alpha is not
    // applied.
    EXPECT_EQ(pixelAt(x, 0, 0), 0xFF0000u);
    EXPECT_EQ(pixelAt(x, 511, 383), 0xFF0000u);
    EXPECT_EQ(pixelAt(x, 512, 383), 0x00FF00u);
    EXPECT_EQ(pixelAt(x, 511, 384), 0x0000FFu);
    EXPECT_EQ(pixelAt(x, 1023, 767), 0xFFFFFFu);
    Closer::closeAndRelease(window);
}

TEST_F(GraphicsWindow, FullScreenOnTheSecondaryScreenCoversItLetterboxed)
{
    Owner owner;
    ZelWindowOpenGl window = openWindow(owner);
    ASSERT_NE(window, nullptr);
    // 4:3 content (1024 x 768), then full screen on the 1920 x 1080 screen.
    applyProperties(window, propertyList({aspectRatioProperty(4.0 / 3.0), fullScreenProperty(true, ZelScreenType_Secondary)}));
    // The secondary screen starts at x 1024, right of the 1024 x 768 primary; full screen takes
    // its whole 1920 x 1080.
    EXPECT_EQ(geometryOf(window), (std::vector<int>{1024, 0, 1920, 1080}));
    bool fullScreen = false;
    ZelWindowTest_offMain([&] { fullScreen = ZelWindowReference_isFullscreen(window); });
    EXPECT_TRUE(fullScreen);
    EXPECT_TRUE(ZelWindowSystem_hasNetWmState(window->nativeWindow()->x11Window(), "_NET_WM_STATE_FULLSCREEN"));

    // 4:3 letterboxed into 1080 rows gives 1080 * 4 / 3 = 1440 columns, which resize reports once
    // the layer is resized.
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return owner.width == 1440; }));
    EXPECT_EQ(owner.height, 1080u);
    // The bars are (1920 - 1440) / 2 = 240 wide, so the viewport starts at x 240.
    EXPECT_EQ(window->contentView()->viewport, (ZelWindowRect{240, 0, 1440, 1080}));
    // What the pointer listeners read: the content and the viewport in points, y downward.
    ZelWindowFacts facts{};
    ASSERT_TRUE(ZelWindowHooks_getFacts(window, &facts));
    EXPECT_TRUE(facts.isFullScreen);
    EXPECT_EQ(facts.contentLeft, 1024);
    EXPECT_EQ(facts.contentTop, 0);
    EXPECT_EQ(facts.contentWidth, 1920);
    EXPECT_EQ(facts.viewportLeft, 240);
    EXPECT_EQ(facts.viewportTop, 0);
    EXPECT_EQ(facts.viewportWidth, 1440);
    EXPECT_EQ(facts.viewportHeight, 1080);
    EXPECT_EQ(facts.screenLeft, 1024);
    EXPECT_EQ(facts.screenWidth, 1920);
    // x 1100 lies inside the secondary screen's 1024..2943; x 500 lies on the primary, where no
    // graphics window is.
    EXPECT_EQ(ZelWindowHooks_getGraphicsWindowAt(1100, 500), window);
    EXPECT_EQ(ZelWindowHooks_getGraphicsWindowAt(500, 500), nullptr);
    ZelWindowTest_pumpFor(0.05);
    unsigned long x = window->nativeWindow()->x11Window();
    // x 100 falls in the left bar (0..239), x 250 just inside the frame's top left, and x 1819 in
    // the right bar (1680..1919).
    EXPECT_EQ(pixelAt(x, 100, 500), 0x000000u) << "the bar at the left";
    EXPECT_EQ(pixelAt(x, 250, 10), 0xFF0000u) << "the frame's top-left corner";
    EXPECT_EQ(pixelAt(x, 1919 - 100, 500), 0x000000u) << "the bar at the right";

    // Leaving restores the windowed place.
    applyProperties(window, propertyList({fullScreenProperty(false, ZelScreenType_Secondary)}));
    // Leaving full screen puts back the windowed place held before: 0, 0, 1024 x 768.
    EXPECT_EQ(geometryOf(window), (std::vector<int>{0, 0, 1024, 768}));
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_FALSE(ZelWindowSystem_hasNetWmState(window->nativeWindow()->x11Window(), "_NET_WM_STATE_FULLSCREEN"));
    Closer::closeAndRelease(window);
}

TEST_F(GraphicsWindow, PropertiesApplyInListOrder)
{
    Owner owner;
    ZelWindowOpenGl window = openWindow(owner);
    ASSERT_NE(window, nullptr);

    // A size and then a position: the resized window moves.
    applyProperties(window, propertyList({sizeProperty(400, 300), positionProperty(100, 50)}));
    // Applied in list order, the size and then the position both show in the final geometry.
    EXPECT_EQ(geometryOf(window), (std::vector<int>{100, 50, 400, 300}));

    // While full screen a size and a position only change the windowed place, which the
    // window takes when it leaves full screen.
    applyProperties(window, propertyList({fullScreenProperty(true, ZelScreenType_Primary), sizeProperty(300, 200),
                                          positionProperty(10, 20), fullScreenProperty(false, ZelScreenType_Primary)}));
    // The geometry after leaving full screen is the size and position given while it was full
    // screen.
    EXPECT_EQ(geometryOf(window), (std::vector<int>{10, 20, 300, 200}));

    // Levels: floating above the others, background below them.
    auto levelProperty = [](ZelWindowLevel level) {
        ZelWindowProperty p{};
        p.type = ZelWindowPropertyType_Level;
        p.level = level;
        return p;
    };
    unsigned long x = window->nativeWindow()->x11Window();
    applyProperties(window, propertyList({levelProperty(ZelWindowLevel_Floating)}));
    EXPECT_TRUE(ZelWindowSystem_hasNetWmState(x, "_NET_WM_STATE_ABOVE"));
    applyProperties(window, propertyList({levelProperty(ZelWindowLevel_Background)}));
    EXPECT_FALSE(ZelWindowSystem_hasNetWmState(x, "_NET_WM_STATE_ABOVE"));
    EXPECT_TRUE(ZelWindowSystem_hasNetWmState(x, "_NET_WM_STATE_BELOW"));
    // An unnamed level value first, then Normal; only the state after Normal is checked.
    applyProperties(window, propertyList({levelProperty(ZelWindowLevel(7)), levelProperty(ZelWindowLevel_Normal)}));
    EXPECT_FALSE(ZelWindowSystem_hasNetWmState(x, "_NET_WM_STATE_BELOW"));

    // The last of two titles stays.
    applyProperties(window, propertyList({titleProperty("First"), titleProperty("Parameter control")}));
    std::string summary;
    // ZelTest_take turns the returned text into a std::string.
    ZelWindowTest_offMain([&] { summary = ZelTest_take(ZelWindowReference_getSummary(window)); });
    EXPECT_EQ(summary, "Title: “Parameter control”");
    Closer::closeAndRelease(window);
}

TEST_F(GraphicsWindow, SizesAndAspectRatiosOutOfRangeAreRefused)
{
    Owner owner;
    ZelWindowOpenGl window = openWindow(owner);
    ASSERT_NE(window, nullptr);
    // Captures log lines from here on, so each refused ratio's error can be looked for.
    ZelLogCapture log;
    // Zero, a value just over 10000, and NaN must all be refused.
    for (double ratio : {0.0, 10000.5, std::nan("")})
    {
        applyProperties(window, propertyList({aspectRatioProperty(ratio)}));
        EXPECT_TRUE(log.contains("Error: Couldn't change window aspect ratio to")) << ratio;
        // A refused ratio leaves the content with no aspect ratio, which reads as zero.
        EXPECT_TRUE(window->contentAspectRatio().isZero()) << ratio;
        // Cleared so the next ratio's error is not matched against an earlier message.
        log.clear();
    }
    applyProperties(window, propertyList({aspectRatioProperty(10000)}));
    EXPECT_FALSE(log.contains("Error"));
    // 10000 is accepted and kept as the pair 1024 by 5.
    EXPECT_EQ(window->contentAspectRatio(), (ZelWindowSize{1024, 5}));

    // A size X can't make is logged and changes nothing; the next property still applies.
    std::vector<int> before = geometryOf(window);
    // Two sizes that cannot be made, then a position: each bad size is logged and skipped, and the
    // position still applies.
    applyProperties(window, propertyList({sizeProperty(0, 100), sizeProperty(40000, 100), positionProperty(7, 9)}));
    EXPECT_TRUE(log.contains("Error: Couldn't change window size to 0x100: "));
    EXPECT_TRUE(log.contains("Error: Couldn't change window size to 40000x100: "));
    // Only the position changed; the width and height are those read before.
    EXPECT_EQ(geometryOf(window), (std::vector<int>{7, 9, before[2], before[3]}));
    Closer::closeAndRelease(window);
}

TEST_F(GraphicsWindow, AspectRatioSizesTheContent)
{
    Owner owner;
    ZelWindowOpenGl window = openWindow(owner);
    ASSERT_NE(window, nullptr);
    // Each change is followed by a 20 ms pump, so X has applied it before geometry is read.
    auto setRatio = [&](uint32_t w, uint32_t h) {
        ZelWindowTest_offMain([&] { ZelWindowOpenGl_setAspectRatio(window, w, h); });
        ZelWindowTest_pumpFor(0.02);
    };
    setRatio(960, 540);
    // A window the user never resized is resized to the ratio: 960 x 540 exactly.
    EXPECT_EQ(geometryOf(window), (std::vector<int>{0, 0, 960, 540}));
    EXPECT_FALSE(window->userResizedWindow);

    // A window that the user made 1000 points wide keeps its width.
    ZelWindowTest_offMain([&] { ZelWindowOpenGl_unlockAspectRatio(window); });
    ZelWindowTest_pumpFor(0.02);
    char command[96];
    snprintf(command, sizeof command, "xdotool windowsize 0x%lx 1000 400", window->nativeWindow()->x11Window());
    ZelWindowTest_offMain([&] { EXPECT_EQ(std::system(command), 0); });
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return window->userResizedWindow; }));
    setRatio(960, 540);
    std::vector<int> g = geometryOf(window);
    EXPECT_EQ(g[2], 1000);
    // The user's width of 1000 is kept and the height follows the ratio: 1000 * 540 / 960 = 562.5,
    // so 562 or 563.
    EXPECT_NEAR(g[3], 562.5, 0.5);

    // 3 and 4 count as 5 and 5: a square, fitted into the 1024 x 768 screen.
    setRatio(3, 4);
    EXPECT_EQ(window->contentAspectRatio(), (ZelWindowSize{5, 5}));
    g = geometryOf(window);
    EXPECT_EQ(g[2], 768);
    EXPECT_EQ(g[3], 768);

    // A window on no screen is not fitted into nothing.
    applyProperties(window, propertyList({positionProperty(5000, 3000)}));
    setRatio(20, 10);
    g = geometryOf(window);
    // The width of 768 is kept and 20:10 gives 768 / 2 = 384 rows.
    EXPECT_EQ(g[2], 768);
    EXPECT_EQ(g[3], 384);
    Closer::closeAndRelease(window);
}

TEST_F(GraphicsWindow, UserResizeStopsAtTheMinimumAndFiresTheTriggers)
{
    // Static because the trigger callbacks are captureless lambdas passed as function pointers.
    // Reset here since statics outlive a single run.
    static std::atomic<int> showed{0}, requested{0};
    showed = requested = 0;
    Owner owner;
    ZelWindowOpenGl window = openWindow(owner);
    ASSERT_NE(window, nullptr);
    ZelWindowTest_offMain([&] {
        ZelWindowOpenGl_enableTriggers_deprecated(
            window, [](ZelWindowReference) { ++showed; }, [](double) { ++requested; });
    });
    // Enabling the triggers calls the shown callback at once, exactly once.
    EXPECT_EQ(showed, 1);
    // The display refresh asks for frames at the screen's pace.
    ASSERT_TRUE(ZelWindowTest_pumpUntil([] { return requested >= 3; }));
    char command[96];
    // 2 x 3 is below the window's minimum, which the test expects to clamp the size to 5 x 5.
    snprintf(command, sizeof command, "xdotool windowsize 0x%lx 2 3", window->nativeWindow()->x11Window());
    ZelWindowTest_offMain([&] { EXPECT_EQ(std::system(command), 0); });
    // The user's resize calls the shown callback a second time.
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return showed >= 2; }));
    ZelWindowTest_pumpFor(0.05);
    std::vector<int> g = geometryOf(window);
    EXPECT_EQ(g[2], 5);
    EXPECT_EQ(g[3], 5);
    EXPECT_TRUE(window->userResizedWindow);
    ZelWindowTest_offMain([&] { ZelWindowOpenGl_disableTriggers(window); });
    // Sampled right after disabling; the 50 ms pump that follows must add no request.
    int requestedAtDisable = requested;
    ZelWindowTest_pumpFor(0.05);
    EXPECT_EQ(requested, requestedAtDisable);
    Closer::closeAndRelease(window);
}

TEST_F(GraphicsWindow, RedrawsAskedTogetherGiveOneFrame)
{
    Owner owner;
    ZelWindowOpenGl window = openWindow(owner);
    ASSERT_NE(window, nullptr);
    // Lets the first frame settle, so `before` counts only the draws done so far.
    ZelWindowTest_pumpFor(0.05);
    int before = owner.draws;
    for (int i = 0; i < 20; ++i)
        ZelWindowOpenGl_redraw(window);
    ZelWindowTest_pumpFor(0.1);
    // Twenty requests made before the next frame give a single draw.
    EXPECT_EQ(owner.draws, before + 1);
    // Drawn: the next request goes through at once.
    ZelWindowOpenGl_redraw(window);
    ZelWindowTest_pumpFor(0.1);
    EXPECT_EQ(owner.draws, before + 2);
    Closer::closeAndRelease(window);
}

TEST_F(GraphicsWindow, WindowedCloseReturnsBeforeItsCompletionRuns)
{
    ZelMenuItem item{"Earlier"};
    // Installs a menu of the application's own, to check that the window gives it back when it
    // closes.
    ZelApp_setMenuItems({item});
    ZelMenu earlierMenu = ZelApp_getMainMenu();
    Owner owner;
    ZelWindowOpenGl window = openWindow(owner);
    ASSERT_NE(window, nullptr);
    // The window with the focus installs its menus, and gives the earlier ones back when it
    // closes.
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return window->isMainWindow(); }));
    EXPECT_NE(ZelMenu_itemWithTag(*ZelApp_getMainMenu(), ZelGraphicsWindowMenuTag_view), nullptr);
    std::atomic<bool> completed{false}, completedOnMainThread{false};
    // Starts true, so the check fails unless the lambda overwrote it.
    bool completedWhenCloseReturned = true;
    int64_t countAfterRelease = 0;
    ZelWindowTest_offMain([&] {
        ZelWindowOpenGl_close(window, [&] {
            completedOnMainThread = ZelApp_isMainThread();
            completed = true;
        });
        // Sampled right after close returns: a windowed close has not yet run its completion.
        completedWhenCloseReturned = completed;
        ZelRelease(window);
        // The reference count is read after the test's release; the test requires it to still be
        // at least 1.
        countAfterRelease = ZelHeap_getReferenceCount(window);
    });
    EXPECT_FALSE(completedWhenCloseReturned);
    EXPECT_GE(countAfterRelease, 1) << "the close keeps the window alive until it has finished";
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return completed.load(); }));
    EXPECT_TRUE(completedOnMainThread);
    // Once the completion has run, the window is no longer registered with the heap.
    EXPECT_FALSE(ZelHeap_isRegistered(window));
    EXPECT_EQ(ZelApp_getMainMenu(), earlierMenu);
}

TEST_F(GraphicsWindow, FullScreenCloseCompletesAtOnce)
{
    Owner owner;
    ZelWindowOpenGl window = openWindow(owner);
    ASSERT_NE(window, nullptr);
    applyProperties(window, propertyList({fullScreenProperty(true, ZelScreenType_Secondary)}));
    bool completedWhenCloseReturned = false;
    ZelWindowTest_offMain([&] {
        // Local and plain bool: a full-screen close runs its completion before returning, inside
        // this same lambda.
        bool completed = false;
        ZelWindowOpenGl_close(window, [&] { completed = true; });
        completedWhenCloseReturned = completed;
        ZelRelease(window);
    });
    EXPECT_TRUE(completedWhenCloseReturned);
    EXPECT_FALSE(ZelHeap_isRegistered(window));
}

TEST_F(GraphicsWindow, KeysReachTheMonitorsFirstAndDriveTheMenus)
{
    Owner owner;
    ZelWindowOpenGl window = openWindow(owner);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return window->isMainWindow(); }));

    struct Seen
    {
        ZelEventType type;
        uint16_t keyCode;
        uint64_t flags;
        bool fullScreen;
    };
    std::vector<Seen> seen;
    // The monitor captures seen and window by reference and is removed before they go out of
    // scope.
    uint64_t monitor = ZelEventMonitor_add(ZelEventType_keyDown | ZelEventType_flagsChanged, [&](const ZelEvent &e) {
        EXPECT_EQ(e.window, window);
        seen.push_back({e.type, e.keyCode, e.modifierFlags, window->isFullScreen()});
    });
    // Control+F is expected to switch the window to full screen after the monitor has seen both
    // events.
    ZelWindowTest_offMain([&] { EXPECT_EQ(std::system("xdotool key ctrl+f"), 0); });
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return window->isFullScreen(); }));
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0].type, ZelEventType_flagsChanged);
    EXPECT_EQ(seen[0].keyCode, 0x3B);  // Control
    EXPECT_EQ(seen[0].flags, uint64_t(ZelEventModifier_control));
    EXPECT_EQ(seen[1].type, ZelEventType_keyDown);
    EXPECT_EQ(seen[1].keyCode, 0x03);  // F
    EXPECT_EQ(seen[1].flags, uint64_t(ZelEventModifier_control));
    // fullScreen is read inside the monitor, so false proves the monitor ran before the window
    // acted on the key.
    EXPECT_FALSE(seen[1].fullScreen) << "the monitors see the key before the window acts on it";

    ZelWindowTest_offMain([&] { EXPECT_EQ(std::system("xdotool key Escape"), 0); });
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return !window->isFullScreen(); }));
    // Escape in a windowed window changes nothing.
    ZelWindowTest_offMain([&] { EXPECT_EQ(std::system("xdotool key Escape"), 0); });
    ZelWindowTest_pumpFor(0.05);
    EXPECT_FALSE(window->isFullScreen());
    ZelEventMonitor_remove(monitor);
    Closer::closeAndRelease(window);
}

TEST_F(GraphicsWindow, ReferencesAnswerAboutTheirWindow)
{
    Owner owner;
    ZelWindowOpenGl window = openWindow(owner);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return window->isMainWindow(); }));
    int64_t width = 0, height = 0;
    float scale = 0;
    ZelPoint2d position{};
    bool focused = false;
    ZelWindowTest_offMain([&] {
        ZelWindowReference_getContentSize(window, &width, &height, &scale);
        position = ZelWindowReference_getPosition(window);
        focused = ZelWindowReference_isFocused(window);
    });
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    EXPECT_EQ(scale, 1.f);
    EXPECT_EQ(position.x, 0.f);
    // Position 0, 0 is the content's top left in points with y downward, as the message says.
    EXPECT_EQ(position.y, 0.f) << "the content's top edge touches the top of the first screen";
    EXPECT_TRUE(focused);

    applyProperties(window, propertyList({fullScreenProperty(true, ZelScreenType_Secondary)}));
    ZelScreen screen{};
    ZelWindowTest_offMain([&] { screen = ZelWindowReference_getScreen(window); });
    EXPECT_TRUE(screen.isRealized);
    // The secondary screen's output is named DUMMY1 on the test X server.
    EXPECT_STREQ(screen.name, "DUMMY1");
    EXPECT_EQ(screen.width, 1920);
    // The screen value returned by the reference is released once read.
    ZelScreen_release(screen);

    // A JSON text that is never read back does not keep a closed window alive.
    ZelTest_take(ZelWindowReference_getString(window));
    // Two references remain before the close; after closeAndRelease the window must be
    // unregistered, so the taken text held none that lasts.
    EXPECT_EQ(ZelHeap_getReferenceCount(window), 2);
    Closer::closeAndRelease(window);
    EXPECT_FALSE(ZelHeap_isRegistered(window));
}

namespace {

// Global, because the recorder hooks are captureless lambdas that can reach only static state.
struct Recording
{
    std::string path;
    int frames = 0;
    bool finished = false;
    bool freed = false;
    // Starts true, so the false expectation passes only if promptToSave actually ran while
    // windowed.
    bool fullScreenAtPrompt = true;
    std::string promptedPath;
} recording;
// The window given to the start hook, to compare with the test's window.
ZelGraphicsWindow *recordedWindow = nullptr;

}  // namespace

TEST_F(GraphicsWindow, RecordingHooksFollowTheFileMenu)
{
    // Reset so nothing from an earlier run carries over.
    recording = Recording();
    ZelGraphicsWindowRecorderHooks hooks{};
    // The recorder handle returned here is &recording; saveImage compares against it.
    hooks.start = [](ZelGraphicsWindow *window, const char *path) -> void * {
        recordedWindow = window;
        recording.path = path;
        return &recording;
    };
    hooks.saveImage = [](void *recorder, ZelIoSurfaceHolder surface) {
        // Counts only non-null surfaces handed to this recorder.
        if (recorder == &recording && surface)
            ++recording.frames;
    };
    hooks.finish = [](void *) { recording.finished = true; };
    hooks.free = [](void *) { recording.freed = true; };
    hooks.promptToSave = [](ZelGraphicsWindow *window, const char *path) {
        recording.fullScreenAtPrompt = window->isFullScreen();
        recording.promptedPath = path;
    };
    // The hooks are installed globally; they are cleared at the end of the test so later windows
    // do not use them.
    ZelGraphicsWindow_setRecorderHooks(&hooks);

    Owner owner;
    ZelWindowOpenGl window = openWindow(owner);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return window->isMainWindow(); }));
    applyProperties(window, propertyList({fullScreenProperty(true, ZelScreenType_Secondary)}));
    // Follows File to its recording item and reads the title; "(none)" when either is missing.
    auto recordingItemTitle = [] {
        ZelMenuItem *file = ZelMenu_itemWithTag(*ZelApp_getMainMenu(), ZelGraphicsWindowMenuTag_file);
        ZelMenuItem *item = file ? ZelMenu_itemWithTag(file->submenu, ZelGraphicsWindowMenuTag_recording) : nullptr;
        return item ? item->title : std::string("(none)");
    };
    EXPECT_EQ(recordingItemTitle(), "Start Recording");

    // Control+Alt+E starts a recording, which gets the frames the layer draws.
    EXPECT_TRUE(ZelApp_performKeyEquivalent(0x0E, ZelEventModifier_control | ZelEventModifier_option));
    EXPECT_EQ(recordedWindow, window);
    // rfind equals size minus 4 only when the path ends in ".mov".
    EXPECT_EQ(recording.path.rfind(".mov"), recording.path.size() - 4);
    EXPECT_EQ(recordingItemTitle(), "Stop Recording…");
    // Asks for a frame so the recorder gets at least one surface.
    ZelWindowOpenGl_redraw(window);
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return recording.frames > 0; }));

    // And again stops it: the movie is finished, the window leaves full screen, then the user
    // is asked where the movie goes.
    EXPECT_TRUE(ZelApp_performKeyEquivalent(0x0E, ZelEventModifier_control | ZelEventModifier_option));
    EXPECT_TRUE(recording.finished);
    EXPECT_TRUE(recording.freed);
    EXPECT_FALSE(recording.fullScreenAtPrompt);
    EXPECT_EQ(recording.promptedPath, recording.path);
    // The temporary movie location is cleared once the prompt has taken the path.
    EXPECT_EQ(window->temporaryMovieURL, "");
    EXPECT_EQ(recordingItemTitle(), "Start Recording");
    // Clears the global hooks so later tests do not reach the static recording.
    ZelGraphicsWindow_setRecorderHooks(nullptr);
    Closer::closeAndRelease(window);
}
