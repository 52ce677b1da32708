// Dispatch queues: serial queues as strands on the pool, concurrent queues with barriers, the
// global queue, and the main queue that the event loop drains on the main thread.
#include "platform/dispatch/ZelDispatch.h"

#include <pthread.h>

#include <atomic>
#include <memory>
#include <vector>

#include "floor/ZelModule.h"
#include "platform/dispatch/ZelDispatchInternal.h"

ZEL_MODULE(ZelDispatch, "{\"title\":\"ZelDispatch\",\"dependencies\":[]}")

const ZelDispatchQueueAttr zel_dispatch_queue_attr_concurrent = {true, false};
// Interactive only marks where the pool puts this queue's drains: `poolSubmit` pushes them onto
// its urgent ring, which workers empty before the normal one.
const ZelDispatchQueueAttr zel_dispatch_queue_attr_serial_interactive = {false, true};

using namespace ZelDispatchDetail;

namespace ZelDispatchDetail {
namespace {

// Items a serial queue runs in one turn on a worker before it lets other work go first.
constexpr int drainBudget = 64;

/// The queues whose work the calling thread runs, innermost first.
struct Frame
{
    // Each frame lives on the stack of the thread running the queue's work, so the chain lists
    // only that thread's queues.
    ZelDispatchQueue *queue;
    Frame *previous;
};
thread_local Frame *currentFrame = nullptr;

class FrameScope
{
public:
    // Scopes nest with the calls, so destroying them in reverse order restores the outer frame.
    explicit FrameScope(ZelDispatchQueue *queue) : frame{queue, currentFrame} { currentFrame = &frame; }
    ~FrameScope() { currentFrame = frame.previous; }

private:
    Frame frame;
};

// Walks the whole chain, not just the innermost frame. If work on queue A calls sync into B, and
// B's work then calls sync into A, A is still found.
bool isRunningOnCallingThread(ZelDispatchQueue *queue)
{
    for (Frame *frame = currentFrame; frame; frame = frame->previous)
        if (frame->queue == queue)
            return true;
    return false;
}

// Immortal queues ignore retain and release, so the handles returned for them never need
// releasing.
ZelDispatchQueue *makeImmortalQueue(ZelDispatchQueue::Kind kind, const char *label)
{
    auto *queue = new ZelDispatchQueue;
    queue->kind = kind;
    queue->label = label;
    queue->immortal = true;
    return queue;
}

ZelDispatchQueue *globalQueue()
{
    // Built on first use; the function-local static makes that first call thread-safe, and the
    // queue is never deleted.
    static ZelDispatchQueue *queue = makeImmortalQueue(ZelDispatchQueue::global, "org.zel.dispatch.global");
    return queue;
}

ZelDispatchQueue *mainQueue()
{
    static ZelDispatchQueue *queue = makeImmortalQueue(ZelDispatchQueue::main, "org.zel.dispatch.main");
    return queue;
}

// Called after each main-queue push so the event loop can wake up and call
// `ZelDispatch_runMainQueue`; while it is null, items wait for the loop's next call.
std::atomic<void (*)(void)> mainQueueWakeHook{nullptr};

// Pushes a frame so that label lookups and the self-wait check in `syncOn` see this queue while
// the function runs.
void runInline(ZelDispatchQueue *queue, void *context, zel_dispatch_function_t function)
{
    FrameScope scope(queue);
    function(context);
}

// Serial queues: one drain at a time runs the items in order on a pool worker.

void drainSerial(void *context)
{
    // The drain holds a queue reference taken by whoever submitted it. It releases that reference
    // when it ends, or hands it on when it resubmits itself.
    auto *queue = static_cast<ZelDispatchQueue *>(context);
    FrameScope scope(queue);
    // After 64 items the drain goes to the back of the pool if work remains. For example, with 100
    // items queued, 64 run now and 36 run after whatever the pool already held.
    int budget = drainBudget;
    std::unique_lock<std::mutex> lock(queue->mutex);
    for (;;)
    {
        if (queue->items.empty())
        {
            // Cleared only under the lock with nothing queued, so an `asyncSerial` that sees it
            // false knows no drain is running and starts one.
            queue->owned = false;
            break;
        }
        ZelDispatchQueue::Item item = std::move(queue->items.front());
        queue->items.pop_front();
        // The queue stays owned and passes to the waiting `syncSerial`. That caller runs its work
        // and then starts a drain for any items left behind it.
        if (item.turn)
        {
            // A sync caller's turn: the queue passes to it, and it schedules the rest.
            lock.unlock();
            item.turn->give();
            queue->release();
            return;
        }
        lock.unlock();
        item.work.run();
        // Destroys the block's captures before the lock is taken again.
        item.work = Work();
        lock.lock();
        if (--budget <= 0 && !queue->items.empty())
        {
            bool interactive = queue->interactive;
            lock.unlock();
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
        // A new drain starts only when neither a drain nor a sync caller holds the queue, so at
        // most one of them runs the queue's items at a time.
        start = !queue->owned;
        queue->owned = true;
    }
    if (start)
    {
        queue->retain();
        poolSubmit(Work(drainSerial, queue), queue->interactive);
    }
}

void syncSerial(ZelDispatchQueue *queue, void *context, zel_dispatch_function_t function)
{
    std::unique_lock<std::mutex> lock(queue->mutex);
    // An unowned queue lets the caller run at once on its own thread, without going through the
    // pool.
    if (!queue->owned)
    {
        queue->owned = true;
        lock.unlock();
    }
    else
    {
        // The turn sits on this stack frame; the queue's pointer to it stays valid because this
        // thread waits until it is given.
        Turn turn;
        queue->items.push_back({Work(), &turn});
        lock.unlock();
        turn.await();
    }
    runInline(queue, context, function);
    lock.lock();
    // Items pushed while this caller held the queue started no drain, because `asyncSerial` saw
    // the queue owned; one is started here for them.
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
    // Frees the job that `launch` allocated, on every path out of this function.
    std::unique_ptr<Job> job(static_cast<Job *>(context));
    {
        FrameScope scope(job->queue);
        job->work.run();
        job->work = Work();
    }
    // Gives back this job's slot and starts whatever that slot was holding back.
    finishConcurrent(job->queue, job->barrier);
    // Drops the reference `launch` took for this job.
    job->queue->release();
}

// Takes items from the front while the barrier rules allow. Example: items [A, B, X(barrier), C]
// with nothing running take A and B (running = 2) and stop at X. When both finish, X is taken
// alone, and C waits until X finishes.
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
    for (ZelDispatchQueue::Item &item : ready)
    {
        // A sync caller's item is already counted in `running` or `barrierRunning`; the caller
        // runs the work itself and then calls `finishConcurrent`.
        if (item.turn)
            item.turn->give();
        else
        {
            // Each job holds its own queue reference, so the queue outlives every item in flight.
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
        queue->items.push_back({std::move(work), nullptr, barrier});
        takeReadyLocked(queue, ready);
    }
    launch(queue, ready);
}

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
    // Returns at once if the `launch` above gave the turn.
    turn.await();
    runInline(queue, context, function);
    // Frees the slot the turn's item took in `takeReadyLocked`.
    finishConcurrent(queue, barrier);
}

// The main queue: items wait until the event loop runs them on the main thread. A sync
// caller's turn is given back once the main thread has run its work.

void asyncMain(Work &&work)
{
    ZelDispatchQueue *queue = mainQueue();
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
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
        // Here the turn carries the work itself: the main thread runs it in
        // `ZelDispatch_runMainQueue` and then gives the turn back.
        queue->items.push_back({Work(function, context), &done});
    }
    if (void (*hook)(void) = mainQueueWakeHook.load())
        hook();
    done.await();
}

void syncOn(ZelDispatchQueue *queue, void *context, zel_dispatch_function_t function, bool barrier)
{
    // The work is logged and dropped, not run.
    if (!queue)
    {
        ZelLogHere("Error: Can't run work synchronously on a NULL queue.");
        return;
    }
    switch (queue->kind)
    {
    // The global queue imposes no order, so sync work simply runs on the calling thread.
    case ZelDispatchQueue::global:
        runInline(queue, context, function);
        return;
    case ZelDispatchQueue::main:
        // The main thread would wait forever for a turn that only it could give.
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
        // A non-barrier sync into a concurrent queue from that queue's own work may run alongside
        // it. A serial queue or a barrier would instead wait for the caller to finish.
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

// A null queue drops the work without running it. The barrier flag matters only to concurrent
// queues, and global work always goes to the pool's normal ring.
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

// Queues.

zel_dispatch_queue_t zel_dispatch_queue_create(const char *label, zel_dispatch_queue_attr_t attr)
{
    auto *queue = new ZelDispatchQueue;
    // A null attribute gives a serial, non-interactive queue.
    queue->kind = attr && attr->concurrent ? ZelDispatchQueue::concurrent : ZelDispatchQueue::serial;
    queue->interactive = attr && attr->interactive;
    queue->label = label ? label : "";
    return queue;
}

// Both arguments are ignored: every caller gets the same global queue.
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
    // With a null queue, returns the label of the innermost queue the caller is running work for,
    // or an empty string.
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
    // The block is not copied; `syncOn` returns only after running it or dropping it, so the
    // reference outlives its use.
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

// Reference counting.

void zel_dispatch_retain(zel_dispatch_queue_t object)
{
    // Retain and release do nothing for the main and global queues, which are immortal.
    if (object)
        object->retain();
}
void zel_dispatch_release(zel_dispatch_queue_t object)
{
    if (object)
        object->release();
}

// The main thread and the main queue.

namespace {

std::atomic<pthread_t> mainThread{0};

// Runs before ordinary static initialisers, on the thread that loads the program.
__attribute__((constructor(101))) void recordLoadingThread()
{
    // A thread that later runs the event loop instead can be recorded with
    // `ZelDispatch_setMainThread`.
    mainThread.store(pthread_self());
}

}  // namespace

void ZelDispatch_setMainThread(pthread_t thread)
{
    mainThread.store(thread);
}

bool ZelDispatch_isMainThread(void)
{
    return pthread_equal(pthread_self(), mainThread.load()) != 0;
}

size_t ZelDispatch_runMainQueue(void)
{
    // On any other thread nothing runs, and the result is 0.
    if (!ZelDispatch_isMainThread())
        return 0;
    ZelDispatchQueue *queue = mainQueue();
    size_t waiting;
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        // Counting up front means items pushed during this run, including by the items themselves,
        // wait for the next call. A self-resubmitting item therefore cannot keep the loop here
        // forever.
        waiting = queue->items.size();
    }
    FrameScope scope(queue);
    size_t ran = 0;
    for (; ran < waiting; ++ran)
    {
        ZelDispatchQueue::Item item;
        {
            std::lock_guard<std::mutex> lock(queue->mutex);
            if (queue->items.empty())
                break;
            item = std::move(queue->items.front());
            queue->items.pop_front();
        }
        item.work.run();
        item.work = Work();
        // Given only after the work has run, so `syncMain` returns after its function is done.
        if (item.turn)
            item.turn->give();
    }
    return ran;
}

void ZelDispatch_setMainQueueWakeHook(void (*hook)(void))
{
    mainQueueWakeHook.store(hook);
}
