// Hand-off of work to other threads: asynchronous dispatch onto a serial queue and onto the
// pool, measured as throughput (a burst of empty items, then waiting for all) and as the
// round trip of one item, beside the same work handed to a plain std::thread through a
// mutex, a condition variable and a deque, and beside a thread started per item. The
// synchronous call on an idle serial queue (every trigger-set operation) is measured beside
// a bare mutex.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/dispatch/ZelDispatch.h"

namespace {

// Items per burst; SetItemsProcessed multiplies by it, so the reported rate is per item and not
// per burst.
constexpr int burst = 1000;

/// The least a hand-off to one other thread takes: a locked deque and a condition variable.
class PlainWorker
{
public:
    // The thread starts in the initializer list and runs run() at once. thread is declared after
    // mutex, condition and items, so those three exist before run() can touch them.
    PlainWorker() : thread([this] { run(); }) {}
    ~PlainWorker()
    {
        // An empty function is the stop sign. It is queued behind any work already posted, so that
        // work runs before the thread ends and join returns.
        post(nullptr);
        thread.join();
    }

    void post(std::function<void()> work)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            items.push_back(std::move(work));
        }
        // Notified after the lock is released, so the woken worker does not block on the mutex
        // just freed.
        condition.notify_one();
    }

private:
    void run()
    {
        for (;;)
        {
            std::function<void()> work;
            {
                std::unique_lock<std::mutex> lock(mutex);
                // The predicate covers spurious wakeups and items posted before the worker started
                // waiting.
                condition.wait(lock, [&] { return !items.empty(); });
                work = std::move(items.front());
                items.pop_front();
            }
            if (!work)
                return;
            // Runs with the lock released, so post can queue more items while this one runs.
            work();
        }
    }

    std::mutex mutex;
    std::condition_variable condition;
    std::deque<std::function<void()>> items;
    std::thread thread;
};

/// A one-shot flag that one thread waits for.
struct Done
{
    std::mutex mutex;
    std::condition_variable condition;
    // Cleared again by wait, so one Done serves every iteration of a loop. notify_one means it
    // serves only one waiting thread.
    bool set = false;

    void signal()
    {
        std::lock_guard<std::mutex> lock(mutex);
        set = true;
        condition.notify_one();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        condition.wait(lock, [&] { return set; });
        set = false;
    }
};

void emptyWork(void *) {}

// Shared by all pool threads running countedWork. Relaxed increments are enough, since the
// submitter reads only the count itself.
std::atomic<int> itemsRun{0};

void countedWork(void *)
{
    itemsRun.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

static void SerialQueueAsyncBurst(benchmark::State &state)
{
    zel_dispatch_queue_t queue = zel_dispatch_queue_create("bench.serial", ZEL_DISPATCH_QUEUE_SERIAL);
    for (auto _ : state)
    {
        for (int i = 0; i < burst; ++i)
            zel_dispatch_async_f(queue, nullptr, emptyWork);
        // Queued behind the burst on the serial queue, this synchronous item returns only after
        // all the burst's items have run, so each iteration times the whole burst.
        zel_dispatch_sync_f(queue, nullptr, emptyWork);
    }
    state.SetItemsProcessed(state.iterations() * burst);
    zel_dispatch_release(queue);
}
// Real time, because the work runs on other threads that the main thread's CPU time would not
// include.
BENCHMARK(SerialQueueAsyncBurst)->UseRealTime();

static void SerialQueueAsyncBurstOfBlocks(benchmark::State &state)
{
    zel_dispatch_queue_t queue = zel_dispatch_queue_create("bench.serial", ZEL_DISPATCH_QUEUE_SERIAL);
    int counter = 0;
    for (auto _ : state)
    {
        // counter is only written on the queue's thread during the burst. It is read after the
        // synchronous call below has waited for those writes.
        for (int i = 0; i < burst; ++i)
            zel_dispatch_async(queue, [&counter] { ++counter; });
        zel_dispatch_sync(queue, [] {});
    }
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations() * burst);
    zel_dispatch_release(queue);
}
BENCHMARK(SerialQueueAsyncBurstOfBlocks)->UseRealTime();

static void PoolAsyncBurst(benchmark::State &state)
{
    zel_dispatch_queue_t pool = zel_dispatch_get_global_queue(ZEL_DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
    zel_dispatch_group_t group = zel_dispatch_group_create();
    for (auto _ : state)
    {
        for (int i = 0; i < burst; ++i)
            zel_dispatch_group_async_f(group, pool, nullptr, emptyWork);
        // Waits for exactly the items of this iteration's burst, since every one was added to the
        // group.
        zel_dispatch_group_wait(group, ZEL_DISPATCH_TIME_FOREVER);
    }
    state.SetItemsProcessed(state.iterations() * burst);
    zel_dispatch_release(group);
}
BENCHMARK(PoolAsyncBurst)->UseRealTime();

// The same burst without a group: each item counts itself and the submitter waits for the count.
static void PoolAsyncBurstCounted(benchmark::State &state)
{
    zel_dispatch_queue_t pool = zel_dispatch_get_global_queue(ZEL_DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
    for (auto _ : state)
    {
        // Reset each iteration, so the wait below counts only this burst's items.
        itemsRun = 0;
        for (int i = 0; i < burst; ++i)
            zel_dispatch_async_f(pool, nullptr, countedWork);
        // Spins, yielding, until all 1000 items have counted themselves.
        while (itemsRun.load() < burst)
            std::this_thread::yield();
    }
    state.SetItemsProcessed(state.iterations() * burst);
}
BENCHMARK(PoolAsyncBurstCounted)->UseRealTime();

static void BaselinePlainThreadBurst(benchmark::State &state)
{
    PlainWorker worker;
    Done done;
    int counter = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < burst; ++i)
            worker.post([&counter] { ++counter; });
        // The deque runs items in order, so the signal runs after the burst's last increment.
        worker.post([&done] { done.signal(); });
        done.wait();
    }
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations() * burst);
}
BENCHMARK(BaselinePlainThreadBurst)->UseRealTime();

static void SerialQueueRoundTrip(benchmark::State &state)
{
    zel_dispatch_queue_t queue = zel_dispatch_queue_create("bench.serial", ZEL_DISPATCH_QUEUE_SERIAL);
    Done done;
    for (auto _ : state)
    {
        // One item out and its signal back: the time per iteration is a full hand-off and wake-up
        // in each direction.
        zel_dispatch_async(queue, [&done] { done.signal(); });
        done.wait();
    }
    zel_dispatch_release(queue);
}
BENCHMARK(SerialQueueRoundTrip)->UseRealTime();

static void PoolRoundTrip(benchmark::State &state)
{
    zel_dispatch_queue_t pool = zel_dispatch_get_global_queue(ZEL_DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
    Done done;
    for (auto _ : state)
    {
        zel_dispatch_async(pool, [&done] { done.signal(); });
        done.wait();
    }
}
BENCHMARK(PoolRoundTrip)->UseRealTime();

static void BaselinePlainThreadRoundTrip(benchmark::State &state)
{
    PlainWorker worker;
    Done done;
    for (auto _ : state)
    {
        worker.post([&done] { done.signal(); });
        done.wait();
    }
}
BENCHMARK(BaselinePlainThreadRoundTrip)->UseRealTime();

static void BaselineThreadPerItem(benchmark::State &state)
{
    for (auto _ : state)
    {
        // Creation and join per item, the cost that a queue or a long-lived worker avoids.
        std::thread thread([] {});
        thread.join();
    }
}
BENCHMARK(BaselineThreadPerItem)->UseRealTime();

static void SerialQueueSyncWhenIdle(benchmark::State &state)
{
    zel_dispatch_queue_t queue = zel_dispatch_queue_create("bench.serial", ZEL_DISPATCH_QUEUE_SERIAL);
    int counter = 0;
    for (auto _ : state)
        zel_dispatch_sync(queue, [&counter] { ++counter; });
    benchmark::DoNotOptimize(counter);
    zel_dispatch_release(queue);
}
// CPU time is enough here, since the synchronous call leaves no work behind on another thread.
BENCHMARK(SerialQueueSyncWhenIdle);

static void BaselineMutexLockUnlock(benchmark::State &state)
{
    std::mutex mutex;
    int counter = 0;
    for (auto _ : state)
    {
        // The lock is taken and dropped once per iteration, since the guard ends with the loop
        // body.
        std::lock_guard<std::mutex> lock(mutex);
        ++counter;
    }
    benchmark::DoNotOptimize(counter);
}
BENCHMARK(BaselineMutexLockUnlock);

