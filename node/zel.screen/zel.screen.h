#pragma once
// Screen node classes.
#include "node/ZelNodeClass.h"
#include "type/ZelInteger.h"
#include "type/ZelPoint2d.h"
#include "type/ZelScreen.h"
#include "type/ZelText.h"

// zel.screen.get: the name, top-left corner and size (points) and resolution of the display
// that the screen's rule picks; when none can be found, the same fields of the screen as given.
// A secondary screen asked for with one display has no name and zero position, size and
// resolution.
ZEL_NODE_FUNCTION void zel_screen_get__nodeEvent(ZelScreen screen, ZelText *name, ZelPoint2d *topLeft,
                                                 ZelInteger *width, ZelInteger *height, ZelInteger *dpiHorizontal,
                                                 ZelInteger *dpiVertical);
