#pragma once
// A thread-safe set of trigger functions that one event source fires together (the drag
// stages of a graphics window, the screens' devices-changed triggers). Every operation runs
// synchronously on the set's own serial queue, so operations on one set never overlap and
// each returns once its work is done; `fire` returns after every trigger has returned. A
// trigger must not call back into the set that fires it: it would wait for itself.
#include <cstddef>
#include <set>
#include <utility>

#include "platform/dispatch/ZelDispatch.h"

template <typename Event, typename Context>
class ZelTriggerSet
{
public:
    typedef void (*Trigger)(Event);
    typedef void (*TriggerWithContext)(Event, Context);

    ZelTriggerSet() : queue(zel_dispatch_queue_create("ZelTriggerSet", ZEL_DISPATCH_QUEUE_SERIAL)) {}
    ~ZelTriggerSet() { zel_dispatch_release(queue); }
    ZelTriggerSet(const ZelTriggerSet &) = delete;
    ZelTriggerSet &operator=(const ZelTriggerSet &) = delete;

    /// Adds the trigger; one that is already there stays once.
    void addTrigger(Trigger trigger)
    {
        zel_dispatch_sync(queue, [&] { triggers.insert(trigger); });
    }

    /// Removes the trigger, and every pair of it with a context.
    void removeTrigger(Trigger trigger)
    {
        zel_dispatch_sync(queue, [&] {
            triggers.erase(trigger);
            for (auto i = triggersWithContext.begin(); i != triggersWithContext.end();)
                i = sameFunction(i->first, trigger) ? triggersWithContext.erase(i) : std::next(i);
        });
    }

    size_t size()
    {
        size_t count = 0;
        zel_dispatch_sync(queue, [&] { count = triggers.size() + triggersWithContext.size(); });
        return count;
    }

    /// Calls every trigger with the event, in ascending order of function address, one
    /// after another.
    void fire(Event event)
    {
        zel_dispatch_sync(queue, [&] {
            for (Trigger trigger : triggers)
                trigger(event);
        });
    }

private:
    static bool sameFunction(TriggerWithContext a, Trigger b)
    {
        return reinterpret_cast<void (*)()>(a) == reinterpret_cast<void (*)()>(b);
    }

    zel_dispatch_queue_t queue;
    std::set<Trigger> triggers;
    // No operation adds to it; it is counted and purged like the plain triggers.
    std::set<std::pair<TriggerWithContext, Context>> triggersWithContext;
};
