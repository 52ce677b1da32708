#pragma once
// What the keyboard and mouse listeners and the screens need to know about the application's
// windows. The window layer installs the hooks at start-up; until it does (and for any hook it
// leaves NULL) the answers are the ones of an application without windows.
//
// The hooks are called on the main thread. Positions and sizes are in points with y
// downward: global positions from the top-left corner of the X screen (the root window),
// window positions from the top-left corner of the window's content area.
#include <cstdint>

struct ZelWindowFacts
{
    /// The window has the keyboard focus.
    bool isKeyWindow;
    /// The window is full screen on a screen of its own (its content view in full-screen
    /// mode): keys from any window count for it, and pointer positions are read against the
    /// screen.
    bool isFullScreen;
    /// The content area: its top-left corner (global) and its size.
    double contentLeft, contentTop, contentWidth, contentHeight;
    /// Where frames are drawn (the letterboxed viewport), within the content area.
    double viewportLeft, viewportTop, viewportWidth, viewportHeight;
    /// The frame of the screen that holds the window (global); all zero when none does.
    double screenLeft, screenTop, screenWidth, screenHeight;
};

/// Zel coordinates of the viewport (x from -1 at its first pixel column to 1 at its last, y
/// the same scale, 0 at the middle) of a point of the content view: points from the content's
/// bottom-left corner, y upward, one per pixel column and row.
void ZelWindowFacts_viewToZel(const ZelWindowFacts &facts, double x, double y, double *zelX, double *zelY);
/// The same for a point in window coordinates (points from the content's bottom-left corner,
/// y upward, the top row of pixels at y = height), taken to its pixel; answers whether it lies
/// within the content area.
bool ZelWindowFacts_windowToZel(const ZelWindowFacts &facts, double x, double y, double *zelX, double *zelY);

/// The touch, pinch and swipe functions that a mouse listener registers with a window's
/// content view: touches moved (a ZelList_ZelPoint2d), zoomed (a double), swiped left and
/// swiped right (no arguments). Any may be NULL.
struct ZelTouchTriggers
{
    void (*touchesMoved)(void *points);
    void (*zoomed)(double magnification);
    void (*swipedLeft)(void);
    void (*swipedRight)(void);
};

struct ZelWindowHooks
{
    /// Fills the facts of a window of the application (a ZelWindowReference: the window
    /// layer's window object); false for a pointer that is no open window.
    bool (*getFacts)(void *window, ZelWindowFacts *facts);
    /// The window of the application that has the keyboard focus, or NULL.
    void *(*getKeyWindow)(void);
    /// The topmost graphics window of the application at a global point, counting its content
    /// area widened by 1 point in width and height, or NULL when none is there.
    void *(*getGraphicsWindowAt)(double x, double y);
    /// Whether the user is dragging a window edge (resizing) now.
    bool (*isResizing)(void);
    /// Registers and unregisters touch functions with a window's content view.
    void (*addTouchTriggers)(void *window, const ZelTouchTriggers &triggers);
    void (*removeTouchTriggers)(void *window, const ZelTouchTriggers &triggers);
};

/// Installs the hooks (copied); a NULL member answers as without windows.
void ZelWindowHooks_install(const ZelWindowHooks &hooks);

/// The hooks' answers: false, NULL, NULL and false when the hook is missing (and nothing
/// for the touch functions).
bool ZelWindowHooks_getFacts(void *window, ZelWindowFacts *facts);
void *ZelWindowHooks_getKeyWindow(void);
void *ZelWindowHooks_getGraphicsWindowAt(double x, double y);
bool ZelWindowHooks_isResizing(void);
void ZelWindowHooks_addTouchTriggers(void *window, const ZelTouchTriggers &triggers);
void ZelWindowHooks_removeTouchTriggers(void *window, const ZelTouchTriggers &triggers);
