/*
 * Tests ZelWindowRecorder from the offered frames through to the saved movie. Pictures are
 * uploaded into shared pool surfaces by Surface and offered to a recorder by id; the movie is then
 * decoded with decode to check its size, frame times and colours. Other tests cover frames that
 * are turned away, movies that cannot be set up, where finished movies are saved and how they are
 * moved, and a disk that fills up. The fixture points TMPDIR and XDG_VIDEOS_DIR into a scratch
 * folder through ScopedEnvironment, which puts the variables back afterwards. Tests wait for the
 * frame count before finishing, and finishAndRelease waits through a promise for the finish
 * callback.
 */
#include <sys/mount.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "framework/app/ZelApp.h"
#include "floor/heap/ZelHeap.h"
#include "framework/gl/ZelIoSurfacePool.h"
#include "library/ZelWindowRecorder.h"
#include "tests/framework/gl/GlTest.h"
#include "ZelMovieTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Sets a variable, or unsets it when the value is null, and on destruction puts back the earlier
// value or its absence.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char *name, const char *value) : name(name)
    {
        // The earlier value is copied now, because setenv can change the memory getenv points to.
        if (const char *old = getenv(name))
            previous = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (previous)
            setenv(name.c_str(), previous->c_str(), 1);
        else
            unsetenv(name.c_str());
    }

private:
    std::string name;
    // Empty when the variable was unset, so the destructor unsets it again instead of setting it
    // to "".
    std::optional<std::string> previous;
};

/// A fresh folder, removed with what it holds.
struct ScratchFolder
{
    fs::path path;
    ScratchFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "recorder-test-XXXXXX").string();
        // mkdtemp writes the name into the buffer in place, so a writable buffer is needed.
        path = mkdtemp(pattern.data());
    }
    // Members declared after this folder in the fixture are destroyed before it, so the
    // environment is restored before the folder goes.
    ~ScratchFolder() { fs::remove_all(path); }
};

struct Bgra
{
    // The field order matches GL_BGRA with GL_UNSIGNED_BYTE, so the pixel vector can be uploaded
    // as it is.
    uint8_t b, g, r, a;
};
constexpr Bgra red{0, 0, 255, 255}, green{0, 255, 0, 255}, blue{255, 0, 0, 255};

/// Pixels, bottom row first, as the GL keeps them.
struct Picture
{
    int width, height;
    std::vector<Bgra> pixels;
    // The size is computed in size_t so the product w * h is not done in int.
    Picture(int w, int h, Bgra fill) : width(w), height(h), pixels(size_t(w) * h, fill) {}
    void setRow(int y, Bgra c)
    {
        for (int x = 0; x < width; ++x)
            pixels[size_t(y) * width + x] = c;
    }
    void setColumn(int x, Bgra c)
    {
        for (int y = 0; y < height; ++y)
            pixels[size_t(y) * width + x] = c;
    }
};

/// A shared surface of the pool holding the picture; given back when the holder goes.
class Surface
{
public:
    explicit Surface(const Picture &picture)
    {
        ZelGlContext_perform([&](ZelGlContext context) {
            GLuint texture = 0;
            // The texture filled in here is not used; draw gets the texture again from the holder.
            holder = ZelIoSurfacePool_use(context, uint16_t(picture.width), uint16_t(picture.height), &texture);
            draw(picture);
        });
    }
    ~Surface()
    {
        ZelGlContext_perform([&](ZelGlContext) { ZelIoSurfacePool_disuse(holder, false); });
    }
    void draw(const Picture &picture)
    {
        ZelGlContext_perform([&](ZelGlContext) {
            // The whole picture is uploaded at the origin of the rectangle texture, and the
            // texture is then unbound so later GL work doesn't find it bound.
            glBindTexture(GL_TEXTURE_RECTANGLE, ZelIoSurfacePool_getTexture(holder));
            glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, picture.width, picture.height, GL_BGRA,
                            GL_UNSIGNED_BYTE, picture.pixels.data());
            glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        });
    }
    // The surface id is what ZelWindowRecorder_saveImage takes.
    uint32_t id() const { return ZelIoSurfacePool_getId(holder); }

private:
    ZelIoSurfaceHolder holder = nullptr;
};

/// Whether a decoded colour is within `tolerance` of the expected one, channel by channel.
bool near(const std::vector<int> &rgb, Bgra expected, int tolerance = 40)
{
    // rgb holds r, g, b in that order, and alpha is not checked. For example, (230, 20, 10) is
    // near red with the default tolerance of 40.
    return std::abs(rgb[0] - expected.r) <= tolerance && std::abs(rgb[1] - expected.g) <= tolerance &&
           std::abs(rgb[2] - expected.b) <= tolerance;
}

/// Waits until the recorder has stamped that many frames: a frame still on its way when
/// `finish` starts is not appended.
void waitForFrames(ZelWindowRecorder recorder, int32_t count)
{
    // At most 6000 polls one millisecond apart. If the count is not reached it returns without a
    // message, and the later frame assertions report the problem.
    for (int i = 0; i < 6000 && ZelWindowRecorder_getStatistics(recorder).frameCount < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

/// Finishes the recorder, lets it go and answers where the movie went.
std::string finishAndRelease(ZelWindowRecorder recorder)
{
    std::promise<std::string> saved;
    // A null path becomes "", so a movie that wasn't saved compares as an empty path.
    ZelWindowRecorder_finish(recorder, [&](const char *path) { saved.set_value(path ? path : ""); });
    // The recorder is released right after finish; the test still expects the callback to come.
    ZelRelease(recorder);
    std::future<std::string> result = saved.get_future();
    if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        return "(finishing never completed)";
    return result.get();
}

std::string applicationName()
{
    // Saved movies are named after the application, so the expected paths are built from this
    // name.
    return ZelTest_take(ZelApp_getName());
}

std::string contents(const fs::path &path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class WindowRecorder : public GlTest
{
protected:
    ScratchFolder scratch;
    std::optional<ScopedEnvironment> tmp, videos;

    void SetUp() override
    {
        GlTest::SetUp();
        fs::create_directories(scratch.path / "tmp");
        // The temporary folder is created here. The videos folder is not, so the recorder must
        // make it when it saves.
        tmp.emplace("TMPDIR", (scratch.path / "tmp").c_str());
        videos.emplace("XDG_VIDEOS_DIR", (scratch.path / "videos").c_str());
    }
    // moviePath(name) gives <scratch>/videos/<name>.mov.
    fs::path moviePath(const std::string &name) const { return scratch.path / "videos" / (name + ".mov"); }
};

}  // namespace

TEST_F(WindowRecorder, RecordsUprightEvenSizedFramesOnTheSixtiethGridAndSavesTheMovie)
{
    // A 65 × 49 window gives a 64 × 48 movie: the top row and the right column are left out.
    Picture picture(65, 49, blue);
    picture.setRow(0, red);  // the first row of the buffer is the bottom of the picture
    picture.setRow(1, red);  // (two rows: chroma covers pairs of rows)
    picture.setRow(48, green);
    picture.setColumn(64, green);
    Surface surface(picture);

    // Clock readings in sixtieths of a second after the first frame's; the first frame reads the
    // clock twice. Readings that fall on or before the previous frame's sixtieth move one later.
    const std::vector<double> sixtieths = {0, 0, 0.2, 0.6, 3.5, 3.7, 10.5, 10.9, 11.2, 60.5, 61.5};
    // Worked through the readings: the first frame reads 0 twice and gets 0. Reading 0.2 falls in
    // sixtieth 0, which is not after 0, so it becomes 1; 0.6 becomes 2. Reading 3.5 gives 3, and
    // 3.7 also falls in 3, so it becomes 4. In the same way 10.5 gives 10, 10.9 gives 11, 11.2
    // gives 12, and then 60.5 gives 60 and 61.5 gives 61. Fractions are dropped, not rounded.
    const std::vector<int64_t> expected = {0, 1, 2, 3, 4, 10, 11, 12, 60, 61};
    // Atomic, because the clock may be read from a thread other than the test's.
    std::atomic<size_t> reading{0};
    ZelWindowRecorder_Options options;
    // Seconds are 1000 plus the reading divided by 60. std::min keeps every reading after the list
    // runs out at the last value.
    options.clock = [&] { return 1000 + sixtieths.at(std::min(reading++, sixtieths.size() - 1)) / 60; };
    options.maximumWaitingFrames = 0;

    ZelLogCapture log;
    // A null path lets the recorder choose where the finished movie is saved.
    ZelWindowRecorder recorder = ZelWindowRecorder_makeWithOptions(65, 49, nullptr, options);
    ASSERT_TRUE(recorder);
    std::string temporary = ZelWindowRecorder_getMoviePath(recorder);
    // The temporary movie is made in TMPDIR.
    EXPECT_EQ(fs::path(temporary).parent_path(), scratch.path / "tmp");
    for (size_t i = 0; i < expected.size(); ++i)
        ZelWindowRecorder_saveImage(recorder, surface.id());
    waitForFrames(recorder, 10);
    ZelRetain(recorder);  // kept for the statistics
    std::promise<std::string> done;
    ZelWindowRecorder_finish(recorder, [&](const char *path) { done.set_value(path); });
    // A second finish must not call its callback.
    ZelWindowRecorder_finish(recorder, [](const char *) { ADD_FAILURE() << "a second finish did something"; });
    ZelWindowRecorder_saveImage(recorder, surface.id());  // after finish: turned away
    ZelRelease(recorder);
    std::future<std::string> finished = done.get_future();
    ASSERT_EQ(finished.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    std::string saved = finished.get();
    // Statistics are read while the extra reference is held, and the final release follows.
    ZelWindowRecorder_Statistics statistics = ZelWindowRecorder_getStatistics(recorder);
    ZelRelease(recorder);

    EXPECT_EQ(saved, moviePath(applicationName()).string());
    EXPECT_EQ(statistics.frameCount, 10);
    EXPECT_EQ(statistics.encodedFrames, 10);
    EXPECT_TRUE(log.contains("Saved the movie to " + saved + "."));
    // Saving moves the temporary file, so it no longer exists.
    EXPECT_FALSE(fs::exists(temporary));
    Movie movie = decode(saved);
    EXPECT_EQ(movie.codec, AV_CODEC_ID_H264);
    // 65 × 49 is reduced to the even size 64 × 48.
    EXPECT_EQ(movie.width, 64);
    EXPECT_EQ(movie.height, 48);
    EXPECT_EQ(movie.times, expected);
    ASSERT_EQ(movie.frames.size(), 10u);
    // In the decoded movie y = 0 is the top row, so y = 47 is the bottom row; red there shows the
    // frame is upright.
    EXPECT_TRUE(near(movie.rgb(0, 32, 47), red)) << "the bottom row";
    EXPECT_TRUE(near(movie.rgb(0, 32, 0), blue)) << "the top row";
    // x = 63 is blue because the green column 64 was dropped.
    EXPECT_TRUE(near(movie.rgb(0, 63, 24), blue)) << "the right column";
    // Frame 9 is the last one, checked against the same picture.
    EXPECT_TRUE(near(movie.rgb(9, 32, 47), red));
}

TEST_F(WindowRecorder, FitsAFrameOfAnotherSizeIntoTheMovieWithBlackMargins)
{
    ZelWindowRecorder_Options options;
    options.maximumWaitingFrames = 0;
    ZelWindowRecorder recorder = ZelWindowRecorder_makeWithOptions(64, 48, nullptr, options);
    ASSERT_TRUE(recorder);
    {
        Surface full(Picture(64, 48, blue));
        ZelWindowRecorder_saveImage(recorder, full.id());
        // Half as wide and twice as high: scaled by one half to 16 × 48, centred.
        Picture narrow(32, 96, red);
        for (int y = 0; y < 8; ++y)
            narrow.setRow(y, green);
        Surface other(narrow);
        ZelWindowRecorder_saveImage(recorder, other.id());
    }
    waitForFrames(recorder, 2);
    Movie movie = decode(finishAndRelease(recorder));
    ASSERT_EQ(movie.frames.size(), 2u);
    EXPECT_EQ(movie.width, 64);
    EXPECT_TRUE(near(movie.rgb(0, 4, 24), blue));
    // Scaled by min(64/32, 48/96) = 0.5 to 16 × 48, the frame spans x 24 to 40, so x = 32 is
    // inside it.
    EXPECT_TRUE(near(movie.rgb(1, 32, 24), red)) << "the frame, centred";
    // The eight green bottom rows of the buffer become four rows at the bottom of the movie.
    EXPECT_TRUE(near(movie.rgb(1, 32, 47), green)) << "its bottom rows stay at the bottom";
    // Pixels outside the scaled frame are black; a tolerance of 24 allows for encoding error.
    EXPECT_TRUE(near(movie.rgb(1, 4, 24), {0, 0, 0, 0}, 24)) << "the left margin";
    EXPECT_TRUE(near(movie.rgb(1, 59, 24), {0, 0, 0, 0}, 24)) << "the right margin";
}

TEST_F(WindowRecorder, SkipsFramesItCannotTakeWithTheirReasons)
{
    ZelLogCapture log;
    ZelWindowRecorder recorder = ZelWindowRecorder_make(64, 48, nullptr);
    ASSERT_TRUE(recorder);
    struct Case
    {
        std::function<void()> offer;
        const char *message;
    } cases[] = {
        {[&] { ZelWindowRecorder_saveImage(recorder, 0); }, "Error: NULL IOSurface. Skipping frame."},
        {[&] { ZelWindowRecorder_saveImage(recorder, 0x7fffffff); }, "Error: NULL IOSurface. Skipping frame."},
        {[&] { ZelWindowRecorder_saveTexture(recorder, 1, 0, 480); },
         "Error: Invalid viewport size 0x480. Skipping frame."},
        {[&] { ZelWindowRecorder_saveTexture(recorder, 0, 64, 48); },
         "Error: Couldn't wrap texture 0 in an image. Skipping frame."},
    };
    for (const Case &c : cases)
    {
        // The log is cleared for each case, so each one must produce exactly its own message.
        log.clear();
        c.offer();
        EXPECT_EQ(log.messages(), std::vector<std::string>{c.message});
    }
    log.clear();
    std::string saved = finishAndRelease(recorder);
    // Nothing was counted: both averages divide by zero.
    EXPECT_TRUE(log.contains("Average render-blocking record time per frame: ") && log.contains("nan"));
    EXPECT_TRUE(decode(saved).frames.empty());
}

TEST_F(WindowRecorder, ReportsMoviesThatCannotBeSetUp)
{
    struct Case
    {
        uint64_t width, height;
        const char *path;
        const char *temporaryFolder;
        const char *message;
    } cases[] = {
        {1, 1, nullptr, nullptr, "Error adding the video input: "},
        {64, 48, "/nonexistent-folder/movie.mov", nullptr, "Error starting writing: "},
        {64, 48, nullptr, "/nonexistent-folder", "Error: Couldn't make a temporary movie file in /nonexistent-folder"},
    };
    for (const Case &c : cases)
    {
        // TMPDIR is only overridden for the case that names a temporary folder; otherwise the
        // fixture's value stays.
        std::optional<ScopedEnvironment> folder;
        if (c.temporaryFolder)
            folder.emplace("TMPDIR", c.temporaryFolder);
        ZelLogCapture log;
        EXPECT_EQ(ZelWindowRecorder_make(c.width, c.height, c.path), nullptr) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << c.message;
    }
    // None of the failed set-ups leaves a temporary file behind.
    EXPECT_TRUE(fs::is_empty(scratch.path / "tmp")) << "a failed set-up leaves no temporary file";
}

TEST_F(WindowRecorder, EachRecordingHasItsOwnTemporaryFileAndNoSavedMovieIsReplaced)
{
    std::string name = applicationName();
    fs::create_directories(scratch.path / "videos");
    // An earlier movie already has the plain name, so the recordings must take numbered names.
    std::ofstream(moviePath(name)) << "an earlier movie";

    ZelWindowRecorder first = ZelWindowRecorder_make(64, 48, nullptr);
    ZelWindowRecorder second = ZelWindowRecorder_make(64, 48, nullptr);
    ASSERT_TRUE(first && second);
    EXPECT_NE(std::string(ZelWindowRecorder_getMoviePath(first)), ZelWindowRecorder_getMoviePath(second));
    // Numbers are taken in the order the recordings finish: the first finished gets " 2" and the
    // second " 3".
    EXPECT_EQ(finishAndRelease(first), moviePath(name + " 2").string());
    EXPECT_EQ(finishAndRelease(second), moviePath(name + " 3").string());
    EXPECT_EQ(contents(moviePath(name)), "an earlier movie");
    EXPECT_TRUE(fs::is_empty(scratch.path / "tmp"));
}

TEST_F(WindowRecorder, SavesMoviesInTheVideosFolderElseHomeVideosElseTheDesktop)
{
    std::string name = applicationName();
    fs::path home = scratch.path / "home", desktop = scratch.path / "desktop";
    struct Case
    {
        const char *videos;  // XDG_VIDEOS_DIR
        bool homeHasVideos;
        fs::path expectedFolder;
    } cases[] = {
        {"videos/made", true, scratch.path / "videos/made"},  // made when missing
        {nullptr, true, home / "Videos"},
        {nullptr, false, desktop},
    };
    ScopedEnvironment homeVariable("HOME", home.c_str());
    ScopedEnvironment desktopVariable("XDG_DESKTOP_DIR", desktop.c_str());
    for (const Case &c : cases)
    {
        // Home is rebuilt for each case, with or without its Videos folder.
        fs::remove_all(home);
        fs::create_directories(c.homeHasVideos ? home / "Videos" : home);
        std::string videosFolder = c.videos ? (scratch.path / c.videos).string() : "";
        // A null value unsets the variable, which makes the recorder fall back to HOME and then to
        // the desktop.
        ScopedEnvironment videosVariable("XDG_VIDEOS_DIR", c.videos ? videosFolder.c_str() : nullptr);
        fs::path movie = scratch.path / "tmp" / "movie.mov";
        std::ofstream(movie) << "frames";
        // saveMovie moves the temporary file into the chosen folder and returns the new path.
        std::string saved = ZelTest_take(ZelWindowRecorder_saveMovie(movie.c_str()));
        EXPECT_EQ(saved, (c.expectedFolder / (name + ".mov")).string());
        EXPECT_EQ(contents(saved), "frames");
        EXPECT_FALSE(fs::exists(movie));
    }

    // From another file system the movie is copied over, then the temporary file goes.
    struct stat here, shm;
    // Only checked where /dev/shm is on another device than the scratch folder, since only then is
    // a copy needed.
    if (stat(scratch.path.c_str(), &here) == 0 && stat("/dev/shm", &shm) == 0 && here.st_dev != shm.st_dev)
    {
        ScopedEnvironment videosVariable("XDG_VIDEOS_DIR", (scratch.path / "videos").c_str());
        fs::path movie = fs::path("/dev/shm") / ("recorder-test-" + std::to_string(getpid()) + ".mov");
        std::ofstream(movie) << "frames";
        std::string saved = ZelTest_take(ZelWindowRecorder_saveMovie(movie.c_str()));
        EXPECT_EQ(saved, moviePath(name).string());
        EXPECT_EQ(contents(saved), "frames");
        EXPECT_FALSE(fs::exists(movie));
        // Removed in case the move left the file in place.
        fs::remove(movie);
    }
}

TEST_F(WindowRecorder, MovingAMovieReplacesAnExistingFileAndKeepsTheMovieWhenItCannot)
{
    fs::path folder = scratch.path / "chosen";
    fs::create_directories(folder);
    std::ofstream(folder / "existing.mov") << "an older file";
    // Across file systems when /dev/shm is another one: through a copy beside the destination.
    struct stat here, shm;
    bool otherFileSystem =
        stat(scratch.path.c_str(), &here) == 0 && stat("/dev/shm", &shm) == 0 && here.st_dev != shm.st_dev;
    fs::path source = otherFileSystem ? fs::path("/dev/shm") : scratch.path / "tmp";
    struct Case
    {
        fs::path destination;
        bool moved;
    } cases[] = {
        {folder / "new.mov", true},
        {folder / "existing.mov", true},
        {folder / "missing folder" / "new.mov", false},
        {folder, false},  // a folder is not replaced
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.destination);
        // A fresh temporary movie for each case, because a successful move takes it away.
        fs::path movie = source / ("recorder-test-" + std::to_string(getpid()) + ".mov");
        std::ofstream(movie) << "frames";
        std::string failure;
        // On failure the reason is written into failure, and the source file must still hold the
        // movie.
        EXPECT_EQ(ZelWindowRecorder_moveMovie(movie.c_str(), c.destination.c_str(), &failure), c.moved);
        if (c.moved)
        {
            EXPECT_EQ(contents(c.destination), "frames");
            EXPECT_FALSE(fs::exists(movie));
        }
        else
        {
            EXPECT_FALSE(failure.empty());
            EXPECT_EQ(contents(movie), "frames");
            fs::remove(movie);
        }
    }
    // No copy is left behind in the folder.
    size_t files = 0;
    for (const auto &entry : fs::directory_iterator(folder))
        files += entry.is_regular_file();
    // Only new.mov and existing.mov are left, so no intermediate copy stays in the folder.
    EXPECT_EQ(files, 2u);
}

// A disk that fills up while the movie is written: the movie is kept, and said to be incomplete
// where it is kept, with the reason.
TEST_F(WindowRecorder, AMovieCutShortByAFullDiskIsSaidToBeIncomplete)
{
    const fs::path small = scratch.path / "tmp";
    // A 64 KiB tmpfs over the temporary folder fills up while the movie is written; mounting needs
    // root, so the test is skipped otherwise.
    if (mount("zel-recorder-test", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0)
        GTEST_SKIP() << "a small file system can't be mounted here for the full disk (" << strerror(errno)
                     << "): it needs root";
    // Detaches the mount when the test's scope ends, including when an assertion returns early.
    struct Unmount
    {
        const fs::path &path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{small};

    // Noise, which compresses badly: a few frames hold more than the file system takes.
    std::mt19937 random(5);
    std::vector<Picture> pictures;
    for (int i = 0; i < 2; ++i)
    {
        pictures.emplace_back(320, 240, blue);
        for (Bgra &p : pictures.back().pixels)
            p = {uint8_t(random()), uint8_t(random()), uint8_t(random()), 255};
    }
    ZelWindowRecorder_Options options;
    options.maximumWaitingFrames = 0;
    ZelLogCapture log;
    ZelWindowRecorder recorder = ZelWindowRecorder_makeWithOptions(320, 240, nullptr, options);
    ASSERT_TRUE(recorder) << testing::PrintToString(log.messages());
    {
        Surface surface(pictures[0]);
        for (int i = 0; i < 8; ++i)
        {
            // Switches between the two noise pictures, so each of the 8 frames differs from the
            // one before.
            surface.draw(pictures[size_t(i % 2)]);
            ZelWindowRecorder_saveImage(recorder, surface.id());
        }
    }
    waitForFrames(recorder, 8);
    std::string saved = finishAndRelease(recorder);

    EXPECT_EQ(saved, moviePath(applicationName()).string());
    // The partial movie is still saved under the usual name.
    EXPECT_TRUE(fs::exists(saved)) << "what was written is kept";
    EXPECT_TRUE(log.contains("Error: The movie at " + saved +
                             " is incomplete: it couldn't be written whole (No space left on device)."))
        << testing::PrintToString(log.messages());
}
