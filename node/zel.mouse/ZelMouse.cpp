/*
 * Turns platform pointer events into Zel callbacks and coordinates. Most ZelMouse_startListening*
 * calls build an event monitor through addMonitor, which narrows the monitor's coarse event types
 * down to the exact button kinds wanted. installMonitors then stores it on the context after
 * stopping the context's earlier monitors, so a context runs one monitor-based listener at a time.
 * Handlers pass events to firePositionIfNeeded, which converts them on the main thread against the
 * target window's facts and applies modifier and inside checks. Clicks wait on a per-context
 * serial queue so that a later click count supersedes an earlier one, and a process-wide,
 * use-counted Status feeds ZelMouse_getStatus.
 */
#include "node/zel.mouse/ZelMouse.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "floor/ZelModule.h"
#include "framework/app/ZelApp.h"
#include "library/ZelScreenCommon.h"
#include "platform/events/ZelEventMonitor.h"
#include "platform/events/ZelPointerLocation.h"
#include "platform/events/ZelWindowHooks.h"

// Module metadata naming the modules and the framework this one depends on.
ZEL_MODULE(ZelMouse,
           "{\"title\":\"ZelMouse\",\"dependencies\":[\"ZelBoolean\",\"ZelGraphicsView\",\"ZelGraphicsWindow\","
           "\"ZelModifierKey\",\"ZelMouseButton\",\"ZelPoint2d\",\"ZelWindow\",\"ZelWindowReference\","
           "\"AppKit.framework\"]}")

namespace {

// The kinds of pointer event, as bits, by button: the event masks of the listeners.
enum : uint32_t
{
    // Within each of down, up and drag, left, right and other sit in consecutive bits, so shifting
    // the left bit by a button index of 0, 1 or 2 gives that button's kind; kindOf depends on this
    // layout.
    leftDown = 1u << 0,
    rightDown = 1u << 1,
    otherDown = 1u << 2,
    leftUp = 1u << 3,
    rightUp = 1u << 4,
    otherUp = 1u << 5,
    leftDragged = 1u << 6,
    rightDragged = 1u << 7,
    otherDragged = 1u << 8,
    moved = 1u << 9,
    scrollWheel = 1u << 10,
    pressure = 1u << 11,
};
// Masks over all three buttons, used to decide which coarse monitor types a set of kinds needs.
constexpr uint32_t anyDown = leftDown | rightDown | otherDown;
constexpr uint32_t anyUp = leftUp | rightUp | otherUp;
constexpr uint32_t anyDragged = leftDragged | rightDragged | otherDragged;

uint32_t kindOf(const ZelEvent &event)
{
    // Button index: 0 or below is left, 1 is right, anything higher is other. Example: a mouseDown
    // with button 4 gives b = 2, so leftDown << 2 = otherDown.
    int b = event.button <= 0 ? 0 : event.button == 1 ? 1 : 2;
    switch (event.type)
    {
        case ZelEventType_mouseDown: return leftDown << b;
        case ZelEventType_mouseUp: return leftUp << b;
        case ZelEventType_mouseDragged: return leftDragged << b;
        case ZelEventType_mouseMoved: return moved;
        case ZelEventType_scrollWheel: return scrollWheel;
        case ZelEventType_pressure: return pressure;
        // Other event types map to no kind, so addMonitor's filter drops them for every listener.
        default: return 0;
    }
}

/// The monitor's event types for a set of kinds.
uint32_t eventTypesOf(uint32_t kinds)
{
    // The monitor's types do not tell buttons apart, so a right-only listener still receives left
    // downs; addMonitor filters them again by kind.
    uint32_t types = 0;
    if (kinds & anyDown)
        types |= ZelEventType_mouseDown;
    if (kinds & anyUp)
        types |= ZelEventType_mouseUp;
    if (kinds & anyDragged)
        types |= ZelEventType_mouseDragged;
    if (kinds & moved)
        types |= ZelEventType_mouseMoved;
    if (kinds & scrollWheel)
        types |= ZelEventType_scrollWheel;
    if (kinds & pressure)
        types |= ZelEventType_pressure;
    return types;
}

/// Adds a monitor that hands the handler the events of the given kinds.
uint64_t addMonitor(uint32_t kinds, std::function<void(const ZelEvent &)> handler)
{
    // No kinds means no monitor and an id of 0, which ZelMouse_stopListening treats as nothing to
    // remove.
    if (!kinds)
        return 0;
    // The handler sees only events whose exact kind is wanted. Example: with kinds = rightDown, a
    // left mouseDown gives leftDown, and leftDown & rightDown is 0, so the event is dropped.
    return ZelEventMonitor_add(eventTypesOf(kinds), [kinds, handler](const ZelEvent &event) {
        if (kindOf(event) & kinds)
            handler(event);
    });
}

/// Half away from zero, as the platform's rounding of positions.
double roundHalfAway(double v)
{
    // std::round takes halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    return std::round(v);
}

// Reads the window's facts on the main thread. When the window is unknown, the zero-initialized
// facts are returned and `found`, if given, is false.
ZelWindowFacts factsOf(void *window, bool *found = nullptr)
{
    ZelWindowFacts facts{};
    bool ok = false;
    ZelApp_executeOnMainThread([&] { ok = ZelWindowHooks_getFacts(window, &facts); });
    if (found)
        *found = ok;
    return facts;
}

/// The view conversion on known facts: a point of the content view, y upward from its
/// bottom-left corner, to Zel coordinates of the viewport.
ZelPoint2d viewToZel(const ZelWindowFacts &facts, double x, double y)
{
    // Converted with the facts in double, then narrowed to float for ZelPoint2d.
    double zx, zy;
    ZelWindowFacts_viewToZel(facts, x, y, &zx, &zy);
    return ZelPoint2d_make(float(zx), float(zy));
}

/// The window conversion on known facts (a point in window coordinates, y upward, the top row
/// at y = height).
ZelPoint2d windowToZel(const ZelWindowFacts &facts, bool *isInside, double x, double y)
{
    double zx, zy;
    // The inside flag is optional; the position is returned whether or not the point is inside.
    bool inside = ZelWindowFacts_windowToZel(facts, x, y, &zx, &zy);
    if (isInside)
        *isInside = inside;
    return ZelPoint2d_make(float(zx), float(zy));
}

/// The full-screen conversion on known facts (a global position, y downward). X reports the
/// pointer on whole pixels from 0 to the screen's size less one, so the pixel is taken as it
/// is.
ZelPoint2d fullScreenToZel(const ZelWindowFacts &facts, bool *isInside, double x, double y)
{
    // Positions are rounded to whole pixels first, so 1919.6 on a 1920-wide screen at left 0
    // becomes 1920 and counts as outside.
    double gx = roundHalfAway(x), gy = roundHalfAway(y);
    // The screenWidth > 0 test keeps zeroed facts from an unknown window from ever counting as
    // inside.
    if (isInside)
        *isInside = facts.screenWidth > 0 && gx >= facts.screenLeft && gx < facts.screenLeft + facts.screenWidth &&
                    gy >= facts.screenTop && gy < facts.screenTop + facts.screenHeight;
    // Global y grows downward and view y grows upward from the bottom row, hence the height less
    // one. With contentTop 0 and contentHeight 1080, global row 0 becomes view y 1079, and row
    // 1079 becomes 0.
    return viewToZel(facts, gx - facts.contentLeft, facts.contentHeight - 1 - (gy - facts.contentTop));
}

/// A global position (y downward) in the window's coordinates (y upward, top row at height).
void globalToWindow(const ZelWindowFacts &facts, double gx, double gy, double *wx, double *wy)
{
    *wx = gx - facts.contentLeft;
    *wy = facts.contentHeight - (gy - facts.contentTop);
}

/// The global position of an event: its window's content corner plus its position, or its
/// own position when it has no window.
void globalPositionOf(const ZelEvent &event, double *gx, double *gy)
{
    *gx = event.x;
    *gy = event.y;
    // An event with a window has a position relative to that window's content, so the content
    // corner is added. Without facts for that window, the position is left as the event gave it.
    if (event.window)
    {
        ZelWindowFacts facts;
        if (ZelWindowHooks_getFacts(event.window, &facts))
        {
            *gx += facts.contentLeft;
            *gy += facts.contentTop;
        }
    }
}

/// Fires `callback` with the event's position when it counts (the firing steps): the
/// modifier keys must match; with a window, the position is read against the window (or its
/// screen when it is full screen) and counts when it lies inside, or always with
/// `fireIfNotInWindow`; without one, the global position counts when a graphics window of the
/// application is under it.
void firePositionIfNeeded(const ZelEvent &event, void *window, ZelModifierKey modifierKey, bool fireIfNotInWindow,
                          bool fromGlobalMonitor, const ZelMousePointCallback &callback, double screenX,
                          double screenY)
{
    // Filtered before the main-thread hop, so events that do not match cost no trip there.
    if (!callback || !ZelModifierKey_doMacEventFlagsMatch(event.modifierFlags, modifierKey))
        return;
    ZelPoint2d position{};
    bool isInside = false;
    // Cleared when the listener's window has no facts, or when the event belongs elsewhere and is
    // not accepted below; either way nothing fires, even with fireIfNotInWindow.
    bool counts = true;
    ZelApp_executeOnMainThread([&] {
        if (window)
        {
            ZelWindowFacts facts;
            if (!ZelWindowHooks_getFacts(window, &facts))
            {
                counts = false;
                return;
            }
            // Full screen uses the screen position passed in. Otherwise, an event from this window
            // uses its own position, flipped to y upward by the content height.
            if (facts.isFullScreen)
                position = fullScreenToZel(facts, &isInside, screenX, screenY);
            else if (event.window == window)
                position = windowToZel(facts, &isInside, event.x, facts.contentHeight - event.y);
            else
            {
                // An event from another window counts only when it came through the global poller.
                // A windowless event counts when this window is key or when it came from the
                // poller.
                if (event.window ? !fromGlobalMonitor : !(facts.isKeyWindow || fromGlobalMonitor))
                {
                    counts = false;
                    return;
                }
                double gx, gy, wx, wy;
                globalPositionOf(event, &gx, &gy);
                globalToWindow(facts, gx, gy, &wx, &wy);
                position = windowToZel(facts, &isInside, wx, wy);
            }
            // Unless firing outside is wanted, a live window resize counts as outside, so presses
            // and releases during it do not fire.
            if (!fireIfNotInWindow)
                isInside = isInside && !ZelWindowHooks_isResizing();
        }
        else
        {
            // Without a target window, the global position is passed through unconverted, and it
            // counts when any graphics window of the application lies under it.
            double gx, gy;
            globalPositionOf(event, &gx, &gy);
            isInside = ZelWindowHooks_getGraphicsWindowAt(gx, gy) != nullptr;
            position = ZelPoint2d_make(float(gx), float(gy));
        }
    });
    // The callback runs after the main-thread block returns, on the thread that delivered the
    // event.
    if (counts && (isInside || fireIfNotInWindow))
        callback(position);
}

/// The pointer's screen location when the event is handled.
void screenLocationOf(const ZelEvent &event, double *x, double *y)
{
    // Same as globalPositionOf: the event's global position, with the window's content corner
    // added when the event has a window.
    globalPositionOf(event, x, y);
}

/// The kinds that a listener of a button watches: `downs`, `ups` or `drags` hold the left,
/// right and other kinds in that order.
uint32_t kindsForButton(ZelMouseButton button, uint32_t left, uint32_t right, uint32_t other)
{
    // Middle maps to the `other` kind, matching kindOf, where any button index above 1 is other.
    switch (button)
    {
        case ZelMouseButton_Left: return left;
        case ZelMouseButton_Middle: return other;
        case ZelMouseButton_Right: return right;
        case ZelMouseButton_Any: return left | right | other;
    }
    // Values outside the enumeration get no kinds, so addMonitor makes no monitor.
    return 0;
}

void installMonitors(ZelMouse *context, uint64_t monitor, uint64_t controlMonitor)
{
    // The new monitors are already added but not yet stored, so stopping here removes only the
    // context's earlier listeners, the global poller included.
    if (context->monitor || context->controlMonitor || context->globalMonitor)
        ZelMouse_stopListening(context);
    context->monitor = monitor;
    context->controlMonitor = controlMonitor;
}

/// A listener for the button kinds of `button`, with the control monitor for right-button
/// listeners (the left kind with the control key held counts for the right button).
void startButtonListener(ZelMouse *context, ZelMouseButton button, uint32_t left, uint32_t right, uint32_t other,
                         uint32_t extraKinds, ZelModifierKey modifierKey,
                         const std::function<void(const ZelEvent &, ZelModifierKey)> &handler)
{
    // extraKinds is not filtered by button; press listeners use it for pressure events, which have
    // no button kind.
    uint32_t kinds = kindsForButton(button, left, right, other) | extraKinds;
    uint64_t monitor = addMonitor(kinds, [handler, modifierKey](const ZelEvent &e) { handler(e, modifierKey); });
    uint64_t controlMonitor = 0;
    // A right-button listener also watches the left kinds, with Control in place of its modifier
    // filter, so a Control-left event counts as right.
    if (button == ZelMouseButton_Right)
        controlMonitor = addMonitor(left, [handler](const ZelEvent &e) { handler(e, ZelModifierKey_Control); });
    installMonitors(context, monitor, controlMonitor);
}

// A null function gives an empty callback, which firePositionIfNeeded rejects before doing any
// work.
ZelMousePointCallback wrap(void (*function)(ZelPoint2d))
{
    if (!function)
        return nullptr;
    return [function](ZelPoint2d point) { function(point); };
}

// The pointer status.
struct Status
{
    // useCount counts ZelMouseStatus_use calls not yet matched by a disuse. The position, buttons
    // and flags are atomics because ZelMouse_getStatus reads them without going to the main
    // thread.
    std::atomic<int32_t> useCount{0};
    uint64_t monitor = 0;  // written on the main thread
    std::atomic<double> x{0}, y{0};
    std::atomic<bool> leftButton{false}, rightButton{false}, middleButton{false};
    std::atomic<uint64_t> modifierFlags{0};
};
Status &status()
{
    // Allocated once and never deleted, so it stays valid even during static destruction.
    static Status *s = new Status;
    return *s;
}

void recordStatusEvent(const ZelEvent &event)
{
    Status &s = status();
    // Modifier flags follow every event, key events included; position and buttons follow pointer
    // events only.
    s.modifierFlags = event.modifierFlags;
    if (event.type & (ZelEventType_keyDown | ZelEventType_keyUp | ZelEventType_flagsChanged))
        return;
    double gx, gy;
    globalPositionOf(event, &gx, &gy);
    s.x = gx;
    s.y = gy;
    // Same button mapping as kindOf: 0 or below is left, 1 is right, higher is middle.
    std::atomic<bool> &flag = event.button <= 0 ? s.leftButton : event.button == 1 ? s.rightButton : s.middleButton;
    // A press that begins during a window resize is not recorded as held, while any release clears
    // the flag.
    if (event.type == ZelEventType_mouseDown && !ZelMouse_isResizing())
        flag = true;
    else if (event.type == ZelEventType_mouseUp)
        flag = false;
}

}  // namespace

// calloc zeroes the context, so it starts with no monitors, no queue, no touch window and a
// pendingClickCount of 0; ZelRegister is given free to release it.
ZelMouse *ZelMouse_make(void)
{
    ZelApp_init(true);
    ZelMouse *context = static_cast<ZelMouse *>(calloc(1, sizeof(ZelMouse)));
    ZelRegister(context, free, "context");
    return context;
}

void ZelMouse_startListeningForMovesWithCallback(ZelMouse *context, ZelMousePointCallback movedTo, void *window,
                                                 ZelModifierKey modifierKey)
{
    if (!context)
        return;
    // Moves and drags of every button report positions, and they fire even outside the window.
    uint64_t monitor = addMonitor(moved | anyDragged, [=](const ZelEvent &e) {
        double sx, sy;
        screenLocationOf(e, &sx, &sy);
        firePositionIfNeeded(e, window, modifierKey, true, false, movedTo, sx, sy);
    });
    installMonitors(context, monitor, 0);

    // Reports the current position at once, but only for filters that the status read's Any
    // modifier can satisfy. Use and disuse bracket the read so the status is filled even when
    // nothing else is using it.
    if (window && movedTo && (modifierKey == ZelModifierKey_None || modifierKey == ZelModifierKey_Any))
    {
        ZelMouseStatus_use();
        ZelPoint2d position{};
        bool isPressed = false;
        // With the application check off, ZelMouse_getStatus returns true, so movedTo gets the
        // converted position even when the pointer is outside.
        if (ZelMouse_getStatus(&position, &isPressed, ZelMouseButton_Any, window, ZelModifierKey_Any, false))
            movedTo(position);
        ZelMouseStatus_disuse();
    }
}

void ZelMouse_startListeningForMoves(ZelMouse *context, void (*movedTo)(ZelPoint2d), void *window,
                                     ZelModifierKey modifierKey, bool global)
{
    ZelMouse_startListeningForMovesWithCallback(context, wrap(movedTo), window, modifierKey);
    // The poller is added only when moves outside the application are wanted and there is a
    // function to report them to.
    if (!context || !global || !movedTo)
        return;
    // Moves outside the application's windows reach no window of ours: the pointer is read
    // from the X server at the display's pace and a move over no window of ours is reported
    // as an event without a window.
    zel_dispatch_source_t poller =
        zel_dispatch_source_create(ZEL_DISPATCH_SOURCE_TYPE_TIMER, 0, 0, zel_dispatch_get_main_queue());
    // Starts as NaN, which equals nothing, so the first poll always reports a position.
    auto last = std::make_shared<std::pair<double, double>>(NAN, NAN);
    ZelMousePointCallback callback = wrap(movedTo);
    zel_dispatch_source_set_event_handler(poller, [=] {
        ZelEvent event{};
        event.type = ZelEventType_mouseMoved;
        // With no pointer location on this tick, nothing is reported.
        if (!ZelPointerLocation_get(&event.x, &event.y, &event.modifierFlags))
            return;
        // Unchanged positions are skipped, so a pointer that stays still costs one comparison per
        // tick.
        if (event.x == last->first && event.y == last->second)
            return;
        *last = {event.x, event.y};
        if (ZelWindowHooks_getGraphicsWindowAt(event.x, event.y))
            return;  // over a window of ours: its own events report it
        // fromGlobalMonitor is true, so with a target window this windowless event is accepted
        // even when that window is not key.
        firePositionIfNeeded(event, window, modifierKey, true, true, callback, event.x, event.y);
    });
    // Fires at once, then every 1/60 s (about 16.7 ms), with 1 ms of leeway.
    zel_dispatch_source_set_timer(poller, zel_dispatch_time(ZEL_DISPATCH_TIME_NOW, 0), ZEL_NSEC_PER_SEC / 60,
                                  ZEL_NSEC_PER_MSEC);
    zel_dispatch_resume(poller);
    // Stored after installMonitors ran in the call above, so ZelMouse_stopListening cancels the
    // poller together with the monitor.
    context->globalMonitor = poller;
}

void ZelMouse_startListeningForPressesWithCallback(ZelMouse *context, ZelMousePointCallback pressed,
                                                   ZelMousePointCallback forcePressed, ZelMouseButton button,
                                                   void *window, ZelModifierKey modifierKey)
{
    if (!context)
        return;
    // Only button values up to 3 also watch pressure events, for force clicks.
    uint32_t extra = uint32_t(button) <= 3 ? uint32_t(pressure) : 0u;
    startButtonListener(context, button, leftDown, rightDown, otherDown, extra, modifierKey,
                        [=](const ZelEvent &e, ZelModifierKey modifier) {
                            double sx, sy;
                            screenLocationOf(e, &sx, &sy);
                            if (e.type == ZelEventType_pressure)
                            {
                                // A force click is the step from stage 1 to stage 2: stage 1 then
                                // 2 fires forcePressed, while 0 then 2, or 2 then 2, does not.
                                // pressureStage lives on the context, so it carries across events.
                                bool isForceClick = context->pressureStage == 1 && e.stage == 2;
                                context->pressureStage = e.stage;
                                if (isForceClick && forcePressed)
                                    firePositionIfNeeded(e, window, modifier, false, false, forcePressed, sx, sy);
                                return;
                            }
                            // Down events of the watched button fire `pressed`, and never outside
                            // the window.
                            firePositionIfNeeded(e, window, modifier, false, false, pressed, sx, sy);
                        });
}

void ZelMouse_startListeningForPresses(ZelMouse *context, void (*pressed)(ZelPoint2d),
                                       void (*forcePressed)(ZelPoint2d), ZelMouseButton button, void *window,
                                       ZelModifierKey modifierKey)
{
    ZelMouse_startListeningForPressesWithCallback(context, wrap(pressed), wrap(forcePressed), button, window,
                                                  modifierKey);
}

void ZelMouse_startListeningForReleasesWithCallback(ZelMouse *context, ZelMousePointCallback released,
                                                    ZelMouseButton button, void *window, ZelModifierKey modifierKey,
                                                    bool fireIfNotInWindow)
{
    if (!context)
        return;
    startButtonListener(context, button, leftUp, rightUp, otherUp, 0, modifierKey,
                        [=](const ZelEvent &e, ZelModifierKey modifier) {
                            double sx, sy;
                            screenLocationOf(e, &sx, &sy);
                            // Unlike presses, releases can fire outside the window when the caller
                            // asks.
                            firePositionIfNeeded(e, window, modifier, fireIfNotInWindow, false, released, sx, sy);
                        });
}

void ZelMouse_startListeningForReleases(ZelMouse *context, void (*released)(ZelPoint2d), ZelMouseButton button,
                                        void *window, ZelModifierKey modifierKey, bool fireIfNotInWindow)
{
    ZelMouse_startListeningForReleasesWithCallback(context, wrap(released), button, window, modifierKey,
                                                   fireIfNotInWindow);
}

void ZelMouse_startListeningForDragsWithCallback(ZelMouse *context, ZelMousePointCallback dragMovedTo,
                                                 ZelMouseButton button, void *window, ZelModifierKey modifierKey,
                                                 bool fireIfNotInWindow)
{
    if (!context)
        return;
    startButtonListener(context, button, leftDragged, rightDragged, otherDragged, 0, modifierKey,
                        [=](const ZelEvent &e, ZelModifierKey modifier) {
                            double sx, sy;
                            screenLocationOf(e, &sx, &sy);
                            firePositionIfNeeded(e, window, modifier, fireIfNotInWindow, false, dragMovedTo, sx, sy);
                        });
}

void ZelMouse_startListeningForDrags(ZelMouse *context, void (*dragMovedTo)(ZelPoint2d), ZelMouseButton button,
                                     void *window, ZelModifierKey modifierKey)
{
    // Drags always fire, whether inside the window or not.
    ZelMouse_startListeningForDragsWithCallback(context, wrap(dragMovedTo), button, window, modifierKey, true);
}

void ZelMouse_startListeningForClicks(ZelMouse *context, void (*singleClicked)(ZelPoint2d),
                                      void (*doubleClicked)(ZelPoint2d), void (*tripleClicked)(ZelPoint2d),
                                      ZelMouseButton button, void *window, ZelModifierKey modifierKey)
{
    if (!context)
        return;
    // A button past the table watches the left button.
    if (uint32_t(button) > 3)
        button = ZelMouseButton_Left;
    if (context->monitor || context->controlMonitor || context->globalMonitor)
        ZelMouse_stopListening(context);  // before the queue is made: stopping releases it
    // The queue and group are made once and reused until ZelMouse_stopListening releases them.
    if (!context->clickQueue)
    {
        context->clickQueue = zel_dispatch_queue_create("zel.mouse.click", ZEL_DISPATCH_QUEUE_SERIAL);
        context->clickGroup = zel_dispatch_group_create();
    }
    zel_dispatch_queue_t queue = context->clickQueue;
    zel_dispatch_group_t group = context->clickGroup;
    startButtonListener(
        context, button, leftUp, rightUp, otherUp, 0, modifierKey, [=](const ZelEvent &e, ZelModifierKey modifier) {
            // Checked before the count is recorded, so a release with the wrong modifiers cannot
            // cancel a click already pending.
            if (!ZelModifierKey_doMacEventFlagsMatch(e.modifierFlags, modifier))
                return;
            int32_t clickCount = e.clickCount;
            double sx, sy;
            screenLocationOf(e, &sx, &sy);
            // Each release overwrites the pending count, so only the latest count's timer fires.
            // For a double click: the first release stores 1 and schedules a timer, and the second
            // stores 2 within the interval. The first timer then sees 2, not 1, and does nothing;
            // the second sees 2, fires doubleClicked and resets the count to 0.
            __atomic_store_n(&context->pendingClickCount, clickCount, __ATOMIC_SEQ_CST);
            // A count without a callback has still overwritten the pending count above, so with
            // doubleClicked null a double click fires nothing at all.
            void (*function)(ZelPoint2d) = clickCount == 1   ? singleClicked
                                           : clickCount == 2 ? doubleClicked
                                           : clickCount >= 3 ? tripleClicked
                                                             : nullptr;
            if (!function)
                return;
            // Each scheduled timer holds the group until it runs, so ZelMouse_stopListening can
            // wait for pending clicks before releasing the queue.
            zel_dispatch_group_enter(group);
            // The double-click interval in seconds, converted to nanoseconds for the delay.
            uint64_t interval = uint64_t(ZelEvent_doubleClickInterval * double(ZEL_NSEC_PER_SEC));
            zel_dispatch_after(zel_dispatch_time(ZEL_DISPATCH_TIME_NOW, int64_t(interval)), queue, [=] {
                if (__atomic_load_n(&context->pendingClickCount, __ATOMIC_SEQ_CST) == clickCount)
                {
                    // Passes false for fireIfNotInWindow, so a delayed click fires only inside the
                    // window.
                    firePositionIfNeeded(e, window, modifier, false, false, wrap(function), sx, sy);
                    __atomic_store_n(&context->pendingClickCount, 0, __ATOMIC_SEQ_CST);
                }
                zel_dispatch_group_leave(group);
            });
        });
}

void ZelMouse_startListeningForScrollsWithCallback(ZelMouse *context, ZelMousePointCallback scrolled, void *window,
                                                   ZelModifierKey modifierKey)
{
    if (!context)
        return;
    // Scroll callbacks get raw deltas, not positions, and do not go through firePositionIfNeeded.
    uint64_t monitor = addMonitor(scrollWheel, [=](const ZelEvent &e) {
        if (!scrolled || !ZelModifierKey_doMacEventFlagsMatch(e.modifierFlags, modifierKey))
            return;
        // Horizontal scroll is negated and vertical is kept; deltas under 0.00001 on both axes are
        // skipped.
        float dx = float(-e.scrollX), dy = float(e.scrollY);
        if (std::fabs(dx) < 0.00001f && std::fabs(dy) < 0.00001f)
            return;
        // With a target window, only that window's events count, and windowless ones are dropped.
        if (window && e.window != window)
            return;
        scrolled(ZelPoint2d_make(dx, dy));
    });
    installMonitors(context, monitor, 0);
}

void ZelMouse_startListeningForScrolls(ZelMouse *context, void (*scrolled)(ZelPoint2d), void *window,
                                       ZelModifierKey modifierKey)
{
    ZelMouse_startListeningForScrollsWithCallback(context, wrap(scrolled), window, modifierKey);
}

void ZelMouse_startListeningForDeltas(ZelMouse *context, void (*movedBy)(ZelPoint2d), void *window,
                                      ZelModifierKey modifierKey)
{
    if (!context)
        return;
    // Events carry positions: the movement is the change of the global position since the
    // previous move this listener saw.
    auto last = std::make_shared<std::pair<double, double>>(NAN, NAN);
    uint64_t monitor = addMonitor(moved | anyDragged, [=](const ZelEvent &e) {
        double gx, gy;
        globalPositionOf(e, &gx, &gy);
        // The first move subtracts NaN, so both deltas are NaN and fail the test below.
        double dx = gx - last->first, dy = gy - last->second;
        *last = {gx, gy};
        // The position was saved before filtering, so a move with the wrong modifiers still
        // advances the base, and the next delta does not include it.
        if (!movedBy || !ZelModifierKey_doMacEventFlagsMatch(e.modifierFlags, modifierKey))
            return;
        if (!(std::fabs(dx) >= 0.0001 || std::fabs(dy) >= 0.0001))
            return;  // also the first move, which has nothing to compare with
        if (!window)
        {
            // Without a window, the delta is in global pixels, unscaled.
            movedBy(ZelPoint2d_make(float(dx), float(dy)));
            return;
        }
        bool found;
        ZelWindowFacts facts = factsOf(window, &found);
        if (!found)
            return;
        // In full screen, only deltas that end on that window's screen count. Otherwise the event
        // must come from the window, or be windowless while the window is key.
        if (facts.isFullScreen)
        {
            bool isInside;
            fullScreenToZel(facts, &isInside, gx, gy);
            if (!isInside)
                return;
        }
        else if (!(e.window == window || (!e.window && facts.isKeyWindow)))
            return;
        // Scaled by the content width, as ZelMouse_convertDeltaToZelCoordinates does.
        movedBy(ZelMouse_convertDeltaToZelCoordinates(window, dx, dy));
    });
    installMonitors(context, monitor, 0);
}

void ZelMouse_startListeningForPressureChanges(ZelMouse *context, void (*pressureChanged)(ZelReal),
                                               ZelMouseButton button, ZelModifierKey modifierKey)
{
    if (!context)
        return;
    // The buttons held, as the pressure events need them: left bit 0, right bit 1, middle 2.
    auto held = std::make_shared<uint32_t>(0);
    // Downs and ups only keep the held-button bits up to date; pressure events do the reporting.
    uint64_t monitor = addMonitor(pressure | anyDown | anyUp, [=](const ZelEvent &e) {
        if (e.type != ZelEventType_pressure)
        {
            uint32_t bit = e.button <= 0 ? 1 : e.button == 1 ? 2 : 4;
            *held = e.type == ZelEventType_mouseDown ? (*held | bit) : (*held & ~bit);
            return;
        }
        if (!pressureChanged || !ZelModifierKey_doMacEventFlagsMatch(e.modifierFlags, modifierKey))
            return;
        // Any reports whether or not a button is held, and a value outside the enumeration never
        // reports.
        bool buttonHeld = button == ZelMouseButton_Left     ? (*held & 1)
                          : button == ZelMouseButton_Right  ? (*held & 2)
                          : button == ZelMouseButton_Middle ? (*held & 4)
                                                            : button == ZelMouseButton_Any;
        if (!buttonHeld)
            return;
        // Pressure plus the stage beyond the first: pressure 0.4 at stage 2 gives 1.4, and at
        // stage 1 or 0 gives 0.4.
        pressureChanged(ZelReal(float(e.pressure + (e.stage > 0 ? e.stage - 1 : 0))));
    });
    installMonitors(context, monitor, 0);
}

void ZelMouse_startListeningForTouches(ZelMouse *context, void (*touchesMoved)(ZelList_ZelPoint2d),
                                       void (*zoomed)(ZelReal), void (*swipedLeft)(void),
                                       void (*swipedRight)(void), void *window)
{
    if (!context)
        return;
    // Kept on the context so ZelMouse_stopListening can remove the same triggers.
    context->touchWindow = window;
    context->touchesMoved = touchesMoved;
    context->zoomed = zoomed;
    context->swipedLeft = swipedLeft;
    context->swipedRight = swipedRight;
    ZelTouchTriggers triggers{reinterpret_cast<void (*)(void *)>(touchesMoved), zoomed, swipedLeft, swipedRight};
    ZelApp_executeOnMainThread([&] { ZelWindowHooks_addTouchTriggers(window, triggers); });
}

void ZelMouse_stopListening(ZelMouse *context)
{
    if (!context)
        return;
    // Monitors and the poller are removed on the main thread, and each id is zeroed, so a second
    // stop does nothing.
    ZelApp_executeOnMainThread([context] {
        if (context->monitor)
        {
            ZelEventMonitor_remove(context->monitor);
            context->monitor = 0;
        }
        if (context->controlMonitor)
        {
            ZelEventMonitor_remove(context->controlMonitor);
            context->controlMonitor = 0;
        }
        if (context->globalMonitor)
        {
            zel_dispatch_source_cancel(context->globalMonitor);
            zel_dispatch_release(context->globalMonitor);
            context->globalMonitor = nullptr;
        }
    });
    // Blocks until every scheduled click timer has run, then releases the queue and group, which
    // the next ZelMouse_startListeningForClicks makes again.
    if (context->clickGroup)
    {
        zel_dispatch_group_wait(context->clickGroup, ZEL_DISPATCH_TIME_FOREVER);
        zel_dispatch_release(context->clickQueue);
        zel_dispatch_release(context->clickGroup);
        context->clickQueue = nullptr;
        context->clickGroup = nullptr;
    }
    if (context->touchWindow)
    {
        // Rebuilt from the stored fields so it matches what ZelMouse_startListeningForTouches
        // added.
        ZelTouchTriggers triggers{reinterpret_cast<void (*)(void *)>(context->touchesMoved), context->zoomed,
                                  context->swipedLeft, context->swipedRight};
        void *window = context->touchWindow;
        ZelApp_executeOnMainThread([&] { ZelWindowHooks_removeTouchTriggers(window, triggers); });
        context->touchWindow = nullptr;
        context->touchesMoved = nullptr;
        context->zoomed = nullptr;
        context->swipedLeft = nullptr;
        context->swipedRight = nullptr;
    }
}

ZelPoint2d ZelMouse_convertWindowToZelCoordinates(void *window, bool *isInside, double x, double y)
{
    // An unknown window gives zeroed facts, and the conversion runs on those.
    ZelWindowFacts facts = factsOf(window);
    return windowToZel(facts, isInside, x, y);
}

ZelPoint2d ZelMouse_convertViewToZelCoordinates(void *window, double x, double y)
{
    ZelWindowFacts facts = factsOf(window);
    return viewToZel(facts, x, y);
}

ZelPoint2d ZelMouse_convertFullScreenToZelCoordinates(void *window, bool *isInside, double x, double y)
{
    ZelWindowFacts facts = factsOf(window);
    return fullScreenToZel(facts, isInside, x, y);
}

ZelPoint2d ZelMouse_convertDeltaToZelCoordinates(void *window, double dx, double dy)
{
    ZelWindowFacts facts = factsOf(window);
    // Both axes are scaled by the width, which is guarded against 0. With contentWidth 800, dx 400
    // gives 1.0 and dy 100 gives -0.25.
    double w = facts.contentWidth > 0 ? facts.contentWidth : 1;
    return ZelPoint2d_make(float(2 * dx / w), float(-2 * dy / w));
}

void ZelMouseStatus_use(void)
{
    Status &s = status();
    // fetch_add returns the previous count, so only the first user, going from 0 to 1, reads the
    // pointer and adds the monitor.
    if (s.useCount.fetch_add(1) != 0)
        return;
    ZelApp_init(true);
    ZelApp_executeOnMainThread([&s] {
        double x = 0, y = 0;
        uint64_t flags = 0;
        ZelPointerLocation_get(&x, &y, &flags);
        s.x = x;
        s.y = y;
        s.modifierFlags = flags;
        // Button state from before the monitor existed is unknown, so all buttons start released.
        s.leftButton = s.rightButton = s.middleButton = false;
        s.monitor = ZelEventMonitor_add(ZelEventType_mouseDown | ZelEventType_mouseUp | ZelEventType_mouseDragged |
                                            ZelEventType_mouseMoved | ZelEventType_keyDown | ZelEventType_keyUp |
                                            ZelEventType_flagsChanged,
                                        recordStatusEvent);
    });
}

void ZelMouseStatus_disuse(void)
{
    Status &s = status();
    // Decrements only while the count is positive, so unmatched disuse calls never push it below
    // zero.
    int32_t count = s.useCount.load();
    do
    {
        if (count <= 0)
            return;
    } while (!s.useCount.compare_exchange_weak(count, count - 1));
    // The caller that took the count from 1 to 0 removes the monitor.
    if (count == 1)
        ZelApp_executeOnMainThread([&s] {
            ZelEventMonitor_remove(s.monitor);
            s.monitor = 0;
        });
}

bool ZelMouse_getStatus(ZelPoint2d *position, bool *isPressed, ZelMouseButton button, void *window,
                        ZelModifierKey modifierKey, bool onlyIfApplicationActive)
{
    Status &s = status();
    // The application counts as active when it has a key window.
    if (onlyIfApplicationActive)
    {
        bool active = false;
        ZelApp_executeOnMainThread([&] { active = ZelWindowHooks_getKeyWindow() != nullptr; });
        if (!active)
            return false;
    }
    // x and y are loaded separately, so they may come from two different events.
    double x = s.x, y = s.y;
    if (window)
    {
        bool isInside = false;
        ZelPoint2d converted{};
        ZelApp_executeOnMainThread([&] {
            ZelWindowFacts facts;
            if (!ZelWindowHooks_getFacts(window, &facts))
                return;
            if (facts.isFullScreen)
                converted = fullScreenToZel(facts, &isInside, x, y);
            else
            {
                double wx, wy;
                globalToWindow(facts, x, y, &wx, &wy);
                converted = windowToZel(facts, &isInside, wx, wy);
                // Outside full screen, the pointer counts as inside only while the window is also
                // key.
                isInside = isInside && facts.isKeyWindow;
            }
        });
        if (position)
            *position = converted;
        // The incoming *isPressed is read: when it is false and the pointer is outside, the call
        // returns with only the position set and *isPressed left false.
        if (!isInside && isPressed && !*isPressed)
            return true;
    }
    else if (position)
        *position = ZelPoint2d_make(float(x), float(y));

    if (isPressed)
    {
        uint64_t flags = s.modifierFlags;
        bool modifiersMatch = ZelModifierKey_doMacEventFlagsMatch(flags, modifierKey);
        switch (button)
        {
            case ZelMouseButton_Left: *isPressed = s.leftButton && modifiersMatch; break;
            case ZelMouseButton_Middle: *isPressed = s.middleButton && modifiersMatch; break;
            // Control-left counts as right regardless of the modifier filter.
            case ZelMouseButton_Right:
                *isPressed = (s.rightButton && modifiersMatch) ||
                             (s.leftButton && (flags & ZelModifierKey_FlagControl));
                break;
            case ZelMouseButton_Any:
                *isPressed = (s.leftButton || s.rightButton || s.middleButton) && modifiersMatch;
                break;
            default: *isPressed = false; break;
        }
    }
    // Returns false only when the application-active check fails.
    return true;
}

bool ZelMouse_isResizing(void)
{
    return ZelWindowHooks_isResizing();
}

void ZelMouse_GetScreenDimensions(int64_t *width, int64_t *height)
{
    ZelScreen screen{};
    // The active screen is read on the main thread; width and height are each written only when
    // asked for.
    ZelApp_executeOnMainThread([&] { screen = ZelScreen_getActive(); });
    if (width)
        *width = screen.width;
    if (height)
        *height = screen.height;
    ZelRetain(screen.name);
    ZelRelease(screen.name);
}
