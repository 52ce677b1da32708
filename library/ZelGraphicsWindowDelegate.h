#pragma once
// ZelGraphicsWindowDelegate receives a graphics window's resize, move, full-screen and close
// notices: it clamps user resizes (to 5 x 5 points and, where no window manager does it, to
// the locked aspect ratio), tells the composition about size and position changes through the
// window triggers, keeps the window's cached content rectangle current, tracks full screen in
// a space of its own and ends the transitions the window started. One per window; main thread.
#include "framework/window/ZelWindowCoordinates.h"

class ZelGraphicsWindow;

class ZelGraphicsWindowDelegate
{
public:
    explicit ZelGraphicsWindowDelegate(ZelGraphicsWindow *window) : window(window) {}

    /// The window is about to close: the menu that was main before it comes back, and the
    /// window is marked closed.
    void windowWillClose();
    /// The frame size a user resize to `proposedFrameSize` gets: content at least 5 x 5
    /// points, and the locked aspect ratio kept. Zero without a window.
    ZelWindowSize windowWillResize(ZelWindowSize proposedFrameSize);
    /// Unless the window is resizing itself, counts the resize as the user's and fires the
    /// window triggers; always updates the cached content rectangle.
    void windowDidResize();
    void windowWillEnterFullScreen();
    void windowDidEnterFullScreen();
    void windowWillExitFullScreen();
    void windowDidExitFullScreen();
    /// Fires the updated-window trigger, and the showed-window trigger unless the window is
    /// resizing itself.
    void windowDidMove();

    ZelGraphicsWindow *window;  ///< not owned
};
