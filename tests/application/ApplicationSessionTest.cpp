// A calibration session as a technician types it, with every core busy: random keys of the
// parameter steps, Tab, N, P, Shift+P, Up and Down, 20 to 300 ms apart, for about a minute
// (ZEL_SESSION_SECONDS), from a seed that is printed (ZEL_SESSION_SEED repeats a run). The
// program must neither crash nor hang, and Q must end it with status 0 within 2 s.
#include "ApplicationHarness.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

using namespace harness;

namespace {

const fs::path resources = ZEL_RESOURCES_PATH;

/// The process's resident memory in MiB, from /proc; -1 once it is gone.
long residentMiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return atol(line.c_str() + 6) / 1024;
    return -1;
}

double numberFromEnvironment(const char *name, double otherwise)
{
    const char *value = getenv(name);
    return value && atof(value) > 0 ? atof(value) : otherwise;
}

}  // namespace

TEST(ApplicationSession, RandomKeysWithEveryCoreBusyNeitherCrashNorHangAndQQuits)
{
    if (!onTestServer(2))
        GTEST_SKIP() << "not on a test X server of two screens (run under tools/with-xserver.sh)";
    const double seconds = numberFromEnvironment("ZEL_SESSION_SECONDS", 60);
    const auto seed = uint32_t(numberFromEnvironment("ZEL_SESSION_SEED", double(std::random_device{}() % 1000000 + 1)));
    printf("session of %g s, seed %u (ZEL_SESSION_SEED repeats it)\n", seconds, seed);

    fs::path folder = fs::temp_directory_path() / ("zel-session-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy(resources / "calibrationimages", folder / "calibrationimages");
    fs::copy(resources / "templates", folder / "templates");
    writeFile(folder / "parameters.data", readFile(folder / "templates/dome5m-mirror30cm.data"));

    // The fifteen parameter keys, alone and with Shift, and the keys that move between images
    // and fields.
    std::vector<std::string> keys;
    for (const char *key : {"x", "f", "m", "b", "d", "y", "1", "2", "w", "e", "z", "a", "v", "r", "t"})
    {
        keys.push_back(key);
        keys.push_back(std::string("shift+") + key);
    }
    for (const char *key : {"Tab", "n", "p", "shift+p", "Up", "Down"})
        keys.push_back(key);

    std::string log;
    {
        BusyCores busy;
        harness::Program app(ZEL_DOMECALIB_PATH, folder);
        std::optional<Window> control;
        ASSERT_TRUE(waitFor([&] { return (control = shownWindowNamed("Parameter control")).has_value(); }, 120))
            << app.log();
        ASSERT_TRUE(focusWindow(control->id));
        const long startMiB = residentMiB(app.pid);
        long peakMiB = startMiB;

        std::mt19937 random(seed);
        std::uniform_int_distribution<size_t> whichKey(0, keys.size() - 1);
        std::uniform_int_distribution<int> pause(20, 300);
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        int typed = 0;
        while (Clock::now() < end && app.running())
        {
            typeKeys(keys[whichKey(random)], 0);
            ++typed;
            peakMiB = std::max(peakMiB, residentMiB(app.pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        }
        ASSERT_TRUE(app.running()) << "ended after " << typed << " keys, seed " << seed << "\n" << app.log();
        printf("%d keys; resident memory %ld MiB at the start, %ld MiB at the most, %ld MiB at the end\n", typed,
               startMiB, peakMiB, residentMiB(app.pid));

        const auto quit = Clock::now();
        typeKeys("q");
        std::optional<int> status = app.exitStatus(10);
        const double quitSeconds = std::chrono::duration<double>(Clock::now() - quit).count();
        EXPECT_EQ(status, std::optional<int>(0)) << "seed " << seed << "\n" << app.log();
        EXPECT_LT(quitSeconds, 2.0) << "Q took " << quitSeconds << " s, seed " << seed;
        log = app.log();
    }
    if (!HasFailure())
        fs::remove_all(folder);
    else
        printf("The working folder is kept: %s\n", folder.c_str());
}
