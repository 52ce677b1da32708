/*
 * Application-local event monitors are kept in one process-wide list under a mutex. Dispatch
 * copies the matching monitors, then calls each handler without the lock, so handlers can add or
 * remove monitors. Tokens removed on the main thread during a dispatch are recorded and skipped,
 * and removal from another thread waits for the dispatch to end.
 */
#include "platform/events/ZelEventMonitor.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dispatch/ZelDispatch.h"

namespace {

struct Monitor
{
    uint64_t token;
    uint32_t mask;
    // Shared, so a snapshot keeps the handler alive while it runs, even after its monitor is
    // removed from the list.
    std::shared_ptr<ZelEventHandler> handler;
};

// Process-wide and never destroyed, so a late event at exit finds it intact.
struct Monitors
{
    std::mutex lock;
    std::condition_variable dispatchEnded;
    std::vector<Monitor> list;
    uint64_t nextToken = 1;
    bool dispatching = false;  // the main thread is inside ZelEventMonitor_dispatch
    std::vector<uint64_t> removedDuringDispatch;
};

Monitors &monitors()
{
    static Monitors *m = new Monitors;
    return *m;
}

}  // namespace

uint64_t ZelEventMonitor_add(uint32_t mask, ZelEventHandler handler)
{
    Monitors &m = monitors();
    std::lock_guard<std::mutex> guard(m.lock);
    uint64_t token = m.nextToken++;
    m.list.push_back({token, mask, std::make_shared<ZelEventHandler>(std::move(handler))});
    return token;
}

void ZelEventMonitor_remove(uint64_t token)
{
    if (token == 0)
        return;
    Monitors &m = monitors();
    std::unique_lock<std::mutex> guard(m.lock);
    for (auto it = m.list.begin(); it != m.list.end(); ++it)
        if (it->token == token)
        {
            m.list.erase(it);
            break;
        }
    // The main thread must not wait, since the dispatch it would wait for runs on that same
    // thread.
    if (ZelDispatch_isMainThread())
    {
        // Removed by a handler: the running dispatch skips it from here on.
        if (m.dispatching)
            m.removedDuringDispatch.push_back(token);
        return;
    }
    ZelDispatchBlockingScope blocking;
    m.dispatchEnded.wait(guard, [&] { return !m.dispatching; });
}

void ZelEventMonitor_dispatch(const ZelEvent &event)
{
    Monitors &m = monitors();
    std::vector<Monitor> snapshot;
    {
        std::lock_guard<std::mutex> guard(m.lock);
        for (const Monitor &monitor : m.list)
            if (monitor.mask & event.type)
                snapshot.push_back(monitor);
        // With no matching monitor, dispatching is never set, so no remover waits on this event.
        if (snapshot.empty())
            return;
        m.dispatching = true;
        m.removedDuringDispatch.clear();
    }
    for (const Monitor &monitor : snapshot)
    {
        {
            std::lock_guard<std::mutex> guard(m.lock);
            bool removed = false;
            for (uint64_t token : m.removedDuringDispatch)
                removed = removed || token == monitor.token;
            if (removed)
                continue;
        }
        (*monitor.handler)(event);
    }
    {
        std::lock_guard<std::mutex> guard(m.lock);
        m.dispatching = false;
        m.removedDuringDispatch.clear();
    }
    // Notified after unlocking; the waiting remover's predicate rechecks dispatching under the
    // lock.
    m.dispatchEnded.notify_all();
}

unsigned ZelEventMonitor_getCount(void)
{
    Monitors &m = monitors();
    std::lock_guard<std::mutex> guard(m.lock);
    return static_cast<unsigned>(m.list.size());
}
