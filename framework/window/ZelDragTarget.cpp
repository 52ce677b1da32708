#include "framework/window/ZelDragTarget.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <strings.h>
#include <unistd.h>
// Xlibint.h defines these as macros.
#undef min
#undef max

#include <atomic>
#include <climits>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "floor/ZelModule.h"

ZEL_MODULE(ZelDragTarget, "{\"title\":\"ZelDragTarget\",\"description\":\"Files dragged onto windows (XDND).\"}")

namespace {

/// The newest protocol version spoken here (GLFW announces it in each window's XdndAware).
constexpr int xdndVersion = 5;

/// The most data read for one drag (a uri-list of many thousand files).
constexpr long maxDataBytes = 16 * 1024 * 1024;

typedef Bool (*WireToEvent)(Display *, XEvent *, xEvent *);

struct Atoms
{
    Atom enter, position, status, leave, drop, finished, selection, typeList, actionCopy, uriList, incr;
    /// What a taken message becomes for GLFW: a type it ignores.
    Atom taken;
    /// Where the dragged data is asked to be put on our window.
    Atom data;
};

/// One drag over one window (main thread).
struct Session
{
    Window source = 0;
    int version = 0;
    bool offersUriList = false;
    enum
    {
        unasked,
        asked,
        arrived
    } data = unasked;
    std::vector<std::string> paths;
    bool entered = false;          // the entered stage has been told
    bool positionWaiting = false;  // a position waits for the data before it is answered
    bool dropWaiting = false;      // a drop waits for the data
    double x = 0, y = 0;           // the last position, content points
};

struct Target
{
    ZelDragTargetHandler handler;
    std::optional<Session> session;
};

struct State
{
    // The hook's side: under `mutex`, which is never held while Xlib is called (the hook runs
    // with the display locked).
    std::mutex mutex;
    Display *display = nullptr;
    Atoms atoms{};
    // The converters the hooks replaced. A hook can run on a reading thread before its own
    // installation has handed the old converter back: until then Xlib's own converts.
    std::atomic<WireToEvent> originalClientMessage{nullptr}, originalSelectionNotify{nullptr};
    std::set<Window> windows;
    std::deque<XEvent> pending;

    // The main thread's side.
    std::map<Window, Target> targets;
};

State &state()
{
    static State *s = new State;
    return *s;
}

bool isDragMessage(const Atoms &a, Atom type)
{
    return type == a.enter || type == a.position || type == a.leave || type == a.drop;
}

Bool takeClientMessage(Display *d, XEvent *event, xEvent *wire)
{
    State &s = state();
    WireToEvent original = s.originalClientMessage.load();
    if (!(original ? original : _XWireToEvent)(d, event, wire))
        return False;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (d != s.display || !isDragMessage(s.atoms, event->xclient.message_type) || event->xclient.format != 32 ||
        !s.windows.count(event->xclient.window))
        return True;
    s.pending.push_back(*event);
    // GLFW still gets an event, so that its wait ends, but one it ignores.
    event->xclient.message_type = s.atoms.taken;
    return True;
}

Bool takeSelectionNotify(Display *d, XEvent *event, xEvent *wire)
{
    State &s = state();
    WireToEvent original = s.originalSelectionNotify.load();
    if (!(original ? original : _XWireToEvent)(d, event, wire))
        return False;
    std::lock_guard<std::mutex> lock(s.mutex);
    // GLFW reads only answers put in its own property; this one it leaves alone.
    if (d == s.display && event->xselection.selection == s.atoms.selection &&
        (event->xselection.property == s.atoms.data || event->xselection.property == None) &&
        s.windows.count(event->xselection.requestor))
        s.pending.push_back(*event);
    return True;
}

std::optional<XEvent> nextPending()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.pending.empty())
        return std::nullopt;
    XEvent event = s.pending.front();
    s.pending.pop_front();
    return event;
}

void sendToSource(Display *d, Window source, Atom type, long l1, long l2, long l3, long l4, Window window)
{
    XEvent reply{};
    reply.xclient.type = ClientMessage;
    reply.xclient.display = d;
    reply.xclient.window = source;
    reply.xclient.message_type = type;
    reply.xclient.format = 32;
    reply.xclient.data.l[0] = long(window);
    reply.xclient.data.l[1] = l1;
    reply.xclient.data.l[2] = l2;
    reply.xclient.data.l[3] = l3;
    reply.xclient.data.l[4] = l4;
    XSendEvent(d, source, False, NoEventMask, &reply);
    XFlush(d);
}

/// XdndStatus: whether the drop would be taken; an empty rectangle, so that every move is
/// reported.
void sendStatus(Window window, const Session &session, bool accepted)
{
    State &s = state();
    long action = accepted && session.version >= 2 ? long(s.atoms.actionCopy) : long(None);
    sendToSource(s.display, session.source, s.atoms.status, (accepted ? 1 : 0) | 2, 0, 0, action, window);
}

void sendFinished(Window window, const Session &session, bool accepted)
{
    State &s = state();
    bool told = session.version >= 5 && accepted;
    sendToSource(s.display, session.source, s.atoms.finished, told ? 1 : 0, told ? long(s.atoms.actionCopy) : 0, 0,
                 0, window);
}

/// Tells the window's handler a stage and answers its answer; false when the window has gone
/// meanwhile (`gone`).
bool tell(Window window, ZelDragStage stage, const Session &session, bool *gone)
{
    State &s = state();
    auto it = s.targets.find(window);
    *gone = it == s.targets.end();
    if (*gone)
        return false;
    ZelDragTargetHandler handler = it->second.handler;  // the call may remove the window
    std::vector<std::string> paths = session.paths;
    bool answer = handler(stage, paths, session.x, session.y);
    *gone = !s.targets.count(window);
    return answer;
}

Session *sessionOf(Window window)
{
    State &s = state();
    auto it = s.targets.find(window);
    return it != s.targets.end() && it->second.session ? &*it->second.session : nullptr;
}

/// A position whose data is there: entered the first time, moved-to after; then the status.
void tellPosition(Window window)
{
    Session *session = sessionOf(window);
    ZelDragStage stage = session->entered ? ZelDragStage_movedTo : ZelDragStage_entered;
    session->entered = true;
    Session copy = *session;
    bool gone;
    bool accepted = tell(window, stage, copy, &gone);
    sendStatus(window, copy, accepted);
}

void tellDrop(Window window)
{
    Session copy = *sessionOf(window);
    state().targets[window].session.reset();
    bool gone;
    bool accepted = tell(window, ZelDragStage_completed, copy, &gone);
    sendFinished(window, copy, accepted);
}

/// Ends a drag that the window was told of: exited.
void endSession(Window window)
{
    Session *session = sessionOf(window);
    if (!session)
        return;
    Session copy = *session;
    state().targets[window].session.reset();
    if (copy.entered)
    {
        bool gone;
        tell(window, ZelDragStage_exited, copy, &gone);
    }
}

std::vector<Atom> offeredTypes(Display *d, const XClientMessageEvent &message)
{
    std::vector<Atom> types;
    if (message.data.l[1] & 1)
    {
        // More than three types: the source's XdndTypeList holds them.
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(d, Window(message.data.l[0]), state().atoms.typeList, 0, 4096, False, XA_ATOM, &type,
                               &format, &count, &after, &data) == Success &&
            type == XA_ATOM && format == 32)
            types.assign(reinterpret_cast<Atom *>(data), reinterpret_cast<Atom *>(data) + count);
        if (data)
            XFree(data);
    }
    else
        for (int i = 2; i <= 4; ++i)
            if (message.data.l[i])
                types.push_back(Atom(message.data.l[i]));
    return types;
}

void handleMessage(const XClientMessageEvent &message)
{
    State &s = state();
    Window window = message.window;
    auto it = s.targets.find(window);
    if (it == s.targets.end())
        return;
    Window source = Window(message.data.l[0]);
    Session *session = it->second.session ? &*it->second.session : nullptr;
    if (message.message_type == s.atoms.enter)
    {
        // A new drag replaces one that never ended.
        endSession(window);
        int version = int((unsigned long)(message.data.l[1]) >> 24);
        if (version > xdndVersion || !s.targets.count(window))
            return;
        Session fresh;
        fresh.source = source;
        fresh.version = version;
        for (Atom type : offeredTypes(s.display, message))
            fresh.offersUriList = fresh.offersUriList || type == s.atoms.uriList;
        s.targets[window].session = fresh;
        return;
    }
    if (!session || session->source != source)
        return;
    if (message.message_type == s.atoms.position)
    {
        int rootX = int((message.data.l[2] >> 16) & 0xffff), rootY = int(message.data.l[2] & 0xffff);
        int x = 0, y = 0;
        Window child = None;
        XTranslateCoordinates(s.display, DefaultRootWindow(s.display), window, rootX, rootY, &x, &y, &child);
        session->x = x;
        session->y = y;
        if (!session->offersUriList)
            sendStatus(window, *session, false);
        else if (session->data == Session::arrived)
            tellPosition(window);
        else
        {
            session->positionWaiting = true;
            if (session->data == Session::unasked)
            {
                session->data = Session::asked;
                Time time = session->version >= 1 ? Time(message.data.l[3]) : CurrentTime;
                XConvertSelection(s.display, s.atoms.selection, s.atoms.uriList, s.atoms.data, window, time);
                XFlush(s.display);
            }
        }
    }
    else if (message.message_type == s.atoms.leave)
        endSession(window);
    else if (message.message_type == s.atoms.drop)
    {
        if (!session->offersUriList)
        {
            Session copy = *session;
            it->second.session.reset();
            sendFinished(window, copy, false);
        }
        else if (session->data == Session::arrived)
            tellDrop(window);
        else
        {
            session->dropWaiting = true;
            if (session->data == Session::unasked)
            {
                session->data = Session::asked;
                Time time = session->version >= 1 ? Time(message.data.l[2]) : CurrentTime;
                XConvertSelection(s.display, s.atoms.selection, s.atoms.uriList, s.atoms.data, window, time);
                XFlush(s.display);
            }
        }
    }
}

/// The data put on our window, deleted from it; nothing when there is none or it is not text.
std::optional<std::string> takeData(Window window)
{
    State &s = state();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::optional<std::string> text;
    if (XGetWindowProperty(s.display, window, s.atoms.data, 0, maxDataBytes / 4, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success)
    {
        if (type == s.atoms.incr)
            ZelLogHere("Error: The dragged files' names are too long a list to be read; the drag is ignored.");
        else if (format == 8 && after == 0)
            text = std::string(reinterpret_cast<const char *>(data), count);
        else if (after != 0)
            ZelLogHere("Error: The dragged files' names are more than %ld bytes; the drag is ignored.", maxDataBytes);
    }
    if (data)
        XFree(data);
    XDeleteProperty(s.display, window, s.atoms.data);
    XFlush(s.display);
    return text;
}

void handleData(const XSelectionEvent &answer)
{
    Window window = answer.requestor;
    std::optional<std::string> text;
    if (answer.property != None)
        text = takeData(window);
    Session *session = sessionOf(window);
    if (!session || session->data != Session::asked)
        return;
    if (text)
        session->paths = ZelDragTarget_pathsFromUriList(*text);
    session->data = Session::arrived;
    if (session->positionWaiting)
    {
        session->positionWaiting = false;
        tellPosition(window);
    }
    session = sessionOf(window);
    if (session && session->dropWaiting)
        tellDrop(window);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/// The path of a local "file:" URI, decoded; nothing for anything else.
std::optional<std::string> pathOfUri(const std::string &uri, const std::string &hostName)
{
    if (uri.size() < 5 || strncasecmp(uri.c_str(), "file:", 5) != 0)
        return std::nullopt;
    std::string rest = uri.substr(5);
    if (rest.compare(0, 2, "//") == 0)
    {
        size_t slash = rest.find('/', 2);
        if (slash == std::string::npos)
            return std::nullopt;
        std::string host = rest.substr(2, slash - 2);
        if (!host.empty() && strcasecmp(host.c_str(), "localhost") != 0 && host != hostName)
            return std::nullopt;
        rest = rest.substr(slash);
    }
    // A query or fragment is no part of a file's path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.empty() || rest[0] != '/')
        return std::nullopt;
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i)
    {
        char c = rest[i];
        if (c == '%')
        {
            int high = i + 2 < rest.size() ? hexValue(rest[i + 1]) : -1;
            int low = i + 2 < rest.size() ? hexValue(rest[i + 2]) : -1;
            if (high < 0 || low < 0 || (high == 0 && low == 0))
                return std::nullopt;
            path += char(high * 16 + low);
            i += 2;
        }
        else
            path += c;
    }
    return path;
}

std::string thisHostName()
{
    char name[HOST_NAME_MAX + 1] = "";
    if (gethostname(name, sizeof name) != 0)
        return "";
    name[HOST_NAME_MAX] = '\0';
    return name;
}

}  // namespace

void ZelDragTarget_install(Display *display)
{
    State &s = state();
    if (!display)
        return;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.display)
            return;
    }
    Atoms a{};
    a.enter = XInternAtom(display, "XdndEnter", False);
    a.position = XInternAtom(display, "XdndPosition", False);
    a.status = XInternAtom(display, "XdndStatus", False);
    a.leave = XInternAtom(display, "XdndLeave", False);
    a.drop = XInternAtom(display, "XdndDrop", False);
    a.finished = XInternAtom(display, "XdndFinished", False);
    a.selection = XInternAtom(display, "XdndSelection", False);
    a.typeList = XInternAtom(display, "XdndTypeList", False);
    a.actionCopy = XInternAtom(display, "XdndActionCopy", False);
    a.uriList = XInternAtom(display, "text/uri-list", False);
    a.incr = XInternAtom(display, "INCR", False);
    a.taken = XInternAtom(display, "_ZEL_XDND_TAKEN", False);
    a.data = XInternAtom(display, "_ZEL_XDND_DATA", False);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.atoms = a;
        s.display = display;
    }
    s.originalClientMessage.store(XESetWireToEvent(display, ClientMessage, takeClientMessage));
    s.originalSelectionNotify.store(XESetWireToEvent(display, SelectionNotify, takeSelectionNotify));
}

void ZelDragTarget_addWindow(unsigned long window, ZelDragTargetHandler handler)
{
    State &s = state();
    s.targets[window] = Target{std::move(handler), std::nullopt};
    std::lock_guard<std::mutex> lock(s.mutex);
    s.windows.insert(window);
}

void ZelDragTarget_removeWindow(unsigned long window)
{
    State &s = state();
    s.targets.erase(window);
    std::lock_guard<std::mutex> lock(s.mutex);
    s.windows.erase(window);
}

void ZelDragTarget_processPending(void)
{
    State &s = state();
    if (!s.display)
        return;
    // Handling one message can read more from the connection (round trips): they are taken in
    // turn.
    while (std::optional<XEvent> event = nextPending())
    {
        if (event->type == ClientMessage)
            handleMessage(event->xclient);
        else if (event->type == SelectionNotify)
            handleData(event->xselection);
    }
}

std::vector<std::string> ZelDragTarget_pathsFromUriList(const std::string &text)
{
    std::vector<std::string> paths;
    std::string hostName = thisHostName();
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Blanks around a URI are no part of it.
        size_t first = line.find_first_not_of(" \t"), last = line.find_last_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        if (std::optional<std::string> path = pathOfUri(line.substr(first, last - first + 1), hostName))
            paths.push_back(*path);
    }
    return paths;
}
