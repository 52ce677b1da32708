/*
 * Paces callers to the main display's refresh with a detached thread per enable that sleeps to
 * absolute ticks on the monotonic clock and calls the record's trigger and callback once per tick.
 * The record and its running link share the stop flag, the stop semaphore and the first-tick time;
 * the link thread keeps its own reference to the link, so the link outlives the record's pointer
 * to it. Calls go in order make, enableTriggers, then ticks on the link thread, then
 * disableTriggers, which sets the stop flag and waits until the next tick's callback sees it and
 * signals the semaphore.
 */
#include "library/ZelDisplayRefresh.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <memory>
#include <new>

#include "floor/ZelModule.h"
#include "floor/log/ZelRuntimeLog.h"
#include "framework/window/ZelWindowSystem.h"
#include "platform/dispatch/ZelDispatch.h"

ZEL_MODULE(ZelDisplayRefresh, "{\"title\":\"ZelDisplayRefresh\"}")

/// A display link: a thread that ticks at a fixed period on the monotonic clock and calls
/// the output callback at each tick until the callback stops it.
struct ZelDisplayLink
{
    // Cleared by the callback when a stop is seen, or directly by a disable from the link's own
    // thread; the loop checks it before each tick.
    std::atomic<bool> running{true};
    // The tick interval in nanoseconds, at least 1, so the loop always advances.
    int64_t periodNanoseconds = 0;
    ZelDisplayRefresh displayRefresh = nullptr;
    // Filled by pthread_create only; the thread is detached, so this handle is never joined.
    pthread_t thread{};
};

struct _ZelDisplayRefresh
{
    // Atomic because the enabling thread stores it while a link thread loads it.
    std::atomic<ZelDisplayRefreshTrigger> trigger{nullptr};
    std::atomic<ZelDisplayRefreshCallback> callback{nullptr};
    void *context = nullptr;
    bool firstRequest = true;     // touched on the link's thread only while a link runs
    // The output time of the first tick ever seen; firstRequest is only set at construction, so
    // after a re-enable seconds keep counting from that first tick.
    int64_t startVideoTime = 0;
    std::shared_ptr<ZelDisplayLink> displayLink;  // the running link, or none
    // Set by disableTriggers, read by the callback at the next tick, cleared again by each enable.
    std::atomic<bool> stopRequested{false};
    // Made fresh at each enable with a count of 0, so a disable waits until this link's callback
    // signals.
    zel_dispatch_semaphore_t stopSemaphore = nullptr;
};

namespace {

constexpr int32_t videoTimeScale = 1000000000;

// Whole nanoseconds of CLOCK_MONOTONIC, the clock the link sleeps on, so ticks and readings
// compare directly.
int64_t monotonicNanoseconds()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Set by each link thread to its own link and null on every other thread; disableTriggers compares
// it to spot a call from the link's own thread.
thread_local ZelDisplayLink *currentLink = nullptr;

void *runLink(void *argument)
{
    // The thread holds the link; the link's callback may stop it at any tick.
    std::unique_ptr<std::shared_ptr<ZelDisplayLink>> holder(static_cast<std::shared_ptr<ZelDisplayLink> *>(argument));
    std::shared_ptr<ZelDisplayLink> link = *holder;
    currentLink = link.get();
    // Starts at the current time, so the first tick comes one period after the thread starts.
    int64_t next = monotonicNanoseconds();
    while (link->running.load())
    {
        next += link->periodNanoseconds;
        struct timespec when = {time_t(next / 1000000000), long(next % 1000000000)};
        // clock_nanosleep returns the error number itself; an interrupted sleep is retried toward
        // the same absolute time.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR)
        {
        }
        int64_t now = monotonicNanoseconds();
        // At 60 Hz (period 16,666,667 ns), a callback that took 50 ms leaves now about 33 ms past
        // next, more than one period, so the schedule restarts from now and skipped ticks are
        // dropped.
        if (now - next > link->periodNanoseconds)
            next = now;  // fell behind (a long callback): tick from now, without catching up
        // nowTime carries the actual wake time; outputTime carries the scheduled tick, which is
        // what the callback measures seconds from.
        ZelDisplayRefreshVideoTime nowTime{now, videoTimeScale, link->periodNanoseconds};
        ZelDisplayRefreshVideoTime outputTime{next, videoTimeScale, link->periodNanoseconds};
        uint64_t flagsOut = 0;
        ZelDisplayRefresh_displayLinkCallback(link.get(), &nowTime, &outputTime, 0, &flagsOut, link->displayRefresh);
    }
    return nullptr;
}

void destroy(void *pointer)
{
    // Stops and waits for the link first, so no tick reads the record after it is deleted.
    auto *displayRefresh = static_cast<ZelDisplayRefresh>(pointer);
    ZelDisplayRefresh_disableTriggers(displayRefresh);
    if (displayRefresh->stopSemaphore)
        zel_dispatch_release(displayRefresh->stopSemaphore);
    delete displayRefresh;
}

}  // namespace

ZelDisplayRefresh ZelDisplayRefresh_make(void *context)
{
    auto *displayRefresh = new _ZelDisplayRefresh;
    displayRefresh->context = context;
    ZelRegister(displayRefresh, destroy, "displayRefresh");
    return displayRefresh;
}

void ZelDisplayRefresh_enableTriggers(ZelDisplayRefresh displayRefresh, ZelDisplayRefreshTrigger requestedFrameTrigger,
                                      ZelDisplayRefreshCallback requestedFrameCallback)
{
    if (!displayRefresh)
        return;
    // The previous link is stopped and waited for before its semaphore is replaced below.
    if (displayRefresh->displayLink)
        ZelDisplayRefresh_disableTriggers(displayRefresh);  // one link at a time
    displayRefresh->trigger.store(requestedFrameTrigger);
    displayRefresh->callback.store(requestedFrameCallback);

    double rate = ZelWindowSystem_getMainDisplayRefreshRate();
    if (!(rate > 0 && std::isfinite(rate)))
        rate = 60;
    auto link = std::make_shared<ZelDisplayLink>();
    // For a rate of 60, llround(1e9 / 60) gives 16,666,667 ns; the debug log then reports 1e9 /
    // 16,666,667, about 59.99999 Hz.
    link->periodNanoseconds = std::max<int64_t>(1, int64_t(std::llround(1e9 / rate)));
    link->displayRefresh = displayRefresh;

    displayRefresh->stopRequested.store(false);
    if (displayRefresh->stopSemaphore)
        zel_dispatch_release(displayRefresh->stopSemaphore);
    displayRefresh->stopSemaphore = zel_dispatch_semaphore_create(0);
    displayRefresh->displayLink = link;

    // The thread's own reference travels as a heap shared_ptr through pthread's void pointer;
    // runLink frees it, and a failed allocation takes the ENOMEM path below.
    auto *holder = new (std::nothrow) std::shared_ptr<ZelDisplayLink>(link);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    int error = holder ? pthread_create(&link->thread, &attributes, runLink, holder) : ENOMEM;
    pthread_attr_destroy(&attributes);
    if (error != 0)
    {
        delete holder;
        displayRefresh->displayLink.reset();
        ZelLogHere("Failed to create CVDisplayLink.");
        return;
    }
    if (ZelIsDebugEnabled())
    {
        ZelLogHere("Refresh: %g Hz (%d/%lld)", double(videoTimeScale) / double(link->periodNanoseconds),
                   videoTimeScale, (long long)link->periodNanoseconds);
        ZelLogHere("Latency: unknown");
    }
}

int ZelDisplayRefresh_displayLinkCallback(ZelDisplayLink *link, const ZelDisplayRefreshVideoTime *,
                                          const ZelDisplayRefreshVideoTime *outputTime, uint64_t, uint64_t *,
                                          ZelDisplayRefresh displayRefresh)
{
    // With the start at v0 and a 60 Hz period, the third tick has v − v0 = 33,333,334 ns, giving
    // 0.033333334 seconds; the first tick gives 0.
    int64_t v = outputTime->videoTime;
    if (displayRefresh->firstRequest)
    {
        displayRefresh->startVideoTime = v;
        displayRefresh->firstRequest = false;
    }
    // Checked after the start is recorded, so a stop on the very first tick still sets it.
    if (displayRefresh->stopRequested.load())
    {
        link->running.store(false);
        zel_dispatch_semaphore_signal(displayRefresh->stopSemaphore);
        return 0;
    }
    double seconds = double(v - displayRefresh->startVideoTime) / double(outputTime->videoTimeScale);
    if (ZelDisplayRefreshTrigger trigger = displayRefresh->trigger.load())
        trigger(seconds);
    if (ZelDisplayRefreshCallback callback = displayRefresh->callback.load())
        callback(displayRefresh->context, seconds);
    return 0;
}

void ZelDisplayRefresh_disableTriggers(ZelDisplayRefresh displayRefresh)
{
    if (!displayRefresh || !displayRefresh->displayLink)
        return;
    // Moving the link out leaves the record with no link at once, so a second disable returns
    // early.
    std::shared_ptr<ZelDisplayLink> link = std::move(displayRefresh->displayLink);
    displayRefresh->stopRequested.store(true);
    if (currentLink == link.get())
    {
        // Called from the link's own trigger: it can't wait for itself; it stops after this tick.
        ZelLogHere("Error: The display refresh was disabled from its own trigger.");
        link->running.store(false);
        return;
    }
    // Blocks with no timeout until the link's next tick signals, at most about one period.
    zel_dispatch_semaphore_wait(displayRefresh->stopSemaphore, ZEL_DISPATCH_TIME_FOREVER);
}
