#pragma once
// Drag and drop onto a graphics window: files dragged from another application reach the
// triggers that the window's references registered (ZelWindowReference_addDragCallbacks) as
// ZelDragEvents, one trigger set per stage: entered, moved to, completed (dropped) and exited.
//
// A stage makes an event only while an entered trigger is registered (the four are registered
// together) and only for a drag of files; otherwise the window refuses the drag. The window's
// main thread fires the stage's set and waits while its triggers run on the set's queue; the
// URL list of the event is the window's only for that time: a trigger that keeps the event
// retains it (ZelDragEvent_retain).
#include <string>
#include <vector>

#include "framework/window/ZelDragTarget.h"
#include "type/ZelDragEvent.h"

class ZelGraphicsWindow;
struct ZelGraphicsWindowDragHooks;

/// The drag module's hooks for the graphics window.
ZelGraphicsWindowDragHooks ZelGraphicsWindowDrag_getHooks(void);

/// The event of a stage: the paths normalised as URLs (ZelUrl_normalize) in their order, and
/// the pointer (points from the content's top-left corner) in Zel coordinates of the window.
/// False, making nothing, when no entered trigger is registered or there are no paths. The
/// new list is the caller's: it holds one reference to it. Main thread.
bool ZelGraphicsWindowDrag_makeDragEvent(ZelGraphicsWindow *window, const std::vector<std::string> &paths, double x,
                                         double y, ZelDragEvent *event);
