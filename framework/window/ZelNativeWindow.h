#pragma once
// One top-level window of the window system: a GLFW window (EGL context API) whose context
// shares the GL contexts' share group, with what GLFW lacks done through X11.
//
// Every call runs on the main thread, except the GL calls (makeCurrent, swapBuffers and the
// EGL handles), which run on whatever thread draws, one thread at a time.
//
// Input: each key, button, pointer and scroll callback becomes ZelEvents (ZelInputEvents.h),
// which go to the event monitors (ZelEventMonitor_dispatch) first and then to the client.
// Drags of files from other applications reach the client stage by stage (ZelDragTarget.h).
// Touches, pinches and swipes come from XInput 2 (ZelXInput2.h) to the client; pressure
// changes become pressure events of the window that has the pointer, for the monitors.
// Geometry: changes the window asks for itself (setContentRect) are not reported back; only
// changes from elsewhere (the window manager, another client, the user) reach the client.
#include <EGL/egl.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "framework/gl/ZelGlContext.h"
#include "framework/window/ZelDragTarget.h"
#include "framework/window/ZelWindowCoordinates.h"
#include "framework/window/ZelWindowSystem.h"
#include "framework/window/ZelXInput2Events.h"
#include "platform/events/ZelEventMonitor.h"

struct GLFWwindow;

/// What a native window tells its owner, on the main thread.
class ZelNativeWindowClient
{
public:
    virtual ~ZelNativeWindowClient() = default;
    /// A key-down, key-up or flags-changed event (the monitors have seen it).
    virtual void nativeWindowKey(const ZelEvent & /*event*/) {}
    /// A pointer event (the monitors have seen it).
    virtual void nativeWindowPointer(const ZelEvent & /*event*/) {}
    /// The touches on a touch device, on each change (ZelXInput2Events.h).
    virtual void nativeWindowTouches(const std::vector<ZelXInput2Touch> & /*touches*/) {}
    /// A pinch changed its magnification by `magnification` (never 0).
    virtual void nativeWindowMagnified(double /*magnification*/) {}
    /// A swipe: deltaX 1 to the left, -1 to the right.
    virtual void nativeWindowSwiped(double /*deltaX*/) {}
    /// The content area moved, or changed size, not at the window's own request.
    virtual void nativeWindowMoved() {}
    virtual void nativeWindowResized() {}
    /// The content must be drawn again (an expose).
    virtual void nativeWindowExposed() {}
    virtual void nativeWindowFocusChanged(bool /*focused*/) {}
    /// The window manager asks to close the window.
    virtual void nativeWindowCloseRequested() {}
    /// A stage of a drag from another application (ZelDragTarget.h): the dragged files' paths
    /// and the pointer at (x, y) in the content, points from its top-left corner. Answers
    /// whether the window takes the drag.
    virtual bool nativeWindowDragged(ZelDragStage /*stage*/, const std::vector<std::string> & /*paths*/,
                                     double /*x*/, double /*y*/)
    {
        return false;
    }
};

class ZelNativeWindow
{
public:
    /// A hidden window with its content at `contentRoot` (root coordinates), or NULL (logged)
    /// when none can be made. `owner` is what events name as their window.
    static ZelNativeWindow *make(ZelNativeWindowClient *client, void *owner, ZelWindowRect contentRoot,
                                 const char *title, ZelGlPixelFormat pixelFormat);
    ~ZelNativeWindow();
    ZelNativeWindow(const ZelNativeWindow &) = delete;
    ZelNativeWindow &operator=(const ZelNativeWindow &) = delete;

    // Geometry (root coordinates, points).
    /// The content area as the server has it now.
    ZelWindowRect contentRect() const;
    /// The content area as last asked for here or seen in a notice (no round trip).
    ZelWindowRect knownContentRect() const;
    /// Moves and resizes the content area.
    void setContentRect(ZelWindowRect contentRoot);
    /// The window manager's decorations around the content (zero without a window manager or
    /// decorations).
    ZelWindowInsets frameInsets() const;
    /// Pixels per point of the drawable: 1, as X11 windows have one pixel per point.
    double backingScale() const { return 1; }

    // State.
    void show();
    void hide();
    bool isVisible() const;
    /// Gives the window the keyboard focus (and raises it); without a window manager the input
    /// focus is set directly.
    void focus();
    bool isFocused() const;
    void iconify();
    void toggleMaximized();
    void setTitle(const char *title);
    void setDecorated(bool decorated);
    void setResizable(bool resizable);
    void setMinimumSize(int width, int height);
    /// Asks the window manager to keep width:height on user resizes; (0, 0) stops it.
    void setAspectRatio(int width, int height);
    void setOpacity(float opacity);
    float opacity() const { return currentOpacity; }

    enum Level
    {
        Level_below,
        Level_normal,
        Level_above,
    };
    void setLevel(Level level);
    /// Adds or removes _NET_WM_STATE_FULLSCREEN.
    void setFullScreenState(bool fullScreen);
    /// Stacks the window directly below another top-level X window.
    void orderBelow(unsigned long sibling);

    /// Whether the window takes the touches of touch devices (and so no pointer events made
    /// from them). Off at first.
    void setTouchesWanted(bool wanted);
    /// A touch, pinch or swipe that XInput 2 gave for this window: to the client.
    void handleXInput2(const ZelXInput2Output &output);
    /// A change of a pressure-sensing button's pressure: a pressure event of the window that
    /// has the pointer, for the monitors; nothing when no window has it. A press that the
    /// window has not seen yet holds its pressure events back until it comes.
    static void handlePressure(double pressure, int stage);

    void setCursorShape(ZelWindowCursorShape shape);
    void setCursorImage(const uint8_t *rgba, int width, int height, int hotX, int hotY);

    unsigned long x11Window() const;
    GLFWwindow *glfwWindow() const { return window; }

    // GL, on the drawing thread.
    EGLDisplay eglDisplay() const { return display; }
    EGLContext eglContext() const { return context; }
    EGLSurface eglSurface() const { return surface; }
    /// Makes the window's context current on this thread with the window as its drawable,
    /// holding the process's GL lock until `clearCurrent` (not held when it answers false). Never
    /// wait between the two for a thread that performs GL work.
    bool makeCurrent();
    /// Ends the window's GL work, leaves no context current on this thread and gives back the
    /// GL lock.
    void clearCurrent();
    /// Shows the back buffer: through shared memory where the display allows it, else by
    /// swapping the EGL surface.
    bool swapBuffers();

private:
    ZelNativeWindow() = default;
    static ZelNativeWindow *of(GLFWwindow *w);
    void installCallbacks();

    static void onKey(GLFWwindow *w, int key, int scancode, int action, int mods);
    static void onMouseButton(GLFWwindow *w, int button, int action, int mods);
    static void onCursorPos(GLFWwindow *w, double x, double y);
    static void onScroll(GLFWwindow *w, double dx, double dy);
    static void onEnter(GLFWwindow *w, int entered);
    /// Hands the pressure events held back for a press to the monitors.
    static void flushPressures();
    static void onPos(GLFWwindow *w, int x, int y);
    static void onSize(GLFWwindow *w, int width, int height);
    static void onRefresh(GLFWwindow *w);
    static void onFocus(GLFWwindow *w, int focused);
    static void onClose(GLFWwindow *w);

    struct Pair
    {
        int a, b;
        bool operator==(const Pair &) const = default;
    };
    /// Whether an observed value is one the window asked for (dropping it and every older
    /// request), or the value already known.
    static bool isOwnChange(std::deque<Pair> &expected, Pair known, Pair observed);

    ZelNativeWindowClient *client = nullptr;
    void *owner = nullptr;
    GLFWwindow *window = nullptr;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    bool swapIntervalSet = false;
    class ZelShmPresenter *presenter = nullptr;  // made at the first frame; NULL once given up
    bool presenterTried = false;
    float currentOpacity = 1;
    bool focused = false;
    unsigned long dragWindow = 0;  // the X window taken as a drop target

    // The geometry last asked for or seen, and the requests whose notices are still to come.
    Pair knownSize{0, 0}, knownPosition{0, 0};
    std::deque<Pair> expectedSizes, expectedPositions;
};
