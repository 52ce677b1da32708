#pragma once
// Window-property node classes: each passes on a copy of the window description it receives
// with one property appended (a title, full screen on a screen, a size, an aspect ratio, a
// stacking level), so a chain of them describes a window whose properties apply in chain order.
// The description received is never changed.
#include "node/ZelNodeClass.h"
#include "type/ZelBoolean.h"
#include "type/ZelCoordinateUnit.h"
#include "type/ZelInteger.h"
#include "type/ZelReal.h"
#include "type/ZelScreen.h"
#include "type/ZelText.h"
#include "type/ZelWindowDescription.h"

ZEL_NODE_FUNCTION void zel_window_title2__nodeEvent(ZelWindowDescription windowDescription, ZelText title,
                                                    ZelWindowDescription *changedWindowDescription);
/// Full screen (or not) on the screen, which the property keeps whole.
ZEL_NODE_FUNCTION void zel_window_fullscreen2__nodeEvent(ZelWindowDescription windowDescription,
                                                         ZelBoolean fullscreen, ZelScreen screen,
                                                         ZelWindowDescription *changedWindowDescription);
ZEL_NODE_FUNCTION void zel_window_size2__nodeEvent(ZelWindowDescription windowDescription, ZelInteger width,
                                                   ZelInteger height, ZelCoordinateUnit unit,
                                                   ZelWindowDescription *changedWindowDescription);
/// The ratio width / height. 0 / 0 has no ratio: it is logged and appends nothing (the copy
/// is passed on as it is); other ratios out of the window's bounds are the window's to refuse.
ZEL_NODE_FUNCTION void zel_window_aspectRatio2__nodeEvent(ZelWindowDescription windowDescription, ZelReal width,
                                                          ZelReal height,
                                                          ZelWindowDescription *changedWindowDescription);
/// Level 0 is the background level, 10 the normal one, any other value floating.
ZEL_NODE_FUNCTION void zel_window_level__nodeEvent(ZelWindowDescription windowDescription, ZelInteger level,
                                                   ZelWindowDescription *changedWindowDescription);
