// The process entry: the executable run as a subprocess (usage, licences, rejected options,
// the application's composition set up, started and stopped by SIGTERM, a failed set-up, a
// failed start) and the licence listing and a failed open in process.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zmq.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ZelTestSupport.h"
#include "runtime/ZelRuntime.h"

// environ is passed to posix_spawn so each child inherits this process's environment, including
// the variables set just before a spawn.
extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

/// A program run with its standard output and error read through pipes.
class Child
{
public:
    // The write ends of both pipes become the child's stdout and stderr, and the child closes the
    // read ends. Once the parent closes its own write ends, reads see end of file when the child
    // exits. If a pipe cannot be made, pid stays -1.
    explicit Child(const std::vector<std::string> &arguments)
    {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        std::vector<char *> argv;
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        // posix_spawn uses argv[0] as a path, not a name searched for. On failure pid becomes -1,
        // so the destructor neither kills nor waits.
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent's copies of the write ends must be closed, or the reads would never see end
        // of file.
        close(out[1]);
        close(err[1]);
        outFd = out[0];
        errFd = err[0];
    }

    // A child that finish has not reaped is killed and waited for, so no test leaves a running
    // process or a zombie behind.
    ~Child()
    {
        if (pid > 0 && !reaped)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (outFd >= 0)
            close(outFd);
        if (errFd >= 0)
            close(errFd);
    }

    /// Reads until `done` holds for what came on standard output, or the time runs out.
    bool readUntil(const std::function<bool(const std::string &)> &done, double seconds = 20)
    {
        // Each turn waits up to 50 ms for output. When the deadline passes or both streams have
        // ended, the answer is whatever done says of the output read so far.
        auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (!done(out))
        {
            if (Clock::now() > deadline || !readSome(50))
                return done(out);
        }
        return true;
    }

    /// Reads everything and waits for the end; -1 when it did not end in time (it is killed).
    int finish(double seconds = 20)
    {
        auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        // Both streams are drained to their end before the exit is awaited, so a child blocked on
        // a full pipe can still finish.
        while (outFd >= 0 || errFd >= 0)
        {
            if (Clock::now() > deadline)
                return -1;
            readSome(50);
        }
        int status = 0;
        // waitpid is polled every 2 ms instead of blocking so the deadline still holds. Returning
        // -1 leaves reaped false, so the destructor kills the child.
        while (waitpid(pid, &status, WNOHANG) == 0)
        {
            if (Clock::now() > deadline)
                return -1;
            usleep(2000);
        }
        reaped = true;
        // A death by signal is reported as 128 plus the signal number, so SIGTERM would give 143.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    pid_t pid = -1;
    std::string out, err;

private:
    /// False once both streams have ended.
    bool readSome(int milliseconds)
    {
        // poll ignores a descriptor of -1, so a stream that has already closed simply stops being
        // watched.
        pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        if (poll(fds, 2, milliseconds) <= 0)
            return outFd >= 0 || errFd >= 0;
        drain(fds[0], outFd, out);
        drain(fds[1], errFd, err);
        return outFd >= 0 || errFd >= 0;
    }

    static void drain(const pollfd &fd, int &descriptor, std::string &into)
    {
        // POLLHUP and POLLERR count too. A closed stream is read once more, gets 0 or -1, and its
        // descriptor is closed and set to -1.
        if (descriptor < 0 || !(fd.revents & (POLLIN | POLLHUP | POLLERR)))
            return;
        char buffer[4096];
        ssize_t length = read(descriptor, buffer, sizeof buffer);
        if (length > 0)
            into.append(buffer, size_t(length));
        else
        {
            close(descriptor);
            descriptor = -1;
        }
    }

    int outFd = -1, errFd = -1;
    bool reaped = false;
};

// Both paths come from build-time macros: the application itself, and a host program whose
// behaviour the tests steer through ZEL_TEST_HOST_ environment variables.
const std::string application = ZEL_DOMECALIB_PATH;
const std::string host = ZEL_TEST_HOST_PATH;

/// A fresh folder under the test's temporary folder.
std::filesystem::path freshFolder(const std::string &name)
{
    // The process id in the name keeps concurrent runs apart, and any folder left by an earlier
    // run is removed first.
    auto folder = std::filesystem::temp_directory_path() / ("zel-entry-" + std::to_string(getpid()) + "-" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::string printedLicences(const char *frameworkPath)
{
    // zelPrintLicenseNotices writes to this process's stdout, which the gtest capture collects and
    // returns.
    testing::internal::CaptureStdout();
    zelPrintLicenseNotices(frameworkPath);
    return testing::internal::GetCapturedStdout();
}

const std::string heading = "This composition may include software licensed under the following terms:\n\n";

}  // namespace

TEST(ProcessEntry, HelpPrintsTheUsageTextOnlyAndDropsLauncherArguments)
{
    // The -psn_ argument must be dropped before option parsing, and with --help present only the
    // usage text is printed, even though --zel-licenses is given.
    Child child({application, "-psn_0_123456", "--zel-licenses", "--help"});
    EXPECT_EQ(child.finish(), 0);
    EXPECT_EQ(child.out, "Usage: " + application +
                             " [options]\nOptions:\n"
                             "  --help                                   Display this information.\n"
                             "  --zel-licenses                           Display license information.\n");
    EXPECT_EQ(child.err, "") << "the -psn_ argument reached the option parser";
}

TEST(ProcessEntry, LicencesOfTheLibrariesShippedWithTheBuild)
{
    Child child({application, "--zel-licenses"});
    EXPECT_EQ(child.finish(), 0);
    // The output must start with the heading, and each library's section must open with === and
    // its name followed by 53 equals signs.
    EXPECT_EQ(child.out.rfind(heading, 0), 0u);
    for (const char *library : {"json-c", "FreeImage", "libcurl", "libxml2", "muParser", "http-parser", "ICU", "GLFW",
                                "ZeroMQ", "zlib"})
        EXPECT_NE(child.out.find(std::string("=== ") + library + " " + std::string(53, '=') + "\n\n"),
                  std::string::npos)
            << library;
}

TEST(ProcessEntry, LicenceFolderWithOneFileEmptyOrHidden)
{
    auto framework = freshFolder("licences");
    // Notices are looked for in Versions/2/Documentation/Licenses under the given folder. An empty
    // folder and one holding only a dot file both give the no-information line.
    auto folder = framework / "Versions/2/Documentation/Licenses";
    std::filesystem::create_directories(folder);
    EXPECT_EQ(printedLicences(framework.c_str()), heading + "(No license information found.)\n");

    std::ofstream(folder / ".hidden") << "not shown";
    EXPECT_EQ(printedLicences(framework.c_str()), heading + "(No license information found.)\n");

    // At 3000 bytes plus a tail, the notice takes more than one copied block, so the copy must
    // loop. In the output it is followed by three newlines.
    std::string notice(3000, 'x');  // longer than one copied block
    notice += "\nend";
    std::ofstream(folder / "zlib") << notice;
    EXPECT_EQ(printedLicences(framework.c_str()),
              heading + "=== zlib " + std::string(53, '=') + "\n\n" + notice + "\n\n\n");

    // A null folder still prints the heading followed by the no-information line.
    EXPECT_EQ(printedLicences(nullptr), heading + "(No license information found.)\n");
    std::filesystem::remove_all(framework);
}

TEST(ProcessEntry, UnusableRunnerProcessIdsAndPipesAreRejected)
{
    struct Case
    {
        const char *option, *value, *message;
    };
    // Process ids must parse fully as a number above 0, and 99999999999 is too large. Descriptors
    // must be above 2 and open, and 987 is expected not to be open in the child.
    const Case cases[] = {
        {"--zel-runner-pid", "abc", "--zel-runner-pid needs a process id above 0, not \"abc\""},
        {"--zel-runner-pid", "0", "--zel-runner-pid needs a process id above 0, not \"0\""},
        {"--zel-runner-pid", "-5", "needs a process id above 0"},
        {"--zel-runner-pid", "99999999999", "needs a process id above 0"},
        {"--zel-runner-pipe", "x", "--zel-runner-pipe needs an open descriptor above 2, not \"x\""},
        {"--zel-runner-pipe", "0", "needs an open descriptor above 2"},
        {"--zel-runner-pipe", "987", "needs an open descriptor above 2"},
    };
    for (const Case &row : cases)
    {
        Child child({host, row.option, row.value});
        EXPECT_EQ(child.finish(), 1) << row.option << " " << row.value;
        EXPECT_NE(child.err.find(row.message), std::string::npos) << child.err;
        // Every rejected option must end the host before the composition is set up.
        EXPECT_EQ(child.out.find("setup"), std::string::npos) << "the composition started";
    }
}

TEST(ProcessEntry, TheApplicationSetsUpStartsAndStopsItsComposition)
{
    // An ipc endpoint named after this process's id keeps the endpoint from clashing with other
    // runs.
    const std::string endpoint = "ipc:///tmp/zel-domecalib-" + std::to_string(getpid());
    Child child({application, "--zel-control", endpoint});
    // Running once the control endpoint reads a constant of the top composition.
    void *context = zmq_ctx_new();
    std::string reply;
    for (auto deadline = Clock::now() + std::chrono::seconds(30); Clock::now() < deadline;)
    {
        // A new REQ socket is made for each try, because a REQ socket that sent without getting a
        // reply cannot send again. The 500 ms receive timeout and zero linger keep an application
        // that is not listening yet from stalling the loop or zmq_ctx_term.
        void *socket = zmq_socket(context, ZMQ_REQ);
        int timeout = 500, linger = 0;
        zmq_setsockopt(socket, ZMQ_RCVTIMEO, &timeout, sizeof timeout);
        zmq_setsockopt(socket, ZMQ_LINGER, &linger, sizeof linger);
        zmq_connect(socket, endpoint.c_str());
        const char request[] = "get ChangeWindowTitle:title";
        zmq_send(socket, request, sizeof request - 1, 0);
        char buffer[256] = {};
        int length = zmq_recv(socket, buffer, sizeof buffer - 1, 0);
        zmq_close(socket);
        // zmq_recv returns the message's full length even when the buffer truncated it, so the
        // copy is clamped to the buffer.
        reply = length < 0 ? "" : std::string(buffer, size_t(std::min<int>(length, sizeof buffer - 1)));
        if (reply == "\"Parameter control\"")
            break;
        usleep(50000);
    }
    zmq_ctx_term(context);
    ASSERT_EQ(reply, "\"Parameter control\"") << child.err;
    // SIGTERM must stop the composition and end the application with status 0.
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.finish(20), 0) << child.err;
}

TEST(ProcessEntry, ACompositionThatCannotBeSetUpEndsTheProcessWithFailure)
{
    // The variable is set only around the spawn: the child inherits it through environ, and this
    // process drops it right away.
    setenv("ZEL_TEST_HOST_FAIL_SETUP", "1", 1);
    Child child({host});
    unsetenv("ZEL_TEST_HOST_FAIL_SETUP");
    EXPECT_EQ(child.finish(), 1);
    EXPECT_NE(child.err.find("The composition couldn't be set up"), std::string::npos) << child.err;
    EXPECT_EQ(child.out, "setup\ncleanup\n") << "nothing was initialised or started";
}

TEST(ProcessEntry, ARuntimeStateThatCannotBeInitialisedEndsTheProcessWithFailure)
{
    // A tcp endpoint on all interfaces is refused as not local, and the process must end with
    // status 1 before any setup.
    Child child({host, "--zel-control", "tcp://0.0.0.0:5599"});
    EXPECT_EQ(child.finish(), 1) << "the main loop ran on without a composition";
    EXPECT_NE(child.err.find("isn't local"), std::string::npos) << child.err;
    EXPECT_EQ(child.out.find("setup"), std::string::npos);
}

TEST(ProcessEntry, AnExecutableThatCannotBeOpenedStartsNothing)
{
    ZelLogCapture log;
    // An opener that returns null makes zelInit fail to get the executable. It is reset right
    // after zelInit so later calls in this process open normally.
    zelSetExecutableOpener([]() -> void * { return nullptr; });
    char name[] = "domecalib";
    char *argv[] = {name, nullptr};
    zelInit(1, argv);
    zelSetExecutableOpener(nullptr);
    EXPECT_TRUE(log.contains("a handle to the executable couldn't be obtained"));
    EXPECT_TRUE(zelIsCurrentCompositionStopped()) << "main would loop for ever";
    // After the failed start, zelFini gives nullptr, the exit status is 1, there is no runner pid,
    // and the working directory is the test's current one.
    EXPECT_EQ(zelFini(), nullptr);
    EXPECT_EQ(zelGetProcessExitStatus(), 1);
    EXPECT_EQ(zelGetRunnerPid(nullptr), -1);
    EXPECT_EQ(ZelTest_take(zelGetWorkingDirectory(nullptr)), std::filesystem::current_path().string());
}

TEST(ProcessEntry, SigtermStopsTheCompositionAndTheProgramEndsWell)
{
    Child child({host});
    // SIGTERM is sent only after the host reports its main thread, so the signal arrives once the
    // composition has started.
    ASSERT_TRUE(child.readUntil([](const std::string &out) { return out.find("main thread") != std::string::npos; }))
        << child.out << child.err;
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.finish(10), 0) << child.err;
    // The lines show the full order: setup, start, main thread, stop, fini, cleanup.
    EXPECT_EQ(child.out, "setup\nstarted\nmain thread\nstopped\nfini\ncleanup\n");
}

TEST(ProcessEntry, AStopThatHangsIsGivenUpAndTheProgramEnds)
{
    // The host's stop never returns. The runtime gives it up, prints a message on stderr, and
    // still exits with 0.
    setenv("ZEL_TEST_HOST_STUCK_STOP", "1", 1);
    Child child({host});
    unsetenv("ZEL_TEST_HOST_STUCK_STOP");
    ASSERT_TRUE(child.readUntil([](const std::string &out) { return out.find("main thread") != std::string::npos; }))
        << child.out << child.err;
    kill(child.pid, SIGTERM);
    auto stoppedAt = Clock::now();
    EXPECT_EQ(child.finish(10), 0) << child.err;
    // The stop is given up after 1.5 s; a sanitizer's build takes a while more to end a process.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - stoppedAt).count(), 4.0);
    EXPECT_NE(child.err.find("The composition hasn't stopped 1.5 s after it was asked to"), std::string::npos)
        << child.err;
}

// What keeps the process from ending (a movie being completed) is waited for, however long it
// takes, before a stop counts as hanging.
TEST(ProcessEntry, AStopWaitsWhileTerminationIsDisabled)
{
    setenv("ZEL_TEST_HOST_SLOW_MOVIE", "1", 1);
    Child child({host});
    unsetenv("ZEL_TEST_HOST_SLOW_MOVIE");
    ASSERT_TRUE(child.readUntil([](const std::string &out) { return out.find("main thread") != std::string::npos; }))
        << child.out << child.err;
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.finish(20), 0) << child.err;
    // "movie complete" comes before "stopped", which shows the stop waited for the movie instead
    // of being given up.
    EXPECT_EQ(child.out, "setup\nstarted\nmain thread\nmovie complete\nstopped\nfini\ncleanup\n");
    EXPECT_EQ(child.err.find("hasn't stopped"), std::string::npos) << child.err;
}
