/*
 * Turns the X server's displays into ZelScreen values and manages change notices. A display source
 * installed at load answers the list, primary, secondary and active queries, and
 * ZelScreen_nameDisplay builds each display's name from its EDID. ZelScreen_use and
 * ZelScreen_disuse count users so the X watcher runs only while something uses it. The watcher
 * calls ZelScreen_reconfiguration, which logs the change, then debounces a burst of notices
 * through one shared dispatch timer before firing every registered trigger with a fresh list.
 */
#include "library/ZelScreenCommon.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "floor/ZelModule.h"
#include "framework/app/ZelApp.h"
#include "floor/log/ZelRuntimeLog.h"
#include "library/ZelPnpId.h"
#include "library/ZelScreenXrandr.h"
#include "platform/dispatch/ZelDispatch.h"
#include "platform/dispatch/ZelTriggerSet.h"
#include "type/ZelText.h"

ZEL_MODULE(ZelScreenCommon,
           "{\"title\":\"ZelScreenCommon\",\"dependencies\":[\"ZelApp\",\"ZelOsStatus\",\"ZelPnpId\",\"ZelScreen\","
           "\"ZelList_ZelScreen\",\"IOKit.framework\",\"AppKit.framework\"]}")

namespace {

// The X server is the display source unless something else was installed first.
[[maybe_unused]] const bool installedXrandr = [] {
    // Runs during static initialization; a source installed earlier (a test's, say) is left in
    // place.
    if (!ZelScreen_getDisplaySource())
        ZelScreen_setDisplaySource(&ZelXrandr_displaySource());
    return true;
}();

// Counts ZelScreen_use calls not yet balanced by ZelScreen_disuse; the watcher runs while it is
// above zero.
std::atomic<int32_t> useCount{0};

// Made at load and never destroyed, so a late change notice at exit finds it intact.
ZelTriggerSet<ZelList_ZelScreen, void *> &callbacks()
{
    static auto *set = new ZelTriggerSet<ZelList_ZelScreen, void *>;
    return *set;
}
// Calling it here creates the set during static initialization rather than on first use.
[[maybe_unused]] const bool callbacksMade = (callbacks(), true);

std::mutex timerLock;
// The pending debounce timer, or null when no wait is running; it is read and written only under
// timerLock.
zel_dispatch_source_t debounceTimer = nullptr;

constexpr uint64_t debounceNanoseconds = 250 * ZEL_NSEC_PER_MSEC;
constexpr uint64_t debounceLeeway = 25 * ZEL_NSEC_PER_MSEC;

/// Calls `trigger` with a new screen list, held for the call.
void fireWithNewList(const std::function<void(ZelList_ZelScreen)> &fire)
{
    ZelList_ZelScreen screens = ZelScreen_getList();
    // ZelScreen_getList never returns null (it gives an empty list on failure), and the
    // retain/release pair holds the list across the call.
    ZelList_ZelScreen_retain(screens);
    fire(screens);
    ZelList_ZelScreen_release(screens);
}

uint32_t littleEndian32(const uint8_t *bytes)
{
    // The bytes 78 56 34 12 give 0x12345678.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

/// The text of the EDID's product-name descriptor ("" without one): up to 13 bytes, ended by
/// a line feed, trailing blanks dropped.
std::string edidProductName(const uint8_t *edid)
{
    // The four 18-byte descriptor slots of the base EDID block start at 54, 72, 90 and 108. A
    // display descriptor has three zero bytes followed by a tag in byte 3, and tag 0xFC is the
    // product name.
    for (int at = 54; at <= 108; at += 18)
    {
        const uint8_t *d = edid + at;
        if (d[0] || d[1] || d[2] || d[3] != 0xFC)
            continue;
        std::string name;
        // At most 13 bytes (offsets 5..17) are read, stopping at a line feed; blanks before it are
        // then trimmed, so "ABC  " gives "ABC".
        for (int i = 5; i < 18 && d[i] != 0x0A; ++i)
            name += char(d[i]);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        return name;
    }
    return std::string();
}

bool isEdid(const uint8_t *edid, size_t size)
{
    static const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    // Requiring 128 bytes (one base block) keeps every read below inside the buffer, the furthest
    // being byte 125.
    return edid && size >= 128 && memcmp(edid, header, 8) == 0;
}

/// The display with this id and its place in the list; when no display is listed, the core
/// protocol's screen (the primary then) if it has the id.
bool findDisplay(int64_t id, ZelXrandrDisplay *found, size_t *index)
{
    std::vector<ZelXrandrDisplay> displays;
    std::string reason;
    // When listing fails or finds nothing, the core screen is the only candidate and gets index 0,
    // as the primary would.
    if (!ZelXrandr_getDisplays(&displays, &reason) || displays.empty())
    {
        *index = 0;
        return ZelXrandr_getCoreScreen(found) && found->id == id;
    }
    for (size_t i = 0; i < displays.size(); ++i)
        if (displays[i].id == id)
        {
            *found = std::move(displays[i]);
            *index = i;
            return true;
        }
    return false;
}

// Indexed by the bit number of the change flags; the null entries (begin-configuration and the
// unused bits 6 and 7) add no text.
const char *changeNames[] = {
    nullptr, "moved", "set main", "set mode", "added", "removed", nullptr, nullptr, "enabled",
    "disabled", "mirrored", "unmirrored", "desktop shape changed",
};

}  // namespace

char *ZelScreen_nameDisplay(const uint8_t *edid, size_t edidSize, uint32_t vendor, uint32_t model, uint32_t serial,
                            const char *transport)
{
    std::string manufacturer, product, details;
    uint32_t week = 0, year = 0;
    if (isEdid(edid, edidSize))
    {
        // Bytes 8 and 9 hold the big-endian packed manufacturer ID, followed by model, serial,
        // week and a year counted from 1990 (30 gives 2020). All of these replace what the caller
        // passed.
        char *vendorName = ZelPnpId_getString(uint16_t(edid[8] << 8 | edid[9]));
        manufacturer = vendorName;
        free(vendorName);
        vendor = uint32_t(edid[8] << 8 | edid[9]);
        model = uint32_t(edid[10] | edid[11] << 8);
        serial = littleEndian32(edid + 12);
        week = edid[16];
        year = edid[17] + 1990u;
        product = edidProductName(edid);
    }
    // A display that says nothing of itself is told apart by its connector.
    std::string connector = (manufacturer.empty() && product.empty() && transport) ? transport : "";

    std::string name;
    // Precedence: "manufacturer: product", then the product alone, then the manufacturer alone,
    // then the vendor and model numbers in hex.
    if (!product.empty())
        name = manufacturer.empty() ? product : manufacturer + ": " + product;
    else if (!manufacturer.empty())
        name = manufacturer;
    else
    {
        char *unknown = ZelText_format("Unknown display (vendor 0x%04x, model 0x%04x)", vendor, model);
        name = unknown;
        free(unknown);
    }

    std::vector<std::string> parts;
    if (!connector.empty())
        parts.push_back(connector);
    if (serial)
        parts.push_back(std::to_string(serial));
    if (year)
    {
        char *made = ZelText_format("%u-W%02u", year, week);
        parts.push_back(made);
        free(made);
    }
    // With EDID manufacturer M, product P, serial 1234, year byte 30 and week 5, the result is "M:
    // P (1234, 2020-W05)". A display without EDID but with a transport gets the connector first
    // and no date, since year stays 0.
    for (size_t i = 0; i < parts.size(); ++i)
        details += (i ? ", " : "") + parts[i];
    if (!details.empty())
        name += " (" + details + ")";
    return strdup(name.c_str());
}

ZelScreen ZelXrandr_makeScreen(const ZelXrandrDisplay &display, size_t index)
{
    char *name = ZelScreen_nameDisplay(display.edid.data(), display.edid.size(), 0, 0, 0, display.outputName.c_str());
    // Points are pixels on X, so the resolution is the standard one unless the monitor is
    // scaled.
    int64_t dpi = 72;
    // A mode 3840 wide shown at a width of 1920 gives 72 × 2 = 144.
    if (display.modeWidth > 0 && display.width > 0)
        dpi = 72 * (display.modeWidth / display.width);
    if (ZelIsDebugEnabled())
        ZelLogHere("[%-55s]  %5lldx%-5lld (%4lldx%-4lld mm) @ %5lldx%-5lld  id=%02llx  output=%s  refresh=%g Hz  "
                   "edid=%zu bytes  main=%d",
                   name, (long long)display.width, (long long)display.height, (long long)display.millimetresWide,
                   (long long)display.millimetresHigh, (long long)display.left, (long long)display.top,
                   (long long)display.id, display.outputName.c_str(), display.refreshRate, display.edid.size(),
                   display.isPrimary);

    ZelScreen screen{};
    screen.type = ZelScreenType_MatchId;
    screen.id = display.id;
    // One bit per list position for the first 31 displays; later displays get no bit.
    screen.glDisplayMask = index < 31 ? int64_t(1) << index : 0;
    // The string from ZelScreen_nameDisplay is handed over without a copy, so it is not freed
    // here.
    screen.name = ZelText_makeWithoutCopying(name);
    screen.isRealized = true;
    screen.topLeft = ZelPoint2d_make(float(display.left), float(display.top));
    screen.width = display.width;
    screen.height = display.height;
    screen.dpiHorizontal = screen.dpiVertical = dpi;
    return screen;
}

ZelScreen ZelScreen_makeFromCGDirectDisplay(int64_t displayId)
{
    ZelXrandrDisplay display;
    size_t index = 0;
    if (findDisplay(displayId, &display, &index))
        return ZelXrandr_makeScreen(display, index);
    ZelScreen screen{};
    screen.type = ZelScreenType_MatchId;
    screen.id = displayId;
    screen.glDisplayMask = -1;
    return screen;
}

ZelList_ZelScreen ZelScreen_getList(void)
{
    ZelScreenDisplaySource *source = ZelScreen_getDisplaySource();
    ZelList_ZelScreen list = source ? source->getList() : nullptr;
    // A missing source and a failed listing both give an empty list, so callers never see null.
    return list ? list : ZelListCreate_ZelScreen();
}

ZelScreen ZelScreen_getActive(void)
{
    // The app is set up before realizing, because the X display source's getActive runs work on
    // the main thread.
    ZelApp_init(false);
    ZelScreen screen{ZelScreenType_Active, -1, -1};
    ZelScreen_realize(screen, &screen);
    return screen;
}

ZelScreen ZelScreen_getPrimary(void)
{
    ZelScreen screen{ZelScreenType_Primary, -1, -1};
    ZelScreen_realize(screen, &screen);
    return screen;
}

ZelScreen ZelScreen_getSecondary(void)
{
    ZelScreen screen{ZelScreenType_Secondary, -1, -1};
    ZelScreen_realize(screen, &screen);
    return screen;
}

bool ZelScreen_getNSScreen(ZelScreen screen, ZelScreenMonitor *monitor)
{
    ZelScreen realized{};
    if (!ZelScreen_realize(screen, &realized))
        return false;
    ZelScreen_retain(realized);
    ZelXrandrDisplay d;
    size_t index = 0;
    bool found = realized.isRealized && findDisplay(realized.id, &d, &index);
    if (found && monitor)
    {
        *monitor = ZelScreenMonitor{};
        // The struct was zeroed first and at most 63 bytes are copied, so the name always ends
        // with a zero byte.
        strncpy(monitor->outputName, d.outputName.c_str(), sizeof monitor->outputName - 1);
        monitor->left = d.left;
        monitor->top = d.top;
        monitor->width = d.width;
        monitor->height = d.height;
        monitor->refreshRate = d.refreshRate > 0 ? d.refreshRate : 60;
    }
    ZelScreen_release(realized);
    return found;
}

void ZelScreen_use(void)
{
    // fetch_add returns the previous count, so only the call that moves it from 0 to 1 starts the
    // watcher.
    if (useCount.fetch_add(1) == 0)
    {
        ZelApp_init(false);
        ZelXrandr_startWatching();
    }
}

void ZelScreen_disuse(void)
{
    int32_t count = useCount.load();
    // On failure, compare_exchange_weak reloads count, so the check is repeated on the fresh value
    // and the count never goes below zero.
    do
    {
        if (count <= 0)
        {
            ZelLogHere("Error: Unbalanced ZelScreen_use() / _disuse() calls.");
            return;
        }
    } while (!useCount.compare_exchange_weak(count, count - 1));
    // count is the value this call replaced, so 1 means this call brought it to zero.
    if (count == 1)
        ZelXrandr_stopWatching();
}

void ZelScreen_addDevicesChangedTriggers(ZelScreenDevicesChangedTrigger trigger)
{
    if (!trigger)
        return;
    callbacks().addTrigger(trigger);
    // Only the new trigger is called here, with a fresh list; the rest of the set is not fired.
    fireWithNewList([trigger](ZelList_ZelScreen screens) { trigger(screens); });
}

void ZelScreen_removeDevicesChangedTriggers(ZelScreenDevicesChangedTrigger trigger)
{
    callbacks().removeTrigger(trigger);
}

void ZelScreen_reconfiguration(int64_t displayId, uint32_t flags, void * /*userData*/)
{
    // Flags 0 or 1 (begin-configuration alone) carry no change.
    if (flags < 2)
        return;
    std::string changes;
    // For example, flags 0x0A (bits 1 and 3) give "moved, set mode".
    for (size_t bit = 0; bit < std::size(changeNames); ++bit)
        if ((flags & (1u << bit)) && changeNames[bit])
            changes += (changes.empty() ? "" : ", ") + std::string(changeNames[bit]);

    ZelList_ZelScreen screens = ZelScreen_getList();
    ZelList_ZelScreen_retain(screens);
    // The list is indexed from 1. Display ids are X ids, which are never -1, so notices with id -1
    // log nothing here and only start the wait below.
    for (uint64_t i = 1; i <= ZelListGetCount_ZelScreen(screens); ++i)
    {
        ZelScreen screen = ZelListGetValue_ZelScreen(screens, i);
        if (screen.id == displayId)
            ZelLogHere("Display \"%s\": %s", screen.name ? screen.name : "", changes.c_str());
    }
    ZelList_ZelScreen_release(screens);

    // Every notice of a burst restarts the wait; the screens are reported once, when the
    // notices have been quiet for a while. The timer is forgotten as soon as it fires, so a
    // notice that comes while the triggers run starts a new wait rather than restarting a
    // timer that is already spent.
    std::lock_guard<std::mutex> guard(timerLock);
    zel_dispatch_time_t when = zel_dispatch_time(ZEL_DISPATCH_TIME_NOW, int64_t(debounceNanoseconds));
    if (debounceTimer)
    {
        // A pending wait is pushed back to 250 ms from now instead of a second timer being made.
        zel_dispatch_source_set_timer(debounceTimer, when, ZEL_DISPATCH_TIME_FOREVER, debounceLeeway);
        return;
    }
    zel_dispatch_source_t timer = zel_dispatch_source_create(ZEL_DISPATCH_SOURCE_TYPE_TIMER, 0, 0,
                                                             zel_dispatch_get_global_queue(0, 0));
    // The handler clears the shared pointer only if it still names this timer, then cancels the
    // timer so it fires once. It runs the triggers outside the lock, so a notice that arrives
    // meanwhile can start a new wait.
    zel_dispatch_source_set_event_handler(timer, [timer] {
        {
            std::lock_guard<std::mutex> guard(timerLock);
            if (debounceTimer == timer)
                debounceTimer = nullptr;
        }
        zel_dispatch_source_cancel(timer);
        fireWithNewList([](ZelList_ZelScreen screens) { callbacks().fire(screens); });
    });
    // The cancel handler drops the reference from zel_dispatch_source_create once the event
    // handler has cancelled the source.
    zel_dispatch_source_set_cancel_handler(timer, [timer] { zel_dispatch_release(timer); });
    zel_dispatch_source_set_timer(timer, when, ZEL_DISPATCH_TIME_FOREVER, debounceLeeway);
    zel_dispatch_resume(timer);
    // Stored while timerLock is still held, so a concurrent notice finds this timer and
    // reschedules it.
    debounceTimer = timer;
}
