#pragma once
// ZelDisplayRefresh paces work to the main display's refresh: while enabled, a display link
// (a thread of its own ticking at the main display's RandR refresh rate, 60 Hz when that is
// unknown) calls a requested-frame trigger, and then a callback with a context, once per
// refresh with the seconds since the first refresh, measured on the link's video clock
// (CLOCK_MONOTONIC nanoseconds at each tick).
//
// Each graphics layer owns one, with the layer as its context. The record is a heap value
// (name "displayRefresh"); the caller retains it.
#include <cstdint>

typedef struct _ZelDisplayRefresh *ZelDisplayRefresh;
typedef void (*ZelDisplayRefreshTrigger)(double seconds);
typedef void (*ZelDisplayRefreshCallback)(void *context, double seconds);

/// A time of the display link's video clock: `videoTime` ticks of `videoTimeScale` per second,
/// and the refresh period in the same ticks.
struct ZelDisplayRefreshVideoTime
{
    int64_t videoTime;
    int32_t videoTimeScale;
    int64_t videoRefreshPeriod;
};

struct ZelDisplayLink;

/// A new record with no display link, holding (not owning) the context.
ZelDisplayRefresh ZelDisplayRefresh_make(void *context);

/// Stores the trigger and the callback (either may be NULL) and starts a display link for the
/// main display. Logs "Failed to create CVDisplayLink." and starts nothing when the link's
/// thread cannot be made. With debug logging on, logs the refresh period and the latency.
void ZelDisplayRefresh_enableTriggers(ZelDisplayRefresh displayRefresh, ZelDisplayRefreshTrigger requestedFrameTrigger,
                                      ZelDisplayRefreshCallback requestedFrameCallback);

/// The display link's output callback, once per refresh on the link's thread: on the first
/// refresh records its video time; when a stop was requested stops the link and signals the
/// stop semaphore; otherwise calls the trigger, then the callback, with the seconds. Answers 0.
int ZelDisplayRefresh_displayLinkCallback(ZelDisplayLink *link, const ZelDisplayRefreshVideoTime *now,
                                          const ZelDisplayRefreshVideoTime *outputTime, uint64_t flagsIn,
                                          uint64_t *flagsOut, ZelDisplayRefresh displayRefresh);

/// Stops a running link and returns once the link's thread has seen the stop (at most about
/// one refresh); at once when no link runs. Never call it from the trigger or the callback.
void ZelDisplayRefresh_disableTriggers(ZelDisplayRefresh displayRefresh);
