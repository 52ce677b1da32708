/*
 * Runs work on a shared thread pool and layers four kinds of queue on it: global work goes
 * straight to the pool, a serial queue runs its items in order through one drain job at a time, a
 * concurrent queue sends each item out as its own job while barriers hold back what follows, and
 * main-queue items wait until the main thread calls ZelDispatch_runMainQueue. Sync calls put a
 * Turn into the queue, wait until the queue gives it, then run the function inline on the calling
 * thread. A thread-local chain of frames records which queues a thread is running, so a sync that
 * would wait on itself runs at once instead. Groups, semaphores and once-only work use the same
 * mutex and condition waits, and queues are retained for each pending drain or job so they outlive
 * their work.
 */
#include "platform/dispatch/ZelDispatch.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "framework/ZelModule.h"
#include "platform/dispatch/ZelDispatchInternal.h"

ZEL_MODULE(ZelDispatch, "{\"title\":\"ZelDispatch\",\"dependencies\":[]}")

const ZelDispatchQueueAttr zel_dispatch_queue_attr_concurrent = {true, false};
// A queue created with an attribute whose interactive flag is set submits its drains and jobs as
// interactive, which puts them in the pool's urgent deque ahead of normal work.
const ZelDispatchQueueAttr zel_dispatch_queue_attr_serial_interactive = {false, true};

using namespace ZelDispatchDetail;

namespace ZelDispatchDetail {
namespace {

// A hard limit: once this many threads exist the pool starts no more and logs once until the count
// falls below it again.
constexpr unsigned poolThreadCap = 512;
// A worker left unclaimed on the idle stack for this long exits.
constexpr auto idleRetirement = std::chrono::seconds(10);
// How long queued work may stand still, with every worker busy, before the pool adds a thread.
constexpr auto stallInterval = std::chrono::milliseconds(5);
// How long a worker that ran out of work watches for more before it sleeps.
constexpr auto spinTime = std::chrono::microseconds(50);
// At most two workers watch the queue at once; any further worker that runs out of work goes
// straight to the idle stack.
constexpr size_t maximumSpinning = 2;
// Items a serial queue runs in one turn on a worker before it lets other work go first.
constexpr int drainBudget = 64;

// Turns a dispatch time, counted in nanoseconds from the steady clock's epoch as nowNanoseconds
// counts it, back into a time point for wait_until.
std::chrono::steady_clock::time_point steadyTime(uint64_t nanoseconds)
{
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(nanoseconds));
}

// Keeps the work deques and the counts of threads in each state under one mutex, and decides each
// time work arrives or a worker frees up whether to wake, start or leave a thread.
class Pool
{
public:
    // The first call builds the pool, and its constructor starts the monitor thread.
    static Pool &shared()
    {
        static Pool *pool = new Pool;  // never destroyed: detached workers use it until exit
        return *pool;
    }

    // Each worker has its own condition so a wake reaches one chosen thread; claimed is set under
    // the pool mutex by the waker and tells a real wake apart from a timeout.
    struct Worker
    {
        std::condition_variable condition;
        bool claimed = false;
    };

    // The item goes in under the lock, and any wake or thread start happens after the lock is
    // released, so creating a thread never holds up other submitters.
    void submit(Work &&work, bool interactive)
    {
        Action action;
        {
            std::lock_guard<std::mutex> lock(mutex);
            (interactive ? urgent : normal).push_back(std::move(work));
            // Published for workers that poll the length without taking the lock.
            waitingCount.store(waitingLocked(), std::memory_order_relaxed);
            action = findWorkerLocked();
        }
        perform(action);
    }

    // Only pool workers count, and only the outermost of nested marked waits gives up its active
    // slot. For example, with target 4 and four active workers, one blocking drops active to 3, so
    // waiting work can get a new thread.
    void blockingBegin()
    {
        if (!currentWorker || blockingDepth++ > 0)
            return;
        Action action;
        {
            std::lock_guard<std::mutex> lock(mutex);
            --active;
            action = findWorkerLocked();
        }
        perform(action);
    }

    // Only the outermost end takes the slot back, so active can briefly exceed target until a
    // worker goes idle.
    void blockingEnd()
    {
        if (!currentWorker || --blockingDepth > 0)
            return;
        std::lock_guard<std::mutex> lock(mutex);
        ++active;
    }

    unsigned threadCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return threads;
    }

private:
    /// What to do once the pool's lock is let go.
    struct Action
    {
        // wake notifies the chosen idle worker, spawn starts a thread whose counts are already
        // reserved, and capReached only logs.
        enum
        {
            none,
            wake,
            spawn,
            capReached
        } kind = none;
        Worker *worker = nullptr;
    };

    // hardware_concurrency may return 0 or 1, so the target is at least 2; on an 8-core machine it
    // is 8.
    Pool() : target(std::max(2u, std::thread::hardware_concurrency()))
    {
        // The monitor runs for the life of the process, detached like the workers.
        std::thread(&Pool::monitorMain, this).detach();
    }

    size_t waitingLocked() const { return urgent.size() + normal.size(); }

    /// Makes sure that waiting work has a worker coming for it: wake an idle worker, or start
    /// one while fewer than `target` run, or let the monitor watch for a stall. One worker
    /// on its way is enough: each worker that takes an item calls this again, so wake-ups
    /// spread from worker to worker instead of costing the submitter one per item.
    Action findWorkerLocked()
    {
        Action action;
        // Nothing to do when no work waits, or when a woken, starting or spinning worker will
        // reach the queue anyway.
        if (waitingLocked() == 0 || starting + spinning > 0)
            return action;
        if (!idle.empty())
        {
            action.kind = Action::wake;
            action.worker = idle.back();
            idle.pop_back();
            action.worker->claimed = true;
            ++active;
            ++starting;
            return action;
        }
        // Below target a new thread is reserved; at or above it, only the monitor may add one,
        // after a stall.
        if (active < target)
            return reserveThreadLocked();
        if (!pressure)
        {
            // Set once, so the monitor is notified only when pressure first appears.
            pressure = true;
            monitorCondition.notify_one();
        }
        return action;
    }

    Action reserveThreadLocked()
    {
        Action action;
        // At the cap, nothing is started; capLogged makes the warning appear once per time the cap
        // is reached.
        if (threads >= poolThreadCap)
        {
            if (!capLogged)
            {
                capLogged = true;
                action.kind = Action::capReached;
            }
            return action;
        }
        // The counts rise before the thread exists, so concurrent callers already see it on its
        // way; perform undoes them if the start fails.
        ++threads;
        ++active;
        ++starting;
        action.kind = Action::spawn;
        return action;
    }

    void perform(const Action &action)
    {
        switch (action.kind)
        {
        case Action::none:
            break;
        case Action::wake:
            // A claimed worker stays alive: only an unclaimed one ends.
            action.worker->condition.notify_one();
            break;
        case Action::spawn:
            try
            {
                // Starting a thread throws on failure, which lands in the catch below.
                std::thread(&Pool::workerMain, this).detach();
            }
            catch (const std::exception &e)
            {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    // Undoes exactly what reserveThreadLocked added, so the counts match the
                    // threads that exist.
                    --threads;
                    --active;
                    --starting;
                }
                ZelLogHere("Error: Couldn't start a dispatch thread: %s", e.what());
            }
            break;
        case Action::capReached:
            ZelLogHere("Warning: The dispatch pool has reached its limit of %u threads; queued work waits for a "
                       "free thread.",
                       poolThreadCap);
            break;
        }
    }

    void workerMain()
    {
        // The worker lives on its own thread's stack; the idle stack holds its address only while
        // it waits under the lock.
        Worker self;
        currentWorker = &self;
        std::unique_lock<std::mutex> lock(mutex);
        // It has arrived at the queue, so it no longer counts as on its way.
        --starting;
        for (;;)
        {
            if (waitingLocked() > 0)
            {
                // Urgent work is always taken first; normal work runs only when the urgent deque
                // is empty.
                std::deque<Work> &from = urgent.empty() ? normal : urgent;
                Work work = std::move(from.front());
                from.pop_front();
                waitingCount.store(waitingLocked(), std::memory_order_relaxed);
                // Counts progress, which the monitor compares across an interval to spot a stall.
                ++started;
                // Passes the wake on to another worker if more work remains, before this one runs
                // its item.
                Action next = findWorkerLocked();
                lock.unlock();
                perform(next);
                work.run();
                work = Work();  // the block's captures go before the lock is taken again
                lock.lock();
                continue;
            }
            // A short watch before sleeping; if work came, the loop takes it while still counted
            // as active.
            if (spinForWork(lock))
                continue;
            // Cleared before pushing, so only a later claim ends the wait below.
            self.claimed = false;
            idle.push_back(&self);
            --active;
            // With the predicate, wait_for returns false only when the time ran out with the
            // worker still unclaimed.
            if (!self.condition.wait_for(lock, idleRetirement, [&] { return self.claimed; }))
            {
                idle.erase(std::find(idle.begin(), idle.end(), &self));
                // Falling below the cap re-arms the cap warning for the next time the cap is
                // reached.
                if (--threads < poolThreadCap)
                    capLogged = false;
                break;
            }
            // Woken and claimed: it is back at the queue, so the waker's starting count is paid
            // off here.
            --starting;
        }
        currentWorker = nullptr;
    }

    /// Before a worker sleeps it watches the queue for a moment: waking a sleeping thread
    /// costs more than a burst of small items takes to run. Returns whether work came.
    bool spinForWork(std::unique_lock<std::mutex> &lock)
    {
        // Past the limit a worker sleeps at once rather than adding to the spinning.
        if (spinning >= maximumSpinning)
            return false;
        ++spinning;
        // The lock is released so submitters can push while this worker polls the atomic length.
        lock.unlock();
        auto until = std::chrono::steady_clock::now() + spinTime;
        for (unsigned i = 1; waitingCount.load(std::memory_order_relaxed) == 0; ++i)
        {
#if defined(__x86_64__) || defined(__i386__)
            // A pause hint on x86 lowers the cost of the busy loop; other architectures just poll.
            __builtin_ia32_pause();
#endif
            // The clock is read only every 64 polls to keep each poll cheap.
            if (i % 64 == 0 && std::chrono::steady_clock::now() >= until)
                break;
        }
        lock.lock();
        --spinning;
        // Work seen while polling may already have been taken by another worker, so the deques are
        // checked again under the lock.
        return waitingLocked() > 0;
    }

    /// Adds a thread when queued work has not moved for a while with every worker busy:
    /// workers blocked outside this layer's waits look busy to the pool.
    void monitorMain()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;)
        {
            // Sleeps until findWorkerLocked reports that work waits with every worker busy.
            monitorCondition.wait(lock, [&] { return pressure; });
            uint64_t seen = started;
            // Lets one interval pass with the lock released, then judges whether the queue moved.
            monitorCondition.wait_for(lock, stallInterval);
            if (waitingLocked() == 0)
            {
                // The queue emptied, so pressure ends until findWorkerLocked sets it again.
                pressure = false;
                continue;
            }
            Action action;
            // An idle worker goes first; a new thread is added only when no item was taken during
            // the whole interval. For example, with four workers stuck in unmarked waits and items
            // queued, five threads run after one interval.
            if (!idle.empty())
                action = findWorkerLocked();
            else if (started == seen)
                action = reserveThreadLocked();
            // Pressure stays set while work waits, so the check repeats every interval.
            if (action.kind != Action::none)
            {
                lock.unlock();
                perform(action);
                lock.lock();
            }
        }
    }

    // Set only on pool worker threads, which is how blockingBegin and blockingEnd ignore other
    // threads.
    static thread_local Worker *currentWorker;
    static thread_local int blockingDepth;

    // Guards every field below except waitingCount.
    std::mutex mutex;
    std::deque<Work> urgent, normal;
    std::vector<Worker *> idle;  // a stack: the most recently idle worker is woken first
    unsigned threads = 0;        // alive
    unsigned active = 0;         // neither idle nor in a marked wait
    size_t starting = 0;         // woken or started, and not yet back at the queue
    size_t spinning = 0;         // watching the queue before they sleep
    std::atomic<size_t> waitingCount{0};  // the queue's length, for the watching workers
    // The number of active workers the pool aims for before it relies on the monitor.
    const unsigned target;
    uint64_t started = 0;        // items taken from the queue so far
    bool capLogged = false;
    // Whether the monitor should be watching for a stall.
    bool pressure = false;
    std::condition_variable monitorCondition;
};

thread_local Pool::Worker *Pool::currentWorker = nullptr;
thread_local int Pool::blockingDepth = 0;

/// The queues whose work the calling thread runs, innermost first.
struct Frame
{
    // Compared by address only, when looking for a queue on the chain.
    ZelDispatchQueue *queue;
    Frame *previous;
};
// The innermost frame of the calling thread, or null when it runs no queue's work.
thread_local Frame *currentFrame = nullptr;

class FrameScope
{
public:
    // The frame lives inside the scope object, so frames push and pop in stack order.
    explicit FrameScope(ZelDispatchQueue *queue) : frame{queue, currentFrame} { currentFrame = &frame; }
    ~FrameScope() { currentFrame = frame.previous; }

private:
    Frame frame;
};

// Walks the whole chain, so nesting is seen: work on A that syncs onto B and then onto A finds A
// and runs inline instead of waiting.
bool isRunningOnCallingThread(ZelDispatchQueue *queue)
{
    for (Frame *frame = currentFrame; frame; frame = frame->previous)
        if (frame->queue == queue)
            return true;
    return false;
}

ZelDispatchQueue *makeImmortalQueue(ZelDispatchQueue::Kind kind, const char *label)
{
    // These queues are created once and never deleted in this code.
    auto *queue = new ZelDispatchQueue;
    queue->kind = kind;
    queue->label = label;
    queue->immortal = true;
    return queue;
}

ZelDispatchQueue *globalQueue()
{
    // A function-local static is built once even under concurrent first calls, so every caller
    // gets the same global queue.
    static ZelDispatchQueue *queue = makeImmortalQueue(ZelDispatchQueue::global, "org.zel.dispatch.global");
    return queue;
}

ZelDispatchQueue *mainQueue()
{
    static ZelDispatchQueue *queue = makeImmortalQueue(ZelDispatchQueue::main, "org.zel.dispatch.main");
    return queue;
}

// Atomic so it can be set from any thread; while it is null, submitting main-queue work calls
// nothing.
std::atomic<void (*)(void)> mainQueueWakeHook{nullptr};

void runInline(ZelDispatchQueue *queue, void *context, zel_dispatch_function_t function)
{
    // The frame is pushed so code inside the function sees itself as running on the queue.
    FrameScope scope(queue);
    function(context);
}

// The context is the address of a block owned by a sync caller, which stays valid because that
// caller waits until the block has run.
void invokeBlock(void *context)
{
    (*static_cast<const zel_dispatch_block_t *>(context))();
}

// Serial queues: one drain at a time runs the items in order on a pool worker.

void drainSerial(void *context)
{
    // The queue arrives holding one reference taken for this drain; every exit path either
    // releases it or hands it to a resubmitted drain.
    auto *queue = static_cast<ZelDispatchQueue *>(context);
    FrameScope scope(queue);
    // For example, with 100 items queued, 64 run, the drain goes to the back of the pool's deque,
    // and the other 36 run on a later turn.
    int budget = drainBudget;
    std::unique_lock<std::mutex> lock(queue->mutex);
    for (;;)
    {
        if (queue->items.empty())
        {
            // Cleared under the lock, so the next asyncSerial sees the queue unowned and starts a
            // new drain.
            queue->owned = false;
            break;
        }
        ZelDispatchQueue::Item item = std::move(queue->items.front());
        queue->items.pop_front();
        if (item.turn)
        {
            // A sync caller's turn: the queue passes to it, and it schedules the rest.
            lock.unlock();
            // Ownership stays set and passes to the sync caller, which starts a drain itself if
            // items remain after it.
            item.turn->give();
            queue->release();
            return;
        }
        lock.unlock();
        // The item runs without the lock, so work may be appended meanwhile.
        item.work.run();
        item.work = Work();
        lock.lock();
        if (--budget <= 0 && !queue->items.empty())
        {
            bool interactive = queue->interactive;
            lock.unlock();
            // The queue stays owned while the new drain waits, so no second drain can start and
            // order is kept.
            poolSubmit(Work(drainSerial, queue), interactive);  // keeps this drain's reference
            return;
        }
    }
    lock.unlock();
    queue->release();
}

void asyncSerial(ZelDispatchQueue *queue, Work &&work)
{
    bool start;
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        queue->items.push_back({std::move(work)});
        // Only the submit that finds the queue unowned starts a drain; later submits just append.
        start = !queue->owned;
        queue->owned = true;
    }
    if (start)
    {
        // The drain's reference, released when that drain ends.
        queue->retain();
        poolSubmit(Work(drainSerial, queue), queue->interactive);
    }
}

void syncSerial(ZelDispatchQueue *queue, void *context, zel_dispatch_function_t function)
{
    std::unique_lock<std::mutex> lock(queue->mutex);
    // An unowned queue is taken directly and the work runs on the calling thread with no pool hop.
    if (!queue->owned)
    {
        queue->owned = true;
        lock.unlock();
    }
    else
    {
        Turn turn;
        // The Turn lives on this stack; the drain gives it when it reaches this point in the
        // order.
        queue->items.push_back({Work(), &turn});
        lock.unlock();
        turn.await();
    }
    runInline(queue, context, function);
    // Items appended while the function ran are handed to a new drain, which keeps ownership; with
    // none, ownership ends here.
    lock.lock();
    if (queue->items.empty())
    {
        queue->owned = false;
        return;
    }
    lock.unlock();
    queue->retain();
    poolSubmit(Work(drainSerial, queue), queue->interactive);
}

// Concurrent queues: items start in order as the barriers allow; each runs as its own job.

struct Job
{
    ZelDispatchQueue *queue;
    Work work;
    bool barrier;
};

void finishConcurrent(ZelDispatchQueue *queue, bool barrier);

void runJob(void *context)
{
    std::unique_ptr<Job> job(static_cast<Job *>(context));
    {
        // The frame covers only the work itself and ends before the counts are updated.
        FrameScope scope(job->queue);
        job->work.run();
        job->work = Work();
    }
    // Frees this item's slot and launches whatever became ready, then drops the reference launch
    // took.
    finishConcurrent(job->queue, job->barrier);
    job->queue->release();
}

// Takes items from the front in order: non-barrier items while no barrier runs, and a barrier only
// when nothing runs, stopping after it. For example, with nothing running, [a, b, B, c] takes a
// and b; B starts when both finish; c starts after B.
void takeReadyLocked(ZelDispatchQueue *queue, std::vector<ZelDispatchQueue::Item> &ready)
{
    while (!queue->items.empty())
    {
        ZelDispatchQueue::Item &front = queue->items.front();
        bool barrier = front.barrier;
        if (barrier)
        {
            if (queue->barrierRunning || queue->running)
                break;
            queue->barrierRunning = true;
        }
        else
        {
            if (queue->barrierRunning)
                break;
            ++queue->running;
        }
        ready.push_back(std::move(front));
        queue->items.pop_front();
        if (barrier)
            break;
    }
}

void launch(ZelDispatchQueue *queue, std::vector<ZelDispatchQueue::Item> &ready)
{
    // Runs without the queue lock: a Turn wakes its sync caller, which runs inline and finishes
    // the slot itself, and any other item is retained for and sent out as a job.
    for (ZelDispatchQueue::Item &item : ready)
    {
        if (item.turn)
            item.turn->give();
        else
        {
            queue->retain();
            poolSubmit(Work(runJob, new Job{queue, std::move(item.work), item.barrier}), queue->interactive);
        }
    }
}

void finishConcurrent(ZelDispatchQueue *queue, bool barrier)
{
    std::vector<ZelDispatchQueue::Item> ready;
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        // Frees the slot the finished item held before checking what can now start.
        if (barrier)
            queue->barrierRunning = false;
        else
            --queue->running;
        takeReadyLocked(queue, ready);
    }
    launch(queue, ready);
}

void asyncConcurrent(ZelDispatchQueue *queue, Work &&work, bool barrier)
{
    std::vector<ZelDispatchQueue::Item> ready;
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        // The item joins the back, so it starts only after everything ahead of it, barriers
        // included.
        queue->items.push_back({std::move(work), nullptr, barrier});
        takeReadyLocked(queue, ready);
    }
    launch(queue, ready);
}

// The Turn queues like any item, so barriers order sync work too; once given, its slot is already
// counted, and finishConcurrent frees it after the inline run.
void syncConcurrent(ZelDispatchQueue *queue, void *context, zel_dispatch_function_t function, bool barrier)
{
    Turn turn;
    std::vector<ZelDispatchQueue::Item> ready;
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        queue->items.push_back({Work(), &turn, barrier});
        takeReadyLocked(queue, ready);
    }
    launch(queue, ready);
    turn.await();
    runInline(queue, context, function);
    finishConcurrent(queue, barrier);
}

// The main queue: items wait until the event loop runs them on the main thread. A sync
// caller's turn is given back once the main thread has run its work.

void asyncMain(Work &&work)
{
    ZelDispatchQueue *queue = mainQueue();
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        // Only appended; nothing runs until the main thread drains the queue, and the hook, if
        // set, tells the event loop to do so.
        queue->items.push_back({std::move(work)});
    }
    if (void (*hook)(void) = mainQueueWakeHook.load())
        hook();
}

void syncMain(void *context, zel_dispatch_function_t function)
{
    ZelDispatchQueue *queue = mainQueue();
    Turn done;
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        // The work and the Turn travel in one item; the main thread runs the work and then gives
        // the Turn, so await returns only after it ran.
        queue->items.push_back({Work(function, context), &done});
    }
    if (void (*hook)(void) = mainQueueWakeHook.load())
        hook();
    done.await();
}

void syncOn(ZelDispatchQueue *queue, void *context, zel_dispatch_function_t function, bool barrier)
{
    if (!queue)
    {
        // Nothing runs for a NULL queue.
        ZelLogHere("Error: Can't run work synchronously on a NULL queue.");
        return;
    }
    switch (queue->kind)
    {
    case ZelDispatchQueue::global:
        // Sync work on the global queue runs at once on the calling thread, with no ordering
        // against other global work.
        runInline(queue, context, function);
        return;
    case ZelDispatchQueue::main:
        // On the main thread the caller would wait for itself forever, so it runs inline and logs
        // instead.
        if (ZelDispatch_isMainThread())
        {
            ZelLogHere("Error: Synchronous work for the main queue was submitted on the main thread; it runs at once "
                       "instead of waiting for itself.");
            runInline(queue, context, function);
        }
        else
            syncMain(context, function);
        return;
    case ZelDispatchQueue::serial:
    case ZelDispatchQueue::concurrent:
        // Self-sync on a serial queue, or a barrier sync on a concurrent queue the thread is
        // already in, would wait for itself, so these run inline with an error.
        if (isRunningOnCallingThread(queue) && (queue->kind == ZelDispatchQueue::serial || barrier))
        {
            ZelLogHere("Error: Synchronous work for the queue \"%s\" was submitted from that queue's own work; it "
                       "runs at once instead of waiting for itself.",
                       queue->label.c_str());
            runInline(queue, context, function);
        }
        else if (queue->kind == ZelDispatchQueue::serial)
            syncSerial(queue, context, function);
        else
            syncConcurrent(queue, context, function, barrier);
        return;
    }
}

}  // namespace

void Turn::await()
{
    // Marked as a blocking wait for the whole time; the predicate also covers a Turn given before
    // await began.
    ZelDispatchBlockingScope blocking;
    std::unique_lock<std::mutex> lock(mutex);
    condition.wait(lock, [&] { return given; });
}

void poolSubmit(Work &&work, bool interactive)
{
    Pool::shared().submit(std::move(work), interactive);
}

uint64_t nowNanoseconds()
{
    // Nanoseconds since the steady clock's epoch, the same base steadyTime converts back from.
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

uint64_t absoluteNanoseconds(zel_dispatch_time_t when)
{
    // The NOW value maps to the current time; every other value is taken as already absolute.
    return when == ZEL_DISPATCH_TIME_NOW ? nowNanoseconds() : when;
}

// The asynchronous path; the barrier flag takes effect only on concurrent queues, and global work
// always goes to the pool at normal priority.
void submit(zel_dispatch_queue_t queue, Work &&work, bool barrier)
{
    if (!queue)
    {
        ZelLogHere("Error: Can't submit work to a NULL queue.");
        return;
    }
    switch (queue->kind)
    {
    case ZelDispatchQueue::global:
        poolSubmit(std::move(work), false);
        return;
    case ZelDispatchQueue::main:
        asyncMain(std::move(work));
        return;
    case ZelDispatchQueue::serial:
        asyncSerial(queue, std::move(work));
        return;
    case ZelDispatchQueue::concurrent:
        asyncConcurrent(queue, std::move(work), barrier);
        return;
    }
}

}  // namespace ZelDispatchDetail

// Groups and semaphores.

struct ZelDispatchGroup : ZelDispatchDetail::Object
{
    // Updated without the lock; only its return to 0 is handled under the lock.
    std::atomic<long> count{0};  // changed without the lock; its return to 0 is handled under it
    std::mutex mutex;
    std::condition_variable condition;
    // Lets a waiter that missed the moment the count was 0 still see that it was reached, even if
    // the count rose again.
    uint64_t emptied = 0;  // how many times the count has come back to 0
    // Each entry holds a reference to its queue until it is submitted.
    std::vector<std::pair<zel_dispatch_queue_t, Work>> notifications;
};

struct ZelDispatchSemaphore : ZelDispatchDetail::Object
{
    std::mutex mutex;
    std::condition_variable condition;
    long value = 0;
    // Threads in a wait.
    long waiters = 0;  // threads in a wait
    // Signals handed to waiting threads and not yet taken, so a signal goes to a thread already
    // waiting rather than to a later caller.
    long wakeups = 0;  // signals handed to waiting threads and not yet taken
};

namespace {

/// Waits on `condition` until `done` holds or the dispatch time `timeout` passes.
template <class Predicate>
bool waitUntil(std::condition_variable &condition, std::unique_lock<std::mutex> &lock, zel_dispatch_time_t timeout,
               Predicate done)
{
    // Already done returns true without blocking or marking a wait.
    if (done())
        return true;
    if (timeout == ZEL_DISPATCH_TIME_FOREVER)
    {
        ZelDispatchBlockingScope blocking;
        condition.wait(lock, done);
        return true;
    }
    uint64_t deadline = absoluteNanoseconds(timeout);
    // A deadline already past fails at once without blocking.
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
    // FOREVER stays FOREVER whatever the delta.
    if (when == ZEL_DISPATCH_TIME_FOREVER)
        return ZEL_DISPATCH_TIME_FOREVER;
    uint64_t base = absoluteNanoseconds(when);
    if (deltaNanoseconds < 0)
    {
        // Negating delta + 1 and adding 1 afterwards avoids signed overflow: -5 gives 5, and
        // INT64_MIN gives 2^63.
        uint64_t back = uint64_t(-(deltaNanoseconds + 1)) + 1;
        // Going back past the start of the clock clamps the result to 1, so the answer stays above
        // zero.
        return back >= base ? 1 : base - back;
    }
    // A sum that would reach FOREVER is clamped just below it, so a finite time never turns into
    // FOREVER. For example, base 100 with delta 30 gives 130.
    if (uint64_t(deltaNanoseconds) >= ZEL_DISPATCH_TIME_FOREVER - base)
        return ZEL_DISPATCH_TIME_FOREVER - 1;
    return base + uint64_t(deltaNanoseconds);
}

zel_dispatch_time_t zel_dispatch_walltime(const struct timespec *when, int64_t deltaNanoseconds)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    auto nanoseconds = [](const struct timespec &t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
    // The wall-clock distance from now becomes a steady-clock offset; a NULL time means now plus
    // the delta. For example, a time 2 s ahead with delta 0 gives now plus 2e9 ns on the steady
    // clock.
    int64_t ahead = (when ? nanoseconds(*when) - nanoseconds(now) : 0) + deltaNanoseconds;
    return zel_dispatch_time(ZEL_DISPATCH_TIME_NOW, ahead);
}

// Queues.

zel_dispatch_queue_t zel_dispatch_queue_create(const char *label, zel_dispatch_queue_attr_t attr)
{
    auto *queue = new ZelDispatchQueue;
    // A NULL attribute gives a serial, non-interactive queue.
    queue->kind = attr && attr->concurrent ? ZelDispatchQueue::concurrent : ZelDispatchQueue::serial;
    queue->interactive = attr && attr->interactive;
    queue->label = label ? label : "";
    return queue;
}

// Both arguments are ignored; every call returns the same global queue.
zel_dispatch_queue_t zel_dispatch_get_global_queue(long, unsigned long)
{
    return globalQueue();
}

zel_dispatch_queue_t zel_dispatch_get_main_queue(void)
{
    return mainQueue();
}

const char *zel_dispatch_queue_get_label(zel_dispatch_queue_t queue)
{
    if (queue)
        return queue->label.c_str();
    // With NULL, the label is that of the innermost queue the calling thread runs, or empty when
    // it runs none.
    return currentFrame ? currentFrame->queue->label.c_str() : "";
}

void zel_dispatch_async(zel_dispatch_queue_t queue, zel_dispatch_block_t block)
{
    submit(queue, Work(std::move(block)), false);
}

void zel_dispatch_async_f(zel_dispatch_queue_t queue, void *context, zel_dispatch_function_t function)
{
    submit(queue, Work(function, context), false);
}

void zel_dispatch_sync(zel_dispatch_queue_t queue, const zel_dispatch_block_t &block)
{
    // The block's address is the context; it stays valid because syncOn returns only after the
    // block has run.
    syncOn(queue, const_cast<zel_dispatch_block_t *>(&block), invokeBlock, false);
}

void zel_dispatch_sync_f(zel_dispatch_queue_t queue, void *context, zel_dispatch_function_t function)
{
    syncOn(queue, context, function, false);
}

void zel_dispatch_barrier_async(zel_dispatch_queue_t queue, zel_dispatch_block_t block)
{
    submit(queue, Work(std::move(block)), true);
}

void zel_dispatch_barrier_async_f(zel_dispatch_queue_t queue, void *context, zel_dispatch_function_t function)
{
    submit(queue, Work(function, context), true);
}

void zel_dispatch_barrier_sync(zel_dispatch_queue_t queue, const zel_dispatch_block_t &block)
{
    syncOn(queue, const_cast<zel_dispatch_block_t *>(&block), invokeBlock, true);
}

void zel_dispatch_barrier_sync_f(zel_dispatch_queue_t queue, void *context, zel_dispatch_function_t function)
{
    syncOn(queue, context, function, true);
}

// Groups.

zel_dispatch_group_t zel_dispatch_group_create(void)
{
    return new ZelDispatchGroup;
}

void zel_dispatch_group_enter(zel_dispatch_group_t group)
{
    // Relaxed is enough for the increment; leave's acquire-release decrement orders the work
    // against the wait.
    group->count.fetch_add(1, std::memory_order_relaxed);
}

void zel_dispatch_group_leave(zel_dispatch_group_t group)
{
    long before = group->count.fetch_sub(1, std::memory_order_acq_rel);
    // Others still inside: nothing to do.
    if (before > 1)
        return;
    if (before < 1)
    {
        // A leave without a matching enter puts the count back to 0 and is only logged.
        group->count.fetch_add(1, std::memory_order_relaxed);
        ZelLogHere("Error: A dispatch group was left more often than it was entered.");
        return;
    }
    std::vector<std::pair<zel_dispatch_queue_t, Work>> notifications;
    {
        std::lock_guard<std::mutex> lock(group->mutex);
        // Waiters and pending notifications are handled under the lock, then each notification is
        // submitted outside it and its queue reference released.
        ++group->emptied;
        group->condition.notify_all();
        notifications.swap(group->notifications);
    }
    for (auto &[queue, work] : notifications)
    {
        submit(queue, std::move(work), false);
        zel_dispatch_release(queue);
    }
}

long zel_dispatch_group_wait(zel_dispatch_group_t group, zel_dispatch_time_t timeout)
{
    std::unique_lock<std::mutex> lock(group->mutex);
    // Snapshots the generation, so the wait ends if the count has reached 0 since this call, even
    // if it rose again before the waiter woke.
    uint64_t emptied = group->emptied;
    return waitUntil(group->condition, lock, timeout,
                     [&] { return group->count.load(std::memory_order_acquire) == 0 || group->emptied != emptied; })
               ? 0
               : 1;
}

static void groupNotify(zel_dispatch_group_t group, zel_dispatch_queue_t queue, Work &&work)
{
    {
        std::lock_guard<std::mutex> lock(group->mutex);
        // Checked under the group mutex, which leave holds while it swaps the list out, so a
        // notification is either parked and later taken or submitted at once, never lost.
        if (group->count.load(std::memory_order_acquire) > 0)
        {
            // Keeps the queue alive while the notification is parked; leave releases it after
            // submitting.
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
    // Entering before the submit means a wait that starts right after already counts this work.
    zel_dispatch_group_enter(group);
    // Keeps the group alive until the block has left it.
    zel_dispatch_retain(group);
    zel_dispatch_async(queue, [group, block = std::move(block)] {
        block();
        zel_dispatch_group_leave(group);
        zel_dispatch_release(group);
    });
}

void zel_dispatch_group_async_f(zel_dispatch_group_t group, zel_dispatch_queue_t queue, void *context,
                                zel_dispatch_function_t function)
{
    zel_dispatch_group_enter(group);
    zel_dispatch_retain(group);
    zel_dispatch_async(queue, [group, context, function] {
        function(context);
        zel_dispatch_group_leave(group);
        zel_dispatch_release(group);
    });
}

// Semaphores.

zel_dispatch_semaphore_t zel_dispatch_semaphore_create(long value)
{
    // A negative start value gives NULL.
    if (value < 0)
        return nullptr;
    auto *semaphore = new ZelDispatchSemaphore;
    semaphore->value = value;
    return semaphore;
}

long zel_dispatch_semaphore_wait(zel_dispatch_semaphore_t semaphore, zel_dispatch_time_t timeout)
{
    std::unique_lock<std::mutex> lock(semaphore->mutex);
    // A positive value is consumed at once without waiting.
    if (semaphore->value > 0)
    {
        --semaphore->value;
        return 0;
    }
    ++semaphore->waiters;
    // Only a wakeup token ends the wait, so a signal meant for a waiter cannot be taken by a
    // thread that had not yet begun waiting.
    bool woken = waitUntil(semaphore->condition, lock, timeout, [&] { return semaphore->wakeups > 0; });
    --semaphore->waiters;
    // On timeout no token is consumed, and 1 is returned.
    if (!woken)
        return 1;
    --semaphore->wakeups;
    return 0;
}

long zel_dispatch_semaphore_signal(zel_dispatch_semaphore_t semaphore)
{
    std::lock_guard<std::mutex> lock(semaphore->mutex);
    // Gives a token only to a waiter that has none yet and returns 1; otherwise value rises and 0
    // is returned. For example, with two waiters, two signals give two tokens and a third raises
    // value to 1.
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
    // Works on the caller's long in place, so the predicate needs no special type.
    std::atomic_ref<long> state(*predicate);
    // Fast path once the work is finished: one acquire load.
    if (state.load(std::memory_order_acquire) == done)
        return;
    long expected = notStarted;
    // Only the caller that moves the state from notStarted to running runs the function.
    if (state.compare_exchange_strong(expected, running, std::memory_order_acq_rel))
    {
        function(context);
        OnceWaiters &waiters = onceWaiters();
        {
            // The store happens under the waiters' mutex, so a waiter checking the state cannot
            // miss the notify that follows.
            std::lock_guard<std::mutex> lock(waiters.mutex);
            state.store(done, std::memory_order_release);
        }
        waiters.condition.notify_all();
        return;
    }
    // Every other caller sleeps until the state is done, in a marked blocking wait.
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

void zel_dispatch_retain(zel_dispatch_queue_t object)
{
    // Every retain and release accepts NULL and then does nothing.
    if (object)
        object->retain();
}
void zel_dispatch_retain(zel_dispatch_group_t object)
{
    if (object)
        object->retain();
}
void zel_dispatch_retain(zel_dispatch_semaphore_t object)
{
    if (object)
        object->retain();
}
void zel_dispatch_release(zel_dispatch_queue_t object)
{
    if (object)
        object->release();
}
void zel_dispatch_release(zel_dispatch_group_t object)
{
    if (object)
        object->release();
}
void zel_dispatch_release(zel_dispatch_semaphore_t object)
{
    if (object)
        object->release();
}

// The main thread, the main queue and the pool.

namespace {

// Holds whichever thread counts as main; it starts as the loading thread and may be changed with
// ZelDispatch_setMainThread.
std::atomic<pthread_t> mainThread{0};

// Runs before ordinary static initialisers, on the thread that loads the program.
__attribute__((constructor(101))) void recordLoadingThread()
{
    mainThread.store(pthread_self());
}

}  // namespace

void ZelDispatch_setMainThread(pthread_t thread)
{
    // Replaces the loading thread recorded at startup.
    mainThread.store(thread);
}

bool ZelDispatch_isMainThread(void)
{
    return pthread_equal(pthread_self(), mainThread.load()) != 0;
}

size_t ZelDispatch_runMainQueue(void)
{
    // Off the main thread nothing runs and 0 is returned.
    if (!ZelDispatch_isMainThread())
        return 0;
    ZelDispatchQueue *queue = mainQueue();
    size_t waiting;
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        // Only items queued before this call run now; items added by the work wait for the next
        // call, so a self-requeuing item cannot keep this loop running forever.
        waiting = queue->items.size();
    }
    FrameScope scope(queue);
    size_t ran = 0;
    for (; ran < waiting; ++ran)
    {
        ZelDispatchQueue::Item item;
        {
            // The lock is held only for each pop, so the running work may queue more items.
            std::lock_guard<std::mutex> lock(queue->mutex);
            if (queue->items.empty())
                break;
            item = std::move(queue->items.front());
            queue->items.pop_front();
        }
        item.work.run();
        item.work = Work();
        // Given after the work has run, so a waiting syncMain caller resumes only after its work
        // is done.
        if (item.turn)
            item.turn->give();
    }
    // The number of items actually run, which is less than the snapshot if the queue was emptied
    // elsewhere.
    return ran;
}

void ZelDispatch_setMainQueueWakeHook(void (*hook)(void))
{
    // Atomic store, so the hook may be set from any thread.
    mainQueueWakeHook.store(hook);
}

void ZelDispatch_blockingBegin(void)
{
    // Only affects a pool worker; on any other thread it does nothing.
    Pool::shared().blockingBegin();
}

void ZelDispatch_blockingEnd(void)
{
    Pool::shared().blockingEnd();
}

unsigned ZelDispatch_getPoolThreadCount(void)
{
    // The count of threads alive, including idle ones and those being started.
    return Pool::shared().threadCount();
}
