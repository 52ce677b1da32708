// Where the application puts its two windows, and which screen sizes it uses, on the shapes of
// X server it meets: two screens, the secondary a monitor of double density (144 dpi); one
// screen; and a server without RandR, which lists no displays, so that the primary screen
// (the core protocol's) stands in for the secondary. The window state is read as the X server
// holds it: the test server runs no window manager, so the _NET_WM_STATE atoms are those the
// application set on its windows, and a window's frame is its contents.
#include "ApplicationHarness.h"

#include <memory>

#include "ZelWarpReference.h"
#include "library/ZelScreenCommon.h"

using namespace harness;

namespace {

const fs::path resources = ZEL_RESOURCES_PATH;
const char *const presetFile = "dome5m-mirror30cm.data";

/// A fresh working folder with the shipped test patterns and presets, and a preset as the
/// saved parameters.
fs::path workingFolder(const std::string &name)
{
    fs::path folder = freshWorkingFolder("zel-screens", name);
    fs::copy_file(folder / "templates" / presetFile, folder / "parameters.data");
    return folder;
}

/// What xprop tells of one property of a window.
std::string property(unsigned long id, const char *name)
{
    char command[128];
    snprintf(command, sizeof command, "xprop -id 0x%lx %s 2>/dev/null", id, name);
    return shell(command);
}

/// Whether the window's aspect-ratio hints (WM_NORMAL_HINTS) lock its contents to 1:1.
bool isLockedSquare(unsigned long id)
{
    std::string hints = property(id, "WM_NORMAL_HINTS");
    auto ratio = [&](const char *label) {
        size_t at = hints.find(label);
        int across = 0, down = 0;
        if (at == std::string::npos || sscanf(hints.c_str() + at + strlen(label), " %d/%d", &across, &down) != 2)
            return -1.0;
        return down ? double(across) / down : -1.0;
    };
    return ratio("minimum aspect ratio:") == 1.0 && ratio("maximum aspect ratio:") == 1.0;
}

/// The top-left corner of a frame of `size` centred in `visible`.
Rect centred(const Rect &visible, int width, int height)
{
    return {int(visible.x + 0.5 * visible.width - 0.5 * width), int(visible.y + 0.5 * visible.height - 0.5 * height),
            width, height};
}

/// The application started in a fresh working folder with a preset as its parameters, its
/// windows once placed, and the image that S saves.
class Started
{
public:
    explicit Started(const std::string &name) : folder(workingFolder(name)), app(ZEL_DOMECALIB_PATH, folder) {}

    ~Started()
    {
        if (!testing::UnitTest::GetInstance()->current_test_suite()->Failed())
            fs::remove_all(folder);
        else
            printf("The working folder is kept: %s\n", folder.c_str());
    }

    /// Waits for the control window at its size of 800 x 800 (and at this frame, when given),
    /// and for the program to settle.
    std::optional<Window> controlWindow(std::optional<Rect> frame = std::nullopt)
    {
        std::optional<Window> control;
        waitFor(
            [&] {
                control = shownWindowNamed("Parameter control");
                return control && control->frame.width == 800 && control->frame.height == 800 &&
                       (!frame || control->frame == *frame);
            },
            30);
        app.waitUntilIdle();
        return control;
    }

    /// The projector window (the program's other shown window), once it has this frame or,
    /// failing that within the wait, as it is.
    std::optional<Window> projectorWindow(std::optional<Rect> frame = std::nullopt)
    {
        std::optional<Window> projector;
        waitFor(
            [&] {
                projector = shownWindowNamed("domecalib");
                return projector && (!frame || projector->frame == *frame);
            },
            frame ? 30 : 0);
        return projector;
    }

    /// Presses S on the control window; the image it saved.
    Picture save(unsigned long control)
    {
        fs::path image = folder / "warped_01.png";
        if (!app.waitUntilIdle() || !focusWindow(control) || typeKeys("s") != 0 ||
            !waitFor([&] { return fs::exists(image); }, 30) || !app.waitUntilIdle())
            return Picture();
        return Picture::load(image);
    }

    /// Whether the saved image is the warp of the preset over the first pattern.
    bool isTheWarpOfThePreset(const Picture &image)
    {
        Picture pattern = Picture::load(folder / "calibrationimages/01-polar-grid.png");
        std::optional<std::vector<double>> values = parameterValues(readFile(folder / "parameters.data"));
        if (pattern.empty() || !values || image.empty())
            return false;
        std::vector<uint8_t> reference =
            ZelWarpReference::render(ZelWarpReference::parametersOfFile(*values),
                                     {pattern.width, pattern.height, pattern.rgba.data()}, image.width, image.height);
        Picture expected = image;
        expected.rgba = reference;
        return expected.litShare() > 0.3 && image.meanDifference(expected) < 2.0;
    }

    /// Q on the control window quits with status 0.
    void quit(unsigned long control)
    {
        ASSERT_TRUE(app.waitUntilIdle());
        ASSERT_TRUE(focusWindow(control));
        ASSERT_EQ(typeKeys("q"), 0);
        EXPECT_EQ(app.exitStatus(30), std::optional<int>(0)) << app.log();
    }

    fs::path folder;
    harness::Program app;
};

/// The values that the screen line shows: those of the secondary screen.
struct ScreenLine
{
    int64_t width, height, dpi;
    bool operator==(const ScreenLine &) const = default;
};

std::ostream &operator<<(std::ostream &out, const ScreenLine &s)
{
    return out << s.width << " x " << s.height << ", " << s.dpi << "dpi";
}

ScreenLine secondaryScreenLine()
{
    ZelScreen secondary = ZelScreen_getSecondary();
    ZelScreen_retain(secondary);
    ScreenLine line{secondary.width, secondary.height, secondary.dpiHorizontal};
    ZelScreen_release(secondary);
    return line;
}

}  // namespace

// Two screens, the secondary a monitor of 960 x 540 points over the 1920 x 1080 pixels of its
// output: 144 dpi.
class ApplicationScreens : public testing::Test
{
protected:
    static constexpr Rect primary{0, 0, 1024, 768};
    static constexpr Rect secondaryOutput{1024, 0, 1920, 1080};

    static void SetUpTestSuite()
    {
        if (!onTestServer(2))
            return;
        int status = -1;
        shell("xrandr --setmonitor DoubleDensity 960/254x540/143+1024+0 DUMMY1 2>&1", &status);
        if (status == 0)
            started = std::make_unique<Started>("two-screens");
    }

    static void TearDownTestSuite()
    {
        started.reset();
        if (onTestServer(2))
            shell("xrandr --delmonitor DoubleDensity 2>&1");
    }

    void SetUp() override
    {
        if (!started)
            GTEST_SKIP() << "not on a test X server of two screens (run under tools/with-xserver.sh)";
        ASSERT_TRUE(started->app.running()) << started->app.log();
    }

    static inline std::unique_ptr<Started> started;
};

TEST_F(ApplicationScreens, ProjectorFullScreenOnTheSecondaryAndControlWindowFloatingSquareAndCentred)
{
    std::optional<Window> control = started->controlWindow(centred(primary, 800, 800));
    ASSERT_TRUE(control) << shell("xwininfo -root -tree");
    EXPECT_EQ(control->frame, centred(primary, 800, 800));
    EXPECT_NE(property(control->id, "_NET_WM_STATE").find("_NET_WM_STATE_ABOVE"), std::string::npos);
    EXPECT_EQ(property(control->id, "_NET_WM_STATE").find("_NET_WM_STATE_FULLSCREEN"), std::string::npos);
    EXPECT_TRUE(isLockedSquare(control->id)) << property(control->id, "WM_NORMAL_HINTS");

    // Full screen over the output that shows the double-density monitor.
    std::optional<Window> projector = started->projectorWindow(secondaryOutput);
    ASSERT_TRUE(projector) << shell("xwininfo -root -tree");
    EXPECT_EQ(projector->frame, secondaryOutput);
    EXPECT_NE(property(projector->id, "_NET_WM_STATE").find("_NET_WM_STATE_FULLSCREEN"), std::string::npos);
}

TEST_F(ApplicationScreens, TheImageHasOnePixelPerPointAndTheScreenLineReads144Dpi)
{
    EXPECT_EQ(secondaryScreenLine(), (ScreenLine{960, 540, 144}));

    std::optional<Window> control = started->controlWindow();
    ASSERT_TRUE(control);
    Picture image = started->save(control->id);
    EXPECT_EQ(image.width, 960);
    EXPECT_EQ(image.height, 540);
    EXPECT_TRUE(started->isTheWarpOfThePreset(image));
    started->quit(control->id);
}

// One screen: no secondary, so the projector window stays as it opened.
class ApplicationScreensOneScreen : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!onTestServer(1))
            GTEST_SKIP() << "not on a test X server of one screen (run under tools/with-xserver.sh --one-screen)";
    }
};

TEST_F(ApplicationScreensOneScreen, ProjectorStaysWindowedAndControlWindowIsCentred)
{
    Started started("one-screen");
    const Rect placed = centred({0, 0, 1024, 768}, 800, 800);
    std::optional<Window> control = started.controlWindow(placed);
    ASSERT_TRUE(control) << shell("xwininfo -root -tree");
    EXPECT_EQ(control->frame, placed);
    EXPECT_NE(property(control->id, "_NET_WM_STATE").find("_NET_WM_STATE_ABOVE"), std::string::npos);
    EXPECT_TRUE(isLockedSquare(control->id));

    std::optional<Window> projector = started.projectorWindow();
    ASSERT_TRUE(projector) << shell("xwininfo -root -tree");
    EXPECT_EQ(projector->frame.width, 640);
    EXPECT_EQ(projector->frame.height, 480);
    EXPECT_EQ(property(projector->id, "_NET_WM_STATE").find("_NET_WM_STATE_FULLSCREEN"), std::string::npos);
    EXPECT_EQ(secondaryScreenLine(), (ScreenLine{0, 0, 0}));
    started.quit(control->id);
}

// No RandR: the displays can't be listed, so the primary screen, the core protocol's
// 1600 x 1200, is used where the secondary is asked for.
class ApplicationScreensWithoutRandr : public testing::Test
{
protected:
    void SetUp() override
    {
        const char *display = getenv("DISPLAY"), *testServer = getenv("ZEL_TEST_X_SERVER");
        if (!display || !testServer || strcmp(display, testServer) != 0 ||
            shell("xdpyinfo 2>/dev/null").find("RANDR") != std::string::npos)
            GTEST_SKIP() << "not on a test X server without RandR (run under tools/with-xserver.sh --no-randr)";
    }
};

TEST_F(ApplicationScreensWithoutRandr, ThePrimaryScreenStandsInForTheSecondary)
{
    const Rect screen{0, 0, 1600, 1200};
    EXPECT_EQ(secondaryScreenLine(), (ScreenLine{1600, 1200, 72}));

    Started started("without-randr");
    std::optional<Window> control = started.controlWindow(centred(screen, 800, 800));
    ASSERT_TRUE(control) << shell("xwininfo -root -tree");
    EXPECT_EQ(control->frame, centred(screen, 800, 800));
    EXPECT_NE(property(control->id, "_NET_WM_STATE").find("_NET_WM_STATE_ABOVE"), std::string::npos);

    std::optional<Window> projector = started.projectorWindow(screen);
    ASSERT_TRUE(projector) << shell("xwininfo -root -tree");
    EXPECT_EQ(projector->frame, screen);
    EXPECT_NE(property(projector->id, "_NET_WM_STATE").find("_NET_WM_STATE_FULLSCREEN"), std::string::npos);

    Picture image = started.save(control->id);
    EXPECT_EQ(image.width, 1600);
    EXPECT_EQ(image.height, 1200);
    EXPECT_TRUE(started.isTheWarpOfThePreset(image));
    EXPECT_NE(started.app.log().find("Error: Couldn't get display info: the X server has no RandR"),
              std::string::npos)
        << started.app.log();
    started.quit(control->id);
}
