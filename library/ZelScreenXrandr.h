#pragma once
// The X server's displays, as the screen module reads them: its RandR 1.5 monitors, else its
// RandR 1.2 outputs that show a picture (one per CRTC), else (no display list) the core
// protocol's screen. Private to library/ZelScreenCommon.
#include <cstdint>
#include <string>
#include <vector>

#include "type/ZelScreen.h"

struct ZelXrandrDisplay
{
    int64_t id;               ///< the first output's X id, else the monitor's name atom
    std::string outputName;   ///< the first output's name, else the monitor's name
    bool isPrimary;
    int64_t left, top, width, height;  ///< the monitor in the X screen's space
    int64_t modeWidth;        ///< pixels across of the output's current mode (0: unknown)
    int64_t millimetresWide, millimetresHigh;
    double refreshRate;       ///< Hz (0: unknown)
    std::vector<uint8_t> edid;
};

/// The realized screen of a display (a new name, unretained); `index` is its place in the
/// list of displays.
ZelScreen ZelXrandr_makeScreen(const ZelXrandrDisplay &display, size_t index);

/// How the displays are read: the best the server offers, or (for tests) no newer than this.
enum class ZelXrandrListing
{
    monitors,        ///< RandR 1.5 monitors, else outputs and CRTCs
    outputsAndCrtcs  ///< RandR 1.2 outputs and CRTCs
};

/// The displays, primary first, at most 256; false with the reason when they can't be read
/// (no X server, or one without RandR 1.2).
bool ZelXrandr_getDisplays(std::vector<ZelXrandrDisplay> *displays, std::string *reason,
                           ZelXrandrListing newest = ZelXrandrListing::monitors);

/// The X screen as the core protocol tells it: the whole root window, its size in millimetres,
/// and the root window's id. False without an X server.
bool ZelXrandr_getCoreScreen(ZelXrandrDisplay *display);

/// The primary display: the first listed one, else (the displays can't be listed, or none
/// shows a picture) the core protocol's screen. False without an X server.
bool ZelXrandr_getPrimaryDisplay(ZelXrandrDisplay *display);

/// The global rectangle of the X window with the input focus, when it can be read.
bool ZelXrandr_getFocusRectangle(int64_t *left, int64_t *top, int64_t *width, int64_t *height);

/// Starts and stops the thread that watches the X server for RandR changes and calls
/// ZelScreen_reconfiguration for each.
void ZelXrandr_startWatching(void);
void ZelXrandr_stopWatching(void);

/// The display source over the X server.
ZelScreenDisplaySource &ZelXrandr_displaySource(void);
