#pragma once
// A connection of our own to the X server that DISPLAY names, for what the keyboard layout,
// the pointer and the screens ask of the server. The window layer keeps its own connection;
// this one never carries windows, so its queries do not wait behind window traffic.
//
// The connection is opened on first use and kept for the life of the process; when no server
// can be reached the first time, none is tried again. Work on it runs under its lock, from
// any thread. X protocol errors that come while the work runs are recorded, not fatal.
#include <functional>

typedef struct _XDisplay Display;

/// Runs `work` with the connection under its lock and answers true; answers false, without
/// running it, when there is no X server.
bool ZelX11Connection_perform(const std::function<void(Display *display)> &work);

/// Inside ZelX11Connection_perform: syncs with the server and answers whether a protocol
/// error has come on the connection since the last call, forgetting it.
bool ZelX11Connection_takeError(Display *display);

/// Opens a further connection for a thread that waits for events on it (it belongs to that
/// thread alone). NULL when there is no X server.
Display *ZelX11Connection_openPrivate(void);
void ZelX11Connection_closePrivate(Display *display);
