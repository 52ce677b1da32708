// The application in hostile working folders, as a dome technician's machine may hold them:
// FIFOs where the parameter file, a preset and a test pattern should be, and a parameter file
// its user may only read. The program runs as an ordinary user where modes count (root ignores
// them). Whatever it reads, Q and SIGTERM end it within 2 s.
#include "ApplicationHarness.h"

#include <sys/stat.h>

using namespace harness;

namespace {

const fs::path resources = ZEL_RESOURCES_PATH;

/// A fresh working folder with the shipped test patterns and presets.
fs::path workingFolder(const std::string &name)
{
    return freshWorkingFolder("zel-application-files", name);
}

/// Runs `command` as "nobody" (from root) and answers whether it succeeded.
bool succeedsAsNobody(const std::string &command)
{
    int status = -1;
    shell("setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c '" + command + "' 2>/dev/null", &status);
    return status == 0;
}

/// A program that starts the application as "nobody", with its home in the working folder;
/// when "nobody" cannot reach the built program and its shader files, a copy of them that it
/// can. Written into `folder`.
fs::path unprivilegedStarter(const fs::path &folder)
{
    fs::path executable = ZEL_DOMECALIB_PATH;
    const std::string glsl = std::string(ZEL_SOURCE_RESOURCES_PATH) + "/glsl";
    if (!succeedsAsNobody("test -x " + executable.string() + " && test -r " + glsl + "/shadertoy-suffix.glsl"))
    {
        fs::path copy = folder.string() + "-program";
        fs::remove_all(copy);
        fs::create_directories(copy / "bin");
        fs::copy(executable, copy / "bin/domecalib");
        fs::copy(resources, copy / "Resources", fs::copy_options::recursive);
        fs::copy(glsl, copy / "Resources/glsl", fs::copy_options::recursive);
        executable = copy / "bin/domecalib";
        shell("chmod -R a+rX '" + copy.string() + "'");
    }
    fs::path starter = folder.string() + "-start.sh";
    writeFile(starter, "#!/bin/sh\nHOME='" + folder.string() + "' exec setpriv --reuid=nobody --regid=nogroup "
                                                                   "--clear-groups '" +
                           executable.string() + "'\n");
    fs::permissions(starter, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    return starter;
}

class ApplicationFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!onTestServer(2))
            GTEST_SKIP() << "not on a test X server of two screens (run under tools/with-xserver.sh)";
    }
};

}  // namespace

TEST_F(ApplicationFiles, FifosForTheParameterFileAPresetAndAPatternAreRefusedAndQStillQuitsAtOnce)
{
    fs::path folder = workingFolder("fifos");
    const fs::path parameters = folder / "parameters.data", preset = folder / "templates/00-fifo.data",
                   pattern = folder / "calibrationimages/00-fifo.png";
    for (const fs::path &fifo : {parameters, preset, pattern})
        ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0) << fifo;
    Program app(ZEL_DOMECALIB_PATH, folder);

    // The windows come, and every key that reads or writes one of them answers.
    ASSERT_TRUE(focusOn(app, "Parameter control")) << app.log();
    for (const char *key : {"p", "shift+p", "n", "s", "Up", "Down"})
    {
        ASSERT_EQ(typeKeys(key), 0) << key;
        ASSERT_TRUE(app.waitUntilIdle()) << key;
    }
    EXPECT_TRUE(waitFor([&] { return fs::exists(folder / "warped_01.png"); }, 20)) << app.log();

    auto [seconds, status] = stopAndTime(app, [] { typeKeys("q"); });
    EXPECT_EQ(status, std::optional<int>(0)) << app.log();
    EXPECT_LT(seconds, 2.0);
    const std::string log = app.log();
    for (const fs::path &fifo : {parameters, preset, pattern})
        EXPECT_NE(log.find("Error: Could not read file \"" + fifo.string() + "\": It is a FIFO, not a regular file."),
                  std::string::npos)
            << fifo << "\n" << log;
    EXPECT_NE(log.find("Error: Couldn't save data to \"" + parameters.string() + "\": It is not a regular file."),
              std::string::npos)
        << log;
    EXPECT_TRUE(fs::is_fifo(parameters));
    if (!HasFailure())
        fs::remove_all(folder);
}

TEST_F(ApplicationFiles, AParameterFileTheUserMayOnlyReadKeepsItsInodeAndBytesAfterSAndSigtermQuitsAtOnce)
{
    fs::path folder = workingFolder("read-only");
    const fs::path parameters = folder / "parameters.data";
    const std::string calibration = readFile(resources / "templates/dome5m-mirror30cm.data");
    writeFile(parameters, calibration);
    // The user's own folder and file: only the file's mode forbids replacing it.
    bool asRoot = geteuid() == 0;
    if (asRoot)
        shell("chown -R nobody:nogroup '" + folder.string() + "'");
    fs::permissions(parameters, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    struct stat before;
    ASSERT_EQ(stat(parameters.c_str(), &before), 0);

    Program app(asRoot ? unprivilegedStarter(folder).string() : std::string(ZEL_DOMECALIB_PATH), folder);
    ASSERT_TRUE(focusOn(app, "Parameter control")) << app.log();
    ASSERT_EQ(typeKeys("shift+x"), 0);
    ASSERT_TRUE(app.waitUntilIdle());
    ASSERT_EQ(typeKeys("s"), 0);
    ASSERT_TRUE(waitFor([&] { return fs::exists(folder / "warped_01.png"); }, 20)) << app.log();
    ASSERT_TRUE(app.waitUntilIdle());

    struct stat after;
    ASSERT_EQ(stat(parameters.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readFile(parameters), calibration);
    EXPECT_NE(app.log().find("Error: Couldn't save data to \"" + parameters.string() + "\": Permission denied"),
              std::string::npos)
        << app.log();

    auto [seconds, status] = stopAndTime(app, [&] { kill(app.pid, SIGTERM); });
    EXPECT_EQ(status, std::optional<int>(0)) << app.log();
    EXPECT_LT(seconds, 2.0);
    // Nothing of the saves is left beside the files.
    for (const auto &entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    if (!HasFailure())
    {
        fs::remove_all(folder);
        fs::remove_all(folder.string() + "-program");
        fs::remove(folder.string() + "-start.sh");
    }
}
