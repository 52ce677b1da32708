#pragma once
// The X server's displays (RandR 1.5 monitors), as the screen module reads them. Private to
// library/ZelScreenCommon.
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

/// The displays, primary first, at most 256; false with the reason when they can't be read.
bool ZelXrandr_getDisplays(std::vector<ZelXrandrDisplay> *displays, std::string *reason);

/// The global rectangle of the X window with the input focus, when it can be read.
bool ZelXrandr_getFocusRectangle(int64_t *left, int64_t *top, int64_t *width, int64_t *height);

/// Starts and stops the thread that watches the X server for RandR changes and calls
/// ZelScreen_reconfiguration for each.
void ZelXrandr_startWatching(void);
void ZelXrandr_stopWatching(void);

/// The display source over the X server.
ZelScreenDisplaySource &ZelXrandr_displaySource(void);
