/*
 * These tests cover the zel_dispatch layer: serial and concurrent queues, barriers, groups,
 * semaphores, timers, delayed work, once, and the main queue. They check the order of work, what
 * runs together, timeouts, and how long queues, groups and sources live after release.
 * inMilliseconds turns a count of milliseconds into a dispatch time from now, and
 * millisecondsSince measures elapsed time on a steady clock. Each test creates and releases its
 * own objects, except the shared global queue and main queue. Pool growth is run twice, once with
 * dispatch waits and once with plain waits.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "ZelTestSupport.h"
#include "platform/dispatch/ZelDispatch.h"

namespace {

using Clock = std::chrono::steady_clock;

// One millisecond in the nanosecond units that zel_dispatch_time takes.
constexpr int64_t millisecond = int64_t(ZEL_NSEC_PER_MSEC);

zel_dispatch_time_t inMilliseconds(int64_t milliseconds)
{
    // For example, 40 gives the dispatch time 40,000,000 ns after now.
    return zel_dispatch_time(ZEL_DISPATCH_TIME_NOW, milliseconds * millisecond);
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

// Queues 500 items on a serial queue and checks that no two run at once, that they run in the
// order queued, and that a later sync runs on the calling thread after all of them.
TEST(Dispatch, SerialQueueRunsItemsInOrderOneAtATimeAndSyncRunsAfterThemOnTheCaller)
{
    zel_dispatch_queue_t queue = zel_dispatch_queue_create("test.serial", ZEL_DISPATCH_QUEUE_SERIAL);
    constexpr int count = 500;
    std::vector<int> order;  // written only by the queue's items
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < count; ++i)
        zel_dispatch_async(queue, [&, i] {
            // A nonzero previous count means another item was still running, which a serial queue
            // must never allow.
            if (inside.fetch_add(1) != 0)
                overlapped = true;
            // Every 50th item sleeps 1 ms so any overlap has time to show.
            if (i % 50 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            order.push_back(i);
            inside.fetch_sub(1);
        });

    std::thread::id ranOn;
    size_t seenBySync = 0;
    zel_dispatch_sync(queue, [&] {
        ranOn = std::this_thread::get_id();
        // The sync block must see all 500 items done, since it was queued after them.
        seenBySync = order.size();
        EXPECT_STREQ(zel_dispatch_queue_get_label(ZEL_DISPATCH_CURRENT_QUEUE_LABEL), "test.serial");
    });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(seenBySync, size_t(count));
    EXPECT_FALSE(overlapped);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(order[size_t(i)], i);

    // Work queued after a sync still runs, in order, after it.
    int after = 0;
    zel_dispatch_async(queue, [&] { after = 1; });
    zel_dispatch_sync(queue, [&] { after *= 2; });
    // The async item must run before the sync: 1 doubled gives 2, whereas the other order would
    // give 0 doubled, then 1.
    EXPECT_EQ(after, 2);
    zel_dispatch_release(queue);
}

// A serial queue released right after 200 items are queued must still run them all; the group wait
// returns 0 once they have left, within 10 s.
TEST(Dispatch, ReleasedQueueFinishesItsWork)
{
    zel_dispatch_group_t group = zel_dispatch_group_create();
    std::atomic<int> ran{0};
    zel_dispatch_queue_t queue = zel_dispatch_queue_create("test.released", ZEL_DISPATCH_QUEUE_SERIAL);
    for (int i = 0; i < 200; ++i)
        zel_dispatch_group_async(group, queue, [&] { ++ran; });
    zel_dispatch_release(queue);
    EXPECT_EQ(zel_dispatch_group_wait(group, inMilliseconds(10000)), 0);
    EXPECT_EQ(ran, 200);
    zel_dispatch_release(group);
}

TEST(Dispatch, ConcurrentQueueRunsItemsTogetherAndBarriersAlone)
{
    zel_dispatch_queue_t queue = zel_dispatch_queue_create("test.concurrent", ZEL_DISPATCH_QUEUE_CONCURRENT);
    std::mutex mutex;
    std::condition_variable condition;
    int arrived = 0;
    std::atomic<int> running{0};
    std::atomic<int> finishedBeforeBarrier{0};
    std::atomic<bool> barrierDone{false}, barrierSawOthers{false}, laterStartedEarly{false};

    // Two items that only finish once both have started: they must run at the same time.
    for (int i = 0; i < 2; ++i)
        zel_dispatch_async(queue, [&] {
            ++running;
            std::unique_lock<std::mutex> lock(mutex);
            ++arrived;
            condition.notify_all();
            // Each item waits until both have arrived, which can only happen if they run at the
            // same time. The 10 s limit keeps the test from hanging otherwise.
            condition.wait_for(lock, std::chrono::seconds(10), [&] { return arrived == 2; });
            lock.unlock();
            ++finishedBeforeBarrier;
            --running;
        });
    zel_dispatch_barrier_async(queue, [&] {
        // The barrier must start only after both items have finished and while nothing else runs.
        if (running != 0 || finishedBeforeBarrier != 2)
            barrierSawOthers = true;
        // Holds the barrier 20 ms so a later item started too early would see barrierDone still
        // false.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        barrierDone = true;
    });
    for (int i = 0; i < 4; ++i)
        zel_dispatch_async(queue, [&] {
            if (!barrierDone)
                laterStartedEarly = true;
        });
    // An empty barrier sync returns only after all earlier work, so the flags are final when read.
    zel_dispatch_barrier_sync(queue, [] {});

    EXPECT_EQ(arrived, 2);
    EXPECT_FALSE(barrierSawOthers);
    EXPECT_FALSE(laterStartedEarly);
    zel_dispatch_release(queue);
}

// Trigger and chain workers block while other pool work runs: a parent chain waits for its
// child's chains, chains wait for node locks. Each job here waits for the last one, so the
// pool must keep adding threads until the last job runs, whether the jobs wait in this
// layer's waits or in plain ones the pool cannot see.
class DispatchPoolGrowth : public testing::TestWithParam<bool>
{
};

// Every job but the last blocks until the last runs, so all jobs must run at once and the pool
// must reach at least that many threads. For example, with 8 hardware threads and 4 pool threads
// kept: 2 × 8 + 8 + 4 = 28 jobs.
TEST_P(DispatchPoolGrowth, JobsWaitingForALaterJobAllFinish)
{
    const bool plainWait = GetParam();
    // More jobs than threads the pool has kept from earlier tests, so that it has to grow.
    const int jobs = 2 * int(std::max(1u, std::thread::hardware_concurrency())) + 8 +
                     int(ZelDispatch_getPoolThreadCount());

    zel_dispatch_group_t gate = zel_dispatch_group_create();
    // The gate is entered once and left only by the last job, so group waits on it block until
    // then.
    zel_dispatch_group_enter(gate);
    std::mutex mutex;
    std::condition_variable condition;
    bool open = false;

    zel_dispatch_group_t finished = zel_dispatch_group_create();
    zel_dispatch_queue_t pool = zel_dispatch_get_global_queue(ZEL_DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
    for (int i = 0; i < jobs; ++i)
    {
        bool last = i == jobs - 1;
        zel_dispatch_group_async(finished, pool, [&, last] {
            if (last)
            {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    // Set under the mutex before notify, so a plain waiter cannot miss the
                    // opening.
                    open = true;
                }
                condition.notify_all();
                zel_dispatch_group_leave(gate);
            }
            else if (plainWait)
            {
                std::unique_lock<std::mutex> lock(mutex);
                condition.wait(lock, [&] { return open; });
            }
            else
                zel_dispatch_group_wait(gate, ZEL_DISPATCH_TIME_FOREVER);
        });
    }
    EXPECT_EQ(zel_dispatch_group_wait(finished, inMilliseconds(20000)), 0);
    // All jobs were running at once at the end, so the pool must have grown to at least their
    // number.
    EXPECT_GE(ZelDispatch_getPoolThreadCount(), unsigned(jobs));
    zel_dispatch_release(finished);
    zel_dispatch_release(gate);
}

INSTANTIATE_TEST_SUITE_P(Dispatch, DispatchPoolGrowth, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                             // Names the two runs after the kind of wait the blocked jobs use.
                             return info.param ? "PlainWait" : "DispatchWait";
                         });

TEST(Dispatch, SemaphoreSignalledFromAnotherThread)
{
    // A count of 0, so the first wait blocks until the other thread signals after 20 ms.
    zel_dispatch_semaphore_t semaphore = zel_dispatch_semaphore_create(0);

    std::thread signaller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        zel_dispatch_semaphore_signal(semaphore);
    });
    EXPECT_EQ(zel_dispatch_semaphore_wait(semaphore, inMilliseconds(10000)), 0);
    signaller.join();

    // Nobody signals: the wait runs out, and not before its time.
    Clock::time_point start = Clock::now();
    EXPECT_NE(zel_dispatch_semaphore_wait(semaphore, inMilliseconds(30)), 0);
    // 25 ms rather than 30 leaves slack for clock granularity.
    EXPECT_GE(millisecondsSince(start), 25.0);

    // A signal with nobody waiting is kept for the next wait.
    EXPECT_EQ(zel_dispatch_semaphore_signal(semaphore), 0);
    // The kept signal lets one immediate wait through; the second finds the count back at 0 and
    // fails.
    EXPECT_EQ(zel_dispatch_semaphore_wait(semaphore, ZEL_DISPATCH_TIME_NOW), 0);
    EXPECT_NE(zel_dispatch_semaphore_wait(semaphore, ZEL_DISPATCH_TIME_NOW), 0);

    // A negative starting count is refused with a null semaphore.
    EXPECT_EQ(zel_dispatch_semaphore_create(-1), nullptr);
    zel_dispatch_release(semaphore);
}

TEST(Dispatch, GroupWaitAndNotifyFollowTheLastLeave)
{
    zel_dispatch_group_t group = zel_dispatch_group_create();
    zel_dispatch_queue_t queue = zel_dispatch_queue_create("test.notify", ZEL_DISPATCH_QUEUE_SERIAL);
    zel_dispatch_semaphore_t notified = zel_dispatch_semaphore_create(0);
    std::atomic<int> left{0};
    int seenByNotify = -1;

    // The group is entered by hand so it is not empty, which makes the 10 ms wait time out and
    // holds the notify back.
    zel_dispatch_group_enter(group);
    zel_dispatch_group_notify(group, queue, [&] {
        seenByNotify = left;
        zel_dispatch_semaphore_signal(notified);
    });
    EXPECT_NE(zel_dispatch_group_wait(group, inMilliseconds(10)), 0);
    for (int i = 0; i < 10; ++i)
        zel_dispatch_group_async(group, zel_dispatch_get_global_queue(0, 0), [&] { ++left; });
    // Only this leave, after the ten async items, can empty the group, so the wait and the notify
    // both come after all ten.
    zel_dispatch_group_leave(group);
    EXPECT_EQ(zel_dispatch_group_wait(group, ZEL_DISPATCH_TIME_FOREVER), 0);
    EXPECT_EQ(left, 10);
    ASSERT_EQ(zel_dispatch_semaphore_wait(notified, inMilliseconds(10000)), 0);
    EXPECT_EQ(seenByNotify, 10);

    // Leaving an empty group is a caller's fault: logged, and the group stays empty.
    {
        ZelLogCapture log;
        zel_dispatch_group_leave(group);
        EXPECT_TRUE(log.contains("Error: A dispatch group was left more often than it was entered."));
    }
    // After the extra leave the group still counts as empty, so an immediate wait succeeds.
    EXPECT_EQ(zel_dispatch_group_wait(group, ZEL_DISPATCH_TIME_NOW), 0);

    zel_dispatch_release(notified);
    zel_dispatch_release(queue);
    zel_dispatch_release(group);
}

TEST(Dispatch, AGroupUsedAgainWaitsForItsOwnLeave)
{
    // A group entered and waited on over and over, as an instance's event group is: a wait
    // returns only after the leave of the round it waits for, never on the late end of an
    // earlier round's leave. Threads polling the group beside it hold a leave up now and then.
    zel_dispatch_group_t group = zel_dispatch_group_create();
    // Three threads poll the group with immediate waits for the whole loop.
    std::atomic<bool> polling{true};
    std::vector<std::thread> pollers;
    for (int i = 0; i < 3; ++i)
        pollers.emplace_back([&] {
            while (polling.load(std::memory_order_relaxed))
                zel_dispatch_group_wait(group, ZEL_DISPATCH_TIME_NOW);
        });
    std::atomic<long> done{0};
    long early = 0, round = 0;
    // Rounds run for about one second. Each round enters, has a pool item record the round number
    // and leave, then waits.
    for (Clock::time_point end = Clock::now() + std::chrono::milliseconds(1000); Clock::now() < end;)
    {
        ++round;
        zel_dispatch_group_enter(group);
        zel_dispatch_async(zel_dispatch_get_global_queue(0, 0), [&, round] {
            done = round;
            zel_dispatch_group_leave(group);
        });
        zel_dispatch_group_wait(group, ZEL_DISPATCH_TIME_FOREVER);
        // Counts waits that returned before their own round's item stored its number.
        early += done.load() != round;
    }
    polling = false;
    for (std::thread &poller : pollers)
        poller.join();
    EXPECT_EQ(early, 0) << early << " of " << round << " waits returned before their round's leave";
    zel_dispatch_release(group);
}

// Work in a group keeps the group until it has left, even when its creator lets the group go
// at once: the group goes with its last item, after that item has reported it empty.
TEST(Dispatch, GroupLetGoWithWorkPendingLastsUntilTheWorkHasLeft)
{
    // 2000 groups, each with two counting items and a notify, released right after queuing; all
    // work and notifies must still happen.
    constexpr int groups = 2000;
    std::atomic<int> ran{0}, notified{0};
    // Adds one to the atomic counter passed as the context.
    auto count = [](void *counter) { static_cast<std::atomic<int> *>(counter)->fetch_add(1); };
    zel_dispatch_queue_t pool = zel_dispatch_get_global_queue(0, 0);
    for (int i = 0; i < groups; ++i)
    {
        zel_dispatch_group_t group = zel_dispatch_group_create();
        zel_dispatch_group_async_f(group, pool, &ran, count);
        zel_dispatch_group_async_f(group, pool, &ran, count);
        zel_dispatch_group_notify_f(group, pool, &notified, count);
        zel_dispatch_release(group);
    }
    Clock::time_point start = Clock::now();
    // Polls up to 20 s for every notify.
    while (notified < groups && millisecondsSince(start) < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Two items per group: 4000 runs in all.
    EXPECT_EQ(ran, 2 * groups);
    EXPECT_EQ(notified, groups);
}

TEST(Dispatch, RepeatingTimerFiresUntilCancelled)
{
    zel_dispatch_queue_t queue = zel_dispatch_queue_create("test.timer", ZEL_DISPATCH_QUEUE_SERIAL);
    zel_dispatch_source_t timer = zel_dispatch_source_create(ZEL_DISPATCH_SOURCE_TYPE_TIMER, 0, 0, queue);
    zel_dispatch_semaphore_t fired = zel_dispatch_semaphore_create(0);
    zel_dispatch_semaphore_t cancelled = zel_dispatch_semaphore_create(0);
    std::atomic<int> fires{0};
    // Starts now, repeats every 5 ms with 1 ms leeway.
    zel_dispatch_source_set_timer(timer, ZEL_DISPATCH_TIME_NOW, 5 * ZEL_NSEC_PER_MSEC, ZEL_NSEC_PER_MSEC);
    zel_dispatch_source_set_event_handler(timer, [&] {
        ++fires;
        zel_dispatch_semaphore_signal(fired);
    });
    zel_dispatch_source_set_cancel_handler(timer, [&] { zel_dispatch_semaphore_signal(cancelled); });

    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Nothing fires in the 20 ms before resume.
    EXPECT_EQ(fires, 0) << "a timer starts suspended";
    zel_dispatch_resume(timer);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(zel_dispatch_semaphore_wait(fired, inMilliseconds(10000)), 0);

    zel_dispatch_source_cancel(timer);
    // Cancelled at once, even before the cancel handler runs.
    EXPECT_NE(zel_dispatch_source_testcancel(timer), 0);
    ASSERT_EQ(zel_dispatch_semaphore_wait(cancelled, inMilliseconds(10000)), 0);
    int atCancel = fires;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // No fires in the 30 ms after the cancel handler has run.
    EXPECT_EQ(fires, atCancel);

    zel_dispatch_release(timer);
    zel_dispatch_release(cancelled);
    zel_dispatch_release(fired);
    zel_dispatch_release(queue);
}

TEST(Dispatch, OneShotTimerSetAgainFiresOnceFromTheNewStart)
{
    // The pattern of a debounce: each notice restarts the timer; the handler cancels it and
    // the cancel handler lets the source go.
    zel_dispatch_semaphore_t done = zel_dispatch_semaphore_create(0);
    std::atomic<int> fires{0};
    std::atomic<Clock::time_point> firedAt{};
    // A one-shot source: an interval of FOREVER means it fires once.
    zel_dispatch_source_t timer = zel_dispatch_source_create(ZEL_DISPATCH_SOURCE_TYPE_TIMER, 0, 0, nullptr);
    zel_dispatch_retain(timer);  // the test's own reference, so that it may still set the timer
    zel_dispatch_source_set_event_handler(timer, [&, timer] {
        firedAt = Clock::now();
        ++fires;
        zel_dispatch_source_cancel(timer);
    });
    zel_dispatch_source_set_cancel_handler(timer, [&, timer] {
        // Drops the reference from creation; the test's extra one from the retain above is dropped
        // at the end of the test.
        zel_dispatch_release(timer);
        zel_dispatch_semaphore_signal(done);
    });
    zel_dispatch_source_set_timer(timer, inMilliseconds(200), ZEL_DISPATCH_TIME_FOREVER, 0);
    zel_dispatch_resume(timer);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Clock::time_point setAgainAt = Clock::now();
    // Set again 50 ms in, for 200 ms from this moment: the single fire must come at least about
    // 200 ms after this, not 200 ms after the first setting.
    zel_dispatch_source_set_timer(timer, inMilliseconds(200), ZEL_DISPATCH_TIME_FOREVER, 0);

    ASSERT_EQ(zel_dispatch_semaphore_wait(done, inMilliseconds(10000)), 0);
    EXPECT_EQ(fires, 1);
    double sinceSetAgain = std::chrono::duration<double, std::milli>(firedAt.load() - setAgainAt).count();
    // 195 rather than 200 ms leaves slack for clock granularity.
    EXPECT_GE(sinceSetAgain, 195.0);
    zel_dispatch_release(timer);
    zel_dispatch_release(done);
}

TEST(Dispatch, AfterRunsNoEarlierThanAsked)
{
    zel_dispatch_semaphore_t ran = zel_dispatch_semaphore_create(0);
    Clock::time_point start = Clock::now();
    double elapsed = 0;
    zel_dispatch_after(inMilliseconds(40), zel_dispatch_get_global_queue(0, 0), [&] {
        elapsed = millisecondsSince(start);
        zel_dispatch_semaphore_signal(ran);
    });
    ASSERT_EQ(zel_dispatch_semaphore_wait(ran, inMilliseconds(10000)), 0);
    // 38 rather than 40 ms leaves slack for clock granularity.
    EXPECT_GE(elapsed, 38.0);
    zel_dispatch_release(ran);
}

TEST(Dispatch, OnceRunsOnceAndOthersWaitForIt)
{
    // Zero marks the once token as not yet run.
    static zel_dispatch_once_t once = 0;
    std::atomic<int> runs{0};
    std::atomic<int> sawUnfinished{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            zel_dispatch_once(&once, [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ++runs;
            });
            // Any thread returning from zel_dispatch_once before the block finished would see runs
            // still at 0.
            if (runs != 1)
                ++sawUnfinished;
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(sawUnfinished, 0);
}

TEST(Dispatch, SyncOntoTheQueueBeingRunRunsAtOnceAndLogs)
{
    zel_dispatch_queue_t queue = zel_dispatch_queue_create("test.reentry", ZEL_DISPATCH_QUEUE_SERIAL);
    ZelLogCapture log;
    bool inner = false;
    // A sync onto the serial queue from work already running on it cannot wait for itself; the
    // inner block runs at once and an error naming the queue is logged.
    zel_dispatch_sync(queue, [&] { zel_dispatch_sync(queue, [&] { inner = true; }); });
    EXPECT_TRUE(inner);
    EXPECT_TRUE(log.contains("Error: Synchronous work for the queue \"test.reentry\""));
    zel_dispatch_release(queue);
}

TEST(Dispatch, MainQueueRunsOnTheThreadHandedOver)
{
    const pthread_t loader = pthread_self();
    // The thread running the tests starts as the main thread.
    ASSERT_TRUE(ZelDispatch_isMainThread());

    std::atomic<bool> ran{false};
    zel_dispatch_async(zel_dispatch_get_main_queue(), [&] { ran = true; });
    bool mainThereBefore = true, mainThereAfter = false;
    size_t ranThere = 0;
    std::thread other([&] {
        mainThereBefore = ZelDispatch_isMainThread();
        ZelDispatch_setMainThread(pthread_self());
        mainThereAfter = ZelDispatch_isMainThread();
        // After being made main, the other thread drains the main queue and runs exactly the one
        // item queued above.
        ranThere = ZelDispatch_runMainQueue();
    });
    other.join();
    EXPECT_FALSE(mainThereBefore);
    EXPECT_TRUE(mainThereAfter);
    EXPECT_EQ(ranThere, 1u);
    EXPECT_TRUE(ran);
    // Meanwhile the loading thread is not the main thread and runs nothing of the main queue.
    EXPECT_FALSE(ZelDispatch_isMainThread());
    EXPECT_EQ(ZelDispatch_runMainQueue(), 0u);

    // The loading thread is made main again so later tests find it as they expect.
    ZelDispatch_setMainThread(loader);
    EXPECT_TRUE(ZelDispatch_isMainThread());
}
