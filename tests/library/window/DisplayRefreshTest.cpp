// The display refresh's link: its clock, its triggers and its stop handshake.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "ZelTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "library/ZelDisplayRefresh.h"

namespace {

// Guards triggerSeconds, which the trigger fills on the link's own thread while the test reads it
// from the main thread.
std::mutex secondsMutex;
std::vector<double> triggerSeconds;
// Atomic because the callback runs on the link's thread and the test reads both values afterwards
// without the mutex.
std::atomic<int> callbackCalls{0};
std::atomic<void *> callbackContext{nullptr};

void trigger(double seconds)
{
    std::lock_guard<std::mutex> lock(secondsMutex);
    triggerSeconds.push_back(seconds);
}

void callback(void *context, double)
{
    callbackContext = context;
    ++callbackCalls;
}

size_t triggerCount()
{
    std::lock_guard<std::mutex> lock(secondsMutex);
    return triggerSeconds.size();
}

// Polls `done` once a millisecond and returns false after five seconds, so a stalled link fails
// the assertion instead of hanging the test.
bool waitFor(const std::function<bool()> &done)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

TEST(DisplayRefresh, DisablingWithoutARunningLinkReturnsAtOnce)
{
    ZelDisplayRefresh refresh = ZelDisplayRefresh_make(nullptr);
    ZelRetain(refresh);
    // Disabling before any enable must return at once, with no link to stop and nothing to wait
    // for.
    ZelDisplayRefresh_disableTriggers(refresh);
    // With neither trigger nor callback the link runs and calls nothing.
    ZelDisplayRefresh_enableTriggers(refresh, nullptr, nullptr);
    // Lets the link run some refreshes with null functions before it is stopped.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    ZelDisplayRefresh_disableTriggers(refresh);
    // A second disable, after the link has already stopped, must also return at once.
    ZelDisplayRefresh_disableTriggers(refresh);
    ZelRelease(refresh);
}

TEST(DisplayRefresh, CallsTheTriggerThenTheCallbackUntilDisabled)
{
    int context = 0;
    // The globals outlive each test, so they are reset before the link starts.
    triggerSeconds.clear();
    callbackCalls = 0;
    ZelDisplayRefresh refresh = ZelDisplayRefresh_make(&context);
    ZelRetain(refresh);
    ZelDisplayRefresh_enableTriggers(refresh, trigger, callback);
    ASSERT_TRUE(waitFor([] { return triggerCount() >= 4; }));
    // Once disable returns, no further trigger may run; the 60 ms sleep gives a late trigger time
    // to show up in the count.
    ZelDisplayRefresh_disableTriggers(refresh);
    size_t calls = triggerCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(triggerCount(), calls) << "a trigger came after disable returned";
    EXPECT_EQ(callbackContext.load(), &context);
    // Each trigger is followed by one callback, and disable waits for that callback too, so the
    // two counts match exactly.
    EXPECT_EQ(size_t(callbackCalls.load()), calls);

    std::lock_guard<std::mutex> lock(secondsMutex);
    EXPECT_EQ(triggerSeconds[0], 0.0) << "the first refresh reports 0 seconds";
    for (size_t i = 1; i < triggerSeconds.size(); ++i)
    {
        // Consecutive trigger times must differ by more than 1 ms and less than half a second.
        double period = triggerSeconds[i] - triggerSeconds[i - 1];
        EXPECT_GT(period, 0.001);  // at most 1000 Hz
        EXPECT_LT(period, 0.5);
    }
    ZelRelease(refresh);
}
