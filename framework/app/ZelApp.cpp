/*
 * Holds the process-wide state behind the shell's C interface. The main thread is recorded at load
 * and handed to dispatch. A once-only initialiser runs on the main thread. Stop requests post a
 * registered handler to a private serial queue and wake the event loop. A counted termination
 * bracket holds a request until the count is back to zero. The termination state and the
 * working-directory cache are allocated and never freed, so callers late in exit still find them.
 */
#include "framework/app/ZelApp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "floor/ZelModule.h"
#include "framework/app/ZelEventLoop.h"
#include "platform/dispatch/ZelDispatch.h"

ZEL_MODULE(ZelApp, "{\"title\":\"ZelApp\",\"dependencies\":[]}")

extern "C" {

pthread_t ZelApp_mainThread = 0;
void *ZelApp_splashWindow = nullptr;
double ZelApp_windowFadeSeconds = 0.2;
int32_t ZelGraphicsWindowDefaultWidth = 1024;
}

namespace {

// Runs before ordinary static initialisers, on the thread that loads the program: the
// application's main thread, handed to dispatch for its main queue.
__attribute__((constructor(101))) void recordMainThread()
{
    ZelApp_setMainThread();
}

std::atomic<void (*)(void)> initializer{nullptr};
std::atomic<bool> initializerRan{false};  // written on the main thread only

std::atomic<void (*)(void)> stopHandler{nullptr};
std::atomic<void (*)(void)> heldTerminationHandler{nullptr};
// Set by the first stop request and never cleared, so ZelApp_isStopRequested stays true from then
// on.
std::atomic<bool> stopRequested{false};

// Never destroyed: the signal watcher may request termination while the process exits.
struct Termination
{
    std::mutex mutex;
    // Nesting depth of ZelDisableTermination; held records that a termination request arrived
    // while the depth was above zero.
    int disabled = 0;
    bool held = false;
};
Termination &termination()
{
    static Termination *state = new Termination;
    return *state;
}

zel_dispatch_queue_t stopQueue()
{
    // Serial, so stop handlers posted by several requests run one after another and off the
    // requesting thread.
    static zel_dispatch_queue_t queue = zel_dispatch_queue_create("org.zel.app.stop", ZEL_DISPATCH_QUEUE_SERIAL);
    return queue;
}

/// The executable's path, or "" when it cannot be read.
std::string executablePath()
{
    char path[PATH_MAX + 1];
    // readlink does not terminate the text, so its returned length bounds the string; a failure or
    // an empty result gives "" instead.
    ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
    if (length <= 0)
        return std::string();
    return std::string(path, size_t(length));
}

}  // namespace

extern "C" {

void ZelApp_setMainThread(void)
{
    ZelApp_mainThread = pthread_self();
    ZelDispatch_setMainThread(ZelApp_mainThread);
}

bool ZelApp_isMainThread(void)
{
    return ZelDispatch_isMainThread();
}

void ZelApp_setInitializer(void (*function)(void))
{
    initializer.store(function);
}

void ZelApp_init(bool)
{
    // Checked first without a hop, so later calls return at once; checked again on the main thread
    // because two callers may both pass this test before either has run the initialiser.
    if (initializerRan.load() || !initializer.load())
        return;
    ZelApp_executeOnMainThread([] {
        void (*function)(void) = initializer.load();
        if (initializerRan.load() || !function)
            return;
        initializerRan.store(true);
        // Marked before the call, so a ZelApp_init made from inside the initialiser does not run
        // it a second time.
        function();
    });
}

char *ZelApp_getName(void)
{
    std::string path = executablePath();
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // program_invocation_short_name is glibc's short program name, used when /proc/self/exe gave
    // no name.
    if (name.empty())
        name = program_invocation_short_name;
    return strdup(name.c_str());
}

void ZelStopComposition(void)
{
    stopRequested.store(true);
    // The handler pointer is captured by value, so a later ZelApp_setStopHandler does not change
    // what this request runs.
    if (void (*handler)(void) = stopHandler.load())
        zel_dispatch_async(stopQueue(), [handler] { handler(); });
    ZelEventLoop_wake();
}

bool ZelApp_isStopRequested(void)
{
    return stopRequested.load();
}

void ZelApp_setStopHandler(void (*handler)(void))
{
    stopHandler.store(handler);
}

void ZelApp_requestTermination(void)
{
    bool held = false;
    {
        std::lock_guard<std::mutex> lock(termination().mutex);
        // While disabled, the request is only recorded; repeated held requests collapse into one,
        // which ZelEnableTermination turns into a stop at the last enable.
        if (termination().disabled > 0)
            held = termination().held = true;
    }
    if (!held)
    {
        ZelStopComposition();
        return;
    }
    // What keeps the process from ending may be waiting for the user (a modal panel): it is
    // told, so that it can give way.
    if (void (*handler)(void) = heldTerminationHandler.load())
        handler();
}

void ZelApp_setHeldTerminationHandler(void (*handler)(void))
{
    heldTerminationHandler.store(handler);
}

void ZelDisableTermination(void)
{
    std::lock_guard<std::mutex> lock(termination().mutex);
    ++termination().disabled;
}

void ZelEnableTermination(void)
{
    {
        std::lock_guard<std::mutex> lock(termination().mutex);
        if (termination().disabled == 0)
        {
            ZelLogHere("Error: Termination was enabled more often than it was disabled.");
            return;
        }
        // Only the enable that brings the depth to zero while a request is held clears the flag
        // and stops; the stop runs after the lock is released.
        if (--termination().disabled > 0 || !termination().held)
            return;
        termination().held = false;
    }
    ZelStopComposition();
}

bool ZelApp_isTerminationDisabled(void)
{
    std::lock_guard<std::mutex> lock(termination().mutex);
    return termination().disabled > 0;
}

const char *ZelGetWorkingDirectory(void)
{
    // Every directory handed out is kept, so earlier answers stay valid after a change.
    static auto *mutex = new std::mutex;
    static auto *known = new std::set<std::string>;

    std::string directory;
    // Doubles the buffer while getcwd reports ERANGE (256, 512, 1024, …); any other error is
    // logged and "." is answered instead.
    for (size_t size = 256;; size *= 2)
    {
        directory.resize(size);
        if (getcwd(directory.data(), size))
        {
            // Trims the buffer to the text getcwd wrote.
            directory.resize(strlen(directory.c_str()));
            break;
        }
        if (errno != ERANGE)
        {
            ZelLogHere("Error: Couldn't get the working directory: %s", strerror(errno));
            directory = ".";
            break;
        }
    }
    std::lock_guard<std::mutex> lock(*mutex);
    // insert hands back the existing entry for a directory seen before, so each distinct path is
    // stored once, and std::set nodes never move, so the returned pointer keeps pointing at it.
    return known->insert(directory).first->c_str();
}

const char *ZelGetFrameworkOrRunnerFrameworkPath(void)
{
    // Computed once at the first call; a missing candidate, or one that is not a directory, caches
    // NULL for the life of the process.
    static const char *path = [] () -> const char * {
        std::string executable = executablePath();
        size_t slash = executable.rfind('/');
        if (slash == std::string::npos)
            return nullptr;
        std::string candidate = executable.substr(0, slash) + "/../Resources/Framework";
        char resolved[PATH_MAX];
        struct stat info;
        if (!realpath(candidate.c_str(), resolved) || stat(resolved, &info) != 0 || !S_ISDIR(info.st_mode))
            return nullptr;
        return strdup(resolved);
    }();
    return path;
}
}

void ZelApp_executeOnMainThread(const std::function<void()> &block)
{
    // On the main thread the block runs inline, since a synchronous dispatch to the main queue
    // from there would wait on itself.
    if (ZelApp_isMainThread())
        block();
    else
        zel_dispatch_sync(zel_dispatch_get_main_queue(), block);
}
