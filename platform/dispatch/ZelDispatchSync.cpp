// Dispatch's waits and their time: groups, semaphores, once-only work, and dispatch times.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "floor/ZelModule.h"
#include "platform/dispatch/ZelDispatch.h"
#include "platform/dispatch/ZelDispatchInternal.h"

ZEL_MODULE_LOG_NAME()

using namespace ZelDispatchDetail;

namespace ZelDispatchDetail {

uint64_t nowNanoseconds()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

uint64_t absoluteNanoseconds(zel_dispatch_time_t when)
{
    return when == ZEL_DISPATCH_TIME_NOW ? nowNanoseconds() : when;
}

}  // namespace ZelDispatchDetail

// Groups and semaphores.

struct ZelDispatchGroup
{
    static constexpr uint64_t oneReference = uint64_t(1) << 32;
    static constexpr uint64_t countMask = oneReference - 1;

    // The references (high half) and the items entered and not yet left (low half) in one word:
    // the group lives while either is above 0, so that work in the group needs no reference of
    // its own and entering or leaving is one atomic operation. Changed without the lock; the
    // count's return to 0 is handled under it.
    std::atomic<uint64_t> state{oneReference};
    std::mutex mutex;
    std::condition_variable condition;
    uint64_t emptied = 0;  // how many times the count has come back to 0
    std::vector<std::pair<zel_dispatch_queue_t, Work>> notifications;
};

struct ZelDispatchSemaphore : ZelDispatchDetail::Object
{
    std::mutex mutex;
    std::condition_variable condition;
    long value = 0;
    long waiters = 0;  // threads in a wait
    long wakeups = 0;  // signals handed to waiting threads and not yet taken
};

namespace {

std::chrono::steady_clock::time_point steadyTime(uint64_t nanoseconds)
{
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(nanoseconds));
}

/// Waits on `condition` until `done` holds or the dispatch time `timeout` passes.
template <class Predicate>
bool waitUntil(std::condition_variable &condition, std::unique_lock<std::mutex> &lock, zel_dispatch_time_t timeout,
               Predicate done)
{
    if (done())
        return true;
    if (timeout == ZEL_DISPATCH_TIME_FOREVER)
    {
        ZelDispatchBlockingScope blocking;
        condition.wait(lock, done);
        return true;
    }
    uint64_t deadline = absoluteNanoseconds(timeout);
    if (deadline <= nowNanoseconds())
        return false;
    ZelDispatchBlockingScope blocking;
    return condition.wait_until(lock, steadyTime(deadline), done);
}

// Never destroyed, like the pool: once-only work may run on a worker while the process exits.
struct OnceWaiters
{
    std::mutex mutex;
    std::condition_variable condition;
};

OnceWaiters &onceWaiters()
{
    static OnceWaiters *waiters = new OnceWaiters;
    return *waiters;
}

}  // namespace

// Time.

zel_dispatch_time_t zel_dispatch_time(zel_dispatch_time_t when, int64_t deltaNanoseconds)
{
    if (when == ZEL_DISPATCH_TIME_FOREVER)
        return ZEL_DISPATCH_TIME_FOREVER;
    uint64_t base = absoluteNanoseconds(when);
    if (deltaNanoseconds < 0)
    {
        uint64_t back = uint64_t(-(deltaNanoseconds + 1)) + 1;
        return back >= base ? 1 : base - back;
    }
    if (uint64_t(deltaNanoseconds) >= ZEL_DISPATCH_TIME_FOREVER - base)
        return ZEL_DISPATCH_TIME_FOREVER - 1;
    return base + uint64_t(deltaNanoseconds);
}

zel_dispatch_time_t zel_dispatch_walltime(const struct timespec *when, int64_t deltaNanoseconds)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    auto nanoseconds = [](const struct timespec &t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
    int64_t ahead = (when ? nanoseconds(*when) - nanoseconds(now) : 0) + deltaNanoseconds;
    return zel_dispatch_time(ZEL_DISPATCH_TIME_NOW, ahead);
}

// Groups.

zel_dispatch_group_t zel_dispatch_group_create(void)
{
    return new ZelDispatchGroup;
}

static uint64_t countOf(zel_dispatch_group_t group)
{
    return group->state.load(std::memory_order_acquire) & ZelDispatchGroup::countMask;
}

static void releaseGroup(zel_dispatch_group_t group)
{
    if (group->state.fetch_sub(ZelDispatchGroup::oneReference, std::memory_order_acq_rel) == ZelDispatchGroup::oneReference)
        delete group;
}

void zel_dispatch_group_enter(zel_dispatch_group_t group)
{
    group->state.fetch_add(1, std::memory_order_relaxed);
}

void zel_dispatch_group_leave(zel_dispatch_group_t group)
{
    uint64_t state = group->state.load(std::memory_order_relaxed);
    for (;;)
    {
        uint64_t count = state & ZelDispatchGroup::countMask;
        if (count == 0)
        {
            ZelLogHere("Error: A dispatch group was left more often than it was entered.");
            return;
        }
        if (count == 1)
            break;
        if (group->state.compare_exchange_weak(state, state - 1, std::memory_order_acq_rel))
            return;
    }
    // The last item, as it seems: the count returns to 0 and the group is marked emptied under one
    // lock. A leave held up between the two would otherwise mark a later round emptied, and wake
    // a wait that began after this round had ended before its own round's work has left.
    std::vector<std::pair<zel_dispatch_queue_t, Work>> notifications;
    {
        std::lock_guard<std::mutex> lock(group->mutex);
        state = group->state.load(std::memory_order_relaxed);
        for (;;)
        {
            uint64_t count = state & ZelDispatchGroup::countMask;
            if (count == 0)
            {
                ZelLogHere("Error: A dispatch group was left more often than it was entered.");
                return;
            }
            if (count > 1)
            {
                // Entered again meanwhile: not the last item after all.
                if (group->state.compare_exchange_weak(state, state - 1, std::memory_order_acq_rel))
                    return;
                continue;
            }
            // The last item: it takes a reference for the time it reports the group empty.
            if (group->state.compare_exchange_weak(state, state - 1 + ZelDispatchGroup::oneReference,
                                                   std::memory_order_acq_rel))
                break;
        }
        ++group->emptied;
        group->condition.notify_all();
        notifications.swap(group->notifications);
    }
    for (auto &[queue, work] : notifications)
    {
        submit(queue, std::move(work), false);
        zel_dispatch_release(queue);
    }
    releaseGroup(group);
}

long zel_dispatch_group_wait(zel_dispatch_group_t group, zel_dispatch_time_t timeout)
{
    std::unique_lock<std::mutex> lock(group->mutex);
    uint64_t emptied = group->emptied;
    return waitUntil(group->condition, lock, timeout,
                     [&] { return countOf(group) == 0 || group->emptied != emptied; })
               ? 0
               : 1;
}

static void groupNotify(zel_dispatch_group_t group, zel_dispatch_queue_t queue, Work &&work)
{
    {
        std::lock_guard<std::mutex> lock(group->mutex);
        if (countOf(group) > 0)
        {
            zel_dispatch_retain(queue);
            group->notifications.emplace_back(queue, std::move(work));
            return;
        }
    }
    submit(queue, std::move(work), false);
}

void zel_dispatch_group_notify(zel_dispatch_group_t group, zel_dispatch_queue_t queue, zel_dispatch_block_t block)
{
    groupNotify(group, queue, Work(std::move(block)));
}

void zel_dispatch_group_notify_f(zel_dispatch_group_t group, zel_dispatch_queue_t queue, void *context,
                                 zel_dispatch_function_t function)
{
    groupNotify(group, queue, Work(function, context));
}

void zel_dispatch_group_async(zel_dispatch_group_t group, zel_dispatch_queue_t queue, zel_dispatch_block_t block)
{
    zel_dispatch_group_enter(group);
    zel_dispatch_async(queue, [group, block = std::move(block)] {
        block();
        zel_dispatch_group_leave(group);
    });
}

void zel_dispatch_group_async_f(zel_dispatch_group_t group, zel_dispatch_queue_t queue, void *context,
                                zel_dispatch_function_t function)
{
    zel_dispatch_group_enter(group);
    submit(queue, Work(function, context, group), false);
}

void ZelDispatchDetail::finishGroupWork(ZelDispatchGroup *group)
{
    zel_dispatch_group_leave(group);
}

// Semaphores.

zel_dispatch_semaphore_t zel_dispatch_semaphore_create(long value)
{
    if (value < 0)
        return nullptr;
    auto *semaphore = new ZelDispatchSemaphore;
    semaphore->value = value;
    return semaphore;
}

long zel_dispatch_semaphore_wait(zel_dispatch_semaphore_t semaphore, zel_dispatch_time_t timeout)
{
    std::unique_lock<std::mutex> lock(semaphore->mutex);
    if (semaphore->value > 0)
    {
        --semaphore->value;
        return 0;
    }
    ++semaphore->waiters;
    bool woken = waitUntil(semaphore->condition, lock, timeout, [&] { return semaphore->wakeups > 0; });
    --semaphore->waiters;
    if (!woken)
        return 1;
    --semaphore->wakeups;
    return 0;
}

long zel_dispatch_semaphore_signal(zel_dispatch_semaphore_t semaphore)
{
    std::lock_guard<std::mutex> lock(semaphore->mutex);
    if (semaphore->waiters > semaphore->wakeups)
    {
        ++semaphore->wakeups;
        semaphore->condition.notify_one();
        return 1;
    }
    ++semaphore->value;
    return 0;
}

// Once.

void zel_dispatch_once_f(zel_dispatch_once_t *predicate, void *context, zel_dispatch_function_t function)
{
    enum : long
    {
        notStarted = 0,
        running = 1,
        done = 2
    };
    std::atomic_ref<long> state(*predicate);
    if (state.load(std::memory_order_acquire) == done)
        return;
    long expected = notStarted;
    if (state.compare_exchange_strong(expected, running, std::memory_order_acq_rel))
    {
        function(context);
        OnceWaiters &waiters = onceWaiters();
        {
            std::lock_guard<std::mutex> lock(waiters.mutex);
            state.store(done, std::memory_order_release);
        }
        waiters.condition.notify_all();
        return;
    }
    ZelDispatchBlockingScope blocking;
    OnceWaiters &waiters = onceWaiters();
    std::unique_lock<std::mutex> lock(waiters.mutex);
    waiters.condition.wait(lock, [&] { return state.load(std::memory_order_acquire) == done; });
}

void zel_dispatch_once(zel_dispatch_once_t *predicate, const zel_dispatch_block_t &block)
{
    zel_dispatch_once_f(predicate, const_cast<zel_dispatch_block_t *>(&block), invokeBlock);
}

// Reference counting.

void zel_dispatch_retain(zel_dispatch_group_t object)
{
    if (object)
        object->state.fetch_add(ZelDispatchGroup::oneReference, std::memory_order_relaxed);
}
void zel_dispatch_retain(zel_dispatch_semaphore_t object)
{
    if (object)
        object->retain();
}
void zel_dispatch_release(zel_dispatch_group_t object)
{
    if (object)
        releaseGroup(object);
}
void zel_dispatch_release(zel_dispatch_semaphore_t object)
{
    if (object)
        object->release();
}
