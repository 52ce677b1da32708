/*
 * Brings GLFW up on X11 once through the application shell and publishes the X display, then
 * answers monitor, clipboard, refresh-rate, stacking, EWMH state and cursor requests with GLFW or
 * direct Xlib/RandR calls. ZelWindowSystem_install must run before ZelApp_init(true) so that
 * initialize is registered. Until initialize finishes, `available` is false, and the calls that
 * check it return empty values or do nothing. Named-shape and image cursors are created once and
 * cached in a mutex-guarded process-wide table.
 */
#include "framework/window/ZelWindowSystem.h"

#include <EGL/egl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrandr.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>

#include "floor/ZelModule.h"
#include "framework/app/ZelApp.h"
#include "framework/app/ZelEventLoop.h"
#include "framework/gl/ZelGlContext.h"
#include "framework/window/ZelDragTarget.h"
#include "framework/window/ZelXInput2.h"

ZEL_MODULE(ZelWindowSystem, "{\"title\":\"ZelWindowSystem\",\"description\":\"Windows on GLFW and X11.\"}")

namespace {

// Stored only as the last step of initialize, after `display`; with these sequentially consistent
// atomics, a thread that reads true also sees the display pointer.
std::atomic<bool> available{false};
std::atomic<Display *> display{nullptr};

// Logs the failed request and returns 0, so the process continues instead of taking Xlib's default
// handler, which exits.
int logXError(Display *d, XErrorEvent *event)
{
    char text[256] = "";
    XGetErrorText(d, event->error_code, text, sizeof text);
    ZelLogHere("Error: X error %d (%s) in request %d.%d.", int(event->error_code), text, int(event->request_code),
               int(event->minor_code));
    return 0;
}

// A positive timeout blocks in GLFW for at most that long, and zero or less only polls; pending
// drag-target work is handled after either.
void pump(double timeoutSeconds)
{
    if (timeoutSeconds > 0)
        glfwWaitEventsTimeout(timeoutSeconds);
    else
        glfwPollEvents();
    ZelDragTarget_processPending();
}

// Posting an empty event makes a glfwWaitEventsTimeout blocked in pump return early.
void wake(void)
{
    glfwPostEmptyEvent();
}

// The checks run in order: GL contexts already made on another platform cannot share with windows,
// and an empty DISPLAY has no server. The platform is then re-read after setting it, because
// setting it may not take effect. The error handler is installed before the display is published.
void initialize(void)
{
    if (ZelGlContext_isInitialized() && ZelGlContext_getPlatform() != ZelGlContext_PlatformX11)
    {
        ZelLogHere("Error: Windows can't be made: the GL contexts were made without the window system.");
        return;
    }
    if (!getenv("DISPLAY") || !*getenv("DISPLAY"))
    {
        ZelLogHere("Error: Windows can't be made: there is no X display (DISPLAY is not set).");
        return;
    }
    ZelGlContext_setPlatform(ZelGlContext_PlatformX11);
    if (ZelGlContext_getPlatform() != ZelGlContext_PlatformX11 || !ZelGlContext_getShareRootWindow())
    {
        ZelLogHere("Error: Windows can't be made: GLFW couldn't start on the X display.");
        return;
    }
    XSetErrorHandler(logXError);
    display.store(glfwGetX11Display());
    ZelDragTarget_install(display.load());
    ZelXInput2_start();
    ZelEventLoop_setWindowEventPump(pump, wake);
    available.store(true);
}

void runOnMainThread(void (*function)(void *), void *context)
{
    ZelApp_executeOnMainThread([&] { function(context); });
}

// With only_if_exists False the atom is created when missing, so a name always yields an atom.
Atom atom(const char *name)
{
    return XInternAtom(display.load(), name, False);
}

/// The window of the window manager that announces itself, or 0.
Window windowManagerCheckWindow(Display *d)
{
    Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    auto readCheck = [&](Window w) -> Window {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        Window found = 0;
        if (XGetWindowProperty(d, w, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
                Success &&
            type == XA_WINDOW && format == 32 && count == 1)
            found = *reinterpret_cast<Window *>(data);
        if (data)
            XFree(data);
        return found;
    };
    // EWMH liveness test: the root names a child through _NET_SUPPORTING_WM_CHECK, and that child
    // must name itself in the same property. A leftover root property whose window is gone or
    // points elsewhere yields 0.
    Window child = readCheck(DefaultRootWindow(d));
    if (!child || readCheck(child) != child)
        return 0;
    return child;
}

std::vector<Atom> readAtoms(Display *d, Window w, Atom property)
{
    std::vector<Atom> atoms;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    // Only XA_ATOM data in format 32 is taken. Xlib returns format-32 items as longs, which
    // matches Atom's size, and it reads at most 1024 of them; any other type gives an empty
    // vector.
    if (XGetWindowProperty(d, w, property, 0, 1024, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_ATOM && format == 32)
        atoms.assign(reinterpret_cast<Atom *>(data), reinterpret_cast<Atom *>(data) + count);
    if (data)
        XFree(data);
    return atoms;
}

// Rate = dot clock / (hTotal x vTotal); e.g. 148500000 / (2200 x 1125) = 60 Hz. Double scan draws
// each line twice and so doubles vTotal, interlace halves it, and zero totals give 0.
double modeRate(const XRRModeInfo &mode)
{
    double vTotal = mode.vTotal;
    if (mode.modeFlags & RR_DoubleScan)
        vTotal *= 2;
    if (mode.modeFlags & RR_Interlace)
        vTotal /= 2;
    if (mode.hTotal == 0 || vTotal == 0)
        return 0;
    return double(mode.dotClock) / (double(mode.hTotal) * vTotal);
}

/// The rate of an output's current mode (0 when it has none).
double outputRate(Display *d, XRRScreenResources *resources, RROutput output)
{
    double rate = 0;
    XRROutputInfo *info = XRRGetOutputInfo(d, resources, output);
    // An output without a CRTC is not lit and reports 0.
    if (info && info->crtc)
    {
        XRRCrtcInfo *crtc = XRRGetCrtcInfo(d, resources, info->crtc);
        if (crtc)
        {
            // Linear search for the CRTC's mode id in the screen's mode list; no match leaves 0.
            for (int i = 0; i < resources->nmode; ++i)
                if (resources->modes[i].id == crtc->mode)
                    rate = modeRate(resources->modes[i]);
            XRRFreeCrtcInfo(crtc);
        }
    }
    if (info)
        XRRFreeOutputInfo(info);
    return rate;
}

// Shapes are keyed by enum value and image cursors by pixel-buffer address; the mutex guards both
// maps.
struct Cursors
{
    std::mutex mutex;
    std::map<ZelWindowCursorShape, Cursor> shapes;
    std::map<const uint8_t *, Cursor> images;
};

Cursors &cursors()
{
    // Allocated and never destroyed, so the table stays valid during exit-time static destruction.
    static Cursors *c = new Cursors;
    return *c;
}

Cursor loadShape(Display *d, ZelWindowCursorShape shape)
{
    struct Choice
    {
        const char *names[3];
        unsigned fallback;
    };
    Choice choice{};
    // Each shape lists cursor-theme names tried in order, then a core font glyph; e.g. openHand
    // tries openhand, grab, hand1, then XC_hand1. Shapes without a case, including default and
    // blank, give None.
    switch (shape)
    {
    case ZelWindowCursorShape_arrow:
        choice = {{"left_ptr", "default", nullptr}, XC_left_ptr};
        break;
    case ZelWindowCursorShape_crosshair:
        choice = {{"crosshair", "cross", nullptr}, XC_crosshair};
        break;
    case ZelWindowCursorShape_openHand:
        choice = {{"openhand", "grab", "hand1"}, XC_hand1};
        break;
    case ZelWindowCursorShape_closedHand:
        choice = {{"closedhand", "grabbing", "fleur"}, XC_fleur};
        break;
    case ZelWindowCursorShape_iBeam:
        choice = {{"xterm", "text", nullptr}, XC_xterm};
        break;
    default:
        return None;
    }
    for (const char *name : choice.names)
        if (name)
            if (Cursor c = XcursorLibraryLoadCursor(d, name))
                return c;
    return XCreateFontCursor(d, choice.fallback);
}

Cursor makeImageCursor(Display *d, const uint8_t *rgba, int width, int height, int hotX, int hotY)
{
    XcursorImage *image = XcursorImageCreate(width, height);
    if (!image)
        return None;
    image->xhot = hotX;
    image->yhot = hotY;
    // Example: RGBA (255,128,0,128) premultiplies to r 128, g 128*128/255 = 64, b 0, packed as
    // 0x80804000.
    for (int i = 0; i < width * height; ++i)
    {
        // Xcursor wants premultiplied ARGB.
        uint32_t r = rgba[4 * i], g = rgba[4 * i + 1], b = rgba[4 * i + 2], a = rgba[4 * i + 3];
        r = r * a / 255;
        g = g * a / 255;
        b = b * a / 255;
        image->pixels[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
    Cursor cursor = XcursorImageLoadCursor(d, image);
    XcursorImageDestroy(image);
    return cursor;
}

}  // namespace

extern "C" {

void ZelWindowSystem_install(void)
{
    static std::once_flag once;
    // call_once makes repeated calls from any thread register the runner and initializer only
    // once.
    std::call_once(once, [] {
        ZelGlContext_setMainThreadRunner(runOnMainThread);
        ZelApp_setInitializer(initialize);
    });
}

bool ZelWindowSystem_isAvailable(void)
{
    return available.load();
}

Display *ZelWindowSystem_getX11Display(void)
{
    return display.load();
}

bool ZelWindowSystem_hasWindowManager(void)
{
    Display *d = display.load();
    return d && windowManagerCheckWindow(d) != 0;
}

// CLOCK_MONOTONIC does not jump when the wall clock is changed, so differences between stamps stay
// valid.
double ZelWindowSystem_now(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void ZelWindowSystem_setClipboardText(const char *text)
{
    if (available.load() && text)
        glfwSetClipboardString(nullptr, text);
}

char *ZelWindowSystem_copyClipboardText(void)
{
    if (!available.load())
        return nullptr;
    const char *text = glfwGetClipboardString(nullptr);
    // GLFW's string is only valid until its next clipboard call, so it is copied; the caller frees
    // it with free().
    return text ? strdup(text) : nullptr;
}
}

std::vector<ZelWindowScreen> ZelWindowSystem_getScreens(void)
{
    std::vector<ZelWindowScreen> screens;
    if (!available.load())
        return screens;
    int count = 0;
    GLFWmonitor **monitors = glfwGetMonitors(&count);
    // Monitors without a video mode are skipped, and the primary is inserted at the front so it
    // always comes first.
    GLFWmonitor *primary = glfwGetPrimaryMonitor();
    ZelWindowRect primaryRoot = ZelWindowSystem_getPrimaryRootFrame();
    for (int i = 0; i < count; ++i)
    {
        const GLFWvidmode *mode = glfwGetVideoMode(monitors[i]);
        if (!mode)
            continue;
        ZelWindowScreen s;
        int x = 0, y = 0, wx = 0, wy = 0, ww = 0, wh = 0;
        glfwGetMonitorPos(monitors[i], &x, &y);
        glfwGetMonitorWorkarea(monitors[i], &wx, &wy, &ww, &wh);
        s.number = glfwGetX11Monitor(monitors[i]);
        const char *name = glfwGetMonitorName(monitors[i]);
        s.name = name ? name : "";
        s.rootFrame = {double(x), double(y), double(mode->width), double(mode->height)};
        s.frame = ZelWindowCoordinates_rootToGlobal(s.rootFrame, primaryRoot);
        // A work area of zero size falls back to the whole monitor frame.
        ZelWindowRect work = ww > 0 && wh > 0 ? ZelWindowRect{double(wx), double(wy), double(ww), double(wh)}
                                              : s.rootFrame;
        s.visibleFrame = ZelWindowCoordinates_rootToGlobal(work, primaryRoot);
        s.refreshRate = mode->refreshRate;
        s.isPrimary = monitors[i] == primary;
        if (s.isPrimary)
            screens.insert(screens.begin(), s);
        else
            screens.push_back(s);
    }
    return screens;
}

ZelWindowRect ZelWindowSystem_getPrimaryRootFrame(void)
{
    if (!available.load())
        return {};
    GLFWmonitor *primary = glfwGetPrimaryMonitor();
    const GLFWvidmode *mode = primary ? glfwGetVideoMode(primary) : nullptr;
    if (!mode)
        return {};
    int x = 0, y = 0;
    glfwGetMonitorPos(primary, &x, &y);
    return {double(x), double(y), double(mode->width), double(mode->height)};
}

double ZelWindowSystem_getMainDisplayRefreshRate(void)
{
    if (!available.load())
        return 0;
    double rate = 0;
    ZelApp_executeOnMainThread([&] {
        Display *d = display.load();
        Window root = DefaultRootWindow(d);
        // A server without RandR (1.3, for the current resources and the primary) tells no rate.
        int eventBase, errorBase, major = 0, minor = 0;
        // Servers below RandR 1.3 are rejected because XRRGetScreenResourcesCurrent and
        // XRRGetOutputPrimary belong to 1.3.
        if (!XRRQueryExtension(d, &eventBase, &errorBase) || !XRRQueryVersion(d, &major, &minor) ||
            (major == 1 && minor < 3))
            return;
        XRRScreenResources *resources = XRRGetScreenResourcesCurrent(d, root);
        if (!resources)
            return;
        RROutput primary = XRRGetOutputPrimary(d, root);
        if (primary)
            rate = outputRate(d, resources, primary);
        // When there is no primary output, or it gives no rate, the first output with a nonzero
        // rate is used.
        for (int i = 0; rate == 0 && i < resources->noutput; ++i)
            rate = outputRate(d, resources, resources->outputs[i]);
        XRRFreeScreenResources(resources);
    });
    return rate;
}

void ZelWindowSystem_setNetWmState(unsigned long window, bool add, const char *state1, const char *state2)
{
    Display *d = display.load();
    if (!d || !window)
        return;
    Atom netWmState = atom("_NET_WM_STATE");
    Atom a1 = state1 ? atom(state1) : None, a2 = state2 ? atom(state2) : None;
    XWindowAttributes attributes;
    bool mapped = XGetWindowAttributes(d, window, &attributes) && attributes.map_state != IsUnmapped;
    // A mapped window with a live window manager must request the change with a ClientMessage to
    // the root. An unmapped window, or one without a manager, has its property edited directly; a
    // manager reads that property when the window is mapped.
    if (mapped && windowManagerCheckWindow(d))
    {
        XEvent event{};
        event.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.format = 32;
        event.xclient.message_type = netWmState;
        // EWMH action: 1 adds, 0 removes; l[1] and l[2] carry the two states, with None for an
        // absent one.
        event.xclient.data.l[0] = add ? 1 : 0;
        event.xclient.data.l[1] = long(a1);
        event.xclient.data.l[2] = long(a2);
        event.xclient.data.l[3] = 1;  // a normal application
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureNotifyMask | SubstructureRedirectMask, &event);
    }
    else
    {
        std::vector<Atom> atoms = readAtoms(d, window, netWmState);
        for (Atom a : {a1, a2})
        {
            if (a == None)
                continue;
            // Erasing before appending keeps each atom once: {A,B} with B added becomes {A,B}
            // again, with B moved to the end, and removing an absent atom changes nothing.
            std::erase(atoms, a);
            if (add)
                atoms.push_back(a);
        }
        XChangeProperty(d, window, netWmState, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(atoms.data()), int(atoms.size()));
    }
    XFlush(d);
}

bool ZelWindowSystem_hasNetWmState(unsigned long window, const char *state)
{
    Display *d = display.load();
    if (!d || !window)
        return false;
    std::vector<Atom> atoms = readAtoms(d, window, atom("_NET_WM_STATE"));
    Atom wanted = atom(state);
    for (Atom a : atoms)
        if (a == wanted)
            return true;
    return false;
}

void ZelWindowSystem_orderBelow(unsigned long window, unsigned long sibling)
{
    Display *d = display.load();
    if (!d || !window || !sibling)
        return;
    XWindowChanges changes{};
    changes.sibling = sibling;
    changes.stack_mode = Below;
    // XReconfigureWMWindow sends the request to the window manager when the server refuses it
    // because the manager redirects configuration.
    XReconfigureWMWindow(d, window, DefaultScreen(d), CWSibling | CWStackMode, &changes);
    XFlush(d);
}

void ZelWindowSystem_raise(unsigned long window)
{
    if (Display *d = display.load(); d && window)
    {
        XRaiseWindow(d, window);
        XFlush(d);
    }
}

void ZelWindowSystem_lower(unsigned long window)
{
    if (Display *d = display.load(); d && window)
    {
        XLowerWindow(d, window);
        XFlush(d);
    }
}

void ZelWindowSystem_setCursorShape(unsigned long window, ZelWindowCursorShape shape)
{
    Display *d = display.load();
    if (!d || !window)
        return;
    // Undefining the cursor makes the window show its parent's cursor.
    if (shape == ZelWindowCursorShape_default)
    {
        XUndefineCursor(d, window);
        XFlush(d);
        return;
    }
    Cursor cursor = None;
    {
        Cursors &c = cursors();
        std::lock_guard<std::mutex> lock(c.mutex);
        auto it = c.shapes.find(shape);
        if (it != c.shapes.end())
            cursor = it->second;
        else
        {
            if (shape == ZelWindowCursorShape_blank)
            {
                static const uint8_t clear[4] = {0, 0, 0, 0};
                cursor = makeImageCursor(d, clear, 1, 1, 0, 0);
            }
            else
                cursor = loadShape(d, shape);
            // Results are cached even when None, so a shape that fails to load is not retried.
            c.shapes[shape] = cursor;
        }
    }
    // A shape that gave None falls back to the parent's cursor.
    if (cursor)
        XDefineCursor(d, window, cursor);
    else
        XUndefineCursor(d, window);
    XFlush(d);
}

void ZelWindowSystem_setCursorImage(unsigned long window, const uint8_t *rgba, int width, int height, int hotX,
                                    int hotY)
{
    Display *d = display.load();
    if (!d || !window || !rgba || width <= 0 || height <= 0)
        return;
    Cursor cursor = None;
    {
        Cursors &c = cursors();
        std::lock_guard<std::mutex> lock(c.mutex);
        auto it = c.images.find(rgba);
        if (it != c.images.end())
            cursor = it->second;
        else
            cursor = c.images[rgba] = makeImageCursor(d, rgba, width, height, hotX, hotY);
    }
    // Unlike setCursorShape, a None result here leaves the window's current cursor in place.
    if (cursor)
        XDefineCursor(d, window, cursor);
    XFlush(d);
}
