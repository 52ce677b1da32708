// The application end to end, as a dome technician uses it: `domecalib` started once in a
// working folder holding the shipped test patterns and presets (and no saved parameters), on
// an X server of two screens; windows read with xwininfo and import, keys typed with xdotool,
// saved files read back and the warped images compared with a reference of the warp. The
// scenarios run in order on that one start and end with a soak of random keys and Q. A second
// run on a server of one screen checks the projector image's start-up size.
#include "ApplicationHarness.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>

#include "ZelWarpReference.h"

using namespace harness;

namespace {

const fs::path resources = ZEL_RESOURCES_PATH;
const Rect secondaryScreen{1024, 0, 1920, 1080};

/// A fresh working folder with the shipped test patterns and presets.
fs::path workingFolder(const std::string &name)
{
    return freshWorkingFolder("zel-application", name);
}

std::vector<fs::path> sortedFiles(const fs::path &folder)
{
    std::vector<fs::path> files;
    for (const auto &entry : fs::directory_iterator(folder))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

/// The saved image of press n: "warped_01.png" for the first.
fs::path warpedImage(const fs::path &folder, int n)
{
    char name[32];
    snprintf(name, sizeof name, "warped_%02d.png", n);
    return folder / name;
}

/// What the reference draws for the parameters of `parameterText` and the pattern file.
Picture referenceWarp(const std::string &parameterText, const fs::path &patternFile, int width, int height)
{
    Picture pattern = Picture::load(patternFile);
    std::optional<std::vector<double>> values = parameterValues(parameterText);
    Picture out = Picture::make(width, height);
    if (pattern.empty() || !values)
        return out;
    out.rgba = ZelWarpReference::render(ZelWarpReference::parametersOfFile(*values),
                                        {pattern.width, pattern.height, pattern.rgba.data()}, width, height);
    return out;
}

class Application : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!onTestServer(2))
            return;
        folder = workingFolder("two-screens");
        app = std::make_unique<harness::Program>(ZEL_DOMECALIB_PATH, folder);
    }

    static void TearDownTestSuite()
    {
        app.reset();
        if (!testing::UnitTest::GetInstance()->current_test_suite()->Failed())
            fs::remove_all(folder);
        else
            printf("The working folder is kept: %s\n", folder.c_str());
    }

    void SetUp() override
    {
        if (!app)
            GTEST_SKIP() << "not on a test X server of two screens (run under tools/with-xserver.sh)";
        ASSERT_TRUE(app->running()) << app->log();
    }

    /// The control window once it is shown, and the keys' focus on it.
    static unsigned long focusOnControlWindow()
    {
        std::optional<Window> control;
        waitFor([&] { return (control = shownWindowNamed("Parameter control")).has_value(); }, 20);
        if (!control || !focusWindow(control->id))
            return 0;
        return control->id;
    }

    /// Types keys once the application has handled all before them, and waits until it has
    /// handled these.
    static void typeAndSettle(const std::string &keys)
    {
        ASSERT_TRUE(app->waitUntilIdle());
        ASSERT_NE(focusOnControlWindow(), 0u);
        ASSERT_EQ(typeKeys(keys), 0) << keys;
        ASSERT_TRUE(app->waitUntilIdle());
    }

    /// Presses S and waits for the image of this press; the parameter text it saved.
    static std::string save()
    {
        ++saves;
        typeAndSettle("s");
        EXPECT_TRUE(waitFor([] { return fs::exists(warpedImage(folder, saves)); }, 20)) << saves;
        EXPECT_TRUE(app->waitUntilIdle());
        return readFile(folder / "parameters.data");
    }

    static Picture projectorWindowShows(const std::string &name)
    {
        return Picture::screenshot(secondaryScreen, folder / (name + ".png"));
    }

    static inline std::unique_ptr<harness::Program> app;
    static inline fs::path folder;
    static inline int saves = 0;
};

}  // namespace

TEST_F(Application, StartsWithItsWindowsPlacedTextShownAndTheMissingFileLogged)
{
    std::optional<Window> projector, control;
    ASSERT_TRUE(waitFor([&] { return (projector = shownWindowAt(secondaryScreen)).has_value(); }, 30))
        << shell("xwininfo -root -tree");
    // Mapped first, then given its size: wait for the size as well.
    waitFor(
        [&] {
            control = shownWindowNamed("Parameter control");
            return control && control->frame.width == 800 && control->frame.height == 800;
        },
        10);
    ASSERT_TRUE(control.has_value()) << shell("xwininfo -root -tree");
    EXPECT_EQ(control->frame.width, 800);
    EXPECT_EQ(control->frame.height, 800);
    ASSERT_TRUE(app->waitUntilIdle());

    // White text on the control window: its lines cover a small part of it.
    Picture controlShows = Picture::screenshot(control->frame, folder / "control-window.png");
    EXPECT_GT(controlShows.litShare(), 0.005);
    EXPECT_LT(controlShows.litShare(), 0.3);

    EXPECT_NE(app->log().find("Error: Could not read file \"" + (folder / "parameters.data").string() + "\""),
              std::string::npos)
        << app->log();

    // The movie encoder's, the HTTP client's and the panels' libraries are loaded by the first
    // recording, remote fetch and panel, not by the start.
    const std::string mapped = readFile("/proc/" + std::to_string(app->pid) + "/maps");
    for (const char *library : {"libavcodec", "libcurl", "libgtk-3"})
        EXPECT_EQ(mapped.find(library), std::string::npos) << library;
}

TEST_F(Application, ShiftXThenSSavesTheParametersAndAWarpedImageAsTheReferenceDrawsIt)
{
    typeAndSettle("shift+x");
    std::string saved = save();
    ASSERT_EQ(saved.substr(0, saved.find(' ')), "0.020") << saved;
    std::optional<std::vector<double>> values = parameterValues(saved);
    ASSERT_TRUE(values && values->size() == 15) << saved;

    Picture warped = Picture::load(warpedImage(folder, 1));
    ASSERT_EQ(warped.width, 1920);
    ASSERT_EQ(warped.height, 1080);
    Picture reference = referenceWarp(saved, folder / "calibrationimages/01-polar-grid.png", 1920, 1080);
    EXPECT_LT(warped.meanDifference(reference), 2.0);
}

TEST_F(Application, NReloadsTheEditedFileAndTheProjectorShowsItsWarp)
{
    // A 5 m dome tilted by 10 degrees with a back fade.
    const std::string edited = "3.000 0.000 0.000 1 0.800 3.000 5.000 10.000 4 1 4.000 0.000 0.300 -10.000 10.000";
    writeFile(folder / "parameters.data", edited);
    typeAndSettle("n");
    EXPECT_EQ(save(), edited);

    Picture warped = Picture::load(warpedImage(folder, saves));
    Picture reference = referenceWarp(edited, folder / "calibrationimages/01-polar-grid.png", 1920, 1080);
    EXPECT_GT(reference.litShare(), 0.3);
    EXPECT_LT(warped.meanDifference(reference), 2.0);
    EXPECT_LT(projectorWindowShows("projector-after-reload").meanDifference(warped), 2.0);
}

TEST_F(Application, PAndShiftPLoadThePresetsInOrder)
{
    // The preset number starts at the first preset, so the first P moves on to the second.
    std::vector<fs::path> presets = sortedFiles(folder / "templates");
    ASSERT_GE(presets.size(), 3u);
    typeAndSettle("p");
    EXPECT_EQ(save(), readFile(presets[1]));
    typeAndSettle("p");
    EXPECT_EQ(save(), readFile(presets[2]));
    typeAndSettle("shift+p");
    EXPECT_EQ(save(), readFile(presets[1]));
}

TEST_F(Application, UpShowsTheNextPattern)
{
    Picture before = projectorWindowShows("projector-before-up");
    typeAndSettle("Up");
    Picture after = projectorWindowShows("projector-after-up");
    EXPECT_GT(after.meanDifference(before), 5.0);

    std::string saved = save();
    Picture reference = referenceWarp(saved, folder / "calibrationimages/02-checkerboard.png", 1920, 1080);
    EXPECT_LT(Picture::load(warpedImage(folder, saves)).meanDifference(reference), 2.0);
}

TEST_F(Application, TabMakesShiftRStepTheDomeRadiusByATenth)
{
    std::optional<std::vector<double>> before = parameterValues(readFile(folder / "parameters.data"));
    ASSERT_TRUE(before && before->size() == 15);
    typeAndSettle("Tab");
    typeAndSettle("shift+r");
    std::optional<std::vector<double>> after = parameterValues(save());
    ASSERT_TRUE(after && after->size() == 15);
    EXPECT_NEAR((*after)[6] - (*before)[6], 0.01, 1e-9);
    typeAndSettle("Tab");
    typeAndSettle("shift+r");
    after = parameterValues(save());
    ASSERT_TRUE(after && after->size() == 15);
    EXPECT_NEAR((*after)[6] - (*before)[6], 0.11, 1e-9);
}

TEST_F(Application, SoakOfRandomKeysThenQuitsAtOnce)
{
    static const char *const keySet[] = {
        "x", "shift+x", "z", "shift+z", "a", "shift+a", "d", "shift+d", "v", "shift+v", "f", "shift+f",
        "r", "shift+r", "t", "shift+t", "b", "shift+b", "y", "shift+y", "w", "shift+w", "e", "shift+e",
        "m", "shift+m", "1", "shift+1", "2", "shift+2", "Tab", "s", "n", "p", "shift+p", "Up", "Down",
        "Left", "Right"};
    std::mt19937 random(20240531);
    std::string keys;
    for (int i = 0; i < 1000; ++i)
        keys += std::string(keySet[random() % std::size(keySet)]) + " ";
    keys += "s";

    // The parameter file is replaced whole: whenever it is read, it holds fifteen numbers.
    std::atomic<bool> soaking{true};
    std::atomic<int> reads{0};
    std::string torn;
    std::thread reader([&] {
        while (soaking)
        {
            std::string text = readFile(folder / "parameters.data");
            std::optional<std::vector<double>> values = parameterValues(text);
            if ((!values || values->size() != 15) && torn.empty())
                torn = text;
            ++reads;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    ASSERT_TRUE(app->waitUntilIdle());
    ASSERT_NE(focusOnControlWindow(), 0u);
    const int savedBefore = saves;
    ASSERT_EQ(typeKeys(keys, 0), 0);

    // The program keeps up: a save typed in the soak is written.
    EXPECT_TRUE(waitFor([&] { return fs::exists(warpedImage(folder, savedBefore + 1)); }, 120));
    ASSERT_EQ(typeKeys("q"), 0);
    auto quitAt = Clock::now();
    std::optional<int> status = app->exitStatus(30);
    double seconds = std::chrono::duration<double>(Clock::now() - quitAt).count();
    soaking = false;
    reader.join();
    EXPECT_EQ(status, std::optional<int>(0)) << app->log();
    EXPECT_LT(seconds, 2.0) << app->log();
    EXPECT_TRUE(torn.empty()) << "the parameter file held: \"" << torn << "\"";
    EXPECT_GT(reads.load(), 10);
}

namespace {

class ApplicationOneScreen : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!onTestServer(1))
            GTEST_SKIP() << "not on a test X server of one screen (run under tools/with-xserver.sh --one-screen)";
    }
};

}  // namespace

TEST_F(ApplicationOneScreen, TheProjectorImageIs640By480AndRenders)
{
    fs::path folder = workingFolder("one-screen");
    const std::string parameters = readFile(folder / "templates/dome5m-mirror30cm.data");
    writeFile(folder / "parameters.data", parameters);
    harness::Program app(ZEL_DOMECALIB_PATH, folder);

    std::optional<Window> control;
    ASSERT_TRUE(waitFor([&] { return (control = shownWindowNamed("Parameter control")).has_value(); }, 30))
        << shell("xwininfo -root -tree");
    ASSERT_TRUE(app.waitUntilIdle());
    ASSERT_TRUE(focusWindow(control->id));
    ASSERT_EQ(typeKeys("s"), 0);
    ASSERT_TRUE(waitFor([&] { return fs::exists(warpedImage(folder, 1)); }, 20)) << app.log();
    ASSERT_TRUE(app.waitUntilIdle());

    Picture warped = Picture::load(warpedImage(folder, 1));
    EXPECT_EQ(warped.width, 640);
    EXPECT_EQ(warped.height, 480);
    Picture reference = referenceWarp(parameters, folder / "calibrationimages/01-polar-grid.png", 640, 480);
    EXPECT_GT(reference.litShare(), 0.3);
    EXPECT_LT(warped.meanDifference(reference), 2.0);

    ASSERT_EQ(typeKeys("q"), 0);
    EXPECT_EQ(app.exitStatus(5), std::optional<int>(0)) << app.log();
    if (!HasFailure())
        fs::remove_all(folder);
}
