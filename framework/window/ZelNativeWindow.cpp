/*
 * Wraps one GLFW window and its EGL context as a window of the application, and forwards its
 * events to a ZelNativeWindowClient. make creates the hidden window, records the EGL handles,
 * installs the GLFW callbacks and registers the window with the touch and drag handlers. The
 * destructor undoes those steps in the opposite order. Every window shares one input translator
 * and one record of the window under the pointer, so modifier state and click counts follow the
 * keyboard and pointer instead of a window. Size and position requests are recorded as expected,
 * so that the server echoing them back is not reported to the client as a user's move or resize.
 * Drawing brackets GL work between makeCurrent and clearCurrent, which hold the GL lock.
 */
#include "framework/window/ZelNativeWindow.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#define GLFW_EXPOSE_NATIVE_EGL
#include <GLFW/glfw3native.h>

#include <algorithm>
#include <cmath>

#include "floor/ZelModule.h"
#include "framework/gl/ZelGlContext.h"
#include "framework/window/ZelInputEvents.h"
#include "framework/window/ZelShmPresenter.h"
#include "framework/window/ZelXInput2.h"

ZEL_MODULE(ZelNativeWindow, "{\"title\":\"ZelNativeWindow\"}")

namespace {

/// Modifiers belong to the keyboard, so one translator serves every window (main thread).
ZelInputEventTranslator &translator()
{
    // Allocated once and never deleted, so it lives through the program's exit and is never
    // destroyed while a late callback could still use it.
    static ZelInputEventTranslator *t = new ZelInputEventTranslator;
    return *t;
}

/// The window that has the pointer (it is over its content, or a press in it holds it), with the
/// pointer's last position there (main thread).
ZelNativeWindow *pointerWindow = nullptr;
// Kept so that pressure changes, which come without a position, can be delivered at the pointer's
// last known place.
double pointerX = 0, pointerY = 0;

/// Pressure changes that came before the window saw their press: stage and pressure.
std::vector<std::pair<int, double>> &heldPressures()
{
    // Held back until a button press arrives (flushPressures); capped at maxHeldPressures.
    static auto *held = new std::vector<std::pair<int, double>>;
    return *held;
}

/// The most pressure changes held back for one press.
constexpr size_t maxHeldPressures = 64;

int clampToInt(double v)
{
    if (!(v > -1e9))
        return -1000000000;
    if (v > 1e9)
        return 1000000000;
    return int(std::lround(v));
}

}  // namespace

ZelNativeWindow *ZelNativeWindow::make(ZelNativeWindowClient *client, void *owner, ZelWindowRect contentRoot,
                                       const char *title, ZelGlPixelFormat pixelFormat)
{
    if (!ZelWindowSystem_isAvailable())
    {
        ZelLogHere("Error: Couldn't make a window: the window system isn't available.");
        return nullptr;
    }
    // The new window's context shares objects with the root window's context, as GLFW's share
    // argument provides.
    auto *root = static_cast<GLFWwindow *>(ZelGlContext_getShareRootWindow());
    // Sizes are clamped to at least 1 pixel, because a zero-sized window can't be created. A width
    // of 0.2 gives 1.
    int width = std::max(1, clampToInt(contentRoot.width)), height = std::max(1, clampToInt(contentRoot.height));
    glfwDefaultWindowHints();
    // The window starts hidden and does not take focus when shown; the caller decides when to show
    // it.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
    ZelGlContext_applyWindowHints(pixelFormat);
    // Making the context reads facts from it with it current: GL, under the GL lock.
    ZelGlContext_lockGl();
    GLFWwindow *w = glfwCreateWindow(width, height, title ? title : "", nullptr, root);
    ZelGlContext_unlockGl();
    // The hints are reset so this window's pixel format and visibility don't carry over to later
    // glfwCreateWindow calls.
    glfwDefaultWindowHints();
    if (!w)
    {
        ZelLogHere("Error: Couldn't make a %dx%d window.", width, height);
        return nullptr;
    }
    auto *n = new ZelNativeWindow;
    n->client = client;
    n->owner = owner;
    n->window = w;
    n->display = glfwGetEGLDisplay();
    n->context = glfwGetEGLContext(w);
    n->surface = glfwGetEGLSurface(w);
    // Every static callback finds this object through the user pointer (of). The destructor clears
    // it, so callbacks that arrive later find nothing.
    glfwSetWindowUserPointer(w, n);
    // With lock-key modifiers on, GLFW reports caps lock in the modifier bits, which the
    // translator needs to track the lock's state.
    glfwSetInputMode(w, GLFW_LOCK_KEY_MODS, GLFW_TRUE);
    // knownSize already matches the created size, so setContentRect only sends a position request,
    // and only if the position read back differs.
    n->knownSize = {width, height};
    glfwGetWindowPos(w, &n->knownPosition.a, &n->knownPosition.b);
    n->setContentRect(contentRoot);
    n->installCallbacks();
    ZelXInput2_addWindow(n);
    // The X window is saved so the destructor can remove the drag registration under the same id.
    n->dragWindow = n->x11Window();
    // The handler captures the client pointer, not this object, so it stays valid only as long as
    // the client does; removeWindow in the destructor stops further calls.
    ZelDragTarget_addWindow(n->dragWindow, [client](ZelDragStage stage, const std::vector<std::string> &paths,
                                                    double x, double y) {
        return client->nativeWindowDragged(stage, paths, x, y);
    });
    return n;
}

// The drag and touch registrations and the pointer record are cleared before the GLFW window goes,
// so no handler reaches this object once it is destroyed.
ZelNativeWindow::~ZelNativeWindow()
{
    if (dragWindow)
        ZelDragTarget_removeWindow(dragWindow);
    delete presenter;
    ZelXInput2_removeWindow(this);
    if (pointerWindow == this)
        pointerWindow = nullptr;
    if (window)
    {
        glfwSetWindowUserPointer(window, nullptr);
        // Destroying the context ends its pending work: under the GL lock.
        ZelGlContext_lockGl();
        glfwDestroyWindow(window);
        ZelGlContext_unlockGl();
    }
}

// Null once the destructor has cleared the pointer, which is why every callback checks the result.
ZelNativeWindow *ZelNativeWindow::of(GLFWwindow *w)
{
    return static_cast<ZelNativeWindow *>(glfwGetWindowUserPointer(w));
}

void ZelNativeWindow::installCallbacks()
{
    glfwSetKeyCallback(window, onKey);
    glfwSetMouseButtonCallback(window, onMouseButton);
    glfwSetCursorPosCallback(window, onCursorPos);
    glfwSetScrollCallback(window, onScroll);
    glfwSetCursorEnterCallback(window, onEnter);
    glfwSetWindowPosCallback(window, onPos);
    glfwSetWindowSizeCallback(window, onSize);
    glfwSetWindowRefreshCallback(window, onRefresh);
    glfwSetWindowFocusCallback(window, onFocus);
    glfwSetWindowCloseCallback(window, onClose);
}

// Reads the server's current position and size, unlike knownContentRect, which gives the last
// requested or observed values.
ZelWindowRect ZelNativeWindow::contentRect() const
{
    int x = 0, y = 0, width = 0, height = 0;
    glfwGetWindowPos(window, &x, &y);
    glfwGetWindowSize(window, &width, &height);
    return {double(x), double(y), double(width), double(height)};
}

ZelWindowRect ZelNativeWindow::knownContentRect() const
{
    return {double(knownPosition.a), double(knownPosition.b), double(knownSize.a), double(knownSize.b)};
}

// Each request is queued as expected before it is sent, so the onSize or onPos echo it causes
// matches in isOwnChange and is not reported to the client. Example: requesting 800x600 queues
// {800,600}, and a later callback of 800x600 is consumed silently.
void ZelNativeWindow::setContentRect(ZelWindowRect contentRoot)
{
    Pair size{std::max(1, clampToInt(contentRoot.width)), std::max(1, clampToInt(contentRoot.height))};
    Pair position{clampToInt(contentRoot.x), clampToInt(contentRoot.y)};
    if (size != knownSize)
    {
        expectedSizes.push_back(size);
        knownSize = size;
        glfwSetWindowSize(window, size.a, size.b);
    }
    if (position != knownPosition)
    {
        expectedPositions.push_back(position);
        knownPosition = position;
        glfwSetWindowPos(window, position.a, position.b);
    }
    // Requests the server never answers as asked (a window manager's constraints) must not
    // pile up.
    while (expectedSizes.size() > 16)
        expectedSizes.pop_front();
    while (expectedPositions.size() > 16)
        expectedPositions.pop_front();
}

ZelWindowInsets ZelNativeWindow::frameInsets() const
{
    int left = 0, top = 0, right = 0, bottom = 0;
    glfwGetWindowFrameSize(window, &left, &top, &right, &bottom);
    return {double(left), double(top), double(right), double(bottom)};
}

void ZelNativeWindow::show()
{
    glfwShowWindow(window);
}

void ZelNativeWindow::hide()
{
    glfwHideWindow(window);
}

// Reflects GLFW's visible attribute, which follows show and hide and iconifying.
bool ZelNativeWindow::isVisible() const
{
    return glfwGetWindowAttrib(window, GLFW_VISIBLE);
}

void ZelNativeWindow::focus()
{
    // With a window manager GLFW asks it (_NET_ACTIVE_WINDOW); without one it raises the
    // window and sets the input focus itself.
    glfwFocusWindow(window);
}

// Set only by onFocus, so it is false until the first focus callback.
bool ZelNativeWindow::isFocused() const
{
    return focused;
}

void ZelNativeWindow::iconify()
{
    glfwIconifyWindow(window);
}

void ZelNativeWindow::toggleMaximized()
{
    if (glfwGetWindowAttrib(window, GLFW_MAXIMIZED))
        glfwRestoreWindow(window);
    else
        glfwMaximizeWindow(window);
}

void ZelNativeWindow::setTitle(const char *title)
{
    glfwSetWindowTitle(window, title ? title : "");
}

void ZelNativeWindow::setDecorated(bool decorated)
{
    glfwSetWindowAttrib(window, GLFW_DECORATED, decorated ? GLFW_TRUE : GLFW_FALSE);
}

void ZelNativeWindow::setResizable(bool resizable)
{
    glfwSetWindowAttrib(window, GLFW_RESIZABLE, resizable ? GLFW_TRUE : GLFW_FALSE);
}

void ZelNativeWindow::setMinimumSize(int width, int height)
{
    glfwSetWindowSizeLimits(window, width, height, GLFW_DONT_CARE, GLFW_DONT_CARE);
}

void ZelNativeWindow::setAspectRatio(int width, int height)
{
    // A non-positive dimension removes the aspect constraint instead of passing an invalid ratio.
    if (width > 0 && height > 0)
        glfwSetWindowAspectRatio(window, width, height);
    else
        glfwSetWindowAspectRatio(window, GLFW_DONT_CARE, GLFW_DONT_CARE);
}

void ZelNativeWindow::setOpacity(float opacity)
{
    // The clamped value is stored and then applied.
    currentOpacity = std::clamp(opacity, 0.f, 1.f);
    glfwSetWindowOpacity(window, currentOpacity);
}

// Each level first removes the opposite state, so the window never has both above and below set.
// Normal removes both.
void ZelNativeWindow::setLevel(Level level)
{
    unsigned long x = x11Window();
    switch (level)
    {
    case Level_below:
        ZelWindowSystem_setNetWmState(x, false, "_NET_WM_STATE_ABOVE", nullptr);
        ZelWindowSystem_setNetWmState(x, true, "_NET_WM_STATE_BELOW", nullptr);
        ZelWindowSystem_lower(x);
        break;
    case Level_normal:
        ZelWindowSystem_setNetWmState(x, false, "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_BELOW");
        break;
    case Level_above:
        ZelWindowSystem_setNetWmState(x, false, "_NET_WM_STATE_BELOW", nullptr);
        ZelWindowSystem_setNetWmState(x, true, "_NET_WM_STATE_ABOVE", nullptr);
        ZelWindowSystem_raise(x);
        break;
    }
}

void ZelNativeWindow::setFullScreenState(bool fullScreen)
{
    ZelWindowSystem_setNetWmState(x11Window(), fullScreen, "_NET_WM_STATE_FULLSCREEN", nullptr);
}

void ZelNativeWindow::orderBelow(unsigned long sibling)
{
    ZelWindowSystem_orderBelow(x11Window(), sibling);
}

void ZelNativeWindow::setCursorShape(ZelWindowCursorShape shape)
{
    ZelWindowSystem_setCursorShape(x11Window(), shape);
}

void ZelNativeWindow::setCursorImage(const uint8_t *rgba, int width, int height, int hotX, int hotY)
{
    ZelWindowSystem_setCursorImage(x11Window(), rgba, width, height, hotX, hotY);
}

unsigned long ZelNativeWindow::x11Window() const
{
    return glfwGetX11Window(window);
}

// On success the GL lock stays held until clearCurrent, so the two calls must always be paired. On
// failure the lock is released here, and clearCurrent must not be called.
bool ZelNativeWindow::makeCurrent()
{
    eglBindAPI(EGL_OPENGL_API);
    ZelGlContext_lockGl();
    if (!eglMakeCurrent(display, surface, surface, context))
    {
        ZelGlContext_unlockGl();
        ZelLogHere("Error: Couldn't make the window's GL context current (EGL error 0x%x).", eglGetError());
        return false;
    }
    // The interval is set once per window, on the first successful makeCurrent, since it applies
    // to this window's surface.
    if (!swapIntervalSet)
    {
        // The display refresh paces drawing; a swap never waits for the screen.
        eglSwapInterval(display, 0);
        swapIntervalSet = true;
    }
    return true;
}

// Window work is ended and the context released before the lock opens, so no other thread takes
// the GL lock while this context is still current.
void ZelNativeWindow::clearCurrent()
{
    eglBindAPI(EGL_OPENGL_API);
    ZelGlContext_endWindowWork();
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    ZelGlContext_unlockGl();
}

// The shared-memory presenter is tried once, on the first swap. If it is not usable, or later
// gives up, every swap uses eglSwapBuffers. Any other result from present falls back to an EGL
// swap for this frame only and keeps the presenter.
bool ZelNativeWindow::swapBuffers()
{
    if (!presenterTried)
    {
        presenterTried = true;
        presenter = new ZelShmPresenter(uint32_t(x11Window()));
        if (!presenter->usable())
        {
            delete presenter;
            presenter = nullptr;
        }
    }
    if (presenter)
    {
        ZelShmPresenter::Result result = presenter->present();
        if (result == ZelShmPresenter::Result::presented)
            return true;
        if (result == ZelShmPresenter::Result::givenUp)
        {
            delete presenter;
            presenter = nullptr;
        }
    }
    return eglSwapBuffers(display, surface);
}

// Example: with expected [A, B, C], an observed B erases A and B and keeps C, since the server may
// skip answering A. A value not in the queue but equal to known is a repeat and is also own.
// Anything else is a user's or window manager's change, so the stale queue is cleared and the
// caller reports it.
bool ZelNativeWindow::isOwnChange(std::deque<Pair> &expected, Pair known, Pair observed)
{
    auto it = std::find(expected.begin(), expected.end(), observed);
    if (it != expected.end())
    {
        expected.erase(expected.begin(), it + 1);
        return true;
    }
    if (observed == known)
        return true;
    expected.clear();
    return false;
}

// GLFW's key code is ignored; the scancode, which on X is the keycode, is what the translator
// maps.
void ZelNativeWindow::onKey(GLFWwindow *w, int, int scancode, int action, int mods)
{
    ZelNativeWindow *n = of(w);
    if (!n)
        return;
    for (const ZelEvent &event : translator().key(n->owner, scancode, action, mods, ZelWindowSystem_now()))
    {
        ZelEventMonitor_dispatch(event);
        // A monitor or client can destroy the window during dispatch, which clears the user
        // pointer, so the lookup is repeated before each delivery and stops the loop once it is
        // gone.
        if ((n = of(w)))
            n->client->nativeWindowKey(event);
        else
            return;
    }
}

void ZelNativeWindow::onMouseButton(GLFWwindow *w, int button, int action, int mods)
{
    ZelNativeWindow *n = of(w);
    if (!n)
        return;
    double x = 0, y = 0;
    // The position is read at the moment of the button event, so the press carries where it
    // happened and updates the pointer record.
    glfwGetCursorPos(w, &x, &y);
    pointerWindow = n;
    pointerX = x;
    pointerY = y;
    ZelEvent event = translator().mouseButton(n->owner, button, action, mods, x, y, ZelWindowSystem_now());
    ZelEventMonitor_dispatch(event);
    if ((n = of(w)))
        n->client->nativeWindowPointer(event);
    // Held pressure changes are replayed only after the press has been delivered, so each arrives
    // after the mouse-down and with a button held.
    if (action == ZelInputAction_press)
        flushPressures();
}

void ZelNativeWindow::onCursorPos(GLFWwindow *w, double x, double y)
{
    ZelNativeWindow *n = of(w);
    if (!n)
        return;
    pointerWindow = n;
    pointerX = x;
    pointerY = y;
    ZelEvent event = translator().pointerMoved(n->owner, x, y, ZelWindowSystem_now());
    ZelEventMonitor_dispatch(event);
    if ((n = of(w)))
        n->client->nativeWindowPointer(event);
}

void ZelNativeWindow::onScroll(GLFWwindow *w, double dx, double dy)
{
    ZelNativeWindow *n = of(w);
    if (!n)
        return;
    double x = 0, y = 0;
    glfwGetCursorPos(w, &x, &y);
    ZelEvent event = translator().scroll(n->owner, dx, dy, x, y, ZelWindowSystem_now());
    ZelEventMonitor_dispatch(event);
    if ((n = of(w)))
        n->client->nativeWindowPointer(event);
}

// Leaving while a button is held keeps the window as the pointer's owner, so a drag that goes
// outside still delivers pressure to it.
void ZelNativeWindow::onEnter(GLFWwindow *w, int entered)
{
    ZelNativeWindow *n = of(w);
    if (!n)
        return;
    if (entered)
        pointerWindow = n;
    else if (pointerWindow == n && !translator().isButtonHeld())
        pointerWindow = nullptr;
}

void ZelNativeWindow::setTouchesWanted(bool wanted)
{
    ZelXInput2_setTouchesWanted(this, wanted);
}

void ZelNativeWindow::handleXInput2(const ZelXInput2Output &output)
{
    switch (output.kind)
    {
    case ZelXInput2Output::touches:
        client->nativeWindowTouches(output.touchList);
        break;
    case ZelXInput2Output::magnify:
        client->nativeWindowMagnified(output.value);
        break;
    case ZelXInput2Output::swipe:
        client->nativeWindowSwiped(output.value);
        break;
    case ZelXInput2Output::pressure:
        break;
    }
}

// Pressure above stage 0 with no button held comes before its press: up to 64 changes are held,
// and the oldest is dropped when full. Stage 0, or any change while a button is held, discards the
// backlog and is delivered at the pointer's last position.
void ZelNativeWindow::handlePressure(double pressure, int stage)
{
    auto &held = heldPressures();
    if (stage > 0 && !translator().isButtonHeld())
    {
        if (held.size() == maxHeldPressures)
            held.erase(held.begin());
        held.emplace_back(stage, pressure);
        return;
    }
    held.clear();
    if (!pointerWindow)
        return;
    ZelNativeWindow *n = pointerWindow;
    ZelEvent event = translator().pressure(n->owner, pressure, stage, pointerX, pointerY, ZelWindowSystem_now());
    ZelEventMonitor_dispatch(event);
    // Delivered only if dispatch did not change or clear the pointer window, for example by
    // destroying it.
    if (pointerWindow == n)
        n->client->nativeWindowPointer(event);
}

// The backlog is taken out first because handlePressure clears and appends to the same vector; the
// replay happens with the button now held, so each change is delivered.
void ZelNativeWindow::flushPressures()
{
    std::vector<std::pair<int, double>> held;
    held.swap(heldPressures());
    for (const auto &[stage, pressure] : held)
        handlePressure(pressure, stage);
}

void ZelNativeWindow::onPos(GLFWwindow *w, int x, int y)
{
    ZelNativeWindow *n = of(w);
    if (!n || isOwnChange(n->expectedPositions, n->knownPosition, {x, y}))
        return;
    n->knownPosition = {x, y};
    n->client->nativeWindowMoved();
}

void ZelNativeWindow::onSize(GLFWwindow *w, int width, int height)
{
    ZelNativeWindow *n = of(w);
    // Non-positive sizes are ignored before any bookkeeping, so they never touch knownSize or the
    // expected queue.
    if (!n || width <= 0 || height <= 0 || isOwnChange(n->expectedSizes, n->knownSize, {width, height}))
        return;
    n->knownSize = {width, height};
    n->client->nativeWindowResized();
}

void ZelNativeWindow::onRefresh(GLFWwindow *w)
{
    if (ZelNativeWindow *n = of(w))
        n->client->nativeWindowExposed();
}

void ZelNativeWindow::onFocus(GLFWwindow *w, int isFocused)
{
    if (ZelNativeWindow *n = of(w))
    {
        n->focused = isFocused;
        n->client->nativeWindowFocusChanged(isFocused);
    }
}

void ZelNativeWindow::onClose(GLFWwindow *w)
{
    // GLFW's close flag is reset so the window stays open; whether to close is left to the client.
    glfwSetWindowShouldClose(w, GLFW_FALSE);
    if (ZelNativeWindow *n = of(w))
        n->client->nativeWindowCloseRequested();
}
