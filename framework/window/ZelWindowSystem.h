#pragma once
// The connection to the window system: GLFW on X11 with the EGL context API, sharing the GL
// contexts' share group (framework/gl), with the native X11 calls that GLFW lacks.
//
// ZelWindowSystem_install registers the set-up with the application shell, so that
// ZelApp_init(true) runs it once on the main thread: GLFW comes up there (through the GL
// contexts' X11 platform and its hidden share-root window), X errors are logged instead of
// ending the process, and the event loop gets GLFW's event pump. Window-system calls run on
// the main thread unless a comment says otherwise.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/window/ZelWindowCoordinates.h"

typedef struct _XDisplay Display;

extern "C" {
/// Registers the set-up (once; any thread) and has GL work that must run on the main thread
/// (GLFW's initialisation) go there. Call before the first GL use where possible: contexts
/// that were already made on the surfaceless platform cannot share with windows.
void ZelWindowSystem_install(void);

/// Whether windows can be made (after ZelApp_init(true)): GLFW runs on X11 and shares its
/// contexts with the GL contexts. Any thread.
bool ZelWindowSystem_isAvailable(void);

/// GLFW's X display connection, or NULL when windows are not available. Any thread.
Display *ZelWindowSystem_getX11Display(void);

/// Whether a window manager runs (one that announces itself as EWMH asks).
bool ZelWindowSystem_hasWindowManager(void);

/// Seconds on the monotonic clock (event time stamps). Any thread.
double ZelWindowSystem_now(void);

/// Puts UTF-8 text on the clipboard (the CLIPBOARD selection), which the application then
/// serves to others.
void ZelWindowSystem_setClipboardText(const char *text);
/// The clipboard's text as a new string that the caller frees; NULL when it holds none or
/// windows are not available.
char *ZelWindowSystem_copyClipboardText(void);
}

/// One monitor.
struct ZelWindowScreen
{
    uint64_t number = 0;          ///< the RandR output that drives it
    std::string name;             ///< the output's name
    ZelWindowRect frame;          ///< global space, points
    ZelWindowRect visibleFrame;   ///< the work area (the frame where no panels take room)
    ZelWindowRect rootFrame;      ///< root coordinates
    double refreshRate = 0;       ///< Hz; 0 when unknown
    bool isPrimary = false;
    bool operator==(const ZelWindowScreen &) const = default;
};

/// The monitors, the primary one first; empty when windows are not available.
std::vector<ZelWindowScreen> ZelWindowSystem_getScreens(void);

/// The primary monitor's frame in root coordinates: the reference of the global space. Zero
/// without monitors.
ZelWindowRect ZelWindowSystem_getPrimaryRootFrame(void);

/// The refresh rate in Hz of the main display's current RandR mode; 0 when unknown (no X
/// display, no primary output). Any thread: asks on the main thread.
double ZelWindowSystem_getMainDisplayRefreshRate(void);

// Native X11 calls on a window (X window ids), for what GLFW has no call for.

/// Adds or removes up to two _NET_WM_STATE atoms (by name) of a window: through the window
/// manager when one runs, else on the window's own property.
void ZelWindowSystem_setNetWmState(unsigned long window, bool add, const char *state1, const char *state2);
/// Whether the window's _NET_WM_STATE property holds the state.
bool ZelWindowSystem_hasNetWmState(unsigned long window, const char *state);

/// Stacks `window` directly below `sibling` (both top-level X windows).
void ZelWindowSystem_orderBelow(unsigned long window, unsigned long sibling);
void ZelWindowSystem_raise(unsigned long window);
void ZelWindowSystem_lower(unsigned long window);

/// Pointer shapes a window can show.
enum ZelWindowCursorShape
{
    ZelWindowCursorShape_default,  ///< the parent's (the platform's default)
    ZelWindowCursorShape_blank,    ///< nothing visible
    ZelWindowCursorShape_arrow,
    ZelWindowCursorShape_crosshair,
    ZelWindowCursorShape_openHand,
    ZelWindowCursorShape_closedHand,
    ZelWindowCursorShape_iBeam,
};

/// Shows a named shape over the window: the cursor theme's image of that name, else the
/// core cursor font's closest shape.
void ZelWindowSystem_setCursorShape(unsigned long window, ZelWindowCursorShape shape);
/// Shows a picture (non-premultiplied RGBA rows, top row first) as the cursor over the window.
/// Cursors made from the same pixel buffer address are made once.
void ZelWindowSystem_setCursorImage(unsigned long window, const uint8_t *rgba, int width, int height, int hotX,
                                    int hotY);
