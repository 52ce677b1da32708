#pragma once
// The plain interface through which node classes (the render-to-window nodes) open, drive and
// close a graphics window. The window shows whatever the owner's draw callback hands back;
// the owner learns the backing scale and pixel size through its other callbacks:
//
//   init           (user data, backing scale)   once, on the main thread, while making
//   update backing (user data, backing scale)   when the backing scale changes
//   resize         (user data, width, height)   before the first frame, and before a frame
//                                               whenever the drawn area's size or place or
//                                               the scale changed: the size the frame fills
//   draw           (user data) -> surface       once per frame, on the drawing queue: a shared
//                                               surface of the pool, or NULL to show nothing
//
// The callbacks of one window never overlap each other, but they run concurrently with the
// owner's own threads.
//
// A ZelWindowOpenGl is the graphics window itself, a heap value that holds no reference when
// made: the caller retains it, and it is freed (on the main thread) when the last reference
// goes, after a close has finished. It is also the window's ZelWindowReference.
//
// Making, setting properties and closing wait for the main thread: call them from other
// threads (composition threads), where the main thread runs the event loop.
#include <cstdint>
#include <functional>

#include "library/ZelGraphicsWindow.h"
#include "type/list/ZelList_ZelWindowProperty.h"

typedef ZelGraphicsWindow *ZelWindowOpenGl;

/// Opens a window, faded in, titled with the application's name, in front of the other
/// windows (or directly behind the splash window, an X window id in ZelApp_splashWindow)
/// and with the keyboard focus. NULL (logged) when no window can be made (no X display).
ZelWindowOpenGl ZelWindowOpenGl_make(ZelGraphicsLayerInitCallback init, ZelGraphicsLayerUpdateBackingCallback updateBacking,
                                     ZelGraphicsLayerResizeCallback resize, ZelGraphicsLayerDrawCallback draw,
                                     void *userData);

/// The heap destructor of a window: frees it on the main thread. Not called directly.
void ZelWindowOpenGl_destroy(void *window);

/// Hands the updated-window trigger to the window, which fires it at once on the calling
/// thread (and again when the window moves, is resized by the user, gets a title or an aspect
/// ratio, or enters or leaves full screen), then starts the display refresh.
void ZelWindowOpenGl_enableTriggers(ZelWindowOpenGl window, ZelGraphicsWindowUpdatedWindowTrigger updatedWindow);

/// The older pair: a showed-window trigger (fired at once and on the same changes but for a
/// title) and a requested-frame trigger (fired on every display refresh with the seconds
/// since the first one).
void ZelWindowOpenGl_enableTriggers_deprecated(ZelWindowOpenGl window, ZelGraphicsWindowShowedWindowTrigger showedWindow,
                                               ZelGraphicsWindowRequestedFrameTrigger requestedFrame);

/// Stops the display refresh and forgets the triggers; returns once the refresh has stopped.
void ZelWindowOpenGl_disableTriggers(ZelWindowOpenGl window);

/// Asks for a new frame; returns at once. Requests within 0.4 seconds of a pending one are
/// dropped (the pending frame serves them).
void ZelWindowOpenGl_redraw(ZelWindowOpenGl window);

/// Applies the properties in list order, on the main thread; returns when they are applied.
void ZelWindowOpenGl_setProperties(ZelWindowOpenGl window, ZelList_ZelWindowProperty properties);

/// Locks the content's aspect ratio to width:height (each at least 5) and resizes to match;
/// queued to the main thread, returns at once.
void ZelWindowOpenGl_setAspectRatio(ZelWindowOpenGl window, uint32_t width, uint32_t height);

/// Removes the lock; queued to the main thread, returns at once.
void ZelWindowOpenGl_unlockAspectRatio(ZelWindowOpenGl window);

/// Closes the window (faded out unless full screen) and then runs the completion on the main
/// thread. Returns once the close has started, so the completion may run later; the window
/// stays alive until then.
void ZelWindowOpenGl_close(ZelWindowOpenGl window, std::function<void()> completion);
