// The "Save Movie" panel that stopping a window recording (Control+Alt+E) opens, driven with
// xdotool on the test X server: where the movie goes on Return, a name typed, an existing file,
// a folder that cannot be written, and Escape.
#include "ZelWindowTestSupport.h"
#include "ZelMovieTestSupport.h"

#include <cstdio>
#include <fstream>

#include "framework/gl/ZelIoSurfacePool.h"
#include "floor/heap/ZelHeap.h"
#include "library/ZelGraphicsWindow.h"
#include "library/ZelWindowRecorder.h"

namespace {

/// A window owner that fills every frame with one colour.
struct Owner
{
    std::atomic<int> draws{0};
    std::atomic<uint32_t> width{0}, height{0};

    static void init(void *, float) {}
    static void updateBacking(void *, float) {}
    static void resize(void *self, uint32_t width, uint32_t height)
    {
        static_cast<Owner *>(self)->width = width;
        static_cast<Owner *>(self)->height = height;
    }
    static ZelIoSurfaceHolder draw(void *self)
    {
        auto *owner = static_cast<Owner *>(self);
        ++owner->draws;
        ZelIoSurfaceHolder surface = nullptr;
        ZelGlContext_perform([&](ZelGlContext context) {
            GLuint texture = 0;
            surface = ZelIoSurfacePool_use(context, uint16_t(owner->width.load()), uint16_t(owner->height.load()),
                                           &texture);
            if (!surface)
                return;
            GLuint framebuffer = 0;
            glGenFramebuffers(1, &framebuffer);
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, texture, 0);
            glClearColor(0.2f, 0.4f, 0.8f, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &framebuffer);
        });
        return surface;
    }
};

/// What a shell command printed; empty when it failed.
std::string output(const std::string &command)
{
    std::string text;
    if (FILE *pipe = popen(command.c_str(), "r"))
    {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        if (pclose(pipe) != 0)
            text.clear();
    }
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

void run(const std::string &command)
{
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

/// The visible window titled "Save Movie" that is the file panel (`panel`) or the alert; waits up
/// to a minute for it. 0 when none showed.
unsigned long waitForSaveMovieWindow(bool panel)
{
    for (int tries = 0; tries < 600; ++tries)
    {
        std::string ids = output("xdotool search --onlyvisible --name '^Save Movie$' 2>/dev/null");
        for (size_t at = 0; at < ids.size();)
        {
            size_t end = ids.find('\n', at);
            std::string id = ids.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? ids.size() : end + 1;
            bool isPanel = output("xprop -id " + id + " WM_WINDOW_ROLE").find("GtkFileChooserDialog") !=
                           std::string::npos;
            if (isPanel == panel)
                return std::stoul(id);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

/// Gives the window the keyboard and presses the keys (xdotool key names).
void press(unsigned long window, const std::string &keys)
{
    run("xdotool windowfocus --sync " + std::to_string(window) + " key --clearmodifiers " + keys);
}

/// Waits until the window is no longer shown.
bool waitUntilGone(unsigned long window)
{
    for (int tries = 0; tries < 600; ++tries)
    {
        if (output("xdotool search --onlyvisible --name '^Save Movie$' 2>/dev/null").find(std::to_string(window)) ==
            std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

/// After a failed step: Escape on whatever "Save Movie" window is up, so that the main thread
/// gets out of the panel and the test ends instead of hanging.
void dismissPanels()
{
    for (int tries = 0; tries < 20; ++tries)
    {
        std::string ids = output("xdotool search --onlyvisible --name '^Save Movie$' 2>/dev/null");
        if (ids.empty())
            return;
        std::string first = ids.substr(0, ids.find('\n'));
        std::system(("xdotool windowfocus --sync " + first + " key Escape").c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
}

bool exists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

class MovieSavePanel : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped())
            return;
        // GTK without the accessibility bus and with its settings kept in memory (no session bus).
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        ZelGraphicsWindow_setRecorderHooks(nullptr);
        char folder[] = "/tmp/zel-videos-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        videos = folder;
        setenv("XDG_VIDEOS_DIR", folder, 1);
        ZelWindowTest_offMain([&] {
            window = ZelWindowOpenGl_make(Owner::init, Owner::updateBacking, Owner::resize, Owner::draw, &owner);
            ZelRetain(window);
        });
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return window->isMainWindow() && owner.draws > 0; }));
    }

    void TearDown() override
    {
        if (window)
        {
            std::atomic<bool> completed{false};
            ZelWindowTest_offMain([&] {
                ZelWindowOpenGl_close(window, [&] { completed = true; });
                ZelRelease(window);
            });
            ZelWindowTest_pumpUntil([&] { return completed.load(); });
        }
        if (!videos.empty())
        {
            run("rm -rf '" + videos + "'");
            unsetenv("XDG_VIDEOS_DIR");
        }
        WindowTest::TearDown();
    }

    /// Records a few frames, stops with Control+Alt+E, and lets `answer` drive what opens (on
    /// another thread, while the main thread runs the panel). Answers where the movie was
    /// written while recording.
    std::string recordAndStop(const std::function<void()> &answer, ZelWindowRecorder *keptRecorder = nullptr)
    {
        // The window has the keyboard again once an earlier panel has gone.
        EXPECT_TRUE(ZelWindowTest_pumpUntil([&] { return window->isMainWindow(); }, 30));
        ZelWindowTest_offMain([] { run("xdotool key ctrl+alt+e"); });
        EXPECT_TRUE(ZelWindowTest_pumpUntil([&] { return window->recorder != nullptr; }, 30));
        std::string temporary = window->temporaryMovieURL;
        if (keptRecorder)
        {
            // Kept past the stop, to read what it encoded.
            *keptRecorder = static_cast<ZelWindowRecorder>(window->recorder);
            ZelRetain(*keptRecorder);
        }
        int drawn = owner.draws;
        for (int frame = 0; frame < 3; ++frame)
        {
            ZelWindowOpenGl_redraw(window);
            ZelWindowTest_pumpFor(0.02);
        }
        EXPECT_TRUE(ZelWindowTest_pumpUntil([&] { return owner.draws > drawn; }, 30));
        std::atomic<bool> answered{false};
        std::thread driver([&] {
            run("xdotool key ctrl+alt+e");
            answer();
            if (testing::Test::HasFailure())
                dismissPanels();
            answered = true;
            ZelEventLoop_wake();
        });
        // The stop runs the panel inside this loop; the window is done once the prompt returns.
        EXPECT_TRUE(ZelWindowTest_pumpUntil(
            [&] { return answered && window->recorder == nullptr && window->temporaryMovieURL.empty(); }, 180));
        driver.join();
        return temporary;
    }

    Owner owner;
    ZelWindowOpenGl window = nullptr;
    std::string videos;
};

void expectH264(const std::string &path)
{
    Movie movie = decode(path);
    EXPECT_EQ(movie.codec, AV_CODEC_ID_H264) << path;
    EXPECT_FALSE(movie.frames.empty()) << path;
}

}  // namespace

TEST_F(MovieSavePanel, ANameTypedTakesTheMovieThereAndAnExistingFileIsReplaced)
{
    // The panel opens in the videos folder; a name typed without the extension gets ".mov".
    ZelWindowRecorder recorder = nullptr;
    std::string temporary = recordAndStop(
        [] {
            unsigned long panel = waitForSaveMovieWindow(true);
            ASSERT_NE(panel, 0u) << "no \"Save Movie\" panel";
            press(panel, "ctrl+a");
            run("xdotool type --delay 20 clip");
            press(panel, "Return");
        },
        &recorder);
    // Moved once complete: every frame the encoder took plays back.
    ASSERT_NE(recorder, nullptr);
    ZelWindowRecorder_Statistics statistics = ZelWindowRecorder_getStatistics(recorder);
    ZelRelease(recorder);
    Movie movie = decode(videos + "/clip.mov");
    EXPECT_EQ(movie.codec, AV_CODEC_ID_H264);
    EXPECT_GT(statistics.encodedFrames, 0);
    EXPECT_EQ(int32_t(movie.frames.size()), statistics.encodedFrames);
    EXPECT_FALSE(exists(temporary));

    // Return takes the proposed name, the application's; the file there is replaced once the
    // user agrees to it.
    std::string proposed = videos + "/test_library.mov";
    std::ofstream(proposed) << "an older file";
    temporary = recordAndStop([] {
        unsigned long panel = waitForSaveMovieWindow(true);
        ASSERT_NE(panel, 0u);
        press(panel, "Return");
        // GTK asks whether to replace the file: Replace.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        run("xdotool key --clearmodifiers alt+r");
    });
    expectH264(proposed);
    EXPECT_FALSE(exists(temporary));
}

TEST_F(MovieSavePanel, AFolderThatCannotBeWrittenAlertsAndAsksAgainAndEscapeKeepsTheMovie)
{
    // Nothing can be made in /proc, even by root.
    setenv("XDG_VIDEOS_DIR", "/proc", 1);
    ZelLogCapture log;
    std::atomic<bool> alerted{false}, askedAgain{false};
    std::string temporary = recordAndStop([&] {
        unsigned long panel = waitForSaveMovieWindow(true);
        ASSERT_NE(panel, 0u);
        press(panel, "Return");
        ASSERT_TRUE(waitUntilGone(panel));
        unsigned long alert = waitForSaveMovieWindow(false);
        alerted = alert != 0;
        ASSERT_NE(alert, 0u) << "no alert";
        press(alert, "Return");
        ASSERT_TRUE(waitUntilGone(alert));
        unsigned long again = waitForSaveMovieWindow(true);
        askedAgain = again != 0;
        ASSERT_NE(again, 0u) << "the panel did not open again";
        press(again, "Escape");
    });
    EXPECT_TRUE(alerted);
    EXPECT_TRUE(askedAgain);
    EXPECT_TRUE(log.contains("Couldn't save the movie to /proc/test_library.mov"));
    // Escape leaves the movie, complete, in the temporary folder.
    EXPECT_TRUE(log.contains("The movie was kept at " + temporary));
    // It is complete once the recorder has logged its averages.
    EXPECT_TRUE(ZelWindowTest_pumpUntil([&] { return log.contains("Average background"); }, 60));
    expectH264(temporary);
    remove(temporary.c_str());
}
