#pragma once
// Touches, pinch and swipe gestures and pressure from XInput 2, for the windows GLFW makes.
//
// GLFW reads the window connection and drops the XInput 2 events it does not know, and on one
// window the server hands a pointer event to the clients that asked for it through XInput 2
// instead of to those that asked through the core protocol. So the events are asked for on a
// connection of our own, read by a thread of its own:
// - gestures are selected on each window; touches (begin, update and end) only while the
//   window wants them, and only those of indirect touch devices (trackpads), each selected on
//   its own: a touch screen's touches stay with the server, which makes pointer events of
//   them for the window, as it does for a window that takes no touches;
// - pressure comes from the raw pointer events, selected on the root window, which every
//   client that asks gets beside the window's own events; it goes to the window that has the
//   pointer (ZelNativeWindow).
// The records are translated on the main thread (ZelXInput2Events.h). Without XInput 2.2 on
// the server nothing is selected and the windows work as before; gestures need XInput 2.4.
#include <vector>

class ZelNativeWindow;

/// Opens the connection and starts the reading thread (once; main thread, after GLFW is up).
void ZelXInput2_start(void);
/// Whether the server speaks XInput 2.2 or later and the connection is open.
bool ZelXInput2_isAvailable(void);

/// Starts (stops) taking a window's touches and gestures. Main thread.
void ZelXInput2_addWindow(ZelNativeWindow *window);
void ZelXInput2_removeWindow(ZelNativeWindow *window);
/// Selects or deselects the window's touch events. Main thread.
void ZelXInput2_setTouchesWanted(ZelNativeWindow *window, bool wanted);

/// The XInput 2 event types that the connection has selected on an X window for the master
/// devices (the root window: for all devices). Any thread.
std::vector<int> ZelXInput2_getSelectedEvents(unsigned long window);
