#pragma once
// Screens: the displays of the X server as realized screen values, and notices when they
// change.
//
// The displays are the X server's RandR 1.5 monitors (on an older server, its RandR 1.2
// outputs that show a picture), the primary first (so the secondary screen is the next one),
// then the others in the server's order. A display's id is the X id of its first output (of
// the monitor's name when it has none); its name comes from the output's EDID (vendor from
// the PNP ID registry, product name, serial, week and year of manufacture); its position and
// size are the monitor's, in the X screen's space. A server without RandR lists no displays;
// its primary screen is then the core protocol's screen (the whole root window, id the root
// window's), as it is for a server whose outputs all show nothing.
//
// This module installs the X server as the display source of ZelScreen_realize when it is
// linked in; the functions below ask whatever display source is installed, so a test can
// install its own.
#include <cstddef>
#include <cstdint>

#include "type/ZelScreen.h"
#include "type/list/ZelList_ZelScreen.h"

/// The realized screen of the display with this id (a new name, unretained); a screen that
/// is not realized (type match-id, that id, no name) when no display has it.
ZelScreen ZelScreen_makeFromCGDirectDisplay(int64_t displayId);

/// A new list of the realized screen of every display, the primary first; empty (with
/// "Error: Couldn't get display info: ..." logged) when the displays can't be listed.
ZelList_ZelScreen ZelScreen_getList(void);
/// The screen that holds the window with the keyboard focus (the primary when none does).
ZelScreen ZelScreen_getActive(void);
/// The primary display's screen.
ZelScreen ZelScreen_getPrimary(void);
/// The second display's screen; with one display, the screen that is not realized (type
/// match-name, id -1, mask -1, no name); when listing fails, the primary.
ZelScreen ZelScreen_getSecondary(void);

/// Where a screen is, for a window that goes full screen on it.
struct ZelScreenMonitor
{
    char outputName[64];  ///< the RandR output's name ("HDMI-1"), as GLFW names its monitor
    int64_t left, top, width, height;  ///< in the X screen's space
    double refreshRate;   ///< Hz of the display's current mode; 60 when unknown
};

/// Realizes the screen (ZelScreen_realize) and finds its display on the X server: false when
/// either fails.
bool ZelScreen_getNSScreen(ZelScreen screen, ZelScreenMonitor *monitor);

/// Counted start and stop of the change notices: the first use starts watching the X server
/// for RandR changes, the last disuse stops it. An unbalanced disuse logs an error.
void ZelScreen_use(void);
void ZelScreen_disuse(void);

/// A function that gets the new screen list (for the duration of the call) when the displays
/// have changed.
typedef void (*ZelScreenDevicesChangedTrigger)(ZelList_ZelScreen screens);
/// Adds the trigger (once) and calls it at once, on the calling thread, with the screens.
void ZelScreen_addDevicesChangedTriggers(ZelScreenDevicesChangedTrigger trigger);
void ZelScreen_removeDevicesChangedTriggers(ZelScreenDevicesChangedTrigger trigger);

/// Change flags of a display, as bits.
enum : uint32_t
{
    ZelScreenChange_beginConfiguration = 1u << 0,
    ZelScreenChange_moved = 1u << 1,
    ZelScreenChange_setMain = 1u << 2,
    ZelScreenChange_setMode = 1u << 3,
    ZelScreenChange_added = 1u << 4,
    ZelScreenChange_removed = 1u << 5,
    ZelScreenChange_enabled = 1u << 8,
    ZelScreenChange_disabled = 1u << 9,
    ZelScreenChange_mirrored = 1u << 10,
    ZelScreenChange_unmirrored = 1u << 11,
    ZelScreenChange_desktopShapeChanged = 1u << 12,
};

/// One change notice (the X server's watcher calls it; so may tests). Logs the change of a
/// listed display, then fires the devices-changed triggers with a new screen list 250 ms
/// after the last of a burst of notices (each notice restarts the wait). Notices with only
/// the begin-configuration flag are ignored.
void ZelScreen_reconfiguration(int64_t displayId, uint32_t flags, void *userData);

/// The name of a display (a new string that the caller frees): from its EDID when it has
/// one (manufacturer from the PNP registry, product name, serial, week and year), else the
/// vendor, model and serial numbers given; `transport` (the connector, for a display without
/// EDID) is the first detail in parentheses.
char *ZelScreen_nameDisplay(const uint8_t *edid, size_t edidSize, uint32_t vendor, uint32_t model, uint32_t serial,
                            const char *transport);
