// The application keeps the order of what the technician types, even when keys come faster
// than it handles them: key sequences typed with xdotool on one start of `domecalib` (two
// screens) save their numbered images in order, each once, and the parameter file with every
// step typed before S and none typed right after it. Then starts with every core busy, each of which must show a first
// warped image of the projector screen's size and assemble its shader whole.
#include "ApplicationHarness.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <thread>

#include "ZelWarpReference.h"

using namespace harness;

namespace {

const fs::path resources = ZEL_RESOURCES_PATH;
const Rect secondaryScreen{1024, 0, 1920, 1080};

fs::path freshFolder(const std::string &name)
{
    fs::path folder = fs::temp_directory_path() / ("zel-event-order-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy(resources / "calibrationimages", folder / "calibrationimages");
    fs::copy(resources / "templates", folder / "templates");
    return folder;
}

std::string imageName(int n)
{
    char name[32];
    snprintf(name, sizeof name, "warped_%02d.png", n);
    return name;
}

/// The numbered images in the folder, by number.
std::set<int> savedImages(const fs::path &folder)
{
    std::set<int> numbers;
    std::regex pattern("warped_(\\d+)\\.png");
    for (const auto &entry : fs::directory_iterator(folder))
    {
        std::smatch match;
        std::string name = entry.path().filename().string();
        if (std::regex_match(name, match, pattern))
            numbers.insert(std::stoi(match[1]));
    }
    return numbers;
}

/// How often the log reports saving the file.
int timesSaved(const std::string &log, const std::string &fileName)
{
    int count = 0;
    for (size_t at = log.find("/" + fileName + "\""); at != std::string::npos;
         at = log.find("/" + fileName + "\"", at + 1))
        ++count;
    return count;
}

class ApplicationEventOrder : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!onTestServer(2))
            return;
        folder = freshFolder("keys");
        writeFile(folder / "parameters.data", readFile(folder / "templates/dome5m-mirror30cm.data"));
        app = std::make_unique<harness::Program>(ZEL_DOMECALIB_PATH, folder);
    }

    static void TearDownTestSuite()
    {
        if (app)
        {
            typeKeys("q");
            app->exitStatus(10);
        }
        app.reset();
        if (!testing::UnitTest::GetInstance()->current_test_suite()->Failed())
            fs::remove_all(folder);
        else if (!folder.empty())
            printf("The working folder is kept: %s\n", folder.c_str());
    }

    void SetUp() override
    {
        if (!app)
            GTEST_SKIP() << "not on a test X server of two screens (run under tools/with-xserver.sh)";
        ASSERT_TRUE(app->running()) << app->log();
        std::optional<Window> control;
        ASSERT_TRUE(waitFor([&] { return (control = shownWindowNamed("Parameter control")).has_value(); }, 60));
        ASSERT_TRUE(app->waitUntilIdle());
        ASSERT_TRUE(focusWindow(control->id));
    }

    /// Runs xdotool with the commands, then waits for image `image` and for the application to
    /// have handled everything; the parameter file then.
    static std::string typeUntilSaved(const std::string &commands, int image)
    {
        int status = -1;
        shell("xdotool " + commands, &status);
        EXPECT_EQ(status, 0) << commands;
        EXPECT_TRUE(waitFor([&] { return fs::exists(folder / imageName(image)); }, 30)) << imageName(image);
        EXPECT_TRUE(app->waitUntilIdle());
        return readFile(folder / "parameters.data");
    }

    /// The images saved so far are 01 to `last`, each written once.
    static void expectImagesOneToEachOnce(int last)
    {
        std::set<int> expected;
        for (int n = 1; n <= last; ++n)
            expected.insert(n);
        EXPECT_EQ(savedImages(folder), expected);
        const std::string log = app->log();
        for (int n = 0; n <= last + 1; ++n)
            EXPECT_EQ(timesSaved(log, imageName(n)), n >= 1 && n <= last ? 1 : 0) << imageName(n) << "\n" << log;
    }

    static inline std::unique_ptr<harness::Program> app;
    static inline fs::path folder;
    static inline std::string lastParameters;
};

}  // namespace

// The scenarios build on one another, in this order.

TEST_F(ApplicationEventOrder, SPressedRightAfterAHeldKeyIsReleasedSavesTheFirstImage)
{
    // Shift+X repeats while held; S's press waits behind the steps, and its release behind it.
    lastParameters = typeUntilSaved("keydown shift+x sleep 1.5 keyup shift+x key s", 1);
    expectImagesOneToEachOnce(1);
}

TEST_F(ApplicationEventOrder, SRightAfterArrowsSavesTheNextNumber)
{
    typeUntilSaved("key --delay 40 Right Right Right s", 2);
    expectImagesOneToEachOnce(2);
}

TEST_F(ApplicationEventOrder, TheParameterFileHoldsEveryStepTypedJustBeforeS)
{
    // One step, at leisure, gives what a step changes.
    const std::string before = readFile(folder / "parameters.data");
    const std::string oneStep = typeUntilSaved("key shift+x sleep 0.3 key s", 3);
    // Three more, 5 ms apart, and S.
    const std::string threeSteps = typeUntilSaved("key --delay 5 shift+x shift+x shift+x s", 4);
    expectImagesOneToEachOnce(4);

    std::optional<std::vector<double>> a = parameterValues(before), b = parameterValues(oneStep),
                                       c = parameterValues(threeSteps);
    ASSERT_TRUE(a && b && c && a->size() == b->size() && b->size() == c->size()) << before << "\n"
                                                                                   << oneStep << "\n"
                                                                                   << threeSteps;
    bool stepped = false;
    for (size_t i = 0; i < a->size(); ++i)
    {
        const double step = (*b)[i] - (*a)[i];
        stepped = stepped || step != 0;
        EXPECT_NEAR((*c)[i] - (*b)[i], 3 * step, 1e-3 + std::abs(step) * 0.01)
            << "value " << i << ": " << oneStep << " then " << threeSteps;
    }
    EXPECT_TRUE(stepped) << before << " then " << oneStep;
}

TEST_F(ApplicationEventOrder, SPressedQuicklyAndOftenSavesAtEveryPress)
{
    typeUntilSaved("key --delay 5 s s s s s s", 10);
    expectImagesOneToEachOnce(10);
}

TEST_F(ApplicationEventOrder, AStepTypedRightAfterSStaysOutOfThatSave)
{
    // S pressed and released, then a step 2 ms later: ten rounds idle, ten with every core
    // busy. Each press saves the parameter line and its image once, as they were at the press;
    // the step comes after the release has closed the gate. The steps go up and down in turn,
    // so every other press saves the line as it was before the first round.
    const std::string atFirstPress = readFile(folder / "parameters.data");
    std::string afterAStepUp;
    const std::set<int> before = savedImages(folder);
    int image = before.empty() ? 0 : *before.rbegin();
    for (bool loaded : {false, true})
    {
        std::optional<BusyCores> busy;
        if (loaded)
            busy.emplace();
        for (int round = 0; round < 10 && !HasFailure(); ++round)
        {
            SCOPED_TRACE(std::string(loaded ? "busy" : "idle") + " round " + std::to_string(round));
            const bool up = round % 2 == 0;
            const int parameterSaves = timesSaved(app->log(), "parameters.data");
            const std::string saved = typeUntilSaved(up ? "key --delay 2 s shift+x" : "key --delay 2 s x", ++image);
            const std::string log = app->log();
            EXPECT_EQ(timesSaved(log, "parameters.data"), parameterSaves + 1) << log;
            EXPECT_EQ(timesSaved(log, imageName(image)), 1) << log;
            if (up)
                EXPECT_EQ(saved, atFirstPress) << "the step typed after S went into its save";
            else
            {
                if (afterAStepUp.empty())
                    afterAStepUp = saved;
                EXPECT_NE(saved, atFirstPress) << "the step typed before S is missing from its save";
                EXPECT_EQ(saved, afterAStepUp) << "the step typed after S went into its save";
            }
        }
    }
    expectImagesOneToEachOnce(image);
}

namespace {

/// How many loaded starts to try: ZEL_LOADED_STARTS, else a few (each takes several seconds
/// on a busy machine).
int loadedStarts()
{
    const char *asked = getenv("ZEL_LOADED_STARTS");
    return asked && atoi(asked) > 0 ? atoi(asked) : 3;
}

}  // namespace

TEST(ApplicationLoadedStarts, EachShowsAFirstWarpedImageOfTheScreensSizeFromAWholeShader)
{
    if (!onTestServer(2))
        GTEST_SKIP() << "not on a test X server of two screens (run under tools/with-xserver.sh)";
    fs::path folder = freshFolder("loaded");
    const std::string parameters = readFile(folder / "templates/dome5m-mirror30cm.data");
    writeFile(folder / "parameters.data", parameters);
    Picture pattern = Picture::load(folder / "calibrationimages/01-polar-grid.png");
    std::optional<std::vector<double>> values = parameterValues(parameters);
    ASSERT_TRUE(values && !pattern.empty());
    Picture reference = Picture::make(secondaryScreen.width, secondaryScreen.height);
    reference.rgba = ZelWarpReference::render(ZelWarpReference::parametersOfFile(*values),
                                              {pattern.width, pattern.height, pattern.rgba.data()},
                                              secondaryScreen.width, secondaryScreen.height);

    for (int start = 1; start <= loadedStarts() && !HasFailure(); ++start)
    {
        SCOPED_TRACE("start " + std::to_string(start));
        std::string log;
        {
            BusyCores busy;
            harness::Program app(ZEL_DOMECALIB_PATH, folder);
            Picture shown;
            EXPECT_TRUE(waitFor(
                [&] {
                    shown = Picture::screenshot(secondaryScreen, folder / "projector.png");
                    return shown.litShare() > 0.3 || !app.running();
                },
                120))
                << app.log();
            ASSERT_TRUE(app.waitUntilIdle(120));
            shown = Picture::screenshot(secondaryScreen, folder / "projector.png");
            EXPECT_LT(shown.meanDifference(reference), 2.0) << "the first warped image, before any key";
            typeKeys("q");
            EXPECT_EQ(app.exitStatus(30), std::optional<int>(0));
            log = app.log();
        }
        EXPECT_EQ(log.find("undeclared"), std::string::npos) << log;
    }
    if (!HasFailure())
        fs::remove_all(folder);
}
