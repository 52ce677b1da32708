#pragma once
// Mouse listeners, pointer coordinates and the pointer status.
//
// A listener context watches one kind of pointer activity (moves, presses, releases, drags,
// clicks, scrolls, movement deltas, pressure, touches) and reports positions in Zel
// coordinates of a graphics window: x from -1 at the first column of the window's viewport to
// 1 at its last, y upward in the same units (from -h/w to h/w). Without a window, positions
// are global, y downward.
//
// The window argument is a ZelWindowReference (the window layer's window object) or NULL.
// What a listener needs to know about a window it asks of the window layer's hooks
// (platform/events/ZelWindowHooks.h).
#include <cstdint>
#include <functional>

#include "platform/dispatch/ZelDispatch.h"
#include "type/ZelModifierKey.h"
#include "type/ZelMouseButton.h"
#include "type/ZelPoint2d.h"
#include "type/ZelReal.h"
#include "type/list/ZelList_ZelPoint2d.h"

/// A listener context: heap-registered (freed with `free`), zero-filled when made. It holds
/// one listener at a time: stop listening before starting another.
struct ZelMouse
{
    uint64_t monitor;         ///< the listener's event monitor
    uint64_t controlMonitor;  ///< right-button listeners: the left button with control held
    zel_dispatch_source_t globalMonitor;  ///< moves outside the application's windows
    zel_dispatch_queue_t clickQueue;      ///< "zel.mouse.click", made by the click listener
    zel_dispatch_group_t clickGroup;      ///< the click decisions still pending
    int32_t pendingClickCount;            ///< the latest click's count; 0 once reported
    int32_t pressureStage;                ///< the stage of the last pressure event
    void *touchWindow;                    ///< the window whose view has the touch functions
    void (*touchesMoved)(ZelList_ZelPoint2d touches);
    void (*zoomed)(ZelReal magnification);
    void (*swipedLeft)(void);
    void (*swipedRight)(void);
};

typedef std::function<void(ZelPoint2d point)> ZelMousePointCallback;

/// Prepares the application shell, then makes the empty context (unretained).
ZelMouse *ZelMouse_make(void);

/// Every move and drag that matches the modifier key reports the position, inside the window
/// or not. With a window and the modifier key none or any, the pointer's position is
/// reported once at once, on the calling thread.
void ZelMouse_startListeningForMovesWithCallback(ZelMouse *context, ZelMousePointCallback movedTo, void *window,
                                                 ZelModifierKey modifierKey);
/// The same with a plain function; `global` also reports moves outside the application's
/// windows.
void ZelMouse_startListeningForMoves(ZelMouse *context, void (*movedTo)(ZelPoint2d), void *window,
                                     ZelModifierKey modifierKey, bool global);

/// Presses of the button inside the window (right: also a left press with control held); a
/// press that goes deeper (pressure stage 1 to 2) reports a force press.
void ZelMouse_startListeningForPressesWithCallback(ZelMouse *context, ZelMousePointCallback pressed,
                                                   ZelMousePointCallback forcePressed, ZelMouseButton button,
                                                   void *window, ZelModifierKey modifierKey);
void ZelMouse_startListeningForPresses(ZelMouse *context, void (*pressed)(ZelPoint2d),
                                       void (*forcePressed)(ZelPoint2d), ZelMouseButton button, void *window,
                                       ZelModifierKey modifierKey);

/// Releases of the button; outside the window too with `fireIfNotInWindow`.
void ZelMouse_startListeningForReleasesWithCallback(ZelMouse *context, ZelMousePointCallback released,
                                                    ZelMouseButton button, void *window, ZelModifierKey modifierKey,
                                                    bool fireIfNotInWindow);
void ZelMouse_startListeningForReleases(ZelMouse *context, void (*released)(ZelPoint2d), ZelMouseButton button,
                                        void *window, ZelModifierKey modifierKey, bool fireIfNotInWindow);

/// Drags with the button held; outside the window too with `fireIfNotInWindow` (always for
/// the plain-function form).
void ZelMouse_startListeningForDragsWithCallback(ZelMouse *context, ZelMousePointCallback dragMovedTo,
                                                 ZelMouseButton button, void *window, ZelModifierKey modifierKey,
                                                 bool fireIfNotInWindow);
void ZelMouse_startListeningForDrags(ZelMouse *context, void (*dragMovedTo)(ZelPoint2d), ZelMouseButton button,
                                     void *window, ZelModifierKey modifierKey);

/// Single, double and triple clicks (each function optional), each reported one
/// double-click interval after its last click, on the context's queue "zel.mouse.click",
/// and only when no further click came meanwhile.
void ZelMouse_startListeningForClicks(ZelMouse *context, void (*singleClicked)(ZelPoint2d),
                                      void (*doubleClicked)(ZelPoint2d), void (*tripleClicked)(ZelPoint2d),
                                      ZelMouseButton button, void *window, ZelModifierKey modifierKey);

/// Scroll deltas (-x, y) of the window's events (any event without a window).
void ZelMouse_startListeningForScrollsWithCallback(ZelMouse *context, ZelMousePointCallback scrolled, void *window,
                                                   ZelModifierKey modifierKey);
void ZelMouse_startListeningForScrolls(ZelMouse *context, void (*scrolled)(ZelPoint2d), void *window,
                                       ZelModifierKey modifierKey);

/// Movements of the pointer, in Zel units of the window (points without a window).
void ZelMouse_startListeningForDeltas(ZelMouse *context, void (*movedBy)(ZelPoint2d), void *window,
                                      ZelModifierKey modifierKey);

/// Pressure while the button is held: from 0 to 1 in a normal press, 1 to 2 in a deeper one.
void ZelMouse_startListeningForPressureChanges(ZelMouse *context, void (*pressureChanged)(ZelReal),
                                               ZelMouseButton button, ZelModifierKey modifierKey);

/// Registers the touch, pinch and swipe functions with the window's content view.
void ZelMouse_startListeningForTouches(ZelMouse *context, void (*touchesMoved)(ZelList_ZelPoint2d),
                                       void (*zoomed)(ZelReal), void (*swipedLeft)(void),
                                       void (*swipedRight)(void), void *window);

/// Removes the monitors on the main thread (waiting for it), waits for the pending click
/// decisions and unregisters the touch functions. Call it from another thread than the main
/// thread and from no click function.
void ZelMouse_stopListening(ZelMouse *context);

// Pointer coordinates. Each reads the window's geometry on the main thread, waiting for it.

/// A point in the window's coordinates (points from the bottom-left corner of its content
/// area, y upward, the top row of pixels at y = height) to Zel coordinates; `isInside` tells
/// whether it lies within the content area.
ZelPoint2d ZelMouse_convertWindowToZelCoordinates(void *window, bool *isInside, double x, double y);
/// A point of the window's content view (points from its bottom-left corner, y upward, one
/// per pixel column and row) to Zel coordinates of its viewport.
ZelPoint2d ZelMouse_convertViewToZelCoordinates(void *window, double x, double y);
/// A global position (points, y downward) to Zel coordinates of a full-screen window;
/// `isInside` tells whether it lies on the window's screen.
ZelPoint2d ZelMouse_convertFullScreenToZelCoordinates(void *window, bool *isInside, double x, double y);
/// A movement in points (y downward) to a movement in Zel units (y upward).
ZelPoint2d ZelMouse_convertDeltaToZelCoordinates(void *window, double dx, double dy);

// The pointer status: the pointer's last position and which buttons are held, kept while it
// has users.

void ZelMouseStatus_use(void);
void ZelMouseStatus_disuse(void);

/// The pointer's current position (Zel coordinates of the window, or global without one) and
/// whether `button` is held with the modifier key (the right button also when the left one is
/// held with control). With a window, a pointer outside it (or a window without the keyboard
/// focus) writes the position and leaves `isPressed` as it was when that is false. False,
/// with nothing written, when `onlyIfApplicationActive` and no window of the application has
/// the keyboard focus.
bool ZelMouse_getStatus(ZelPoint2d *position, bool *isPressed, ZelMouseButton button, void *window,
                        ZelModifierKey modifierKey, bool onlyIfApplicationActive);

/// Whether a window edge is being dragged.
bool ZelMouse_isResizing(void);

/// The size in points of the screen that holds the active window, as whole numbers.
void ZelMouse_GetScreenDimensions(int64_t *width, int64_t *height);
