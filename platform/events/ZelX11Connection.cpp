#include "platform/events/ZelX11Connection.h"

#include <X11/Xlib.h>

#include <atomic>
#include <mutex>
#include <set>

namespace {

struct Connection
{
    std::mutex lock;
    bool tried = false;
    Display *display = nullptr;
};

// Never destroyed: late users at exit find it intact.
Connection &connection()
{
    static Connection *c = new Connection;
    return *c;
}

// Connections whose protocol errors we record; the others go to the handler that was there
// before (the window layer's, or Xlib's default).
std::mutex errorLock;
std::set<Display *> &ownDisplays()
{
    static std::set<Display *> *displays = new std::set<Display *>;
    return *displays;
}
std::set<Display *> &displaysWithError()
{
    static std::set<Display *> *displays = new std::set<Display *>;
    return *displays;
}
std::atomic<XErrorHandler> previousHandler{nullptr};

int recordError(Display *display, XErrorEvent *event)
{
    {
        std::lock_guard<std::mutex> guard(errorLock);
        if (ownDisplays().count(display))
        {
            displaysWithError().insert(display);
            return 0;
        }
    }
    XErrorHandler previous = previousHandler.load();
    return previous ? previous(display, event) : 0;
}

Display *open()
{
    if (!XInitThreads())
        return nullptr;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    std::lock_guard<std::mutex> guard(errorLock);
    ownDisplays().insert(display);
    return display;
}

}  // namespace

bool ZelX11Connection_perform(const std::function<void(Display *display)> &work)
{
    Connection &c = connection();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!c.tried)
    {
        c.tried = true;
        c.display = open();
    }
    if (!c.display)
        return false;
    // The handler is process-wide and others (the window layer) set and reset it around
    // their own calls, so ours is put in place for each piece of work and taken out after.
    XErrorHandler previous = XSetErrorHandler(recordError);
    if (previous != recordError)
        previousHandler = previous;
    work(c.display);
    XSync(c.display, False);
    XSetErrorHandler(previous);
    return true;
}

bool ZelX11Connection_takeError(Display *display)
{
    XSync(display, False);
    std::lock_guard<std::mutex> guard(errorLock);
    return displaysWithError().erase(display) > 0;
}

Display *ZelX11Connection_openPrivate(void)
{
    return open();
}

void ZelX11Connection_closePrivate(Display *display)
{
    if (!display)
        return;
    {
        std::lock_guard<std::mutex> guard(errorLock);
        ownDisplays().erase(display);
        displaysWithError().erase(display);
    }
    XCloseDisplay(display);
}
