// Timer sources and delayed work: one timer thread keeps the deadlines and, when one comes,
// hands the work to its queue.
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "floor/ZelModule.h"
#include "platform/dispatch/ZelDispatch.h"
#include "platform/dispatch/ZelDispatchInternal.h"

// Timer sources and delayed blocks share one timer thread. It keeps actions in a map ordered by
// deadline and then by scheduling order, sleeps until the earliest, and runs each due action
// without its lock. A source arms itself by scheduling a fire. The fire rearms a repeating timer
// and queues one run of the event handler on the source's queue. Flags kept under the source's
// mutex allow at most one run queued or running, and make the cancel handler run once, after any
// run.
ZEL_MODULE(ZelDispatchTimer, "{\"title\":\"ZelDispatchTimer\",\"dependencies\":[]}")

const ZelDispatchSourceType zel_dispatch_source_type_timer = {1};

using namespace ZelDispatchDetail;

namespace {

class TimerThread
{
public:
    // Equal deadlines run in the order scheduled, and the sequence makes every key unique, so
    // unschedule finds exactly one entry.
    typedef std::pair<uint64_t, uint64_t> Key;  // deadline, then order of scheduling

    static TimerThread &shared()
    {
        static TimerThread *timers = new TimerThread;  // never destroyed: its thread runs until exit
        return *timers;
    }

    Key schedule(uint64_t deadline, std::function<void()> action)
    {
        std::lock_guard<std::mutex> lock(mutex);
        Key key(deadline, ++sequence);
        // The thread waits for the current earliest deadline, so only a new earliest entry needs
        // to wake it early.
        bool earliest = entries.empty() || key < entries.begin()->first;
        entries.emplace(key, std::move(action));
        if (earliest)
            condition.notify_one();
        return key;
    }

    /// Drops a scheduled action that has not started; its captures go with it.
    void unschedule(Key key)
    {
        // Declared before the lock, so the dropped action and any reference its captures release
        // are destroyed after the timer mutex is unlocked.
        std::function<void()> dropped;
        std::lock_guard<std::mutex> lock(mutex);
        auto found = entries.find(key);
        if (found == entries.end())
            return;
        dropped = std::move(found->second);
        entries.erase(found);
    }

private:
    TimerThread() { std::thread(&TimerThread::run, this).detach(); }

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;)
        {
            if (entries.empty())
            {
                condition.wait(lock);
                continue;
            }
            uint64_t deadline = entries.begin()->first.first;
            if (deadline > nowNanoseconds())
            {
                // The deadline is read as nanoseconds on the steady clock; a notify from schedule
                // ends the wait early, and the loop then re-reads the earliest entry.
                condition.wait_until(
                    lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline)));
                continue;
            }
            std::function<void()> action = std::move(entries.begin()->second);
            entries.erase(entries.begin());
            // The action runs unlocked so it can schedule, unschedule or take a source's mutex;
            // clearing it before relocking also destroys its captures unlocked.
            lock.unlock();
            action();
            action = nullptr;
            lock.lock();
        }
    }

    std::mutex mutex;
    std::condition_variable condition;
    std::map<Key, std::function<void()>> entries;
    uint64_t sequence = 0;
};

}  // namespace

// A timer source; every field below the mutex is read and written only with that mutex held.
struct ZelDispatchSource : ZelDispatchDetail::Object
{
    zel_dispatch_queue_t queue = nullptr;

    std::mutex mutex;
    std::shared_ptr<const zel_dispatch_block_t> handler;
    zel_dispatch_block_t cancelHandler;
    uint64_t start = 0;
    uint64_t interval = ZEL_DISPATCH_TIME_FOREVER;
    bool timerSet = false;
    bool resumed = false;
    bool canceled = false;
    bool cancelDelivered = false;
    bool handlerQueued = false;   // a run of the event handler waits on the queue
    bool handlerRunning = false;  // the event handler runs now
    bool fireAgain = false;       // fired while the handler ran: run it once more
    bool armed = false;
    uint64_t arming = 0;  // counts the armings, so that a fire of an earlier one is ignored
    TimerThread::Key armedKey{0, 0};

    ~ZelDispatchSource() override { zel_dispatch_release(queue); }
};

namespace {

void fire(ZelDispatchSource *source, uint64_t deadline, uint64_t arming);

/// Schedules the next fire at `deadline`. The scheduled action holds a reference to the
/// source until it has run or been dropped.
void armLocked(ZelDispatchSource *source, uint64_t deadline)
{
    // Paired with the release in held's deleter, which runs when the scheduled action is
    // destroyed, after it ran or when it is unscheduled.
    source->retain();
    std::shared_ptr<ZelDispatchSource> held(source, [](ZelDispatchSource *s) { s->release(); });
    uint64_t arming = ++source->arming;
    source->armedKey = TimerThread::shared().schedule(
        deadline, [held = std::move(held), deadline, arming] { fire(held.get(), deadline, arming); });
    source->armed = true;
}

// Runs with source->mutex held and then takes the timer mutex; the timer thread never holds its
// mutex while a fire takes the source's, so the lock order cannot invert.
void disarmLocked(ZelDispatchSource *source)
{
    if (!source->armed)
        return;
    source->armed = false;
    // The dropped action's reference is never the last one: the caller holds the source.
    TimerThread::shared().unschedule(source->armedKey);
}

// cancelDelivered stops every later path from queuing the cancel handler again; the retain keeps
// the source alive until that handler has run.
void deliverCancelLocked(ZelDispatchSource *source)
{
    source->cancelDelivered = true;
    if (!source->cancelHandler)
        return;
    source->retain();
    zel_dispatch_async(source->queue, [source, handler = std::move(source->cancelHandler)] {
        handler();
        source->release();
    });
}

void runHandler(ZelDispatchSource *source);

// handlerQueued tells fire and cancel that a run is pending; the retain keeps the source alive
// until the queued run returns.
void queueHandlerLocked(ZelDispatchSource *source)
{
    source->handlerQueued = true;
    source->retain();
    zel_dispatch_async(source->queue, [source] {
        runHandler(source);
        source->release();
    });
}

void runHandler(ZelDispatchSource *source)
{
    std::shared_ptr<const zel_dispatch_block_t> handler;
    {
        std::lock_guard<std::mutex> lock(source->mutex);
        source->handlerQueued = false;
        if (source->canceled)
        {
            if (!source->cancelDelivered)
                deliverCancelLocked(source);
            return;
        }
        source->handlerRunning = true;
        // The handler is copied as a shared pointer and run unlocked. It may therefore replace the
        // handler or cancel the source, and a replaced handler stays alive until this run returns.
        handler = source->handler;
    }
    if (handler && *handler)
        (*handler)();
    std::lock_guard<std::mutex> lock(source->mutex);
    source->handlerRunning = false;
    // A cancel that came during the run was left for here, so the cancel handler follows the last
    // run; otherwise a fire during the run becomes one more queued run.
    if (source->canceled)
    {
        if (!source->cancelDelivered)
            deliverCancelLocked(source);
    }
    else if (source->fireAgain)
    {
        source->fireAgain = false;
        queueHandlerLocked(source);
    }
}

void fire(ZelDispatchSource *source, uint64_t deadline, uint64_t arming)
{
    std::lock_guard<std::mutex> lock(source->mutex);
    // unschedule cannot drop an action the timer thread has already taken from its map. Such a
    // stale fire finds armed false or a newer arming number and does nothing, as does a fire after
    // cancel.
    if (!source->armed || source->arming != arming || source->canceled)
        return;
    source->armed = false;
    if (source->interval != ZEL_DISPATCH_TIME_FOREVER)
    {
        // An interval of 0 counts as 1 nanosecond, so the step and the division below are never
        // zero.
        uint64_t interval = std::max<uint64_t>(source->interval, 1);
        uint64_t now = nowNanoseconds();
        uint64_t next = deadline + interval;
        if (next <= now)  // fires missed while late are merged into this one
            next += ((now - next) / interval + 1) * interval;
        armLocked(source, next);
    }
    // Fires while a run is queued merge into it; fires while one runs only set fireAgain, so at
    // most one extra run follows.
    if (source->handlerQueued)
        return;
    if (source->handlerRunning)
        source->fireAgain = true;
    else
        queueHandlerLocked(source);
}

}  // namespace

// Only timer sources are made; other types give nullptr. A null queue means the default global
// queue, retained here and released by the destructor. The handle and mask arguments are ignored.
zel_dispatch_source_t zel_dispatch_source_create(zel_dispatch_source_type_t type, uintptr_t, unsigned long,
                                                 zel_dispatch_queue_t queue)
{
    if (type != ZEL_DISPATCH_SOURCE_TYPE_TIMER)
        return nullptr;
    auto *source = new ZelDispatchSource;
    source->queue = queue ? queue : zel_dispatch_get_global_queue(ZEL_DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
    zel_dispatch_retain(source->queue);
    return source;
}

void zel_dispatch_source_set_timer(zel_dispatch_source_t source, zel_dispatch_time_t start, uint64_t interval,
                                   uint64_t)
{
    std::lock_guard<std::mutex> lock(source->mutex);
    if (source->canceled)
        return;
    source->start = start;
    source->interval = interval;
    source->timerSet = true;
    // Before resume the values are only stored for resume to arm. Afterwards any pending fire is
    // replaced, and a start of ZEL_DISPATCH_TIME_FOREVER leaves the timer disarmed.
    if (source->resumed)
    {
        disarmLocked(source);
        if (start != ZEL_DISPATCH_TIME_FOREVER)
            armLocked(source, absoluteNanoseconds(start));
    }
}

void zel_dispatch_source_set_event_handler(zel_dispatch_source_t source, zel_dispatch_block_t handler)
{
    auto shared = std::make_shared<const zel_dispatch_block_t>(std::move(handler));
    std::lock_guard<std::mutex> lock(source->mutex);
    source->handler = std::move(shared);
}

void zel_dispatch_source_set_cancel_handler(zel_dispatch_source_t source, zel_dispatch_block_t handler)
{
    std::lock_guard<std::mutex> lock(source->mutex);
    source->cancelHandler = std::move(handler);
}

void zel_dispatch_resume(zel_dispatch_source_t source)
{
    std::lock_guard<std::mutex> lock(source->mutex);
    if (source->resumed)
    {
        ZelLogHere("Error: A dispatch source was resumed twice.");
        return;
    }
    source->resumed = true;
    if (source->timerSet && !source->canceled && source->start != ZEL_DISPATCH_TIME_FOREVER)
        armLocked(source, absoluteNanoseconds(source->start));
}

void zel_dispatch_source_cancel(zel_dispatch_source_t source)
{
    std::lock_guard<std::mutex> lock(source->mutex);
    if (source->canceled)
        return;
    source->canceled = true;
    disarmLocked(source);
    // A queued or running handler run delivers the cancel when it finishes, so the cancel handler
    // is queued only after it.
    if (!source->handlerQueued && !source->handlerRunning)
        deliverCancelLocked(source);
}

long zel_dispatch_source_testcancel(zel_dispatch_source_t source)
{
    std::lock_guard<std::mutex> lock(source->mutex);
    return source->canceled ? 1 : 0;
}

void zel_dispatch_retain(zel_dispatch_source_t object)
{
    if (object)
        object->retain();
}

void zel_dispatch_release(zel_dispatch_source_t object)
{
    if (object)
        object->release();
}

void zel_dispatch_after(zel_dispatch_time_t when, zel_dispatch_queue_t queue, zel_dispatch_block_t block)
{
    // A FOREVER deadline never runs the block, and a deadline already past goes straight to the
    // queue.
    if (when == ZEL_DISPATCH_TIME_FOREVER)
        return;
    uint64_t deadline = absoluteNanoseconds(when);
    if (deadline <= nowNanoseconds())
    {
        zel_dispatch_async(queue, std::move(block));
        return;
    }
    // The queue stays retained until the timer action has handed the block over.
    zel_dispatch_retain(queue);
    TimerThread::shared().schedule(deadline, [queue, block = std::move(block)]() mutable {
        zel_dispatch_async(queue, std::move(block));
        zel_dispatch_release(queue);
    });
}

void zel_dispatch_after_f(zel_dispatch_time_t when, zel_dispatch_queue_t queue, void *context,
                          zel_dispatch_function_t function)
{
    zel_dispatch_after(when, queue, [context, function] { function(context); });
}
