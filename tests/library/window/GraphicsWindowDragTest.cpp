// Files dragged onto a graphics window over XDND: the test is the drag source, a second X
// client that sends the protocol's messages to the window and answers its data requests.
#include "ZelWindowTestSupport.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "library/ZelGraphicsWindowDrag.h"
#include "type/ZelDragEvent.h"
#include "type/ZelUrl.h"
#include "type/ZelWindowReference.h"

// After every other header: Xlib's macros (None, Bool, Status) clash with them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

/// What the triggers saw, stage by stage.
struct Fired
{
    // Trigger name, event position, and the URLs copied out as strings.
    std::string stage;
    float x, y;
    std::vector<std::string> urls;
    // Read inside the trigger, so it includes any retain the trigger made before calling record.
    int64_t countWhileFiring;  // the URL list's references while the trigger ran
    // The list handle as given, not retained here; only the count above is compared.
    ZelList_ZelUrl list;
};

// Guards fired between the triggers that append to it and takeFired or the pump condition that
// read it.
std::mutex firedMutex;
std::vector<Fired> fired;
/// The completed trigger keeps its event (retains it), as a receiving node would.
ZelDragEvent keptEvent{};

void record(const char *stage, ZelDragEvent event)
{
    // The URL list is indexed from 1 to its count; each value is copied into a std::string so
    // later comparisons do not depend on the list still being alive.
    Fired f{stage, event.position.x, event.position.y, {}, ZelHeap_getReferenceCount(event.urls), event.urls};
    for (uint64_t i = 1; i <= ZelListGetCount_ZelUrl(event.urls); ++i)
        f.urls.emplace_back(ZelListGetValue_ZelUrl(event.urls, i));
    std::lock_guard<std::mutex> lock(firedMutex);
    fired.push_back(f);
}

void entered(ZelDragEvent event)
{
    record("entered", event);
}
void movedTo(ZelDragEvent event)
{
    record("movedTo", event);
}
void completed(ZelDragEvent event)
{
    ZelDragEvent_retain(event);
    keptEvent = event;
    record("completed", event);
}
void exited(ZelDragEvent event)
{
    record("exited", event);
}

// Swaps under the lock, which empties fired and returns everything recorded since the previous
// call.
std::vector<Fired> takeFired()
{
    std::lock_guard<std::mutex> lock(firedMutex);
    std::vector<Fired> taken;
    taken.swap(fired);
    return taken;
}

/// A drag source on a connection of its own.
class DragSource
{
public:
    // Opens a second connection so the source is a separate X client; if XOpenDisplay fails it
    // returns early, isOpen reports false, and no other member may be used.
    explicit DragSource(Window target) : target(target)
    {
        display = XOpenDisplay(nullptr);
        if (!display)
            return;
        Window root = DefaultRootWindow(display);
        // A 1-by-1 window that only owns the selection and receives property and selection events.
        window = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display, window, PropertyChangeMask);
        // The atoms the protocol needs are interned once; atom() falls back to XInternAtom for any
        // other name.
        for (const char *name : {"XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave", "XdndDrop", "XdndFinished",
                                 "XdndSelection", "XdndTypeList", "XdndActionCopy", "text/uri-list", "text/plain",
                                 "UTF8_STRING", "STRING", "TEXT"})
            atoms[name] = XInternAtom(display, name, False);
        // A server time stamp, from a property change: the selection is owned from then on.
        XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>("source"), 6);
        // Blocks until the PropertyNotify for the change above arrives; its server time owns the
        // selection and seeds the time stamps of later positions and drops.
        XEvent event;
        XWindowEvent(display, window, PropertyChangeMask, &event);
        time = event.xproperty.time;
        XSetSelectionOwner(display, atoms["XdndSelection"], window, time);
        int x = 0, y = 0;
        Window child;
        // The target's (0, 0) in root coordinates, since XdndPosition carries root positions.
        XTranslateCoordinates(display, target, root, 0, 0, &x, &y, &child);
        contentLeft = x;
        contentTop = y;
        XFlush(display);
    }
    ~DragSource()
    {
        if (display)
            XCloseDisplay(display);
    }
    DragSource(const DragSource &) = delete;
    DragSource &operator=(const DragSource &) = delete;

    bool isOpen() const { return display != nullptr; }

    /// XdndEnter offering the types (more than three through XdndTypeList).
    void enter(const std::vector<const char *> &types)
    {
        std::vector<Atom> list;
        for (const char *type : types)
            list.push_back(atom(type));
        // XDND version 5 goes in the high byte; bit 0 is set below when the types do not fit in
        // three slots and must be read from XdndTypeList.
        long l1 = 5L << 24;
        if (list.size() > 3)
        {
            XChangeProperty(display, window, atom("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(list.data()), int(list.size()));
            l1 |= 1;
            list.clear();
        }
        // Pads to three slots with 0; after the clear above, all three are 0.
        list.resize(3, 0);
        send("XdndEnter", l1, long(list[0]), long(list[1]), long(list[2]));
    }
    /// XdndPosition at (x, y) of the window's content.
    void position(int x, int y)
    {
        // Root x goes in the high 16 bits and root y in the low 16; for example, content at root
        // (100, 50) and position(1023, 767) send (1123 << 16) | 817. Each message gets a time one
        // later than the last.
        send("XdndPosition", 0, long(((contentLeft + x) << 16) | (contentTop + y)), long(++time),
             long(atom("XdndActionCopy")));
    }
    void drop() { send("XdndDrop", 0, long(++time), 0, 0); }
    void leave() { send("XdndLeave", 0, 0, 0, 0); }

    /// Answers data requests and collects the replies that came.
    void service()
    {
        // XPending keeps this from blocking, so it can run inside the pump condition; selection
        // requests are answered and client messages kept in order as replies.
        while (XPending(display))
        {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionRequest)
                answer(event.xselectionrequest);
            else if (event.type == ClientMessage)
                replies.push_back(event.xclient);
        }
    }

    /// Pumps the event loop until `count` replies have come.
    bool awaitReplies(size_t count)
    {
        // Pumps the app's event loop and services the source on each turn, because the window's
        // replies only come as the main loop runs; returns whatever ZelWindowTest_pumpUntil
        // returns.
        return ZelWindowTest_pumpUntil([&] {
            service();
            return replies.size() >= count;
        });
    }

    Atom atom(const char *name) { return atoms.count(name) ? atoms[name] : XInternAtom(display, name, False); }

    std::string uriList;        // what a request for text/uri-list gets
    bool refuseRequests = false;
    int requests = 0;
    std::vector<XClientMessageEvent> replies;

private:
    // Every XDND message carries the source window in l[0]; the event goes straight to the target
    // with no event mask.
    void send(const char *type, long l1, long l2, long l3, long l4)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = atom(type);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(window);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent(display, target, False, NoEventMask, &event);
        XFlush(display);
    }

    // Counts every request, refused ones included. A text/uri-list request gets uriList written as
    // 8-bit data onto the requestor's property before the notify. Any other target, or any refused
    // request, gets property None.
    void answer(const XSelectionRequestEvent &request)
    {
        ++requests;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        if (!refuseRequests && request.target == atom("text/uri-list"))
        {
            XChangeProperty(display, request.requestor, request.property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(uriList.data()), int(uriList.size()));
            reply.xselection.property = request.property;
        }
        XSendEvent(display, request.requestor, False, NoEventMask, &reply);
        XFlush(display);
    }

    Display *display = nullptr;
    Window target = 0, window = 0;
    Time time = 0;
    int contentLeft = 0, contentTop = 0;
    std::map<std::string, Atom> atoms;
};

// The window's draw function, returning no surface, so nothing is drawn.
ZelIoSurfaceHolder drawNothing(void *)
{
    return nullptr;
}

class GraphicsWindowDrag : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped())
            return;
        ZelWindowTest_offMain([&] {
            window = ZelWindowOpenGl_make([](void *, float) {}, [](void *, float) {},
                                          [](void *, uint32_t, uint32_t) {}, drawNothing, nullptr);
            ZelRetain(window);
        });
        ASSERT_NE(window, nullptr);
        // Drops stages left over from before this test.
        takeFired();
    }

    void TearDown() override
    {
        if (window)
        {
            // Closing finishes asynchronously; TearDown pumps until the close callback has run, so
            // the next test starts with this window gone.
            std::atomic<bool> closed{false};
            ZelWindowTest_offMain([&] {
                ZelWindowOpenGl_close(window, [&] { closed = true; });
                ZelRelease(window);
            });
            ZelWindowTest_pumpUntil([&] { return closed.load(); });
        }
        takeFired();
        WindowTest::TearDown();
    }

    Window targetWindow() const { return window->nativeWindow()->x11Window(); }

    /// Whether a reply is an XdndStatus that accepts the drop with the copy action.
    bool accepts(DragSource &source, const XClientMessageEvent &reply)
    {
        // Accepts means an XdndStatus from this window with bit 0 of l[1] set and the copy action
        // in l[4]; refuses means bit 0 clear and no action.
        return reply.message_type == source.atom("XdndStatus") && Window(reply.data.l[0]) == targetWindow() &&
               (reply.data.l[1] & 1) && Atom(reply.data.l[4]) == source.atom("XdndActionCopy");
    }
    bool refuses(DragSource &source, const XClientMessageEvent &reply)
    {
        return reply.message_type == source.atom("XdndStatus") && !(reply.data.l[1] & 1) && reply.data.l[4] == 0;
    }

    ZelWindowOpenGl window = nullptr;
};

// A comment line, a URL with percent escapes, and one with localhost as its host, all ending in
// CRLF; the comment line must not become a URL.
const char *const twoFiles = "# dragged from a file manager\r\n"
                             "file:///tmp/zel%20drag%E2%9C%93/a%20b.txt\r\n"
                             "file://localhost/tmp/zel-drag/c.png\r\n";

// Builds the expected strings with the same normalization the window's URLs get; the retain and
// release around each ZelText and ZelUrl are balanced per path.
std::vector<std::string> normalized(const std::vector<const char *> &paths)
{
    std::vector<std::string> urls;
    for (const char *path : paths)
    {
        ZelText text = ZelText_make(path);
        ZelRetain(text);
        ZelUrl url = ZelUrl_normalize(text, ZelUrlNormalizeOption_none);
        ZelRetain(url);
        urls.emplace_back(url);
        ZelRelease(url);
        ZelRelease(text);
    }
    return urls;
}

}  // namespace

TEST_F(GraphicsWindowDrag, FilesDraggedOntoTheWindowFireEveryStage)
{
    ZelWindowReference_addDragCallbacks(window, entered, movedTo, completed, exited);
    DragSource source(targetWindow());
    ASSERT_TRUE(source.isOpen());
    source.uriList = twoFiles;
    const std::vector<std::string> urls = normalized({"/tmp/zel drag\u2713/a b.txt", "/tmp/zel-drag/c.png"});

    // Four types: the window reads them from the source's type list. The first position
    // waits for the data, then enters at the content's top-left pixel.
    source.enter({"text/plain", "UTF8_STRING", "STRING", "text/uri-list"});
    // The first position is answered only after the window has fetched the data.
    source.position(0, 0);
    ASSERT_TRUE(source.awaitReplies(1));
    EXPECT_TRUE(accepts(source, source.replies[0]));
    // By the expectations below, the top-left pixel maps to (-1, 0.75) and this one to (1, -0.75):
    // x spans -1 to 1 across the width, and y runs upward on the same scale.
    source.position(1023, 767);
    ASSERT_TRUE(source.awaitReplies(2));
    EXPECT_TRUE(accepts(source, source.replies[1]));
    source.drop();
    ASSERT_TRUE(source.awaitReplies(3));
    // XdndFinished carries the target in l[0], success in bit 0 of l[1], and the action performed
    // in l[2].
    const XClientMessageEvent &finished = source.replies[2];
    EXPECT_EQ(finished.message_type, source.atom("XdndFinished"));
    EXPECT_EQ(Window(finished.data.l[0]), targetWindow());
    EXPECT_EQ(finished.data.l[1] & 1, 1);
    EXPECT_EQ(Atom(finished.data.l[2]), source.atom("XdndActionCopy"));
    // Two positions and a drop, yet one request: the data is fetched once for each drag.
    EXPECT_EQ(source.requests, 1) << "the data is asked for once a drag";

    std::vector<Fired> stages = takeFired();
    // A completed drop fires no exited stage.
    ASSERT_EQ(stages.size(), 3u);
    struct Expected
    {
        const char *stage;
        float x, y;
    } expected[] = {{"entered", -1, 0.75f}, {"movedTo", 1, -0.75f}, {"completed", 1, -0.75f}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(stages[i].stage, expected[i].stage);
        EXPECT_NEAR(stages[i].x, expected[i].x, 1e-5) << expected[i].stage;
        EXPECT_NEAR(stages[i].y, expected[i].y, 1e-5) << expected[i].stage;
        EXPECT_EQ(stages[i].urls, urls) << expected[i].stage;
    }
    // While a trigger runs the window holds the list once; afterwards it holds nothing: the
    // lists of the stages no trigger kept are gone, the kept one is the trigger's alone.
    EXPECT_EQ(stages[0].countWhileFiring, 1);
    // Two, because completed retained the event before record read the count.
    EXPECT_EQ(stages[2].countWhileFiring, 2);
    // After the trigger returned, the window dropped its own reference, leaving only keptEvent's.
    EXPECT_EQ(ZelHeap_getReferenceCount(keptEvent.urls), 1);
    ZelDragEvent_release(keptEvent);

    // A second drag that leaves again: entered, then exited.
    source.replies.clear();
    source.enter({"text/uri-list"});
    source.position(10, 20);
    ASSERT_TRUE(source.awaitReplies(1));
    // XdndLeave gets no reply, so the wait is on the recorded stages instead.
    source.leave();
    ASSERT_TRUE(ZelWindowTest_pumpUntil([] {
        std::lock_guard<std::mutex> lock(firedMutex);
        return fired.size() >= 2;
    }));
    stages = takeFired();
    ASSERT_EQ(stages.size(), 2u);
    EXPECT_EQ(stages[0].stage, "entered");
    EXPECT_EQ(stages[1].stage, "exited");
    // The exited stage still carries the URLs fetched while the drag was over the window.
    EXPECT_EQ(stages[1].urls, urls);

    ZelWindowReference_removeDragCallbacks(window, entered, movedTo, completed, exited);
}

TEST_F(GraphicsWindowDrag, DragsWithoutFilesOrWithoutTriggersAreRefused)
{
    struct Case
    {
        const char *name;
        bool triggers;
        std::vector<const char *> types;
        const char *uriList;
        bool refuseRequests;
        // The text-only case expects 0 because the window never asks without text/uri-list; every
        // other case, even the one with no triggers, expects one request before the refusal.
        int requests;  // data requests the window makes
    } cases[] = {
        {"no triggers registered", false, {"text/uri-list"}, twoFiles, false, 1},
        {"text, no file names", true, {"text/plain", "UTF8_STRING"}, "", false, 0},
        {"URIs of no local file", true, {"text/uri-list"}, "http://example.com/a.png\r\nfile://elsewhere.invalid/b\r\n",
         false, 1},
        {"the source refuses the data", true, {"text/uri-list"}, twoFiles, true, 1},
    };
    // Each case has its own DragSource, so its connection, replies and request count start fresh;
    // triggers are registered only when the case asks for them.
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.triggers)
            ZelWindowReference_addDragCallbacks(window, entered, movedTo, completed, exited);
        DragSource source(targetWindow());
        ASSERT_TRUE(source.isOpen());
        source.uriList = c.uriList;
        source.refuseRequests = c.refuseRequests;
        source.enter(c.types);
        source.position(5, 5);
        ASSERT_TRUE(source.awaitReplies(1));
        EXPECT_TRUE(refuses(source, source.replies[0]));
        source.position(6, 6);
        ASSERT_TRUE(source.awaitReplies(2));
        EXPECT_TRUE(refuses(source, source.replies[1]));
        source.drop();
        ASSERT_TRUE(source.awaitReplies(3));
        EXPECT_EQ(source.replies[2].message_type, source.atom("XdndFinished"));
        // Bit 0 of l[1] clear: the drop was not performed.
        EXPECT_EQ(source.replies[2].data.l[1] & 1, 0);
        EXPECT_EQ(source.requests, c.requests);
        EXPECT_TRUE(takeFired().empty());
        // Called in every case, including the one that registered nothing.
        ZelWindowReference_removeDragCallbacks(window, entered, movedTo, completed, exited);
    }
}
