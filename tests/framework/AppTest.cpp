// The application shell and the event loop. The test program's main thread runs the tests,
// so it is the main thread here: tests of the main queue run the loop on the test thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include "ZelTestSupport.h"
#include "framework/app/ZelApp.h"
#include "framework/app/ZelEventLoop.h"
#include "platform/dispatch/ZelDispatch.h"

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed time in milliseconds as a double, taken from a steady clock so that changes to the
// system time cannot skew the timing checks.
double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// Runs the event loop on the calling (main) thread until `done` holds or ten seconds pass.
template <class Predicate>
bool runLoopUntil(Predicate done)
{
    Clock::time_point start = Clock::now();
    // With flags 0, processEvent may sleep until work or a wake arrives, so `done` is checked
    // again only after one of these.
    while (!done())
    {
        if (millisecondsSince(start) > 10000)
            return false;
        ZelEventLoop_processEvent(0);
    }
    return true;
}

zel_dispatch_queue_t pool()
{
    return zel_dispatch_get_global_queue(ZEL_DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
}

}  // namespace

TEST(App, ExecuteOnMainThreadRunsInPlaceOnTheMainThread)
{
    ASSERT_TRUE(ZelApp_isMainThread());
    int value = 0;
    ZelApp_executeOnMainThread([&] { value = 1; });
    EXPECT_EQ(value, 1);
}

TEST(EventLoop, WorkerHopsOntoTheMainThreadWhileTheLoopRuns)
{
    std::atomic<bool> done{false};
    bool syncOnMain = false, executeOnMain = false, workerOnMain = true;
    int written = 0, readBack = 0;
    // The worker blocks in the sync and execute calls until the main thread runs their blocks, so
    // neither call can return unless the test thread is inside runLoopUntil.
    zel_dispatch_async(pool(), [&] {
        workerOnMain = ZelApp_isMainThread();
        zel_dispatch_sync(zel_dispatch_get_main_queue(), [&] {
            syncOnMain = ZelApp_isMainThread();
            written = 41;
        });
        ZelApp_executeOnMainThread([&] {
            executeOnMain = ZelApp_isMainThread();
            ++written;
        });
        readBack = written;  // what the blocks wrote is there once the calls return
        done = true;
        // Setting `done` alone would not end runLoopUntil, which may be asleep in processEvent;
        // the wake makes that call return so the predicate is checked again.
        ZelEventLoop_wake();
    });
    ASSERT_TRUE(runLoopUntil([&] { return done.load(); }));
    EXPECT_FALSE(workerOnMain);
    EXPECT_TRUE(syncOnMain);
    EXPECT_TRUE(executeOnMain);
    EXPECT_EQ(readBack, 42);
}

TEST(EventLoop, WaitsForMainQueueWorkWithoutSpinning)
{
    std::atomic<bool> ran{false};
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        zel_dispatch_async(zel_dispatch_get_main_queue(), [&] { ran = true; });
    });
    Clock::time_point start = Clock::now();
    ZelEventLoop_processEvent(0);  // nothing waits yet: the call sleeps until the work comes
    double elapsed = millisecondsSince(start);
    poster.join();
    EXPECT_TRUE(ran);
    // The poster waits 100 ms before posting, so a loop that polled instead of sleeping would
    // return well under the 80 ms bound; the 900 ms bound shows that the posted work ended the
    // wait.
    EXPECT_GE(elapsed, 80.0);
    EXPECT_LT(elapsed, 900.0);

    start = Clock::now();
    ZelEventLoop_processEvent(ZelEventLoop_doNotWait);
    EXPECT_LT(millisecondsSince(start), 50.0);
}

namespace {

// A window-event pump standing in for glfwWaitEventsTimeout and glfwPostEmptyEvent.
std::mutex pumpMutex;
std::condition_variable pumpCondition;
bool pumpWoken = false;
std::atomic<int> pumpWaits{0};

// A positive timeout counts one wait and sleeps until fakeWaker sets pumpWoken or the timeout
// passes; a zero timeout only polls. Both paths clear the flag, so each later wait needs a new
// wake.
void fakePump(double timeoutSeconds)
{
    std::unique_lock<std::mutex> lock(pumpMutex);
    if (timeoutSeconds > 0)
    {
        ++pumpWaits;
        pumpCondition.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [] { return pumpWoken; });
    }
    pumpWoken = false;
}

// The flag is set under the mutex before notifying, so a pump that has not yet begun its wait
// still sees the wake through the predicate.
void fakeWaker()
{
    std::lock_guard<std::mutex> lock(pumpMutex);
    pumpWoken = true;
    pumpCondition.notify_all();
}

}  // namespace

TEST(EventLoop, MainQueueWorkWakesAWaitingWindowEventPump)
{
    ZelEventLoop_setWindowEventPump(fakePump, fakeWaker);
    pumpWaits = 0;
    std::atomic<bool> ran{false};
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        zel_dispatch_async(zel_dispatch_get_main_queue(), [&] { ran = true; });
    });
    Clock::time_point start = Clock::now();
    ZelEventLoop_processEvent(0);
    double elapsed = millisecondsSince(start);
    poster.join();
    ZelEventLoop_setWindowEventPump(nullptr, nullptr);

    // Exactly one pump wait shows that the loop slept in the pump, and the elapsed bound shows
    // that the posted work woke it.
    EXPECT_EQ(pumpWaits, 1);
    EXPECT_TRUE(ran);
    EXPECT_LT(elapsed, 900.0) << "the pump waited for its time-out instead of being woken";
}

namespace {

zel_dispatch_semaphore_t stopRelease;
std::atomic<int> stopCalls{0};

// Blocks until the test signals stopRelease, modelling a slow stop, so the test can show that the
// request returns without waiting for the handler.
void slowStop()
{
    ++stopCalls;
    zel_dispatch_semaphore_wait(stopRelease, ZEL_DISPATCH_TIME_FOREVER);
}

std::atomic<int> quickStopCalls{0};

void quickStop()
{
    ++quickStopCalls;
}

// Polls `done` every millisecond until it holds or the given time passes; unlike runLoopUntil, it
// does not run the event loop.
template <class Predicate>
bool waitFor(Predicate done, int milliseconds)
{
    Clock::time_point start = Clock::now();
    while (!done())
    {
        if (millisecondsSince(start) > milliseconds)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

TEST(App, StopRequestPostsTheStopAndReturnsAtOnce)
{
    stopRelease = zel_dispatch_semaphore_create(0);
    stopCalls = 0;
    ZelApp_setStopHandler(slowStop);

    // The request comes from another thread, as from a quit key's node, while the loop waits;
    // the stop handler blocks, as stopping a composition does.
    double callMilliseconds = 0;
    std::thread requester([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Clock::time_point start = Clock::now();
        ZelStopComposition();
        callMilliseconds = millisecondsSince(start);
    });
    Clock::time_point start = Clock::now();
    ZelEventLoop_processEvent(0);
    EXPECT_LT(millisecondsSince(start), 900.0) << "the loop was not woken by the request";
    requester.join();
    EXPECT_LT(callMilliseconds, 500.0);
    EXPECT_TRUE(ZelApp_isStopRequested());
    EXPECT_TRUE(waitFor([] { return stopCalls == 1; }, 10000)) << "the stop handler never ran";

    ZelApp_setStopHandler(nullptr);
    // Signalling lets the blocked slowStop return; without it, the thread running the handler
    // would stay blocked after the test ends.
    zel_dispatch_semaphore_signal(stopRelease);  // the stop handler may now finish
}

TEST(App, SignalsAskForAStopThatWaitsWhileTerminationIsDisabled)
{
    quickStopCalls = 0;
    ZelApp_setStopHandler(quickStop);
    ZelEventLoop_installSignalHandlers();

    ZelDisableTermination();
    // raise delivers the signal to this thread, and the 100 ms sleep gives a stop that wrongly got
    // through time to reach the handler before the count is checked.
    raise(SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(quickStopCalls, 0) << "a termination request got through while disabled";
    ZelEnableTermination();
    EXPECT_TRUE(waitFor([] { return quickStopCalls == 1; }, 10000));

    raise(SIGINT);
    EXPECT_TRUE(waitFor([] { return quickStopCalls == 2; }, 10000));

    {
        ZelLogCapture log;
        // Disables and enables are balanced at this point, so this enable is one too many and is
        // reported through the log.
        ZelEnableTermination();
        EXPECT_TRUE(log.contains("Error: Termination was enabled more often than it was disabled."));
    }
    ZelApp_setStopHandler(nullptr);
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
}

namespace {

std::atomic<int> initializations{0};
std::atomic<bool> initializedOnMain{false};

void countInitialization()
{
    ++initializations;
    initializedOnMain = ZelApp_isMainThread();
}

}  // namespace

TEST(App, InitRunsTheInitializerOnceOnTheMainThread)
{
    ZelApp_setInitializer(countInitialization);
    std::atomic<bool> done{false};
    zel_dispatch_async(pool(), [&] {
        // Both calls come from a pool thread while the initializer must run on the main thread, so
        // it can run only while runLoopUntil drives the loop; the later calls, with either flag,
        // must not run it again.
        ZelApp_init(true);
        ZelApp_init(false);
        done = true;
        ZelEventLoop_wake();
    });
    ASSERT_TRUE(runLoopUntil([&] { return done.load(); }));
    ZelApp_init(true);
    EXPECT_EQ(initializations, 1);
    EXPECT_TRUE(initializedOnMain);
}
