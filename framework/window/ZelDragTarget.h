#pragma once
// Files dragged onto the application's windows from other applications, over the X drag-and-
// drop protocol (XDND, versions up to 5), offered as "text/uri-list".
//
// GLFW answers XDND itself but tells only of the drop. Here every stage of a drag reaches the
// window: entered, moved, dropped (completed) and left (exited). The protocol's messages to
// our windows, and the answers to our requests for the dragged data, are picked out of the
// window connection as Xlib reads them (a wire-to-event hook, on whichever thread reads),
// before GLFW sees them, and handled on the main thread after each round of window events
// (ZelDragTarget_processPending, which the window system's pump calls).
//
// A drag's data is asked for once, at its first position: the entered stage is told when it
// has arrived, and the source waits for our answer meanwhile (as the protocol lets a target
// look at the data before it accepts). The pointer position of a drop is the drag's last one.
#include <functional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

enum ZelDragStage
{
    ZelDragStage_entered,
    ZelDragStage_movedTo,
    ZelDragStage_completed,
    ZelDragStage_exited,
};

/// What a window does with one stage of a drag, on the main thread: `paths` are the local
/// paths of the dragged files, in the source's order (empty when it offers no files); (x, y)
/// is the pointer in points from the content's top-left corner. Answers whether the window
/// takes the drag (entered and moved-to: the answer to the source; completed: whether the
/// drop was taken; the answer to exited is not used).
typedef std::function<bool(ZelDragStage stage, const std::vector<std::string> &paths, double x, double y)>
    ZelDragTargetHandler;

/// Starts watching the window connection for drags (once; main thread).
void ZelDragTarget_install(Display *display);

/// Takes drags onto a top-level window of the connection to its handler (main thread).
void ZelDragTarget_addWindow(unsigned long window, ZelDragTargetHandler handler);
/// Forgets the window and any drag over it, telling no further stage (main thread).
void ZelDragTarget_removeWindow(unsigned long window);

/// Handles the drag messages taken since the last call (main thread).
void ZelDragTarget_processPending(void);

/// The local paths of a text/uri-list text: one URI a line (CR LF or LF), lines that begin
/// with '#' left out; "file:" URIs of this machine (no host, "localhost" or this host's name)
/// give their path with its %XX escapes decoded. Other URIs, and paths that are not absolute
/// or that decode to a NUL byte or a broken escape, are left out.
std::vector<std::string> ZelDragTarget_pathsFromUriList(const std::string &text);
