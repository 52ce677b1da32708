#pragma once
// Inside the dispatch layer: the objects behind the opaque handles, the unit of work and the
// pool. Only the dispatch sources include this: the pool (ZelDispatchPool.cpp), the queues
// (ZelDispatchQueues.cpp), the waits (ZelDispatchSync.cpp) and the timers (ZelDispatchTimer.cpp).
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "platform/dispatch/ZelDispatch.h"

struct ZelDispatchQueueAttr
{
    bool concurrent;
    bool interactive;
};

struct ZelDispatchSourceType
{
    int kind;
};

namespace ZelDispatchDetail {

/// Leaves the group that a finished item belonged to (ZelDispatchSync.cpp).
void finishGroupWork(ZelDispatchGroup *group);

/// One submitted item of work: a function with its context, or a callable; a function may
/// belong to a group, which it leaves once it has run (so that group work needs no callable
/// made for it).
struct Work
{
    zel_dispatch_function_t function = nullptr;
    void *context = nullptr;
    ZelDispatchGroup *group = nullptr;  // entered for this item
    zel_dispatch_block_t block;

    Work() = default;
    Work(zel_dispatch_function_t f, void *c, ZelDispatchGroup *g = nullptr) : function(f), context(c), group(g) {}
    explicit Work(zel_dispatch_block_t &&b) : block(std::move(b)) {}

    void run()
    {
        if (function)
            function(context);
        else if (block)
            block();
        if (group)
            finishGroupWork(group);
    }
};

/// Reference count shared by every dispatch object. Immortal objects (main and global
/// queues) ignore retain and release.
struct Object
{
    std::atomic<long> references{1};
    bool immortal = false;

    virtual ~Object() = default;
    void retain()
    {
        if (!immortal)
            references.fetch_add(1, std::memory_order_relaxed);
    }
    void release()
    {
        if (!immortal && references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
};

/// A thread waiting for its turn (a sync behind queued work): the turn is given once.
struct Turn
{
    std::mutex mutex;
    std::condition_variable condition;
    bool given = false;

    void give()
    {
        std::lock_guard<std::mutex> lock(mutex);
        given = true;
        condition.notify_one();
    }
    void await();
};

/// Runs a block handed over as a function's context.
inline void invokeBlock(void *context)
{
    (*static_cast<const zel_dispatch_block_t *>(context))();
}

/// The pool's entry point (ZelDispatchPool.cpp).
void poolSubmit(Work &&work, bool interactive);

/// Converts a dispatch time to nanoseconds of the monotonic clock (now for 0) (ZelDispatchSync.cpp).
uint64_t absoluteNanoseconds(zel_dispatch_time_t when);
uint64_t nowNanoseconds();

/// Asynchronous submission used by groups and timers (ZelDispatchQueues.cpp).
void submit(zel_dispatch_queue_t queue, Work &&work, bool barrier);

}  // namespace ZelDispatchDetail

struct ZelDispatchQueue : ZelDispatchDetail::Object
{
    enum Kind
    {
        serial,
        concurrent,
        global,
        main
    };

    struct Item
    {
        ZelDispatchDetail::Work work;
        // A sync caller waiting here: for its turn to run the work itself, or, on the main
        // queue, for the main thread to have run it.
        ZelDispatchDetail::Turn *turn = nullptr;
        bool barrier = false;
    };

    Kind kind = serial;
    bool interactive = false;
    std::string label;

    std::mutex mutex;
    std::deque<Item> items;
    // serial: a pool drain or a sync caller holds the queue (always so while items wait)
    bool owned = false;
    // concurrent: items in flight, and whether a barrier is in flight
    unsigned running = 0;
    bool barrierRunning = false;
};
