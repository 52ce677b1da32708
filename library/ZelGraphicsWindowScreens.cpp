// Screens as graphics windows see them (monitors of the window system), matched with screen
// values; the answers that window references give about windows, and the window facts that
// the keyboard and mouse listeners and the screens ask for (platform/events/ZelWindowHooks.h).
#include <X11/Xlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "floor/ZelModule.h"
#include "library/ZelGraphicsView.h"
#include "library/ZelGraphicsWindow.h"
#include "library/ZelGraphicsWindowInternal.h"
#include "library/ZelGraphicsLayer.h"
#include "platform/events/ZelWindowHooks.h"
#include "type/list/ZelList_ZelScreen.h"

ZEL_MODULE_LOG_NAME()

namespace {

/// A screen value's bounds in root coordinates.
ZelWindowRect rootBoundsOf(const ZelScreen &screen, ZelWindowRect primaryRoot)
{
    // Only the corner is converted from the screen value's top-left-origin space into root
    // coordinates. The size passes through unchanged, so a 1920x1080 screen value stays 1920x1080.
    ZelWindowPoint topLeft = ZelWindowCoordinates_topLeftToRoot(
        {double(screen.topLeft.x), double(screen.topLeft.y)}, primaryRoot);
    return {topLeft.x, topLeft.y, double(screen.width), double(screen.height)};
}

// The area the two rectangles share, used below to rank monitors against screen values and screen
// values against monitors.
double overlapArea(ZelWindowRect a, ZelWindowRect b)
{
    ZelWindowRect overlap = ZelWindowCoordinates_intersection(a, b);
    return overlap.width * overlap.height;
}

/// The monitor with the most of `rootBounds`.
std::optional<ZelWindowScreen> monitorAt(const std::vector<ZelWindowScreen> &screens, ZelWindowRect rootBounds)
{
    // An exact match of root frames wins at once; otherwise the largest shared area wins. The
    // strict comparison keeps the earlier monitor on a tie and picks none when nothing overlaps.
    // Example: sharing 400000 square points with the first monitor and 600000 with the second
    // picks the second.
    std::optional<ZelWindowScreen> best;
    double bestArea = 0;
    for (const ZelWindowScreen &s : screens)
    {
        if (s.rootFrame == rootBounds)
            return s;
        double area = overlapArea(s.rootFrame, rootBounds);
        if (area > bestArea)
        {
            bestArea = area;
            best = s;
        }
    }
    return best;
}

/// The rule of a screen value over the monitors, for when no display source is installed.
std::optional<ZelWindowScreen> monitorByRule(const std::vector<ZelWindowScreen> &screens, const ZelScreen &screen)
{
    // With no monitors every type gives none, Primary and Active included.
    if (screens.empty())
        return std::nullopt;
    switch (screen.type)
    {
    // Primary and Secondary follow the window system's order: the first and second monitor listed.
    case ZelScreenType_Primary:
        return screens.front();
    case ZelScreenType_Secondary:
        if (screens.size() < 2)
            return std::nullopt;
        return screens[1];
    // The output number is compared, as a signed 64-bit value, with the screen value's id.
    case ZelScreenType_MatchId:
        for (const ZelWindowScreen &s : screens)
            if (int64_t(s.number) == screen.id)
                return s;
        return std::nullopt;
    // A name matches when it occurs anywhere in the monitor's name; a null name matches the first
    // monitor.
    case ZelScreenType_MatchName:
        for (const ZelWindowScreen &s : screens)
            if (!screen.name || s.name.find(screen.name) != std::string::npos)
                return s;
        return std::nullopt;
    // Active, and any type not handled above: the screen of the first open window, in creation
    // order, that is main and on a screen. Failing that, the first monitor.
    case ZelScreenType_Active:
    default:
        for (ZelGraphicsWindow *window : ZelGraphicsWindow_getOpenWindows())
            if (window->isMainWindow())
                if (std::optional<ZelWindowScreen> s = window->screen())
                    return s;
        return screens.front();
    }
}

class ReferenceAnswers : public ZelWindowReferenceWindows
{
public:
    // The caller owns the strdup copy and frees it with free.
    char *copyTitle(ZelWindowReference window) override { return strdup(window->title().c_str()); }

    void getContentSize(ZelWindowReference window, int64_t *width, int64_t *height, float *scale) override
    {
        // The pixel size comes from the cached content rect, and the reported scale is the cached
        // backing factor.
        ZelWindowRect pixels = ZelWindowCoordinates_toBacking(window->contentRectCached, window->backingScaleFactor());
        *width = int64_t(pixels.width);
        *height = int64_t(pixels.height);
        *scale = window->backingScaleFactorCached;
    }

    ZelPoint2d getPosition(ZelWindowReference window) override
    {
        // The position is the content's top-left, not the frame's, in global top-left coordinates
        // flipped against the primary screen's height.
        ZelWindowRect content = window->contentRectForFrameRect(window->frame());
        ZelWindowPoint topLeft = ZelWindowCoordinates_globalTopLeft(content, getFirstScreenHeight());
        return ZelPoint2d_make(float(topLeft.x), float(topLeft.y));
    }

    double getFirstScreenHeight() override { return ZelWindowSystem_getPrimaryRootFrame().height; }

    bool isFocused(ZelWindowReference window) override { return window->isMainWindow(); }

    bool isFullScreen(ZelWindowReference window) override { return window->isFullScreen(); }

    // A window on no screen answers with the value made from a null JSON; otherwise it answers
    // with its monitor's realized screen value.
    ZelScreen getScreen(ZelWindowReference window) override
    {
        std::optional<ZelWindowScreen> s = window->screen();
        if (!s)
            return ZelScreen_makeFromJson(nullptr);
        return ZelGraphicsWindow_screenValueForScreen(*s);
    }

    void addDragCallbacks(ZelWindowReference window, ZelWindowReferenceDragTrigger entered,
                          ZelWindowReferenceDragTrigger movedTo, ZelWindowReferenceDragTrigger completed,
                          ZelWindowReferenceDragTrigger exited) override
    {
        // Registration and removal go to the drag module's hooks; when the matching hook is not
        // installed, the call does nothing.
        if (auto add = ZelGraphicsWindow_getDragHooks().add)
            add(window, entered, movedTo, completed, exited);
    }

    void removeDragCallbacks(ZelWindowReference window, ZelWindowReferenceDragTrigger entered,
                             ZelWindowReferenceDragTrigger movedTo, ZelWindowReferenceDragTrigger completed,
                             ZelWindowReferenceDragTrigger exited) override
    {
        if (auto remove = ZelGraphicsWindow_getDragHooks().remove)
            remove(window, entered, movedTo, completed, exited);
    }
};

// Maps a listener's opaque pointer back to a window only when that window is in the open list and
// not closed. Anything else gives null, so the hooks below act only on live windows.
ZelGraphicsWindow *openWindow(void *pointer)
{
    for (ZelGraphicsWindow *window : ZelGraphicsWindow_getOpenWindows())
        if (window == pointer && !window->isClosed)
            return window;
    return nullptr;
}

bool getFacts(void *pointer, ZelWindowFacts *facts)
{
    ZelGraphicsWindow *window = openWindow(pointer);
    // Gives false for an unknown pointer or a null record. The record is zeroed first, so unset
    // fields read zero: the viewport's left and top before the first frame, and every screen field
    // for a window on no screen.
    if (!window || !facts)
        return false;
    *facts = ZelWindowFacts{};
    facts->isKeyWindow = window->isMainWindow();
    facts->isFullScreen = window->isFullScreen();
    ZelWindowRect content = window->nativeWindow()->knownContentRect();
    facts->contentLeft = content.x;
    facts->contentTop = content.y;
    facts->contentWidth = content.width;
    facts->contentHeight = content.height;
    // The view keeps the viewport in drawable pixels from the bottom-left corner once a frame
    // has been drawn; before, the whole content.
    facts->viewportWidth = content.width;
    facts->viewportHeight = content.height;
    // Backing pixels become points through the window's scale factor. They are then flipped within
    // the content height, so the viewport's top is measured down from the content's top.
    if (!window->layer()->firstFrame)
    {
        double scale = window->backingScaleFactor();
        ZelWindowRect v = ZelWindowCoordinates_flipWithin(
            ZelWindowCoordinates_fromBacking(window->contentView()->viewport, scale), content.height);
        facts->viewportLeft = v.x;
        facts->viewportTop = v.y;
        facts->viewportWidth = v.width;
        facts->viewportHeight = v.height;
    }
    if (std::optional<ZelWindowScreen> screen = window->screen())
    {
        facts->screenLeft = screen->rootFrame.x;
        facts->screenTop = screen->rootFrame.y;
        facts->screenWidth = screen->rootFrame.width;
        facts->screenHeight = screen->rootFrame.height;
    }
    return true;
}

// The first window, in creation order, that is open, not closed and main; null when there is none.
void *getKeyWindow(void)
{
    for (ZelGraphicsWindow *window : ZelGraphicsWindow_getOpenWindows())
        if (!window->isClosed && window->isMainWindow())
            return window;
    return nullptr;
}

/// The top-level X window (a child of the root) that holds `window`: itself without a window
/// manager, the manager's frame with one.
Window topLevelOf(Display *display, Window window)
{
    // Climbs parent links until the parent is the root or none. A failed query, or 16 levels, ends
    // the climb with the window reached so far.
    for (int depth = 0; depth < 16; ++depth)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return window;
        // Only the parent is used, so the children list XQueryTree allocates is freed at once.
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            return window;
        window = parent;
    }
    return window;
}

// x and y are compared with each window's known content rect, so they must be in the same
// coordinates.
void *getGraphicsWindowAt(double x, double y)
{
    Display *display = ZelWindowSystem_getX11Display();
    if (!display)
        return nullptr;
    std::vector<ZelGraphicsWindow *> candidates;
    for (ZelGraphicsWindow *window : ZelGraphicsWindow_getOpenWindows())
    {
        if (window->isClosed || !window->nativeWindow()->isVisible())
            continue;
        ZelWindowRect c = window->nativeWindow()->knownContentRect();
        // The right and bottom edges count as inside. For a left of 100 and a maxX() of 300, the x
        // values 100, 300 and 300.5 all hit.
        if (x >= c.x && x < c.maxX() + 1 && y >= c.y && y < c.maxY() + 1)
            candidates.push_back(window);
    }
    // No candidate gives null, and one candidate gives that window without asking X for the
    // stacking order.
    if (candidates.size() < 2)
        return candidates.empty() ? nullptr : candidates.front();
    // The topmost: the root's children come bottom first.
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return candidates.back();
    ZelGraphicsWindow *topmost = nullptr;
    // Walks the root's children from the top of the stack down. It stops at the first child that
    // is the top-level X window of some candidate.
    for (unsigned i = count; i-- > 0 && !topmost;)
        for (ZelGraphicsWindow *window : candidates)
            if (topLevelOf(display, window->nativeWindow()->x11Window()) == children[i])
            {
                topmost = window;
                break;
            }
    if (children)
        XFree(children);
    // When the query fails or no candidate's top-level window is among the root's children, the
    // candidate made last is taken.
    return topmost ? topmost : candidates.back();
}

bool isResizing(void)
{
    // X tells a client nothing of a resize while the window manager drags an edge.
    return false;
}

// Touch triggers reach the content view of a live window only; a pointer that names none is
// ignored, both when adding and when removing.
void addTouchTriggers(void *pointer, const ZelTouchTriggers &triggers)
{
    if (ZelGraphicsWindow *window = openWindow(pointer))
        window->contentView()->addTouchesMovedTrigger(triggers.touchesMoved, triggers.zoomed, triggers.swipedLeft,
                                                      triggers.swipedRight);
}

void removeTouchTriggers(void *pointer, const ZelTouchTriggers &triggers)
{
    if (ZelGraphicsWindow *window = openWindow(pointer))
        window->contentView()->removeTouchesMovedTrigger(triggers.touchesMoved, triggers.zoomed,
                                                         triggers.swipedLeft, triggers.swipedRight);
}

}  // namespace

// Without a display source, an unrealized value is resolved by its rule over the monitors. In
// every other case it is realized first and matched to a monitor by bounds; a failed or unrealized
// realization gives none.
std::optional<ZelWindowScreen> ZelGraphicsWindow_screenForScreenValue(ZelScreen screen)
{
    std::vector<ZelWindowScreen> screens = ZelWindowSystem_getScreens();
    if (!ZelScreen_getDisplaySource() && !screen.isRealized)
        return monitorByRule(screens, screen);
    ZelScreen realized{};
    if (!ZelScreen_realize(screen, &realized))
        return std::nullopt;
    std::optional<ZelWindowScreen> found;
    if (realized.isRealized)
    {
        ZelWindowRect bounds = rootBoundsOf(realized, ZelWindowSystem_getPrimaryRootFrame());
        found = monitorAt(screens, bounds);
        if (!found)
        {
            // A display the window system does not list: go by the screen value's bounds.
            ZelWindowScreen s;
            // A synthesized monitor: its number comes from the id, its name is empty when there is
            // none, and its frame and visible frame are both the bounds in global coordinates.
            s.number = uint64_t(realized.id);
            s.name = realized.name ? realized.name : "";
            s.rootFrame = bounds;
            s.frame = s.visibleFrame = ZelWindowCoordinates_rootToGlobal(bounds, ZelWindowSystem_getPrimaryRootFrame());
            found = s;
        }
    }
    // Released on every path past a successful realization; the optional holds its own copy of the
    // monitor.
    ZelScreen_release(realized);
    return found;
}

ZelScreen ZelGraphicsWindow_screenValueForScreen(const ZelWindowScreen &monitor)
{
    ZelWindowRect primaryRoot = ZelWindowSystem_getPrimaryRootFrame();
    if (ZelScreenDisplaySource *source = ZelScreen_getDisplaySource())
        if (ZelList_ZelScreen list = source->getList())
        {
            // The list is retained while it is read and released before returning. Its entries are
            // indexed from 1 to the count.
            ZelList_ZelScreen_retain(list);
            ZelScreen best{};
            double bestArea = 0;
            bool found = false;
            for (uint64_t i = 1, n = ZelListGetCount_ZelScreen(list); i <= n; ++i)
            {
                ZelScreen s = ZelListGetValue_ZelScreen(list, i);
                double area = overlapArea(rootBoundsOf(s, primaryRoot), monitor.rootFrame);
                // The largest shared area wins. The strict comparison keeps the first screen on a
                // tie and skips screens that share nothing, so with no overlap at all the fallback
                // below is built.
                if (area > bestArea)
                {
                    bestArea = area;
                    best = s;
                    found = true;
                }
            }
            if (found)
                best.name = ZelText_make(best.name);
            ZelList_ZelScreen_release(list);
            if (found)
                return best;
        }
    // The fallback is a realized MatchId value. It carries the monitor's output number, its
    // top-left converted from root coordinates against the primary root frame, its root size, and
    // 72 dots per inch both ways.
    ZelScreen s{};
    s.type = ZelScreenType_MatchId;
    s.id = int64_t(monitor.number);
    s.glDisplayMask = -1;
    s.name = ZelText_make(monitor.name.c_str());
    s.isRealized = true;
    ZelWindowPoint topLeft = ZelWindowCoordinates_rootToTopLeft(monitor.rootFrame.origin(), primaryRoot);
    s.topLeft = ZelPoint2d_make(float(topLeft.x), float(topLeft.y));
    s.width = int64_t(monitor.rootFrame.width);
    s.height = int64_t(monitor.rootFrame.height);
    s.dpiHorizontal = s.dpiVertical = 72;
    return s;
}

void ZelGraphicsWindow_installAnswers(void)
{
    // The static's initializer runs only on the first call, so the answers and the listeners'
    // hooks are installed once however often this is called. The answers object is never deleted.
    static ReferenceAnswers *answers = [] {
        auto *a = new ReferenceAnswers;
        ZelWindowReference_setWindows(a);
        ZelWindowHooks hooks{};
        hooks.getFacts = getFacts;
        hooks.getKeyWindow = getKeyWindow;
        hooks.getGraphicsWindowAt = getGraphicsWindowAt;
        hooks.isResizing = isResizing;
        hooks.addTouchTriggers = addTouchTriggers;
        hooks.removeTouchTriggers = removeTouchTriggers;
        ZelWindowHooks_install(hooks);
        return a;
    }();
    (void)answers;
}
