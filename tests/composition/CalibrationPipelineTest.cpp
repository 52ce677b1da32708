// The calibration application's top composition run whole on the engine, as the runtime runs
// it: start-up, the parameter keys, Tab, S, N, P and Shift+P, the arrow keys and Q, each
// checked by what reaches the shader source, the parameter file, the saved images and the two
// windows.
//
// FAKES: the keyboard is the fake of CompositionFakes.h (a key press calls the listening
// buttons' trigger functions, with the modifier given exactly). The classes that draw, show
// windows, read screens or handle images are replaced by the fakes of GraphicsFakes.h, which
// note what they are given (the shader's source and image size, the saves asked for, the images
// and layer lists shown), so that the whole runs without a display; what those classes do
// themselves is tested on its own (the node tests, WarpShaderTest). Every other class, the
// parameter editors and the key detectors are the program's own, as are the files:
// parameters.data, "calibrationimages" and "templates" in a working folder of the test's own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CompositionFakes.h"
#include "GraphicsFakes.h"
#include "ZelTestSupport.h"
#include "framework/app/ZelApp.h"
#include "framework/app/ZelEventLoop.h"
#include "type/ZelReal.h"
#include "type/ZelUrl.h"
#include "type/list/ZelList_ZelText.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using CompositionFakes::key;
using GraphicsFakes::stage;

extern "C" {
void zelSetup(void);
void zelCleanup(void);
void zelInstanceInit(void);
void zelInstanceFini(void);
void zelInstanceTriggerStart(void *);
void zelInstanceTriggerStop(void *);
}

namespace {

/// Counts the top composition's finished events.
class EventCount : public ZelTelemetrySink
{
public:
    void eventFinished(const char *composition, uint64_t) override
    {
        if (strcmp(composition, "Top") != 0)
            return;
        std::lock_guard<std::mutex> lock(mutex);
        ++finished;
        changed.notify_all();
    }

    /// Waits until `count` events have finished; false after 5 s.
    bool waitFor(uint64_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 5s, [&] { return finished >= count; });
    }

    uint64_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return finished;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t finished = 0;
};

/// The fifteen values of a parameter file, one per slot.
const char *const savedParameters =
    "0.650 0.550 12.400 -1 0.100 1.500 5.000 30.000 3 1 1.000 -0.200 0.300 -10.000 10.000";

std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path &path, const std::string &content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> result;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

class CalibrationPipeline : public testing::Test
{
protected:
    void SetUp() override
    {
        GraphicsFakes::useFakes(true, false);
        // The GL objects that the first image makes for good are not this test's.
        ZelImage warmUp = GraphicsFakes::tinyImage();
        ZelImage_retain(warmUp);
        ZelImage_release(warmUp);
        heapAtStart = ZelHeap_getLiveCount();
        char made[] = "/tmp/zel-calibration-XXXXXX";
        ASSERT_NE(mkdtemp(made), nullptr);
        folder = made;
        ZelUrl_setWorkingDirectory(folder.c_str());
        ZelNodeClass_override("zel.keyboard.button2", &CompositionFakes::buttonClass);
        stage().clear();
        stage().displays = 2;
        stage().controlUpdates = 0;
        makeRuntime();
    }

    void TearDown() override
    {
        endRuntime();
        GraphicsFakes::useFakes(false, false);
        ZelNodeClass_override("zel.keyboard.button2", nullptr);
        ZelUrl_setWorkingDirectory(nullptr);
        fs::remove_all(folder);
        CompositionFakes::settleHeap(heapAtStart);
        EXPECT_EQ(ZelHeap_getLiveCount(), heapAtStart) << "heap values left over";
    }

    void makeRuntime()
    {
        runtime = new ZelRuntimeState;
        runtime->setTelemetrySink(&events);
        ZelCompositionEntryPoints entry;
        entry.setup = zelSetup;
        entry.cleanup = zelCleanup;
        entry.instanceInit = zelInstanceInit;
        entry.instanceFini = zelInstanceFini;
        entry.instanceTriggerStart = zelInstanceTriggerStart;
        entry.instanceTriggerStop = zelInstanceTriggerStop;
        runtime->setCompositionEntryPoints(entry);
        zelRuntimeState = runtime;
        state = zelCreateCompositionState(runtime, "Top");
    }

    /// Stops the composition as the runtime does (its stop waits for the last chains), and ends
    /// the runtime state.
    void endRuntime()
    {
        if (running)
        {
            runtime->stopCompositionAsOrderedByComposition();
            for (int i = 0; i < 10000 && !runtime->isStopped(); ++i)
            {
                ZelEventLoop_processEvent(ZelEventLoop_doNotWait);
                std::this_thread::sleep_for(1ms);
            }
            EXPECT_TRUE(runtime->isStopped());
            running = false;
        }
        zelFreeCompositionState(state);
        runtime->fini();
        delete runtime;
        zelRuntimeState = nullptr;
    }

    /// Starts the composition as the runtime does (set-up, init and trigger start); returns
    /// once every start-up event has run: the 24 start-up triggers and the windows' first
    /// updates.
    void start()
    {
        runtime->startComposition();
        running = true;
        expected += 25;  // the start-up triggers and the projector window's update
        settle();
    }

    /// Ends this run and starts a new one.
    void restart()
    {
        endRuntime();
        stage().clear();
        stage().controlUpdates = 0;
        expected = events.count();
        makeRuntime();
        start();
    }

    /// Waits until every event so far has run: each key press of the top's own keys and of the
    /// parameter keys is one event of "Top", and so is each update of the control window.
    void settle()
    {
        for (;;)
        {
            const uint64_t target = expected + uint64_t(stage().controlUpdates.load());
            ASSERT_TRUE(events.waitFor(target)) << "events did not finish: " << events.count() << " of " << target;
            if (expected + uint64_t(stage().controlUpdates.load()) == target && events.count() == target)
                return;
        }
    }

    /// Presses a key with exactly these modifiers (and lets it go), then waits for its event.
    void press(const char *name, ZelModifierKey modifiers = ZelModifierKey_None, int times = 1)
    {
        for (int i = 0; i < times; ++i)
        {
            ++expected;
            CompositionFakes::press(key(name), modifiers);
        }
        settle();
    }

    /// A key of the top's own whose release is an event too (S).
    void release(const char *name, ZelModifierKey modifiers)
    {
        ++expected;
        CompositionFakes::press(key(name), modifiers, true);
        settle();
    }

    std::string text(const char *port)
    {
        ZelText value = *static_cast<ZelText *>(zelGetDataForPort(state, port));
        return value ? value : "(none)";
    }

    double real(const char *port) { return *static_cast<ZelReal *>(zelGetDataForPort(state, port)); }

    int64_t integer(const char *port) { return *static_cast<ZelInteger *>(zelGetDataForPort(state, port)); }

    /// The parameter line as MakeList10 holds it now.
    std::string parameterLine() { return text("AppendTexts9:compositeText"); }

    /// The shader source of the latest rendering.
    std::string lastSource()
    {
        std::lock_guard<std::mutex> lock(stage().mutex);
        return stage().renders.empty() ? "" : stage().renders.back().source;
    }

    size_t renderCount()
    {
        std::lock_guard<std::mutex> lock(stage().mutex);
        return stage().renders.size();
    }

    fs::path path(const char *name) const { return fs::path(folder) / name; }

    uint64_t heapAtStart = 0;
    std::string folder;
    EventCount events;
    ZelRuntimeState *runtime = nullptr;
    void *state = nullptr;
    bool running = false;
    uint64_t expected = 0;
};

}  // namespace

TEST_F(CalibrationPipeline, StartUpLoadsTheParametersAndAssemblesTheWholeShader)
{
    writeFile(path("parameters.data"), savedParameters);
    writeFile(path("calibrationimages/b.png"), "b");
    writeFile(path("calibrationimages/a.jpg"), "a");
    writeFile(path("templates/dome.north.data"), "1");
    start();

    // The shader source: the thirteen declarations of the loaded values, an empty line, the
    // function text and the main text, each as the editors wrote their values.
    const std::vector<std::string> source = lines(lastSource());
    ASSERT_GE(source.size(), 14u + 68 + 118);
    const std::vector<std::string> declarations(source.begin(), source.begin() + 14);
    EXPECT_EQ(declarations, (std::vector<std::string>{
                                "vec3 projectorpos = vec3(0.650,0.0,0.550);", "float projectortilty = 12.400;",
                                "float projectordir = -1;", "float projectorvoffset = 0.100;",
                                "float projectorthrow = 1.500;", "float domeradius = 5.000;",
                                "float dometilty = 30.000;", "int backfade = 3;", "int domeflip = 1;",
                                "vec3 mirrorpos = vec3(1.000,0.0,-0.200);", "float mirrorradius = 0.300;",
                                "float xycut = -10.000;", "float yzcut = 10.000;", ""}));
    EXPECT_EQ(source[14], "/*") << "the function text follows at line 15";
    EXPECT_EQ(source.size(), 14u + 68 + 118);
    EXPECT_EQ(source.back(), "}");

    // The image: the secondary screen's size, warping the first pattern; shown, not saved.
    {
        std::lock_guard<std::mutex> lock(stage().mutex);
        const GraphicsFakes::Render &last = stage().renders.back();
        EXPECT_EQ(last.width, 1920);
        EXPECT_EQ(last.height, 1080);
        EXPECT_TRUE(last.withPattern);
        EXPECT_EQ(stage().shown.back(), last.image);
        EXPECT_TRUE(stage().saves.empty());
        EXPECT_EQ(stage().layerLists.back(), 25u);
        EXPECT_EQ(stage().descriptionsShown, 2) << "each window's description, once";
        EXPECT_EQ(stage().fetched, (std::vector<std::string>{"file://" + folder + "/calibrationimages/a.jpg"}));
    }
    EXPECT_EQ(parameterLine(), savedParameters);
    EXPECT_EQ(readFile(path("parameters.data")), savedParameters) << "the save gate is closed";
    EXPECT_EQ(text("AppendTexts11:compositeText"), "Up and down arrow keys - select test pattern (a)");
    EXPECT_EQ(text("AppendTexts20:compositeText"), "\"p\" - select preset : (parameters)");
    EXPECT_EQ(text("AppendTexts17:compositeText"), "Secondary screen: 1920 x 1080, 144dpi");
    EXPECT_EQ(text("SaveImage:url"), "warped_00.png");
    EXPECT_EQ(integer("Count:count"), 200) << "100 x the two patterns";
    EXPECT_EQ(real("Keyhamdler9:Scale"), 1.0) << "coarse steps";
    EXPECT_EQ(integer("CountWithinRange5:maximum"), 1) << "one preset";
}

TEST_F(CalibrationPipeline, ParameterKeysStepAsTheHelpLineSaysInEveryLocale)
{
    // A decimal-comma locale must not reach the shader source or the parameter file.
    const char *locale = getenv("LC_ALL");
    const std::string savedLocale = locale ? locale : "";
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    ZelLogCapture log;
    start();
    EXPECT_TRUE(log.contains("Error: Could not read file \"" + folder + "/parameters.data\""));
    EXPECT_EQ(parameterLine(), "0.000 0.000 0.000 1 0.000 0.500 1.000 0.000 0 1 0.000 0.000 0.100 0.000 0.000")
        << "each parameter at 0, brought into its range";

    struct Step
    {
        const char *key;
        ZelModifierKey modifiers;
        const char *port;  // the slot's input of the parameter line
        const char *text;
    };
    const Step steps[] = {
        {"X", ZelModifierKey_Shift, "MakeList10:1", "0.020"},  // Shift+X fires Increment
        {"X", ZelModifierKey_None, "MakeList10:1", "0.000"},
        {"X", ZelModifierKey_None, "MakeList10:1", "-0.020"},
        {"B", ZelModifierKey_Shift, "MakeList10:9", "1"},  // Shift+B steps up, like every key
        {"B", ZelModifierKey_None, "MakeList10:9", "0"},
        {"B", ZelModifierKey_None, "MakeList10:9", "9"},   // wraps down
        {"B", ZelModifierKey_Shift, "MakeList10:9", "0"},  // and up
        {"D", ZelModifierKey_None, "MakeList10:4", "-1"},  // the switches flip either way
        {"D", ZelModifierKey_Shift, "MakeList10:4", "1"},
        {"F", ZelModifierKey_None, "MakeList10:6", "0.500"},  // saturates at its minimum
        {"Tab", ZelModifierKey_None, "MakeList10:1", "-0.020"},  // fine steps; nothing changes
        {"X", ZelModifierKey_Shift, "MakeList10:1", "-0.018"},
        {"T", ZelModifierKey_Shift, "MakeList10:8", "0.100"},
        {"B", ZelModifierKey_Shift, "MakeList10:9", "1"},  // Tab reaches the twelve reals only
        {"Y", ZelModifierKey_None, "MakeList10:10", "-1"},
        {"Tab", ZelModifierKey_None, "MakeList10:8", "0.100"},  // coarse again
        {"T", ZelModifierKey_Shift, "MakeList10:8", "1.100"},
        {"1", ZelModifierKey_Shift, "MakeList10:14", "0.020"},
        {"2", ZelModifierKey_None, "MakeList10:15", "-0.020"},
    };
    for (const Step &step : steps)
    {
        SCOPED_TRACE(std::string(step.key) + (step.modifiers == ZelModifierKey_Shift ? " with shift" : ""));
        const size_t renders = renderCount();
        size_t layerLists;
        {
            std::lock_guard<std::mutex> lock(stage().mutex);
            layerLists = stage().layerLists.size();
        }
        press(step.key, step.modifiers);
        EXPECT_EQ(text(step.port), step.text);
        EXPECT_EQ(renderCount(), renders + 1) << "one rendering per key";
        std::lock_guard<std::mutex> lock(stage().mutex);
        const bool cuttingPlane = !strcmp(step.key, "1") || !strcmp(step.key, "2");
        EXPECT_EQ(stage().layerLists.size(), layerLists + (cuttingPlane ? 0 : 1))
            << "the control window is redrawn, but for the cutting planes";
    }
    const std::vector<std::string> source = lines(lastSource());
    EXPECT_EQ(source[0], "vec3 projectorpos = vec3(-0.018,0.0,0.000);");
    EXPECT_EQ(source[7], "int backfade = 1;");
    EXPECT_EQ(source[11], "float xycut = 0.020;");
    EXPECT_FALSE(fs::exists(path("parameters.data"))) << "nothing saved without S";
    EXPECT_EQ(stage().saves.size(), 0u);
    // Control, option or command without shift do nothing.
    const std::string line = parameterLine();
    for (ZelModifierKey modifiers : {ZelModifierKey_Control, ZelModifierKey_Option, ZelModifierKey_Command})
        CompositionFakes::press(key("X"), modifiers);
    settle();
    EXPECT_EQ(parameterLine(), line);
    if (locale)
        setenv("LC_ALL", savedLocale.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST_F(CalibrationPipeline, SWritesTheParameterLineAndTheImageUnderTheNumberOfItsPress)
{
    writeFile(path("parameters.data"), savedParameters);
    start();
    ZelLogCapture log;
    press("S", ZelModifierKey_Any);
    EXPECT_EQ(readFile(path("parameters.data")), savedParameters);
    EXPECT_TRUE(log.contains("Saved \"" + folder + "/parameters.data\".")) << "where the save went";
    {
        std::lock_guard<std::mutex> lock(stage().mutex);
        ASSERT_EQ(stage().saves.size(), 1u);
        EXPECT_EQ(stage().saves[0].url, "warped_01.png");
        EXPECT_EQ(stage().saves[0].image, stage().renders.back().image) << "the latest image";
    }
    // While S is held every change is saved again, the image under the press's number.
    press("X", ZelModifierKey_Shift);
    EXPECT_EQ(lines(readFile(path("parameters.data")) + "\n")[0].substr(0, 6), "0.670 ");
    press("RightArrow", ZelModifierKey_Any);
    {
        std::lock_guard<std::mutex> lock(stage().mutex);
        ASSERT_EQ(stage().saves.size(), 3u);
        EXPECT_EQ(stage().saves[2].url, "warped_01.png");
    }
    release("S", ZelModifierKey_Any);
    press("X", ZelModifierKey_Shift);
    EXPECT_EQ(readFile(path("parameters.data")).substr(0, 6), "0.670 ") << "released: nothing more";
    EXPECT_EQ(stage().saves.size(), 3u);
    EXPECT_TRUE(fs::is_empty(folder + "/") == false);
    for (const auto &entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".saving"), std::string::npos) << "no temporary file left";

    // The numbers: at least two digits, counted from the start of the run.
    std::vector<std::string> names;
    for (int n = 2; n <= 100; ++n)
    {
        press("S", ZelModifierKey_Any);
        release("S", ZelModifierKey_Any);
    }
    {
        std::lock_guard<std::mutex> lock(stage().mutex);
        for (const GraphicsFakes::Save &save : stage().saves)
            if (names.empty() || names.back() != save.url)
                names.push_back(save.url);
    }
    ASSERT_EQ(names.size(), 100u);
    EXPECT_EQ(names[8], "warped_09.png");
    EXPECT_EQ(names[9], "warped_10.png");
    EXPECT_EQ(names[99], "warped_100.png");

    // A new run numbers from 01 again.
    restart();
    press("S", ZelModifierKey_Any);
    std::lock_guard<std::mutex> lock(stage().mutex);
    ASSERT_EQ(stage().saves.size(), 1u);
    EXPECT_EQ(stage().saves[0].url, "warped_01.png");
}

TEST_F(CalibrationPipeline, TheParameterFileIsReadItemByItemWhateverItHolds)
{
    writeFile(path("parameters.data"), savedParameters);
    start();
    const char *converters[15] = {"ConvertTextToReal6",  "ConvertTextToReal5",  "ConvertTextToReal4",
                                  "ConvertTextToReal8",  "ConvertTextToReal3",  "ConvertTextToReal9",
                                  "ConvertTextToReal17", "ConvertTextToReal18", "ConvertTextToReal",
                                  "ConvertTextToReal10", "ConvertTextToReal19", "ConvertTextToReal21",
                                  "ConvertTextToReal20", "ConvertTextToReal2",  "ConvertTextToReal7"};
    auto numbers = [&] {
        std::vector<double> values;
        for (const char *node : converters)
            values.push_back(real((std::string(node) + ":real").c_str()));
        return values;
    };
    auto repeat = [](std::vector<double> head, double last) {
        head.resize(15, last);
        return head;
    };
    std::vector<double> twenty;
    std::string twentyText;
    for (int i = 1; i <= 20; ++i)
    {
        twentyText += (i > 1 ? " " : "") + std::to_string(i);
        if (i <= 15)
            twenty.push_back(i);
    }
    struct Case
    {
        const char *name;
        std::string content;
        std::vector<double> values;
    };
    const Case cases[] = {
        {"twenty values: the first fifteen", twentyText, twenty},
        {"bytes that are not UTF-8: nothing read, every slot keeps its number", "5 \xff\xfe 6", twenty},
        {"three values: the last fills the rest", "1.000 2.000 3.000", repeat({1, 2, 3}, 3)},
        {"blanks before, between and after", "  1.5   2.5  ", repeat({1.5, 2.5}, 2.5)},
        {"text that is not a number reads as 0, a number's prefix as the number", "abc 1.5abc", repeat({0, 1.5}, 1.5)},
        {"numbers that are not finite read as 0", "nan inf -inf 4", repeat({0, 0, 0, 4}, 4)},
        {"only what comes before a NUL counts", std::string("7 8\0 9", 6), repeat({7, 8}, 8)},
        {"a line break stays in its item", "0.5\n", repeat({}, 0.5)},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        writeFile(path("parameters.data"), c.content);
        press("N", ZelModifierKey_Any);
        EXPECT_EQ(numbers(), c.values);
    }
    // A missing file is reported and changes nothing; the editors apply their ranges.
    fs::remove(path("parameters.data"));
    ZelLogCapture log;
    press("N", ZelModifierKey_Any);
    EXPECT_TRUE(log.contains("Error: Could not read file"));
    EXPECT_EQ(numbers(), repeat({}, 0.5));
    EXPECT_EQ(parameterLine(), "0.500 0.500 0.500 1 0.500 0.500 1.000 0.500 1 1 0.500 0.500 0.400 0.500 0.500");
}

TEST_F(CalibrationPipeline, PresetsComeInNameOrderWrapAndStayTheSourceOfN)
{
    writeFile(path("parameters.data"), savedParameters);
    writeFile(path("templates/preset10.data"), "1.000");
    writeFile(path("templates/preset2.data"), "2.000");
    writeFile(path("templates/.hidden.data"), "3.000");
    writeFile(path("templates/folder/preset3.data"), "4.000");
    start();
    EXPECT_EQ(text("AppendTexts20:compositeText"), "\"p\" - select preset : (parameters)");
    struct Step
    {
        ZelModifierKey modifiers;
        const char *name, *x;
    };
    for (const Step &step : {Step{ZelModifierKey_None, "preset2", "2.000"}, {ZelModifierKey_None, "preset10", "1.000"},
                             {ZelModifierKey_Shift, "preset2", "2.000"}, {ZelModifierKey_Shift, "preset10", "1.000"}})
    {
        SCOPED_TRACE(step.name);
        press("P", step.modifiers);
        EXPECT_EQ(text("AppendTexts20:compositeText"), std::string("\"p\" - select preset : (") + step.name + ")");
        EXPECT_EQ(text("MakeList10:1"), step.x);
    }
    // N reads the chosen preset again; S still writes the parameter file.
    writeFile(path("templates/preset10.data"), "1.500");
    press("N", ZelModifierKey_Any);
    EXPECT_EQ(text("MakeList10:1"), "1.500");
    press("S", ZelModifierKey_Any);
    release("S", ZelModifierKey_Any);
    EXPECT_EQ(readFile(path("parameters.data")).substr(0, 6), "1.500 ");
    EXPECT_EQ(readFile(path("templates/preset10.data")), "1.500");
}

TEST_F(CalibrationPipeline, TestPatternsAreListedOnceAndChosenInBothDirections)
{
    for (const char *name : {"b.png", "a.jpg", "notes.txt", ".hidden.png", "grid lines.old.PNG", "sub/c.png"})
        writeFile(path((std::string("calibrationimages/") + name).c_str()), "pattern");
    start();
    auto label = [&] { return text("AppendTexts11:compositeText"); };
    const std::string prefix = "Up and down arrow keys - select test pattern (";
    EXPECT_EQ(label(), prefix + "a)");
    EXPECT_EQ(integer("Count:count"), 300);
    press("UpArrow", ZelModifierKey_Any);
    EXPECT_EQ(label(), prefix + "b)");
    press("UpArrow", ZelModifierKey_Any);
    EXPECT_EQ(label(), prefix + "grid%20lines)");
    press("UpArrow", ZelModifierKey_Any);
    EXPECT_EQ(label(), prefix + "a)");
    press("DownArrow", ZelModifierKey_Any);
    EXPECT_EQ(label(), prefix + "grid%20lines)");
    // Far below the start value the choice still wraps.
    press("DownArrow", ZelModifierKey_Any, 303);
    EXPECT_EQ(integer("Count:count"), -1);
    EXPECT_EQ(label(), prefix + "grid%20lines)");
    press("DownArrow", ZelModifierKey_Any);
    EXPECT_EQ(label(), prefix + "b)");

    // Left and Right turn the pattern in quarter degrees, rendering again from the same source.
    const std::string source = lastSource();
    press("RightArrow", ZelModifierKey_Any);
    press("RightArrow", ZelModifierKey_Any);
    press("LeftArrow", ZelModifierKey_Any);
    std::lock_guard<std::mutex> lock(stage().mutex);
    ASSERT_GE(stage().rotations.size(), 3u);
    EXPECT_EQ(std::vector<double>(stage().rotations.end() - 3, stage().rotations.end()),
              (std::vector<double>{0.25, 0.5, 0.25}));
    EXPECT_EQ(stage().renders.back().source, source);
    EXPECT_TRUE(stage().renders.back().withPattern);
}

TEST_F(CalibrationPipeline, AnEmptyPatternFolderGivesNoPatternAndAnEmptyName)
{
    writeFile(path("parameters.data"), savedParameters);
    fs::create_directories(path("calibrationimages"));
    start();
    const std::string empty = "Up and down arrow keys - select test pattern ()";
    EXPECT_EQ(text("AppendTexts11:compositeText"), empty);
    press("UpArrow", ZelModifierKey_Any);
    press("DownArrow", ZelModifierKey_Any, 2);
    EXPECT_EQ(text("AppendTexts11:compositeText"), empty);
    std::lock_guard<std::mutex> lock(stage().mutex);
    EXPECT_TRUE(stage().fetched.empty());
    EXPECT_FALSE(stage().renders.back().withPattern);
    EXPECT_EQ(stage().renders.back().width, 1920) << "the image is still rendered";
}

TEST_F(CalibrationPipeline, WithOneDisplayTheImageKeepsItsStartUpSize)
{
    writeFile(path("parameters.data"), savedParameters);
    stage().displays = 1;
    start();
    press("X", ZelModifierKey_Shift);
    EXPECT_EQ(text("AppendTexts17:compositeText"), "Secondary screen: 0 x 0, 0dpi");
    std::lock_guard<std::mutex> lock(stage().mutex);
    ASSERT_FALSE(stage().renders.empty());
    for (const GraphicsFakes::Render &render : stage().renders)
    {
        EXPECT_EQ(render.width, 640);
        EXPECT_EQ(render.height, 480);
    }
    EXPECT_NE(stage().shown.back(), nullptr);
}

TEST_F(CalibrationPipeline, QWhileParameterEventsHoldTheNodesEndsTheRunAtOnce)
{
    writeFile(path("parameters.data"), savedParameters);
    start();
    // The stop request goes to the runtime, as the application shell's does.
    ZelApp_setStopHandler([] { static_cast<ZelRuntimeState *>(zelRuntimeState)->stopCompositionAsOrderedByComposition(); });
    // Shift+X held: its event and a repeat render slowly, holding the nodes, when Q comes.
    stage().renderMilliseconds = 400;
    CompositionFakes::press(key("X"), ZelModifierKey_Shift);
    CompositionFakes::press(key("X"), ZelModifierKey_Shift);
    std::this_thread::sleep_for(100ms);
    const auto pressed = std::chrono::steady_clock::now();
    CompositionFakes::press(key("Q"), ZelModifierKey_Any);
    while (!runtime->isStopped() && std::chrono::steady_clock::now() - pressed < 10s)
    {
        ZelEventLoop_processEvent(ZelEventLoop_doNotWait);
        std::this_thread::sleep_for(1ms);
    }
    const auto took = std::chrono::steady_clock::now() - pressed;
    ZelApp_setStopHandler(nullptr);
    stage().renderMilliseconds = 0;
    EXPECT_TRUE(runtime->isStopped());
    EXPECT_LT(took, 2s) << "the stop waits for the events under way, and for nothing else";
    EXPECT_FALSE(runtime->hasStartFailed());
    const size_t startUpRenders = 6;  // FireOnStart3, 16, 17 and 23, the pattern and the load
    EXPECT_EQ(renderCount(), startUpRenders + 2)
        << "the step under way was made, and the repeat that came to its turn soon after the stop";
    running = false;
}
