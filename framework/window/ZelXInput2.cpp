/*
 * Opens a private X connection, checks that the server speaks XInput 2.2 or later, and selects raw
 * pointer and device-change events on the root window for every device. A background thread reads
 * that connection, turns each wanted event into a self-contained record, and posts it to the main
 * queue, where `deliver` runs the translator and hands the outputs to the registered windows.
 * State is one shared singleton: the device and atom caches belong to the reading thread, while
 * the window maps, touch selections and translator belong to the main thread. `ZelXInput2_start`
 * must succeed before any other entry point does anything, because each of them first checks
 * `available`.
 */
#include "framework/window/ZelXInput2.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "floor/ZelModule.h"
#include "framework/window/ZelNativeWindow.h"
#include "framework/window/ZelXInput2Events.h"
#include "platform/dispatch/ZelDispatch.h"
#include "platform/events/ZelX11Connection.h"

ZEL_MODULE(ZelXInput2, "{\"title\":\"ZelXInput2\",\"description\":\"Touches, gestures and pressure from XInput 2.\"}")

namespace {

// Gestures came with XInput 2.4; headers older than that lack them.
#ifdef XI_GesturePinchBegin
constexpr bool headersHaveGestures = true;
#else
constexpr bool headersHaveGestures = false;
#endif

struct State
{
    std::once_flag started;
    Display *display = nullptr;
    int opcode = 0;
    int minorVersion = 0;
    std::atomic<bool> available{false};
    // Read end polled by the reading thread, write end poked by `wakeReader`; both are
    // non-blocking, so neither a full pipe nor an empty one can stall either side.
    int wakePipe[2] = {-1, -1};
    std::thread thread;

    // The reading thread's own.
    std::map<int, ZelXInput2Device> devices;
    // Cache of valuator label names, so each atom costs one `XGetAtomName` round trip; `None` or a
    // failed lookup is cached as an empty string, which matches no axis label.
    std::map<Atom, std::string> atomNames;

    // The main thread's own.
    std::map<unsigned long, ZelNativeWindow *> windows;
    /// Per window that wants touches, the devices its touches are selected for.
    std::map<unsigned long, std::vector<int>> touchDevices;
    // Keeps pinch, swipe, touch and pressure state across records, so it is only used from
    // `deliver` on the main queue.
    ZelXInput2Translator translator;
};

State &state()
{
    // Allocated once and never deleted, so no static destructor runs over the joinable reading
    // thread at exit.
    static State *s = new State;
    return *s;
}

bool serverHasGestures()
{
    // Needs both headers that define the gesture events and a server minor version of at least 4.
    return headersHaveGestures && state().minorVersion >= 4;
}

/// Has the reading thread look at the connection again: a call on another thread may have read
/// events into Xlib's queue, where poll() does not see them.
void wakeReader()
{
    // The byte's value is irrelevant, because the reader drains the pipe whole. A failed write on
    // a full pipe is ignored, since a wake is then already pending.
    char byte = 0;
    (void)!write(state().wakePipe[1], &byte, 1);
}

/// The devices whose touches count: those of indirect touch (trackpads). A touch screen's
/// touches are left to the server, which makes pointer events of them. `existing` takes
/// every device there is.
std::vector<int> indirectTouchDevices(Display *d, std::vector<int> *existing)
{
    std::vector<int> ids;
    int count = 0;
    // `XIAllDevices` returns master and slave devices; every id goes into `existing` before the
    // filter below.
    XIDeviceInfo *info = XIQueryDevice(d, XIAllDevices, &count);
    if (!info)
        return ids;
    for (int i = 0; i < count; ++i)
    {
        existing->push_back(info[i].deviceid);
        // Only slave and floating devices carry physical touch classes; master devices are
        // skipped.
        if (info[i].use != XISlavePointer && info[i].use != XIFloatingSlave)
            continue;
        // `XIDependentTouch` is the indirect mode; direct-touch devices (screens) are not
        // collected.
        for (int c = 0; c < info[i].num_classes; ++c)
            if (info[i].classes[c]->type == XITouchClass &&
                reinterpret_cast<XITouchClassInfo *>(info[i].classes[c])->mode == XIDependentTouch)
                ids.push_back(info[i].deviceid);
    }
    XIFreeDeviceInfo(info);
    return ids;
}

/// Selects the window's gestures (for the master devices) and, while it wants touches, the
/// touches of the indirect touch devices there are now (for each of them); the touch
/// selections of devices no longer meant are dropped (those of devices gone went with them).
void selectOnWindow(unsigned long window, bool touches)
{
    State &s = state();
    // Left empty when the server lacks gestures, yet still sent for `XIAllMasterDevices`, so the
    // selection is well defined either way.
    unsigned char gestureBits[XIMaskLen(XI_LASTEVENT)] = {};
#ifdef XI_GesturePinchBegin
    if (serverHasGestures())
        for (int type : {XI_GesturePinchBegin, XI_GesturePinchUpdate, XI_GesturePinchEnd, XI_GestureSwipeBegin,
                         XI_GestureSwipeUpdate, XI_GestureSwipeEnd})
            XISetMask(gestureBits, type);
#endif
    unsigned char touchBits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(touchBits, XI_TouchBegin);
    XISetMask(touchBits, XI_TouchUpdate);
    XISetMask(touchBits, XI_TouchEnd);
    // Selecting an empty mask for a device clears that device's selection on the window.
    unsigned char noBits[XIMaskLen(XI_LASTEVENT)] = {};

    auto previous = s.touchDevices.find(window);
    std::vector<int> devices, existing;
    // The device list is also needed when touches are being turned off, to tell which earlier
    // devices still exist; when neither case holds, the server query is skipped.
    if (touches || previous != s.touchDevices.end())
        devices = indirectTouchDevices(s.display, &existing);
    // When touches are not wanted, the query served only to fill `existing`, so no device gets a
    // touch mask.
    if (!touches)
        devices.clear();
    std::vector<XIEventMask> masks{{XIAllMasterDevices, int(sizeof gestureBits), gestureBits}};
    for (int id : devices)
        masks.push_back({id, int(sizeof touchBits), touchBits});
    auto has = [](const std::vector<int> &ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    // Example: earlier devices {11, 12}, now {12}, with 11 still in `existing`, so device 11 gets
    // the empty mask. Had 11 been unplugged, it would be skipped, because its selections went with
    // it.
    if (previous != s.touchDevices.end())
        for (int id : previous->second)
            if (!has(devices, id) && has(existing, id))
                masks.push_back({id, int(sizeof noBits), noBits});
    // Recorded before the request, so `reselectTouches` later finds the window and its current
    // device list.
    if (touches)
        s.touchDevices[window] = devices;
    else
        s.touchDevices.erase(window);
    XISelectEvents(s.display, window, masks.data(), int(masks.size()));
    XFlush(s.display);
    // This main-thread request on the shared connection may have pulled events into Xlib's queue,
    // where the reader's `poll` cannot see them.
    wakeReader();
}

/// Selects the touches of the devices there are now on every window that wants touches (main
/// thread, after the devices changed).
void reselectTouches()
{
    State &s = state();
    // The keys are copied first, so the map is not being iterated while `selectOnWindow` writes to
    // it.
    std::vector<unsigned long> wanting;
    for (const auto &entry : s.touchDevices)
        wanting.push_back(entry.first);
    for (unsigned long window : wanting)
        if (s.windows.count(window))
            selectOnWindow(window, true);
}

const std::string &atomName(Display *d, Atom atom)
{
    State &s = state();
    auto it = s.atomNames.find(atom);
    if (it != s.atomNames.end())
        return it->second;
    std::string name;
    if (atom != None)
        if (char *text = XGetAtomName(d, atom))
        {
            name = text;
            XFree(text);
        }
    // The returned reference into the `std::map` stays valid across later inserts; only the
    // reading thread calls this.
    return s.atomNames[atom] = name;
}

// Device descriptions are cached by id and dropped on hierarchy or device-change events. The
// reference returned stays valid until one of those events erases it on this same thread.
const ZelXInput2Device &deviceOf(Display *d, int id)
{
    State &s = state();
    auto it = s.devices.find(id);
    if (it != s.devices.end())
        return it->second;
    std::vector<ZelXInput2ValuatorInfo> valuators;
    int count = 0;
    if (XIDeviceInfo *info = XIQueryDevice(d, id, &count))
    {
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < info[i].num_classes; ++c)
                if (info[i].classes[c]->type == XIValuatorClass)
                {
                    auto *v = reinterpret_cast<XIValuatorClassInfo *>(info[i].classes[c]);
                    // Label atoms are resolved to names here, so `ZelXInput2_describeDevice` can
                    // match axes by text.
                    valuators.push_back({atomName(d, v->label), v->number, v->min, v->max, v->resolution});
                }
        XIFreeDeviceInfo(info);
    }
    return s.devices[id] = ZelXInput2_describeDevice(valuators);
}

// The event packs values only for set mask bits, in bit order, so `k` walks `values` separately.
// Example: bits 0 and 2 set with values {a, b} gives (0, a) and (2, b).
std::vector<std::pair<int, double>> valuatorsOf(const XIValuatorState &state)
{
    std::vector<std::pair<int, double>> values;
    int k = 0;
    for (int i = 0; i < state.mask_len * 8; ++i)
        if (XIMaskIsSet(state.mask, i))
            values.emplace_back(i, state.values[k++]);
    return values;
}

// Runs on the main queue. Raw records have window 0, so they keep the 1×1 size and reach only the
// pressure handler. A record for a window removed after the reader saw its event is dropped.
void deliver(const ZelXInput2Record &record)
{
    State &s = state();
    ZelNativeWindow *window = nullptr;
    double width = 1, height = 1;
    if (record.window)
    {
        auto it = s.windows.find(record.window);
        if (it == s.windows.end())
            return;
        window = it->second;
        ZelWindowRect content = window->knownContentRect();
        width = content.width;
        height = content.height;
    }
    for (const ZelXInput2Output &output : s.translator.translate(record, width, height))
    {
        if (output.kind == ZelXInput2Output::pressure)
            ZelNativeWindow::handlePressure(output.value, output.stage);
        else if (window)
            window->handleXInput2(output);
        // A window closed by a handler takes no further outputs.
        if (record.window && !s.windows.count(record.window))
            return;
    }
}

/// The record of one XInput 2 event, false for events that give nothing.
bool recordOf(Display *d, const XGenericEventCookie &cookie, ZelXInput2Record *record)
{
    State &s = state();
    switch (cookie.evtype)
    {
    case XI_HierarchyChanged:
        // Any device may have changed, so the whole cache goes. Touch reselection touches
        // main-thread maps, so it is posted there rather than run here.
        s.devices.clear();
        // Touch devices may have come or gone.
        zel_dispatch_async(zel_dispatch_get_main_queue(), [] { reselectTouches(); });
        return false;
    case XI_DeviceChanged: {
        auto *e = static_cast<XIDeviceChangedEvent *>(cookie.data);
        // Both ids are dropped, because the event may name a master whose current source device
        // changed.
        s.devices.erase(e->deviceid);
        s.devices.erase(e->sourceid);
        return false;
    }
    case XI_TouchBegin:
    case XI_TouchUpdate:
    case XI_TouchEnd: {
        auto *e = static_cast<XIDeviceEvent *>(cookie.data);
        record->kind = cookie.evtype == XI_TouchBegin    ? ZelXInput2Kind::touchBegin
                       : cookie.evtype == XI_TouchUpdate ? ZelXInput2Kind::touchUpdate
                                                         : ZelXInput2Kind::touchEnd;
        // The source is the physical device, whose valuator axes `deviceOf` describes.
        record->deviceId = e->sourceid;
        record->window = e->event;
        record->detail = uint32_t(e->detail);
        record->x = e->event_x;
        record->y = e->event_y;
        record->valuators = valuatorsOf(e->valuators);
        // Copied into the record, so the main thread never reads `s.devices`.
        record->device = deviceOf(d, e->sourceid);
        return true;
    }
#ifdef XI_GesturePinchBegin
    case XI_GesturePinchBegin:
    case XI_GesturePinchUpdate:
    case XI_GesturePinchEnd: {
        auto *e = static_cast<XIGesturePinchEvent *>(cookie.data);
        record->kind = cookie.evtype == XI_GesturePinchBegin    ? ZelXInput2Kind::pinchBegin
                       : cookie.evtype == XI_GesturePinchUpdate ? ZelXInput2Kind::pinchUpdate
                                                                : ZelXInput2Kind::pinchEnd;
        record->deviceId = e->sourceid;
        record->window = e->event;
        record->deltaX = e->delta_x;
        record->deltaY = e->delta_y;
        record->scale = e->scale;
        // The flag is read by the translator only to suppress output; it matters on a gesture's
        // end.
        record->cancelled = (e->flags & XIGesturePinchEventCancelled) != 0;
        return true;
    }
    case XI_GestureSwipeBegin:
    case XI_GestureSwipeUpdate:
    case XI_GestureSwipeEnd: {
        auto *e = static_cast<XIGestureSwipeEvent *>(cookie.data);
        record->kind = cookie.evtype == XI_GestureSwipeBegin    ? ZelXInput2Kind::swipeBegin
                       : cookie.evtype == XI_GestureSwipeUpdate ? ZelXInput2Kind::swipeUpdate
                                                                : ZelXInput2Kind::swipeEnd;
        record->deviceId = e->sourceid;
        record->window = e->event;
        record->deltaX = e->delta_x;
        record->deltaY = e->delta_y;
        record->cancelled = (e->flags & XIGestureSwipeEventCancelled) != 0;
        return true;
    }
#endif
    case XI_RawMotion:
    case XI_RawButtonPress:
    case XI_RawButtonRelease: {
        auto *e = static_cast<XIRawEvent *>(cookie.data);
        // A physical device's own events only: its master repeats them.
        if (e->deviceid != e->sourceid)
            return false;
        const ZelXInput2Device &device = deviceOf(d, e->sourceid);
        // Devices without a usable pressure axis are dropped here, so ordinary mice post no
        // main-queue work.
        if (!device.pressure.isUsable())
            return false;
        record->kind = cookie.evtype == XI_RawMotion        ? ZelXInput2Kind::rawMotion
                       : cookie.evtype == XI_RawButtonPress ? ZelXInput2Kind::rawButtonPress
                                                            : ZelXInput2Kind::rawButtonRelease;
        record->deviceId = e->sourceid;
        record->detail = uint32_t(e->detail);
        record->valuators = valuatorsOf(e->valuators);
        record->device = device;
        return true;
    }
    default:
        return false;
    }
}

void read(Display *d, int wakeFd)
{
    for (;;)
    {
        // Events already in Xlib's queue would not wake `poll`, so the queue is drained before
        // every wait.
        while (XPending(d))
        {
            XEvent event;
            XNextEvent(d, &event);
            XGenericEventCookie *cookie = &event.xcookie;
            // Cookie data exists only after `XGetEventData` succeeds; non-XInput events and failed
            // fetches are skipped.
            if (event.type != GenericEvent || cookie->extension != state().opcode || !XGetEventData(d, cookie))
                continue;
            ZelXInput2Record record;
            bool taken = recordOf(d, *cookie, &record);
            // Freed before posting, because the record holds copies of everything it needs.
            XFreeEventData(d, cookie);
            if (taken)
                zel_dispatch_async(zel_dispatch_get_main_queue(), [record] { deliver(record); });
        }
        pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wakeFd, POLLIN, 0}};
        // A `poll` error such as an interrupt just retries. The one-second timeout bounds each
        // wait before the queue is checked again.
        if (poll(fds, 2, 1000) < 0)
            continue;
        if (fds[1].revents)
        {
            char bytes[64];
            // The non-blocking read ends the loop once the pipe is empty, so any number of wakes
            // collapse into one.
            while (::read(wakeFd, bytes, sizeof bytes) > 0)
            {
            }
        }
        // A hung-up or failed connection ends the thread; nothing restarts it.
        if (fds[0].revents & (POLLHUP | POLLERR))
            return;
    }
}

}  // namespace

void ZelXInput2_start(void)
{
    State &s = state();
    // A failed attempt also counts as done: later calls never retry, and `available` stays false.
    std::call_once(s.started, [&s] {
        Display *d = ZelX11Connection_openPrivate();
        if (!d)
            return;
        // Asks for 2.4 when the headers know gestures, otherwise 2.2. `XIQueryVersion` writes back
        // the version the server will use.
        int event = 0, error = 0, major = 2, minor = headersHaveGestures ? 4 : 2;
        if (!XQueryExtension(d, "XInputExtension", &s.opcode, &event, &error) ||
            XIQueryVersion(d, &major, &minor) != Success || major < 2 || (major == 2 && minor < 2) ||
            pipe2(s.wakePipe, O_NONBLOCK | O_CLOEXEC) != 0)
        {
            ZelX11Connection_closePrivate(d);
            return;
        }
        s.display = d;
        // Any major version above 2 counts as 4. A 2.3 reply gives 3, so `serverHasGestures` is
        // false.
        s.minorVersion = major > 2 ? 4 : minor;

        // Raw events of every device, for pressure; device changes, to read the devices again.
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        for (int type : {XI_RawMotion, XI_RawButtonPress, XI_RawButtonRelease, XI_HierarchyChanged, XI_DeviceChanged})
            XISetMask(bits, type);
        XIEventMask mask{XIAllDevices, int(sizeof bits), bits};
        // Root-window raw events for all devices arrive regardless of which window has the pointer
        // or focus.
        XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
        XFlush(d);
        int wakeFd = s.wakePipe[0];
        s.thread = std::thread([d, wakeFd] { read(d, wakeFd); });
        // Set last, after the display and thread exist, so callers that see true can use
        // `s.display`.
        s.available = true;
    });
}

bool ZelXInput2_isAvailable(void)
{
    return state().available.load();
}

void ZelXInput2_addWindow(ZelNativeWindow *window)
{
    State &s = state();
    if (!s.available || !window || !window->x11Window())
        return;
    s.windows[window->x11Window()] = window;
    // Gestures are selected at once; touches wait for `ZelXInput2_setTouchesWanted`.
    selectOnWindow(window->x11Window(), false);
}

void ZelXInput2_removeWindow(ZelNativeWindow *window)
{
    State &s = state();
    if (!s.available || !window)
        return;
    auto it = s.windows.find(window->x11Window());
    // A different object registered under the same X window id is left in place.
    if (it == s.windows.end() || it->second != window)
        return;
    s.windows.erase(it);
    s.touchDevices.erase(window->x11Window());
    // Touch lists keyed by this window id are dropped, so a later window reusing the id starts
    // with none.
    s.translator.forgetWindow(window->x11Window());
    // The window goes away with its selections.
}

void ZelXInput2_setTouchesWanted(ZelNativeWindow *window, bool wanted)
{
    State &s = state();
    if (!s.available || !window)
        return;
    auto it = s.windows.find(window->x11Window());
    if (it == s.windows.end() || it->second != window)
        return;
    // Only windows registered through `ZelXInput2_addWindow` get selections.
    selectOnWindow(window->x11Window(), wanted);
}

std::vector<int> ZelXInput2_getSelectedEvents(unsigned long window)
{
    std::vector<int> types;
    State &s = state();
    if (!s.available)
        return types;
    int count = 0;
    XIEventMask *masks = XIGetSelectedEvents(s.display, window, &count);
    // The reply wait on the shared connection may have queued events the reader cannot see through
    // `poll`.
    wakeReader();
    if (!masks)
        return types;
    for (int i = 0; i < count; ++i)
    {
        // Only the all-master and all-device entries are reported; per-device touch masks are
        // skipped.
        if (masks[i].deviceid != XIAllMasterDevices && masks[i].deviceid != XIAllDevices)
            continue;
        for (int type = 0; type < masks[i].mask_len * 8; ++type)
            if (XIMaskIsSet(masks[i].mask, type))
                types.push_back(type);
    }
    XFree(masks);
    return types;
}
