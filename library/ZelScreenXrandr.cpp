/*
 * Reads the X server's displays through RandR, serves them as the display source, and watches the
 * server for RandR changes on a thread of its own. ZelXrandr_getDisplays chooses RandR 1.5
 * monitors or 1.2 outputs by the server's version and fills each display through readOutput. It
 * discards the read on an X error and puts the primary first; the source's queries and the primary
 * and core-screen helpers build on it. ZelXrandr_startWatching opens a private connection and a
 * wake pipe, and the thread turns RandR events into ZelScreen_reconfiguration calls.
 * ZelXrandr_stopWatching writes to the pipe and joins the thread, with the Watcher's lock ordering
 * the two.
 */
#include "library/ZelScreenXrandr.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>

#include "floor/ZelModule.h"
#include "framework/app/ZelApp.h"
#include "floor/log/ZelRuntimeLog.h"
#include "library/ZelScreenCommon.h"
#include "platform/events/ZelWindowHooks.h"
#include "platform/events/ZelX11Connection.h"
#include "type/list/ZelList_ZelScreen.h"

ZEL_MODULE_LOG_NAME()

namespace {

double refreshRateOf(const XRRModeInfo &mode)
{
    // The rate is dot clock / (hTotal × lines): a 148.5 MHz mode with hTotal 2200 and vTotal 1125
    // gives 60 Hz. Double scan doubles the lines and interlace halves them.
    double lines = double(mode.vTotal);
    if (mode.modeFlags & RR_DoubleScan)
        lines *= 2;
    if (mode.modeFlags & RR_Interlace)
        lines /= 2;
    // 0 means unknown; ZelScreen_getNSScreen reports 60 in that case.
    if (!mode.hTotal || lines <= 0)
        return 0;
    return double(mode.dotClock) / (double(mode.hTotal) * lines);
}

std::vector<uint8_t> edidOf(Display *display, RROutput output)
{
    std::vector<uint8_t> edid;
    // only_if_exists is True, so no atom is created, and a server without the EDID property gives
    // an empty result.
    Atom property = XInternAtom(display, RR_PROPERTY_RANDR_EDID, True);
    if (property == None)
        return edid;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    // The length is in 32-bit units, so up to 1024 bytes are read. Only 8-bit data is kept, and
    // XFree runs whenever the server returned data.
    if (XRRGetOutputProperty(display, output, property, 0, 256, False, False, AnyPropertyType, &type, &format, &count,
                             &after, &data) == Success &&
        data && format == 8)
        edid.assign(data, data + count);
    if (data)
        XFree(data);
    return edid;
}

/// Fills what the monitor's first output tells: name, current mode, EDID.
void readOutput(Display *display, XRRScreenResources *resources, RROutput output, ZelXrandrDisplay *d)
{
    XRROutputInfo *info = XRRGetOutputInfo(display, resources, output);
    if (!info)
        return;
    d->outputName.assign(info->name, size_t(info->nameLen));
    // Without a CRTC the output shows nothing, and refreshRate and modeWidth keep their earlier
    // values (zero for a fresh display), so ZelXrandr_makeScreen keeps 72 dpi.
    if (info->crtc)
        if (XRRCrtcInfo *crtc = XRRGetCrtcInfo(display, resources, info->crtc))
        {
            for (int m = 0; m < resources->nmode; ++m)
                if (resources->modes[m].id == crtc->mode)
                {
                    d->refreshRate = refreshRateOf(resources->modes[m]);
                    bool turned = crtc->rotation & (RR_Rotate_90 | RR_Rotate_270);
                    // A mode turned by 90 or 270 degrees swaps its sides, so modeWidth runs along
                    // the same axis as the display's width.
                    d->modeWidth = turned ? resources->modes[m].height : resources->modes[m].width;
                }
            XRRFreeCrtcInfo(crtc);
        }
    XRRFreeOutputInfo(info);
    d->edid = edidOf(display, output);
}

/// The name of the core protocol's screen, as GLFW names its one monitor without RandR.
constexpr const char *coreScreenName = "Display";

/// The RandR 1.5 monitors; false when the server gives none.
bool readMonitors(Display *display, std::vector<ZelXrandrDisplay> *displays)
{
    Window root = DefaultRootWindow(display);
    int count = 0;
    // Passing True lists only active monitors. Both calls are made before either result is
    // checked, and each one that succeeded is freed below, even when the other failed.
    XRRMonitorInfo *monitors = XRRGetMonitors(display, root, True, &count);
    XRRScreenResources *resources = XRRGetScreenResourcesCurrent(display, root);
    bool ok = monitors && resources;
    for (int i = 0; ok && i < count; ++i)
    {
        const XRRMonitorInfo &m = monitors[i];
        ZelXrandrDisplay d{};
        d.isPrimary = m.primary;
        d.left = m.x;
        d.top = m.y;
        d.width = m.width;
        d.height = m.height;
        d.millimetresWide = m.mwidth;
        d.millimetresHigh = m.mheight;
        // A monitor with outputs takes its first output's X id, the same id the watcher's output
        // notices carry; a monitor without outputs uses its name atom.
        if (m.noutput > 0)
        {
            d.id = int64_t(m.outputs[0]);
            readOutput(display, resources, m.outputs[0], &d);
        }
        else
            d.id = int64_t(m.name);
        // The monitor's name atom fills in the name when readOutput gave none.
        if (d.outputName.empty())
            if (char *name = XGetAtomName(display, m.name))
            {
                d.outputName = name;
                XFree(name);
            }
        displays->push_back(std::move(d));
    }
    if (resources)
        XRRFreeScreenResources(resources);
    if (monitors)
        XRRFreeMonitors(monitors);
    return ok;
}

/// The RandR 1.2 outputs that show a picture, one per CRTC (its first output, as a monitor
/// of RandR 1.5 would be), in the server's order; the primary output (RandR 1.3) is marked.
/// False when the server gives no screen resources.
bool readOutputs(Display *display, bool hasPrimary, std::vector<ZelXrandrDisplay> *displays)
{
    Window root = DefaultRootWindow(display);
    // The Current call exists from RandR 1.3 and does not make the server probe outputs; before
    // 1.3 only the probing call exists, and there is no primary output either.
    XRRScreenResources *resources =
        hasPrimary ? XRRGetScreenResourcesCurrent(display, root) : XRRGetScreenResources(display, root);
    if (!resources)
        return false;
    RROutput primary = hasPrimary ? XRRGetOutputPrimary(display, root) : None;
    std::vector<RRCrtc> shown;
    for (int i = 0; i < resources->noutput; ++i)
    {
        RROutput output = resources->outputs[i];
        XRROutputInfo *info = XRRGetOutputInfo(display, resources, output);
        if (!info)
            continue;
        // Only connected outputs on a CRTC not yet taken count, so a second output sharing a CRTC
        // (a clone) is skipped and each picture is listed once.
        RRCrtc crtcId = info->connection == RR_Connected ? info->crtc : None;
        XRRCrtcInfo *crtc = crtcId && std::find(shown.begin(), shown.end(), crtcId) == shown.end()
                                ? XRRGetCrtcInfo(display, resources, crtcId)
                                : nullptr;
        // A CRTC with no mode or a zero size shows nothing.
        if (crtc && crtc->mode != None && crtc->width && crtc->height)
        {
            shown.push_back(crtcId);
            ZelXrandrDisplay d{};
            d.id = int64_t(output);
            d.isPrimary = output == primary;
            d.left = crtc->x;
            d.top = crtc->y;
            d.width = crtc->width;
            d.height = crtc->height;
            bool turned = crtc->rotation & (RR_Rotate_90 | RR_Rotate_270);
            // The physical size swaps under a 90 or 270 degree rotation, as the CRTC's width and
            // height already have.
            d.millimetresWide = int64_t(turned ? info->mm_height : info->mm_width);
            d.millimetresHigh = int64_t(turned ? info->mm_width : info->mm_height);
            readOutput(display, resources, output, &d);
            displays->push_back(std::move(d));
        }
        if (crtc)
            XRRFreeCrtcInfo(crtc);
        XRRFreeOutputInfo(info);
    }
    XRRFreeScreenResources(resources);
    return true;
}

class XrandrDisplaySource : public ZelScreenDisplaySource
{
public:
    ZelScreen getActive() override
    {
        std::vector<ZelXrandrDisplay> displays;
        std::string reason;
        // Without a listing, the primary (or the core screen) answers.
        if (!ZelXrandr_getDisplays(&displays, &reason) || displays.empty())
            return getPrimary();
        // The display that holds the middle of the focused window: the application's key
        // window as the window layer tells it, else whatever X says has the focus.
        double x = 0, y = 0;
        bool found = false;
        ZelWindowFacts facts;
        bool hasKeyWindow = false;
        // The lambda writes to locals that are read right after, so the call has to run it before
        // returning.
        ZelApp_executeOnMainThread(
            [&] { hasKeyWindow = ZelWindowHooks_getFacts(ZelWindowHooks_getKeyWindow(), &facts); });
        if (hasKeyWindow)
        {
            x = facts.contentLeft + facts.contentWidth / 2;
            y = facts.contentTop + facts.contentHeight / 2;
            found = true;
        }
        else
        {
            int64_t left, top, width, height;
            // Falls back to the X input focus; the assignment inside the condition records whether
            // a rectangle came back.
            if ((found = ZelXrandr_getFocusRectangle(&left, &top, &width, &height)))
            {
                x = double(left) + double(width) / 2;
                y = double(top) + double(height) / 2;
            }
        }
        // The list starts with the primary, so the primary is the answer when no display holds the
        // point.
        const ZelXrandrDisplay *chosen = &displays.front();
        if (found)
            for (const ZelXrandrDisplay &d : displays)
                if (x >= double(d.left) && x < double(d.left + d.width) && y >= double(d.top) &&
                    y < double(d.top + d.height))
                {
                    chosen = &d;
                    break;
                }
        // The index is the position in the list, which keeps glDisplayMask the same as in
        // ZelScreen_getList.
        return ZelXrandr_makeScreen(*chosen, size_t(chosen - &displays.front()));
    }

    ZelScreen getPrimary() override
    {
        ZelXrandrDisplay primary;
        if (!ZelXrandr_getPrimaryDisplay(&primary))
        {
            // With no display and no core screen, the result is a primary-type screen with id and
            // mask -1 that is not realized.
            ZelScreen none{};
            none.type = ZelScreenType_Primary;
            none.id = -1;
            none.glDisplayMask = -1;
            return none;
        }
        // The index is 0 because the primary comes first in the list.
        return ZelXrandr_makeScreen(primary, 0);
    }

    ZelList_ZelScreen getList() override
    {
        std::vector<ZelXrandrDisplay> displays;
        std::string reason;
        if (!ZelXrandr_getDisplays(&displays, &reason))
        {
            ZelLogHere("Error: Couldn't get display info: %s", reason.c_str());
            // Returning null lets ZelScreen_getList substitute an empty list.
            return nullptr;
        }
        ZelList_ZelScreen list = ZelListCreate_ZelScreen();
        for (size_t i = 0; i < displays.size(); ++i)
            ZelListAppendValue_ZelScreen(list, ZelXrandr_makeScreen(displays[i], i));
        return list;
    }
};

// The watcher of RandR changes.
struct Watcher
{
    // Guards thread and wakePipe between ZelXrandr_startWatching and ZelXrandr_stopWatching.
    std::mutex lock;
    std::thread thread;
    // The read end is polled by the watch loop and the write end is written by
    // ZelXrandr_stopWatching; both are -1 when closed.
    int wakePipe[2] = {-1, -1};
};
Watcher &watcher()
{
    // Allocated once and never destroyed, like the trigger set.
    static Watcher *w = new Watcher;
    return *w;
}

void watch(Display *display, int eventBase, int wakeFd)
{
    Window root = DefaultRootWindow(display);
    // XFlush sends the selection to the server before the loop waits on the socket.
    XRRSelectInput(display, root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    XFlush(display);
    for (;;)
    {
        // All queued events are handled before sleeping, and XRRUpdateConfiguration keeps Xlib's
        // record of the screen size current.
        while (XPending(display))
        {
            XEvent event;
            XNextEvent(display, &event);
            XRRUpdateConfiguration(&event);
            // A screen size change belongs to no single display, so it goes out with id -1.
            if (event.type == eventBase + RRScreenChangeNotify)
                ZelScreen_reconfiguration(-1, ZelScreenChange_desktopShapeChanged, nullptr);
            else if (event.type == eventBase + RRNotify)
            {
                auto *notify = reinterpret_cast<XRRNotifyEvent *>(&event);
                if (notify->subtype == RRNotify_OutputChange)
                {
                    auto *change = reinterpret_cast<XRROutputChangeNotifyEvent *>(&event);
                    // Connected with a mode gives set mode, connected without one gives disabled,
                    // and disconnected gives removed.
                    uint32_t flags = change->connection == RR_Connected
                                         ? (change->mode ? ZelScreenChange_setMode : ZelScreenChange_disabled)
                                         : ZelScreenChange_removed;
                    ZelScreen_reconfiguration(int64_t(change->output), flags, nullptr);
                }
                else if (notify->subtype == RRNotify_CrtcChange)
                {
                    auto *change = reinterpret_cast<XRRCrtcChangeNotifyEvent *>(&event);
                    // A CRTC change goes out with id -1, since the CRTC's outputs are not looked
                    // up.
                    uint32_t flags = change->mode ? (ZelScreenChange_moved | ZelScreenChange_setMode)
                                                  : ZelScreenChange_disabled;
                    ZelScreen_reconfiguration(-1, flags, nullptr);
                }
            }
        }
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeFd, POLLIN, 0}};
        // An interrupted or failed poll simply retries.
        if (poll(fds, 2, -1) < 0)
            continue;
        // Any activity on the wake pipe ends the loop, and so does a hangup or error on the X
        // connection; the thread then closes its display.
        if (fds[1].revents)
            return;
        if (fds[0].revents & (POLLHUP | POLLERR))
            return;
    }
}

}  // namespace

bool ZelXrandr_getDisplays(std::vector<ZelXrandrDisplay> *displays, std::string *reason, ZelXrandrListing newest)
{
    // Cleared first, so any failure leaves the list empty.
    displays->clear();
    bool ok = false;
    bool hasServer = ZelX11Connection_perform([&](Display *display) {
        int eventBase, errorBase, major = 0, minor = 0;
        if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor))
        {
            *reason = "the X server has no RandR";
            return;
        }
        if (major < 1 || (major == 1 && minor < 2))
        {
            *reason = "the X server's RandR is older than 1.2";
            return;
        }
        // Monitors are used only when the caller asks for them and the server has RandR 1.5: any
        // major version above 1, or minor 5 or more.
        bool hasMonitors = newest == ZelXrandrListing::monitors && (major > 1 || minor >= 5);
        if (!(hasMonitors ? readMonitors(display, displays) : readOutputs(display, major > 1 || minor >= 3, displays)))
        {
            *reason = "the X server gave no displays";
            return;
        }
        // An X error during the read, such as an output vanishing in between, discards everything
        // read.
        if (ZelX11Connection_takeError(display))
        {
            displays->clear();
            *reason = "the displays changed while they were read";
            return;
        }
        // stable_partition moves the primary to the front and keeps the server's order for the
        // rest.
        std::stable_partition(displays->begin(), displays->end(), [](const ZelXrandrDisplay &d) { return d.isPrimary; });
        if (displays->size() > 256)
            displays->resize(256);
        ok = true;
    });
    if (!hasServer)
        *reason = "no X server (DISPLAY is not set or the server can't be reached)";
    return ok;
}

bool ZelXrandr_getCoreScreen(ZelXrandrDisplay *display)
{
    return ZelX11Connection_perform([&](Display *x) {
        int screen = DefaultScreen(x);
        *display = ZelXrandrDisplay{};
        display->id = int64_t(RootWindow(x, screen));
        display->outputName = coreScreenName;
        display->isPrimary = true;
        // modeWidth equals width, so the core screen keeps the standard 72 dpi.
        display->width = display->modeWidth = DisplayWidth(x, screen);
        display->height = DisplayHeight(x, screen);
        display->millimetresWide = DisplayWidthMM(x, screen);
        display->millimetresHigh = DisplayHeightMM(x, screen);
    });
}

bool ZelXrandr_getPrimaryDisplay(ZelXrandrDisplay *display)
{
    std::vector<ZelXrandrDisplay> displays;
    std::string reason;
    if (ZelXrandr_getDisplays(&displays, &reason) && !displays.empty())
    {
        *display = std::move(displays.front());
        return true;
    }
    // Falls back to the core screen when listing fails or gives nothing.
    return ZelXrandr_getCoreScreen(display);
}

bool ZelXrandr_getFocusRectangle(int64_t *left, int64_t *top, int64_t *width, int64_t *height)
{
    bool found = false;
    ZelX11Connection_perform([&](Display *display) {
        Window focus;
        int revert;
        XGetInputFocus(display, &focus, &revert);
        // None and PointerRoot name no window, so there is no rectangle.
        if (focus == None || focus == PointerRoot)
            return;
        XWindowAttributes attributes;
        Window child;
        int x, y;
        // The position is the window's origin translated into root-window coordinates.
        if (!XGetWindowAttributes(display, focus, &attributes) ||
            !XTranslateCoordinates(display, focus, attributes.root, 0, 0, &x, &y, &child))
            return;
        // An error raised meanwhile (the window being gone, say) also yields nothing.
        if (ZelX11Connection_takeError(display))
            return;
        *left = x;
        *top = y;
        *width = attributes.width;
        *height = attributes.height;
        found = true;
    });
    return found;
}

void ZelXrandr_startWatching(void)
{
    Watcher &w = watcher();
    std::lock_guard<std::mutex> guard(w.lock);
    // A second start while the thread runs does nothing.
    if (w.thread.joinable())
        return;
    // The connection is the watcher's own: the thread closes it when watch returns, or it is
    // closed below on failure.
    Display *display = ZelX11Connection_openPrivate();
    if (!display)
        return;
    int eventBase, errorBase;
    // Without RandR or a pipe the watcher is not started, and ZelXrandr_stopWatching later finds
    // no thread.
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || pipe(w.wakePipe) != 0)
    {
        ZelX11Connection_closePrivate(display);
        return;
    }
    int wakeFd = w.wakePipe[0];
    w.thread = std::thread([display, eventBase, wakeFd] {
        watch(display, eventBase, wakeFd);
        ZelX11Connection_closePrivate(display);
    });
}

void ZelXrandr_stopWatching(void)
{
    Watcher &w = watcher();
    std::lock_guard<std::mutex> guard(w.lock);
    if (!w.thread.joinable())
        return;
    char byte = 0;
    (void)!write(w.wakePipe[1], &byte, 1);
    // The thread is joined before the pipe is closed, so it never polls a closed descriptor.
    w.thread.join();
    close(w.wakePipe[0]);
    close(w.wakePipe[1]);
    // Reset so that a later start opens a new pipe.
    w.wakePipe[0] = w.wakePipe[1] = -1;
}

ZelScreenDisplaySource &ZelXrandr_displaySource(void)
{
    // Made on first use and never destroyed.
    static XrandrDisplaySource *source = new XrandrDisplaySource;
    return *source;
}
