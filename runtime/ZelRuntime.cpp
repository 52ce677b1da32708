/*
 * Starts and ends the composition runtime of this process. zelInit parses the command line and
 * answers --help and --zel-licenses by printing and exiting. Otherwise it opens the executable and
 * hands everything to zelInitInProcess, which creates or reuses a ZelRuntimeState, publishes it
 * both in an atomic pointer and in zelRuntimeState, and starts the composition. The entry points
 * that take a composition state resolve it to a runtime state, falling back to the current one,
 * and do nothing or answer a default when there is none. zelFini stops the current state without
 * freeing it, and zelFiniRuntimeState later deletes it.
 */
#include "runtime/ZelRuntime.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "framework/app/ZelApp.h"
#include "framework/app/ZelEventLoop.h"
#include "floor/log/ZelLog.h"
#include "framework/runtime/ZelCompositionRuntime.h"
#include "framework/runtime/ZelRuntimeState.h"
#include "framework/window/ZelWindowSystem.h"
#include "platform/files/ZelLocalFile.h"

ZEL_MODULE_LOG_NAME()

namespace {

// How the last start went: notTried until a start is attempted, which is what
// zelIsCurrentCompositionStopped and zelGetProcessExitStatus check first.
enum class Outcome
{
    notTried,
    started,
    failed
};

// Written on the main thread before the composition starts; read from any thread.
std::atomic<ZelRuntimeState *> currentRuntimeState{nullptr};
// Set to failed when the executable cannot be opened or the state's init throws, and set to
// started or failed after startComposition.
std::atomic<Outcome> outcome{Outcome::notTried};
// Freed with free before each new one is made, so a second start does not keep the first one's
// allocation.
void *processCompositionState = nullptr;  // {current runtime state, ""}, kept for the process

void *openOwnExecutable()
{
    // The executable exports its entry points (linked with -rdynamic); the main program's
    // handle finds them.
    return dlopen(nullptr, RTLD_LAZY);
}

// Replaceable through zelSetExecutableOpener; zelInit calls it once per start and closes what it
// answers once the start is over.
void *(*executableOpener)(void) = openOwnExecutable;

// An explicit composition state wins. A null one means the current state, which is itself null
// before any start and after zelFiniRuntimeState has cleared it.
ZelRuntimeState *runtimeStateFor(void *compositionState)
{
    if (compositionState)
        return static_cast<ZelRuntimeState *>(zelGetCompositionStateRuntimeState(compositionState));
    return currentRuntimeState.load();
}

// Every option has a null flag and the value 0, so getopt_long answers 0 for each one it knows and
// zelInit switches on the index into this array; the case numbers there must follow this order.
// The all-null row ends the array.
const option longOptions[] = {
    {"help", no_argument, nullptr, 0},
    {"zel-control", required_argument, nullptr, 0},
    {"zel-telemetry", required_argument, nullptr, 0},
    {"zel-pause", no_argument, nullptr, 0},
    {"zel-loader", required_argument, nullptr, 0},
    {"zel-runner-pipe", required_argument, nullptr, 0},
    {"zel-continue-if-runner-dies", no_argument, nullptr, 0},
    {"zel-licenses", no_argument, nullptr, 0},
    {"zel-runner-pid", required_argument, nullptr, 0},
    {nullptr, 0, nullptr, 0},
};

/// A whole decimal number from `minimum` to INT_MAX, or nothing.
std::optional<int> parseNumber(const char *text, long minimum)
{
    // Null and empty text are refused here, since strtol would answer 0 with the end equal to the
    // start.
    if (!text || !*text)
        return std::nullopt;
    errno = 0;
    char *end = nullptr;
    long value = strtol(text, &end, 10);
    // The end test refuses trailing text such as "12x". The range test refuses "2" for a minimum
    // of 3, and a value that fits a long but exceeds INT_MAX. Leading blanks and a plus sign pass,
    // as strtol accepts them.
    if (errno != 0 || *end != '\0' || value < minimum || value > INT_MAX)
        return std::nullopt;
    return int(value);
}

}  // namespace

extern "C" {

void zelInit(int argc, char **argv)
{
    // The process serial number arguments that a launcher may add are dropped.
    std::vector<char *> arguments;
    bool launchedAsApplication = false;
    // Removing -psn_ arguments keeps getopt_long from reporting them; with an empty short-option
    // string it would treat one as unknown letters.
    for (int i = 0; i < argc; ++i)
    {
        if (argv[i] && strncmp(argv[i], "-psn_", 5) == 0)
            launchedAsApplication = true;
        else
            arguments.push_back(argv[i]);
    }
    // The count leaves out the null pushed next, which keeps the array in argv form for
    // getopt_long.
    int count = int(arguments.size());
    arguments.push_back(nullptr);

    std::optional<std::string> controlEndpoint, telemetryEndpoint;
    bool paused = false, continueIfRunnerDies = false, printHelp = false, printLicenses = false;
    pid_t runnerPid = 0;
    int runnerPipe = -1;
    std::vector<std::string> rejected;

    // In glibc, 0 rather than 1 also resets the parser's internal state left by an earlier scan.
    optind = 0;  // parse from the start, also when called again
    int index = -1;
    int result;
    while ((result = getopt_long(count, arguments.data(), "", longOptions, &index)) != -1)
    {
        // '?' comes for an unknown option or a missing argument, and getopt_long has already
        // written its message to stderr.
        if (result == '?')
            continue;  // the parser has said what was wrong
        switch (index)
        {
        case 0: printHelp = true; break;
        case 1: controlEndpoint = optarg; break;
        case 2: telemetryEndpoint = optarg; break;
        case 3: paused = true; break;
        // --zel-loader is accepted, and its argument is not used here.
        case 4: break;
        case 5:
            // Never the standard streams: the runtime reads this descriptor to learn when the
            // runner ends.
            if (auto value = parseNumber(optarg, 3); value && fcntl(*value, F_GETFD) != -1)
                runnerPipe = *value;
            else
                rejected.push_back(std::string("Error: --zel-runner-pipe needs an open descriptor above 2, not \"") +
                                   optarg + "\".");
            break;
        case 6: continueIfRunnerDies = true; break;
        case 7: printLicenses = true; break;
        case 8:
            // Never 0: signalling process 0 would reach the whole process group.
            if (auto value = parseNumber(optarg, 1))
                runnerPid = *value;
            else
                rejected.push_back(std::string("Error: --zel-runner-pid needs a process id above 0, not \"") +
                                   optarg + "\".");
            break;
        default: ZelLogHere("Error: Unknown option %d.", index); break;
        }
    }

    // With no launcher argument, having the init process as parent and no control endpoint also
    // counts as a launch as an application.
    if (!launchedAsApplication && !controlEndpoint && getppid() == 1)
        launchedAsApplication = true;

    if (printHelp)
    {
        // argv[0] may be null when argc is 0, so the program name falls back to empty.
        printf("Usage: %s [options]\n"
               "Options:\n"
               "  --help                                   Display this information.\n"
               "  --zel-licenses                           Display license information.\n",
               argc > 0 && argv[0] ? argv[0] : "");
        exit(0);
    }
    if (printLicenses)
    {
        zelPrintLicenseNotices(ZelGetFrameworkOrRunnerFrameworkPath());
        exit(0);
    }
    // Bad values end the process only after help and licenses were handled, and every rejected
    // value is logged, not just the first.
    if (!rejected.empty())
    {
        for (const std::string &message : rejected)
            ZelLogHere("%s", message.c_str());
        exit(EXIT_FAILURE);
    }

    void *handle = executableOpener();
    if (!handle)
    {
        const char *reason = dlerror();
        ZelLogHere("The composition couldn't be started because a handle to the executable couldn't be obtained : %s",
                   reason ? reason : "unknown reason");
        // Recording failed makes zelGetProcessExitStatus answer 1 and
        // zelIsCurrentCompositionStopped answer true.
        outcome.store(Outcome::failed);
        return;
    }
    zelInitInProcess(nullptr, controlEndpoint ? controlEndpoint->c_str() : nullptr,
                     telemetryEndpoint ? telemetryEndpoint->c_str() : nullptr, paused, runnerPid, runnerPipe,
                     continueIfRunnerDies, "", handle, nullptr, launchedAsApplication);
    dlclose(handle);
}

void zelInitInProcess(void *context, const char *controlEndpoint, const char *telemetryEndpoint, bool paused,
                      pid_t runnerPid, int runnerPipe, bool continueIfRunnerDies, const char *workingDirectory,
                      void *executableHandle, void *runtimeStateToReuse, bool initializeApplication)
{
    auto *state = static_cast<ZelRuntimeState *>(runtimeStateToReuse);
    // Only a new state sets up the process-wide pieces: limits, the window system, and the signal,
    // sleep and App Nap handling. A reused state just becomes current again.
    if (!state)
    {
        state = new ZelRuntimeState;
        currentRuntimeState.store(state);
        ZelEventLoop_setLimits();
        // Before any GL use: GLFW comes up on the main thread when the first window asks.
        ZelWindowSystem_install();
        ZelEventLoop_installSignalHandlers();
        ZelEventLoop_installSleepHandlers();
        ZelEventLoop_disableAppNap();
    }
    else
        currentRuntimeState.store(state);
    zelRuntimeState = state;

    // The composition state sits in thread-local storage only while this function runs; it is
    // removed on both the failing and the normal way out.
    free(processCompositionState);
    processCompositionState = zelCreateCompositionState(state, "");
    zelAddCompositionStateToThreadLocalStorage(processCompositionState);

    try
    {
        state->init(context, controlEndpoint, telemetryEndpoint, paused, runnerPid, runnerPipe, continueIfRunnerDies,
                    workingDirectory, executableHandle);
    }
    catch (const ZelException &exception)
    {
        ZelLogHere("%s", exception.what());
        // A failed init still leaves the state current, so the stop and exit queries see the
        // failed outcome.
        outcome.store(Outcome::failed);
        zelRemoveCompositionStateFromThreadLocalStorage();
        return;
    }

    if (initializeApplication)
        if (auto initialize = reinterpret_cast<void (*)(bool)>(dlsym(RTLD_DEFAULT, "ZelApp_init")))
            initialize(true);

    state->startComposition();
    // A stop asked for before the runtime answered the shell's requests counts as well.
    if (state->persistentState->isStopRequested() || ZelApp_isStopRequested())
        state->stopCompositionAsOrderedByComposition();
    // This reads hasStartFailed right after the start; a failure found later on the control thread
    // is caught by zelGetProcessExitStatus instead.
    outcome.store(state->hasStartFailed() ? Outcome::failed : Outcome::started);

    zelRemoveCompositionStateFromThreadLocalStorage();
}

void *zelFini(void)
{
    // The state stays current and allocated; the caller hands the answer on to
    // zelFiniRuntimeState.
    ZelRuntimeState *state = currentRuntimeState.load();
    if (state)
        state->fini();
    return state;
}

void zelFiniRuntimeState(void *runtimeState)
{
    auto *state = static_cast<ZelRuntimeState *>(runtimeState);
    if (!state)
        return;
    ZelRuntimeState *expected = state;
    // The globals are cleared only while they still point at this state, so finishing an older
    // state leaves a newer current one in place.
    if (currentRuntimeState.compare_exchange_strong(expected, nullptr) && zelRuntimeState == state)
        zelRuntimeState = nullptr;
    delete state;
}

char *zelGetWorkingDirectory(void *compositionState)
{
    if (ZelRuntimeState *state = runtimeStateFor(compositionState))
        return state->persistentState->getWorkingDirectory();
    // Without a runtime state, the process's working directory is copied with strdup.
    return strdup(ZelRuntimePersistentState::getCurrentWorkingDirectory());
}

pid_t zelGetRunnerPid(void *compositionState)
{
    ZelRuntimeState *state = runtimeStateFor(compositionState);
    // -1 when there is no runtime state to ask.
    return state ? state->persistentState->getRunnerPid() : -1;
}

void zelStopComposition(void *compositionState)
{
    if (ZelRuntimeState *state = runtimeStateFor(compositionState))
        state->stopCompositionAsOrderedByComposition();
}

void zelDisableTermination(void *compositionState)
{
    if (ZelRuntimeState *state = runtimeStateFor(compositionState))
        state->disableTermination();
}

void zelEnableTermination(void *compositionState)
{
    if (ZelRuntimeState *state = runtimeStateFor(compositionState))
        state->enableTermination();
}

bool zelIsCurrentCompositionStopped(void)
{
    ZelRuntimeState *state = currentRuntimeState.load();
    // Stopped when nothing is current, when the start did not succeed, or when the state reports
    // itself stopped.
    return !state || outcome.load() != Outcome::started || state->isStopped();
}
}

int zelGetProcessExitStatus(void)
{
    // A composition that could not be set up fails its start later, on the control thread.
    ZelRuntimeState *state = currentRuntimeState.load();
    // 0 only for a recorded start whose state has not since reported a failed start; a start that
    // succeeded and later failed on the control thread gives 1.
    return outcome.load() == Outcome::started && !(state && state->hasStartFailed()) ? 0 : 1;
}

void zelPrintLicenseNotices(const char *frameworkPath)
{
    fputs("This composition may include software licensed under the following terms:\n\n", stdout);
    bool printed = false;
    if (frameworkPath)
    {
        // Licenses are looked for in the fixed Versions/2 folder of the framework; each entry not
        // starting with a dot is printed under a header with a rule of 53 equals signs.
        const std::string folder = std::string(frameworkPath) + "/Versions/2/Documentation/Licenses";
        DIR *listing = access(folder.c_str(), F_OK) == 0 ? opendir(folder.c_str()) : nullptr;
        if (listing)
        {
            const std::string rule(53, '=');
            while (dirent *entry = readdir(listing))
            {
                if (entry->d_name[0] == '.')
                    continue;
                printf("=== %s %s\n\n", entry->d_name, rule.c_str());
                const std::string path = folder + "/" + entry->d_name;
                std::string reason;
                // Opening through ZelLocalFile refuses a FIFO, device or subfolder at once, so one
                // odd entry cannot hang the listing; it is logged, and its header still counts as
                // printed.
                int file = ZelLocalFile_open(path.c_str(), ZelLocalFileKind::regularFile, nullptr, &reason);
                if (file < 0)
                    ZelLogHere("Error: Could not read file \"%s\": %s", path.c_str(), reason.c_str());
                else
                {
                    char block[1024];
                    for (;;)
                    {
                        ssize_t length = read(file, block, sizeof block);
                        // A read cut short by a signal is retried; an error or the end of the file
                        // ends this file, and whatever was already written stays.
                        if (length < 0 && errno == EINTR)
                            continue;
                        if (length <= 0)
                            break;
                        fwrite(block, 1, size_t(length), stdout);
                    }
                    close(file);
                }
                fputs("\n\n\n", stdout);
                printed = true;
            }
            closedir(listing);
        }
    }
    // Shown when no entry was listed, whether the path was null or the folder was missing or
    // empty.
    if (!printed)
        fputs("(No license information found.)\n", stdout);
    fflush(stdout);
}

void zelSetExecutableOpener(void *(*opener)(void))
{
    // A null opener restores the default, so zelInit always has a function to call.
    executableOpener = opener ? opener : openOwnExecutable;
}
