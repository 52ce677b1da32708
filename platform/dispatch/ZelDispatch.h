#pragma once
// Dispatch: serial and concurrent queues on one elastic thread pool, the main queue that the
// event loop drains on the main thread, groups, semaphores, timer sources, once-only work and
// delayed work. The calls follow the platform dispatch library one to one, with a `zel_`
// prefix, so code written against it maps line by line:
//
//   dispatch_queue_create(label, DISPATCH_QUEUE_SERIAL)  zel_dispatch_queue_create(label, ZEL_DISPATCH_QUEUE_SERIAL)
//   dispatch_get_global_queue(0, 0)                      zel_dispatch_get_global_queue(0, 0)
//   dispatch_get_main_queue()                            zel_dispatch_get_main_queue()
//   dispatch_async(q, ^{ ... })                          zel_dispatch_async(q, [=] { ... })
//   dispatch_sync(q, ^{ ... })                           zel_dispatch_sync(q, [&] { ... })
//   dispatch_async_f / dispatch_sync_f (q, ctx, fn)      zel_dispatch_async_f / zel_dispatch_sync_f
//   dispatch_barrier_async / _sync                       zel_dispatch_barrier_async / _sync
//   dispatch_after(when, q, ^{ ... })                    zel_dispatch_after(when, q, [=] { ... })
//   dispatch_group_create / enter / leave / wait /       zel_dispatch_group_create / enter / leave / wait /
//     notify / async                                       notify / async
//   dispatch_semaphore_create / wait / signal            zel_dispatch_semaphore_create / wait / signal
//   dispatch_source_create(DISPATCH_SOURCE_TYPE_TIMER,   zel_dispatch_source_create(ZEL_DISPATCH_SOURCE_TYPE_TIMER,
//     0, 0, q)                                             0, 0, q)
//   dispatch_source_set_timer / set_event_handler /      zel_dispatch_source_set_timer / set_event_handler /
//     set_cancel_handler / cancel / testcancel             set_cancel_handler / cancel / testcancel
//   dispatch_resume(source)                              zel_dispatch_resume(source)
//   dispatch_once(&token, ^{ ... })                      zel_dispatch_once(&token, [] { ... })
//   dispatch_retain / dispatch_release                   zel_dispatch_retain / zel_dispatch_release
//   dispatch_time / dispatch_walltime                    zel_dispatch_time / zel_dispatch_walltime
//   DISPATCH_TIME_NOW / DISPATCH_TIME_FOREVER            ZEL_DISPATCH_TIME_NOW / ZEL_DISPATCH_TIME_FOREVER
//   NSEC_PER_SEC, NSEC_PER_MSEC, USEC_PER_SEC, ...       ZEL_NSEC_PER_SEC, ZEL_NSEC_PER_MSEC, ZEL_USEC_PER_SEC, ...
//
// Blocks are C++ callables (`zel_dispatch_block_t`). An asynchronous block is copied and kept
// until it has run, so capture by value what must outlive the call, as a block would.
//
// Semantics kept from the platform library:
// - A serial queue runs its work one item at a time in submission order. A sync runs the
//   work on the calling thread, after everything queued before it and with nothing else of
//   the queue running; it returns when the work has.
// - A concurrent queue runs its items in parallel; a barrier item waits for everything
//   queued before it, runs alone, and holds back everything queued after it.
// - The global queue (every priority gives the same one) runs items in parallel on the pool;
//   a sync on it runs the work on the calling thread at once; barriers on it are plain items.
// - The main queue is serial and runs on the main thread, only while the event loop drains
//   it (ZelEventLoop_processEvent). A sync onto it from another thread waits until the main
//   thread has run the work.
// - A queue, group or source stays alive while it has work pending, even after its creator
//   released it.
// - Timer sources are made suspended: set the timer and handlers, then resume. A source's
//   event handler never runs concurrently with itself; fires that come while it is queued
//   merge into that run. After a cancel no further event handler starts; the cancel handler
//   runs once, on the target queue, after any running event handler has returned.
// - A semaphore or group wait with a timeout answers 0 when it succeeded, non-zero when the
//   time ran out.
//
// Where the platform library would crash or hang, this layer logs an "Error: " line and
// goes on: a sync onto a serial queue that the calling thread is already running (or onto
// the main queue from the main thread) runs the work at once on the calling thread; a group
// left more often than entered stays at zero; a source resumed twice stays resumed.
//
// Times are nanoseconds on the monotonic clock; a wall-clock time is converted when it is
// made, so a later change of the system clock does not move it. Leeways are accepted and
// ignored.
//
// The pool is elastic: work submitted while no worker is idle starts a new thread as long
// as fewer workers than processor cores are running; the waits of this layer (sync,
// semaphore, group, once) do not count as running, and a ZelDispatchBlockingScope marks
// other waits the same way (node locks, for instance). When all workers are busy and the
// queued work has not moved for a few milliseconds (workers blocked elsewhere), another
// thread is added. The pool stops growing at a high cap (logged once when reached); a
// worker idle for ten seconds ends.
#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>

struct ZelDispatchQueue;
struct ZelDispatchGroup;
struct ZelDispatchSemaphore;
struct ZelDispatchSource;
struct ZelDispatchQueueAttr;
struct ZelDispatchSourceType;

typedef ZelDispatchQueue *zel_dispatch_queue_t;
typedef ZelDispatchGroup *zel_dispatch_group_t;
typedef ZelDispatchSemaphore *zel_dispatch_semaphore_t;
typedef ZelDispatchSource *zel_dispatch_source_t;
typedef const ZelDispatchQueueAttr *zel_dispatch_queue_attr_t;
typedef const ZelDispatchSourceType *zel_dispatch_source_type_t;

typedef std::function<void()> zel_dispatch_block_t;
typedef void (*zel_dispatch_function_t)(void *context);

/// Absolute time in nanoseconds of the monotonic clock; 0 means "now" and ~0 "never".
typedef uint64_t zel_dispatch_time_t;
/// A once-only token: a `long` that starts at 0 (`static zel_dispatch_once_t once = 0;`).
typedef long zel_dispatch_once_t;

#define ZEL_DISPATCH_TIME_NOW (0ull)
#define ZEL_DISPATCH_TIME_FOREVER (~0ull)
#define ZEL_NSEC_PER_SEC 1000000000ull
#define ZEL_NSEC_PER_MSEC 1000000ull
#define ZEL_NSEC_PER_USEC 1000ull
#define ZEL_USEC_PER_SEC 1000000ull

#define ZEL_DISPATCH_QUEUE_PRIORITY_HIGH 2
#define ZEL_DISPATCH_QUEUE_PRIORITY_DEFAULT 0
#define ZEL_DISPATCH_QUEUE_PRIORITY_LOW (-2)
#define ZEL_DISPATCH_QUEUE_PRIORITY_BACKGROUND INT16_MIN

extern const ZelDispatchQueueAttr zel_dispatch_queue_attr_concurrent;
extern const ZelDispatchQueueAttr zel_dispatch_queue_attr_serial_interactive;
extern const ZelDispatchSourceType zel_dispatch_source_type_timer;

#define ZEL_DISPATCH_QUEUE_SERIAL ((zel_dispatch_queue_attr_t) nullptr)
#define ZEL_DISPATCH_QUEUE_CONCURRENT (&zel_dispatch_queue_attr_concurrent)
/// A serial queue for work that someone waits for (drawing): its items go ahead of other
/// waiting work in the pool.
#define ZEL_DISPATCH_QUEUE_SERIAL_INTERACTIVE (&zel_dispatch_queue_attr_serial_interactive)
#define ZEL_DISPATCH_SOURCE_TYPE_TIMER (&zel_dispatch_source_type_timer)
#define ZEL_DISPATCH_CURRENT_QUEUE_LABEL ((zel_dispatch_queue_t) nullptr)

// Time.
zel_dispatch_time_t zel_dispatch_time(zel_dispatch_time_t when, int64_t deltaNanoseconds);
/// `when` NULL means the current wall-clock time.
zel_dispatch_time_t zel_dispatch_walltime(const struct timespec *when, int64_t deltaNanoseconds);

// Queues.
zel_dispatch_queue_t zel_dispatch_queue_create(const char *label, zel_dispatch_queue_attr_t attr);
zel_dispatch_queue_t zel_dispatch_get_global_queue(long identifier, unsigned long flags);
zel_dispatch_queue_t zel_dispatch_get_main_queue(void);
/// The queue's label; ZEL_DISPATCH_CURRENT_QUEUE_LABEL gives the label of the queue whose
/// work the calling thread runs ("" when none).
const char *zel_dispatch_queue_get_label(zel_dispatch_queue_t queue);

void zel_dispatch_async(zel_dispatch_queue_t queue, zel_dispatch_block_t block);
void zel_dispatch_async_f(zel_dispatch_queue_t queue, void *context, zel_dispatch_function_t function);
void zel_dispatch_sync(zel_dispatch_queue_t queue, const zel_dispatch_block_t &block);
void zel_dispatch_sync_f(zel_dispatch_queue_t queue, void *context, zel_dispatch_function_t function);
void zel_dispatch_barrier_async(zel_dispatch_queue_t queue, zel_dispatch_block_t block);
void zel_dispatch_barrier_async_f(zel_dispatch_queue_t queue, void *context, zel_dispatch_function_t function);
void zel_dispatch_barrier_sync(zel_dispatch_queue_t queue, const zel_dispatch_block_t &block);
void zel_dispatch_barrier_sync_f(zel_dispatch_queue_t queue, void *context, zel_dispatch_function_t function);
/// Submits the block to the queue at `when` (at once for a time already past; never for
/// ZEL_DISPATCH_TIME_FOREVER).
void zel_dispatch_after(zel_dispatch_time_t when, zel_dispatch_queue_t queue, zel_dispatch_block_t block);
void zel_dispatch_after_f(zel_dispatch_time_t when, zel_dispatch_queue_t queue, void *context,
                          zel_dispatch_function_t function);

// Groups.
zel_dispatch_group_t zel_dispatch_group_create(void);
void zel_dispatch_group_enter(zel_dispatch_group_t group);
void zel_dispatch_group_leave(zel_dispatch_group_t group);
/// 0 once the group has been empty at some moment of the wait; non-zero on time-out.
long zel_dispatch_group_wait(zel_dispatch_group_t group, zel_dispatch_time_t timeout);
/// Submits the block to the queue when the group is next empty (at once when it is now).
void zel_dispatch_group_notify(zel_dispatch_group_t group, zel_dispatch_queue_t queue, zel_dispatch_block_t block);
void zel_dispatch_group_notify_f(zel_dispatch_group_t group, zel_dispatch_queue_t queue, void *context,
                                 zel_dispatch_function_t function);
void zel_dispatch_group_async(zel_dispatch_group_t group, zel_dispatch_queue_t queue, zel_dispatch_block_t block);
void zel_dispatch_group_async_f(zel_dispatch_group_t group, zel_dispatch_queue_t queue, void *context,
                                zel_dispatch_function_t function);

// Semaphores. A negative start value gives NULL.
zel_dispatch_semaphore_t zel_dispatch_semaphore_create(long value);
long zel_dispatch_semaphore_wait(zel_dispatch_semaphore_t semaphore, zel_dispatch_time_t timeout);
/// Non-zero when a waiting thread was woken.
long zel_dispatch_semaphore_signal(zel_dispatch_semaphore_t semaphore);

// Timer sources (the only source type). A NULL queue means the global queue.
zel_dispatch_source_t zel_dispatch_source_create(zel_dispatch_source_type_t type, uintptr_t handle,
                                                 unsigned long mask, zel_dispatch_queue_t queue);
/// Fires first at `start`, then every `interval` nanoseconds (ZEL_DISPATCH_TIME_FOREVER: once).
/// Setting it again re-arms the timer from the new start.
void zel_dispatch_source_set_timer(zel_dispatch_source_t source, zel_dispatch_time_t start, uint64_t interval,
                                   uint64_t leeway);
void zel_dispatch_source_set_event_handler(zel_dispatch_source_t source, zel_dispatch_block_t handler);
void zel_dispatch_source_set_cancel_handler(zel_dispatch_source_t source, zel_dispatch_block_t handler);
void zel_dispatch_source_cancel(zel_dispatch_source_t source);
long zel_dispatch_source_testcancel(zel_dispatch_source_t source);
void zel_dispatch_resume(zel_dispatch_source_t source);

// Once-only work: the first caller runs it, the others wait until it has run.
void zel_dispatch_once(zel_dispatch_once_t *predicate, const zel_dispatch_block_t &block);
void zel_dispatch_once_f(zel_dispatch_once_t *predicate, void *context, zel_dispatch_function_t function);

// Reference counting (every object starts with one reference; the main and global queues
// ignore both calls). NULL is ignored.
void zel_dispatch_retain(zel_dispatch_queue_t object);
void zel_dispatch_retain(zel_dispatch_group_t object);
void zel_dispatch_retain(zel_dispatch_semaphore_t object);
void zel_dispatch_retain(zel_dispatch_source_t object);
void zel_dispatch_release(zel_dispatch_queue_t object);
void zel_dispatch_release(zel_dispatch_group_t object);
void zel_dispatch_release(zel_dispatch_semaphore_t object);
void zel_dispatch_release(zel_dispatch_source_t object);

// What the event loop and the pool's users need beyond the platform library's calls.

/// Makes `thread` the main thread, the one whose event loop runs the main queue. The
/// application hands it over at start-up; until then it is the thread that loaded the
/// program. Call it before other threads use the main queue.
void ZelDispatch_setMainThread(pthread_t thread);

/// Whether the calling thread is the main thread.
bool ZelDispatch_isMainThread(void);

/// Runs, on the main thread, the main-queue work that waits now (work queued meanwhile waits
/// for the next call). Returns how many items ran; 0 when called on another thread.
size_t ZelDispatch_runMainQueue(void);

/// Called, from the queuing thread, each time work is queued onto the main queue; the event
/// loop installs its wake-up here. NULL removes it.
void ZelDispatch_setMainQueueWakeHook(void (*hook)(void));

/// Marks the calling pool worker as waiting (not running) until the matching end, so that
/// the pool starts another thread for work that waits meanwhile. Nests; nothing on threads
/// outside the pool.
void ZelDispatch_blockingBegin(void);
void ZelDispatch_blockingEnd(void);

class ZelDispatchBlockingScope
{
public:
    ZelDispatchBlockingScope() { ZelDispatch_blockingBegin(); }
    ~ZelDispatchBlockingScope() { ZelDispatch_blockingEnd(); }
    ZelDispatchBlockingScope(const ZelDispatchBlockingScope &) = delete;
    ZelDispatchBlockingScope &operator=(const ZelDispatchBlockingScope &) = delete;
};

/// The pool's current number of threads (for tests and diagnosis).
unsigned ZelDispatch_getPoolThreadCount(void);
