#pragma once
// Driving the real application as its user does, on an X server of the test command's shape:
// the program started in a working folder of its own, keys typed with xdotool, windows found
// with xwininfo, screen pixels read with ImageMagick's import, saved files read back.
#include <gtest/gtest.h>
#include <FreeImage.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char **environ;

namespace harness {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

/// A fresh working folder, "<prefix>-<pid>-<name>" in the temporary folder, with the shipped
/// test patterns and presets.
inline fs::path freshWorkingFolder(const std::string &prefix, const std::string &name)
{
    const fs::path resources = ZEL_RESOURCES_PATH;
    fs::path folder = fs::temp_directory_path() / (prefix + "-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy(resources / "calibrationimages", folder / "calibrationimages");
    fs::copy(resources / "templates", folder / "templates");
    return folder;
}

/// Keeps every core busy while it lives: one spinning thread per core this process may run on (the
/// machine's count would put several on each core of a process held to a few).
class BusyCores
{
public:
    BusyCores()
    {
        cpu_set_t allowed;
        unsigned usable = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? unsigned(CPU_COUNT(&allowed))
                                                                             : std::thread::hardware_concurrency();
        unsigned cores = std::max(2u, usable);
        for (unsigned c = 0; c < cores; ++c)
            threads.emplace_back([this] {
                volatile uint64_t spin = 0;
                while (!done.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }

    ~BusyCores()
    {
        done = true;
        for (auto &thread : threads)
            thread.join();
    }

private:
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
};

/// Runs a shell command; its standard output, and its exit status in `status`.
inline std::string shell(const std::string &command, int *status = nullptr)
{
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
    {
        if (status)
            *status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    int result = pclose(pipe);
    if (status)
        *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return out;
}

/// Polls `done` every 20 ms; false when it still fails after `seconds`.
inline bool waitFor(const std::function<bool()> &done, double seconds)
{
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done())
    {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

inline std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const fs::path &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

/// The numbers of a parameter file's text, each item between single blanks read whole; nothing
/// when an item is not a plain number.
inline std::optional<std::vector<double>> parameterValues(const std::string &text)
{
    std::vector<double> values;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        std::string item = text.substr(start, end - start);
        char *stop = nullptr;
        double value = strtod(item.c_str(), &stop);
        if (item.empty() || *stop != '\0')
            return std::nullopt;
        values.push_back(value);
        start = end + 1;
    }
    return values;
}

struct Rect
{
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect &) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const Rect &r)
{
    return out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}

/// A top-level window of the X server as xwininfo describes it.
struct Window
{
    unsigned long id = 0;
    std::string name;
    Rect frame;  // absolute position and size of its contents
    bool viewable = false;
};

inline std::optional<Window> describeWindow(unsigned long id)
{
    char command[64];
    snprintf(command, sizeof command, "xwininfo -id 0x%lx 2>/dev/null", id);
    std::string info = shell(command);
    if (info.empty())
        return std::nullopt;
    Window w;
    w.id = id;
    auto number = [&](const char *label) {
        size_t at = info.find(label);
        return at == std::string::npos ? 0 : atoi(info.c_str() + at + strlen(label));
    };
    w.frame = {number("Absolute upper-left X:"), number("Absolute upper-left Y:"), number("Width:"), number("Height:")};
    w.viewable = info.find("Map State: IsViewable") != std::string::npos;
    size_t quote = info.find('"');
    if (quote != std::string::npos)
        w.name = info.substr(quote + 1, info.find('"', quote + 1) - quote - 1);
    return w;
}

/// The root window's children that are shown.
inline std::vector<Window> shownWindows()
{
    std::vector<Window> windows;
    std::istringstream lines(shell("xwininfo -root -children 2>/dev/null"));
    std::string line;
    while (std::getline(lines, line))
    {
        unsigned long id = 0;
        if (sscanf(line.c_str(), " 0x%lx", &id) != 1)
            continue;
        if (std::optional<Window> w = describeWindow(id); w && w->viewable)
            windows.push_back(*w);
    }
    return windows;
}

inline std::optional<Window> shownWindowNamed(const std::string &name)
{
    for (const Window &w : shownWindows())
        if (w.name == name)
            return w;
    return std::nullopt;
}

inline std::optional<Window> shownWindowAt(const Rect &frame)
{
    for (const Window &w : shownWindows())
        if (w.frame == frame)
            return w;
    return std::nullopt;
}

/// 8-bit RGBA pixels, top row first.
struct Picture
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;

    const uint8_t *at(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
    uint8_t *at(int x, int y) { return &rgba[(size_t(y) * width + x) * 4]; }
    bool empty() const { return rgba.empty(); }

    static Picture make(int width, int height)
    {
        Picture p;
        p.width = width, p.height = height;
        p.rgba.assign(size_t(width) * height * 4, 0);
        return p;
    }

    static Picture load(const fs::path &path)
    {
        Picture p;
        FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
        FIBITMAP *loaded = format == FIF_UNKNOWN ? nullptr : FreeImage_Load(format, path.c_str(), 0);
        FIBITMAP *bitmap = loaded ? FreeImage_ConvertTo32Bits(loaded) : nullptr;
        if (bitmap)
        {
            p = make(int(FreeImage_GetWidth(bitmap)), int(FreeImage_GetHeight(bitmap)));
            for (int y = 0; y < p.height; ++y)
            {
                const BYTE *row = FreeImage_GetScanLine(bitmap, p.height - 1 - y);  // stored bottom up
                for (int x = 0; x < p.width; ++x)
                {
                    uint8_t *q = p.at(x, y);
                    q[0] = row[x * 4 + FI_RGBA_RED], q[1] = row[x * 4 + FI_RGBA_GREEN];
                    q[2] = row[x * 4 + FI_RGBA_BLUE], q[3] = row[x * 4 + FI_RGBA_ALPHA];
                }
            }
            FreeImage_Unload(bitmap);
        }
        if (loaded)
            FreeImage_Unload(loaded);
        return p;
    }

    bool save(const fs::path &path) const
    {
        FIBITMAP *bitmap = FreeImage_Allocate(width, height, 32);
        for (int y = 0; y < height; ++y)
        {
            BYTE *row = FreeImage_GetScanLine(bitmap, height - 1 - y);
            for (int x = 0; x < width; ++x)
            {
                const uint8_t *q = at(x, y);
                row[x * 4 + FI_RGBA_RED] = q[0], row[x * 4 + FI_RGBA_GREEN] = q[1];
                row[x * 4 + FI_RGBA_BLUE] = q[2], row[x * 4 + FI_RGBA_ALPHA] = q[3];
            }
        }
        bool saved = FreeImage_Save(FIF_PNG, bitmap, path.c_str(), 0);
        FreeImage_Unload(bitmap);
        return saved;
    }

    /// What the screen shows in `area`, read from the X server.
    static Picture screenshot(const Rect &area, const fs::path &file)
    {
        char geometry[64];
        snprintf(geometry, sizeof geometry, "%dx%d+%d+%d", area.width, area.height, area.x, area.y);
        int status = -1;
        shell("import -window root -crop " + std::string(geometry) + " +repage '" + file.string() + "' 2>/dev/null",
              &status);
        return status == 0 ? load(file) : Picture();
    }

    /// The mean absolute difference of red, green and blue (the largest of the three), in 0-255
    /// units; infinite for pictures of different sizes.
    double meanDifference(const Picture &other) const
    {
        if (width != other.width || height != other.height || empty())
            return INFINITY;
        double sums[3] = {0, 0, 0};
        for (size_t i = 0; i < rgba.size(); i += 4)
            for (int c = 0; c < 3; ++c)
                sums[c] += std::abs(int(rgba[i + c]) - int(other.rgba[i + c]));
        double pixels = double(width) * height;
        return std::max({sums[0], sums[1], sums[2]}) / pixels;
    }

    /// The share of pixels that are not black.
    double litShare() const
    {
        size_t lit = 0;
        for (size_t i = 0; i < rgba.size(); i += 4)
            lit += (rgba[i] | rgba[i + 1] | rgba[i + 2]) > 8;
        return empty() ? 0 : double(lit) / (double(width) * height);
    }
};

/// The application run as a child process in a working folder, its standard output and error
/// going to "application.log" there.
class Program
{
public:
    Program(const std::string &executable, const fs::path &folder) : folder(folder)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, (folder / "application.log").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        char *argv[] = {const_cast<char *>(executable.c_str()), nullptr};
        started = Clock::now();
        if (posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv, environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    ~Program()
    {
        if (running())
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    bool running()
    {
        if (pid <= 0 || status)
            return false;
        int s = 0;
        if (waitpid(pid, &s, WNOHANG) == pid)
        {
            status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
            return false;
        }
        return true;
    }

    /// The exit status once the process has ended within `seconds`; nothing while it runs.
    std::optional<int> exitStatus(double seconds)
    {
        waitFor([&] { return !running(); }, seconds);
        return status;
    }

    std::string log() const { return readFile(folder / "application.log"); }

    /// The processor time the process has used, in clock ticks.
    long long cpuTicks() const
    {
        std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos)
            return -1;
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        long long user = 0, system = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i == 14)
                user = atoll(field.c_str());
            else if (i == 15)
                system = atoll(field.c_str());
        return user + system;
    }

    /// Waits until the process has used (almost) no processor time for `quietSeconds`: every
    /// event it was given has run its course. False after `seconds`.
    bool waitUntilIdle(double seconds = 60, double quietSeconds = 0.4)
    {
        long long before = cpuTicks();
        auto quietSince = Clock::now();
        return waitFor(
            [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(80));
                long long now = cpuTicks();
                if (now < 0)
                    return true;  // gone
                if (now - before > 1)
                    quietSince = Clock::now();
                before = now;
                return Clock::now() - quietSince >= std::chrono::duration<double>(quietSeconds);
            },
            seconds);
    }

    pid_t pid = -1;
    fs::path folder;
    Clock::time_point started;

private:
    std::optional<int> status;
};

/// Types keys (xdotool key names) through the X server's test extension, into the window
/// that has the focus.
inline int typeKeys(const std::string &keys, int delayMs = 12)
{
    int status = -1;
    shell("xdotool key --delay " + std::to_string(delayMs) + " " + keys, &status);
    return status;
}

inline bool focusWindow(unsigned long id)
{
    char command[96];
    snprintf(command, sizeof command, "xdotool windowfocus --sync 0x%lx 2>/dev/null", id);
    int status = -1;
    shell(command, &status);
    return status == 0;
}

/// Focuses the window named `name` of `app` once it is shown and `app` is idle.
inline bool focusOn(Program &app, const std::string &name, double seconds = 60)
{
    std::optional<Window> window;
    if (!waitFor([&] { return (window = shownWindowNamed(name)).has_value(); }, seconds))
        return false;
    return app.waitUntilIdle(seconds) && focusWindow(window->id);
}

/// Seconds until `app` has ended after what `stop` does, and its exit status.
inline std::pair<double, std::optional<int>> stopAndTime(Program &app, const std::function<void()> &stop)
{
    auto stoppedAt = Clock::now();
    stop();
    std::optional<int> status = app.exitStatus(30);
    return {std::chrono::duration<double>(Clock::now() - stoppedAt).count(), status};
}

/// Whether this process runs on the test command's X server with the given number of monitors.
inline bool onTestServer(int monitors)
{
    const char *display = getenv("DISPLAY"), *testServer = getenv("ZEL_TEST_X_SERVER");
    if (!display || !testServer || strcmp(display, testServer) != 0)
        return false;
    std::string listed = shell("xrandr --listmonitors 2>/dev/null");
    return listed.rfind("Monitors: " + std::to_string(monitors) + "\n", 0) == 0;
}

}  // namespace harness
