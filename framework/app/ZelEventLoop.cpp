/*
 * Runs the main thread's event loop over dispatch's main queue and an optional window-event pump,
 * with a woken flag and condition variable that any thread sets through ZelEventLoop_wake. A call
 * clears the flag and drains the main queue. It then either lets the pump wait, marking
 * pumpWaiting so a wake also calls the waker, or waits on the condition itself, and drains again.
 * SIGTERM and SIGINT reach ZelApp_requestTermination through a self-pipe read by a detached
 * watcher thread.
 */
#include "framework/app/ZelEventLoop.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>

#include "floor/ZelModule.h"
#include "framework/app/ZelApp.h"

ZEL_MODULE(ZelEventLoop, "{\"title\":\"ZelEventLoop\",\"dependencies\":[]}")

namespace {

// The longest a call waits; a backstop only: whatever the loop's caller waits for wakes it.
constexpr auto longestWait = std::chrono::seconds(1);

// Never destroyed: detached threads (signal watcher, pool workers) may wake the loop while
// the process exits.
struct Loop
{
    std::mutex mutex;
    std::condition_variable condition;
    bool woken = false;        // something arrived since the call began
    bool pumpWaiting = false;  // the pump waits and has not been woken yet

    std::mutex pumpMutex;  // held while the pump or waker is changed and while the waker runs
    ZelEventLoopPump pump = nullptr;
    ZelEventLoopPumpWaker waker = nullptr;
};

Loop &loop()
{
    static Loop *state = new Loop;
    return *state;
}

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    // The handler only calls write, one of the few calls POSIX allows in a signal handler; errno
    // is saved and restored so the interrupted code sees its own value.
    int saved = errno;
    char byte = 1;
    ssize_t written = write(signalPipe[1], &byte, 1);
    (void)written;
    errno = saved;
}

void watchSignals()
{
    for (;;)
    {
        char byte;
        ssize_t count = read(signalPipe[0], &byte, 1);
        // Each byte read is one termination request; EINTR retries, while end of file or any other
        // error ends the watcher for good.
        if (count > 0)
            ZelApp_requestTermination();
        else if (count < 0 && errno == EINTR)
            continue;
        else
            return;
    }
}

}  // namespace

extern "C" {

void ZelEventLoop_processEvent(int options)
{
    if (!ZelApp_isMainThread())
    {
        ZelLogHere("Error: The event loop can only run on the main thread.");
        return;
    }
    // Set on each call, so main-queue work queued from other threads wakes this loop.
    ZelDispatch_setMainQueueWakeHook(ZelEventLoop_wake);
    {
        std::lock_guard<std::mutex> lock(loop().mutex);
        // Cleared before the queue is drained, so a wake that arrives during the drain still
        // prevents the wait below.
        loop().woken = false;
    }
    // A zero result means the drain ran nothing; only then, and when the caller allows it, may the
    // call wait.
    bool mayWait = ZelDispatch_runMainQueue() == 0 && !(options & ZelEventLoop_doNotWait);

    ZelEventLoopPump currentPump;
    {
        std::lock_guard<std::mutex> lock(loop().pumpMutex);
        // Copied under pumpMutex so the pump runs without that lock, which ZelEventLoop_wake takes
        // to call the waker.
        currentPump = loop().pump;
    }
    if (currentPump)
    {
        double timeout = 0;
        if (mayWait)
        {
            std::lock_guard<std::mutex> lock(loop().mutex);
            // A wake that came after the drain leaves the timeout at 0, so the pump only polls;
            // otherwise pumpWaiting asks ZelEventLoop_wake to call the waker, and the pump waits
            // at most longestWait, 1.0 second.
            if (!loop().woken)
            {
                loop().pumpWaiting = true;
                timeout = std::chrono::duration<double>(longestWait).count();
            }
        }
        currentPump(timeout);
        std::lock_guard<std::mutex> lock(loop().mutex);
        // Cleared here too, for a pump that returned by event or time-out rather than by a wake.
        loop().pumpWaiting = false;
    }
    else if (mayWait)
    {
        std::unique_lock<std::mutex> lock(loop().mutex);
        // The predicate catches a wake that came before the wait began and ignores spurious
        // wake-ups.
        loop().condition.wait_for(lock, longestWait, [] { return loop().woken; });
    }
    ZelDispatch_runMainQueue();
}

void ZelEventLoop_wake(void)
{
    bool wakePump;
    {
        std::lock_guard<std::mutex> lock(loop().mutex);
        loop().woken = true;
        // Reading and clearing pumpWaiting under the lock gives at most one waker call per wait.
        wakePump = loop().pumpWaiting;
        loop().pumpWaiting = false;
    }
    loop().condition.notify_one();
    if (wakePump)
    {
        // Holding pumpMutex makes ZelEventLoop_setWindowEventPump wait for a waker that is
        // running, so the old waker is never called after that returns.
        std::lock_guard<std::mutex> lock(loop().pumpMutex);
        if (loop().waker)
            loop().waker();
    }
}

void ZelEventLoop_setWindowEventPump(ZelEventLoopPump newPump, ZelEventLoopPumpWaker newWaker)
{
    std::lock_guard<std::mutex> lock(loop().pumpMutex);
    loop().pump = newPump;
    loop().waker = newWaker;
}

void ZelEventLoop_setLimits(void)
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    // Aims at the hard limit capped at 65536: a hard limit of 4096 gives 4096, an unlimited one
    // gives 65536; nothing changes when the soft limit already reaches it.
    rlim_t wanted = limit.rlim_max == RLIM_INFINITY || limit.rlim_max > 65536 ? 65536 : limit.rlim_max;
    if (limit.rlim_cur >= wanted)
        return;
    limit.rlim_cur = wanted;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
        ZelLogHere("Warning: Couldn't raise the limit of open files: %s", strerror(errno));
}

void ZelEventLoop_installSignalHandlers(void)
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (pipe2(signalPipe, O_CLOEXEC) != 0)
        {
            ZelLogHere("Error: Couldn't install the signal handlers: %s", strerror(errno));
            return;
        }
        // Non-blocking write end: when the pipe is full, the handler's write fails and the byte is
        // dropped instead of blocking inside the signal.
        fcntl(signalPipe[1], F_SETFL, fcntl(signalPipe[1], F_GETFL) | O_NONBLOCK);
        // The watcher starts before the handlers are installed, so the byte from the first signal
        // is read.
        std::thread(watchSignals).detach();
        struct sigaction action;
        memset(&action, 0, sizeof action);
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART makes system calls interrupted by these signals resume where the kernel
        // allows it, instead of failing with EINTR.
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    });
}

void ZelEventLoop_installSleepHandlers(void)
{
    // Linux sends no sleep or wake notices that the composition must react to.
}

void ZelEventLoop_disableAppNap(void)
{
    // Linux does not slow down applications in the background.
}

zel_dispatch_queue_attr_t ZelEventLoop_getDispatchInteractiveAttribute(void)
{
    return ZEL_DISPATCH_QUEUE_SERIAL_INTERACTIVE;
}
}
