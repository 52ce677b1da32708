// The dispatch pool: the elastic set of worker threads that runs all queued work, and the
// marks by which a waiting worker stops counting as running.
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "floor/ZelModule.h"
#include "platform/dispatch/ZelDispatch.h"
#include "platform/dispatch/ZelDispatchInternal.h"

ZEL_MODULE_LOG_NAME()

using namespace ZelDispatchDetail;

namespace ZelDispatchDetail {
namespace {

constexpr unsigned poolThreadCap = 512;
constexpr auto idleRetirement = std::chrono::seconds(10);
// How long queued work may stand still, with every worker busy, before the pool adds a thread.
constexpr auto stallInterval = std::chrono::milliseconds(5);
// How long a worker that ran out of work watches for more before it sleeps.
constexpr auto spinTime = std::chrono::microseconds(50);
constexpr size_t maximumSpinning = 2;

/// A mutex that spins a moment before it sleeps: the pool's lock is held for a few
/// instructions at a time, far less than a sleep and a wake-up cost.
class AdaptiveMutex
{
public:
    AdaptiveMutex()
    {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
        pthread_mutex_init(&mutex, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    AdaptiveMutex(const AdaptiveMutex &) = delete;
    AdaptiveMutex &operator=(const AdaptiveMutex &) = delete;
    void lock() { pthread_mutex_lock(&mutex); }
    bool try_lock() { return pthread_mutex_trylock(&mutex) == 0; }
    void unlock() { pthread_mutex_unlock(&mutex); }

private:
    pthread_mutex_t mutex;
};

/// Work waiting in the pool, first in first out, in one ring that grows when full: a push or a
/// take touches the ring's two ends and one slot.
class WorkRing
{
public:
    bool empty() const { return head == tail; }
    size_t size() const { return tail - head; }

    void push(Work &&work)
    {
        if (tail - head == capacity)
            grow();
        slots[tail++ & (capacity - 1)] = std::move(work);
    }

    Work take() { return std::move(slots[head++ & (capacity - 1)]); }

private:
    void grow()
    {
        size_t larger = capacity ? 2 * capacity : 256;
        auto *fresh = new Work[larger];
        for (size_t i = head; i != tail; ++i)
            fresh[i - head] = std::move(slots[i & (capacity - 1)]);
        delete[] slots;
        slots = fresh;
        tail -= head;
        head = 0;
        capacity = larger;
    }

    Work *slots = nullptr;
    size_t capacity = 0, head = 0, tail = 0;
};

class Pool
{
public:
    static Pool &shared()
    {
        static Pool *pool = new Pool;  // never destroyed: detached workers use it until exit
        return *pool;
    }

    struct Worker
    {
        std::condition_variable_any condition;
        bool claimed = false;
    };

    void submit(Work &&work, bool interactive)
    {
        Action action;
        {
            std::lock_guard<AdaptiveMutex> lock(mutex);
            (interactive ? urgent : normal).push(std::move(work));
            if (waitingLocked() == 1)
                workWaits.store(true, std::memory_order_relaxed);
            action = findWorkerLocked();
        }
        perform(action);
    }

    void blockingBegin()
    {
        if (!currentWorker || blockingDepth++ > 0)
            return;
        Action action;
        {
            std::lock_guard<AdaptiveMutex> lock(mutex);
            --active;
            action = findWorkerLocked();
        }
        perform(action);
    }

    void blockingEnd()
    {
        if (!currentWorker || --blockingDepth > 0)
            return;
        std::lock_guard<AdaptiveMutex> lock(mutex);
        ++active;
    }

    unsigned threadCount()
    {
        std::lock_guard<AdaptiveMutex> lock(mutex);
        return threads;
    }

private:
    /// What to do once the pool's lock is let go.
    struct Action
    {
        enum
        {
            none,
            wake,
            spawn,
            capReached
        } kind = none;
        Worker *worker = nullptr;
    };

    Pool() : target(std::max(2u, std::thread::hardware_concurrency()))
    {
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
        if (active < target)
            return reserveThreadLocked();
        if (!pressure)
        {
            pressure = true;
            monitorCondition.notify_one();
        }
        return action;
    }

    Action reserveThreadLocked()
    {
        Action action;
        if (threads >= poolThreadCap)
        {
            if (!capLogged)
            {
                capLogged = true;
                action.kind = Action::capReached;
            }
            return action;
        }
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
                std::thread(&Pool::workerMain, this).detach();
            }
            catch (const std::exception &e)
            {
                {
                    std::lock_guard<AdaptiveMutex> lock(mutex);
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
        Worker self;
        currentWorker = &self;
        std::unique_lock<AdaptiveMutex> lock(mutex);
        --starting;
        for (;;)
        {
            if (waitingLocked() > 0)
            {
                Work work = (urgent.empty() ? normal : urgent).take();
                if (waitingLocked() == 0)
                    workWaits.store(false, std::memory_order_relaxed);
                ++started;
                Action next = findWorkerLocked();
                lock.unlock();
                perform(next);
                work.run();
                work = Work();  // the block's captures go before the lock is taken again
                lock.lock();
                continue;
            }
            if (spinForWork(lock))
                continue;
            self.claimed = false;
            idle.push_back(&self);
            --active;
            if (!self.condition.wait_for(lock, idleRetirement, [&] { return self.claimed; }))
            {
                idle.erase(std::find(idle.begin(), idle.end(), &self));
                if (--threads < poolThreadCap)
                    capLogged = false;
                break;
            }
            --starting;
        }
        currentWorker = nullptr;
    }

    /// Before a worker sleeps it watches the queue for a moment: waking a sleeping thread
    /// costs more than a burst of small items takes to run. Returns whether work came.
    bool spinForWork(std::unique_lock<AdaptiveMutex> &lock)
    {
        if (spinning >= maximumSpinning)
            return false;
        ++spinning;
        lock.unlock();
        auto until = std::chrono::steady_clock::now() + spinTime;
        for (unsigned i = 1; !workWaits.load(std::memory_order_relaxed); ++i)
        {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
            if (i % 64 == 0 && std::chrono::steady_clock::now() >= until)
                break;
        }
        lock.lock();
        --spinning;
        return waitingLocked() > 0;
    }

    /// Adds a thread when queued work has not moved for a while with every worker busy:
    /// workers blocked outside this layer's waits look busy to the pool.
    void monitorMain()
    {
        std::unique_lock<AdaptiveMutex> lock(mutex);
        for (;;)
        {
            monitorCondition.wait(lock, [&] { return pressure; });
            uint64_t seen = started;
            monitorCondition.wait_for(lock, stallInterval);
            if (waitingLocked() == 0)
            {
                pressure = false;
                continue;
            }
            Action action;
            if (!idle.empty())
                action = findWorkerLocked();
            else if (started == seen)
                action = reserveThreadLocked();
            if (action.kind != Action::none)
            {
                lock.unlock();
                perform(action);
                lock.lock();
            }
        }
    }

    static thread_local Worker *currentWorker;
    static thread_local int blockingDepth;

    AdaptiveMutex mutex;
    WorkRing urgent, normal;
    std::vector<Worker *> idle;  // a stack: the most recently idle worker is woken first
    unsigned threads = 0;        // alive
    unsigned active = 0;         // neither idle nor in a marked wait
    size_t starting = 0;         // woken or started, and not yet back at the queue
    size_t spinning = 0;         // watching the queue before they sleep
    std::atomic<bool> workWaits{false};  // whether the rings hold work, for the watching workers
    const unsigned target;
    uint64_t started = 0;        // items taken from the queue so far
    bool capLogged = false;
    bool pressure = false;
    std::condition_variable_any monitorCondition;
};

thread_local Pool::Worker *Pool::currentWorker = nullptr;
thread_local int Pool::blockingDepth = 0;

}  // namespace

void Turn::await()
{
    ZelDispatchBlockingScope blocking;
    std::unique_lock<std::mutex> lock(mutex);
    condition.wait(lock, [&] { return given; });
}

void poolSubmit(Work &&work, bool interactive)
{
    Pool::shared().submit(std::move(work), interactive);
}

}  // namespace ZelDispatchDetail

void ZelDispatch_blockingBegin(void)
{
    Pool::shared().blockingBegin();
}

void ZelDispatch_blockingEnd(void)
{
    Pool::shared().blockingEnd();
}

unsigned ZelDispatch_getPoolThreadCount(void)
{
    return Pool::shared().threadCount();
}
