#pragma once
// What the graphics window's modules share and nothing else reads.
#include <optional>
#include <vector>

#include "framework/window/ZelWindowSystem.h"
#include "type/ZelScreen.h"

class ZelGraphicsWindow;

/// The open graphics windows, in the order they were made (main thread).
std::vector<ZelGraphicsWindow *> ZelGraphicsWindow_getOpenWindows(void);

/// The monitor that a screen value names: realized through the display source installed for
/// screen values, else by its rule over the window system's monitors (primary, secondary,
/// the active window's, by output number, by name). None when nothing matches, or for a
/// secondary screen when there is one display.
std::optional<ZelWindowScreen> ZelGraphicsWindow_screenForScreenValue(ZelScreen screen);

/// The realized screen value of a monitor: the display source's screen with the same bounds
/// when there is one, else one made from the monitor (a new, unretained name).
ZelScreen ZelGraphicsWindow_screenValueForScreen(const ZelWindowScreen &screen);

/// The drag module's hooks installed now.
struct ZelGraphicsWindowDragHooks ZelGraphicsWindow_getDragHooks(void);

/// Installs the window-reference answers and the listeners' window hooks (once).
void ZelGraphicsWindow_installAnswers(void);
