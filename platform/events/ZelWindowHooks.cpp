/*
 * Keeps the window layer's hooks in a single mutex-guarded global. Each wrapper copies the hooks
 * under the lock, then calls outside it, giving a default answer when a hook or window is missing.
 * Also maps content-view points to viewport-centred Zel coordinates.
 */
#include "platform/events/ZelWindowHooks.h"

#include <cmath>
#include <mutex>

namespace {

std::mutex lock;
// Value-initialised, so every hook is NULL until ZelWindowHooks_install runs.
ZelWindowHooks installed{};

// Returns a copy, so hooks run without the lock held and may themselves install hooks.
ZelWindowHooks current()
{
    std::lock_guard<std::mutex> guard(lock);
    return installed;
}

}  // namespace

void ZelWindowHooks_install(const ZelWindowHooks &hooks)
{
    std::lock_guard<std::mutex> guard(lock);
    installed = hooks;
}

bool ZelWindowHooks_getFacts(void *window, ZelWindowFacts *facts)
{
    // Facts are zeroed first, so a missing hook, a NULL window or a failing hook all leave zeros.
    ZelWindowHooks hooks = current();
    *facts = ZelWindowFacts{};
    return window && hooks.getFacts && hooks.getFacts(window, facts);
}

void *ZelWindowHooks_getKeyWindow(void)
{
    ZelWindowHooks hooks = current();
    return hooks.getKeyWindow ? hooks.getKeyWindow() : nullptr;
}

void *ZelWindowHooks_getGraphicsWindowAt(double x, double y)
{
    ZelWindowHooks hooks = current();
    return hooks.getGraphicsWindowAt ? hooks.getGraphicsWindowAt(x, y) : nullptr;
}

bool ZelWindowHooks_isResizing(void)
{
    ZelWindowHooks hooks = current();
    return hooks.isResizing && hooks.isResizing();
}

void ZelWindowHooks_addTouchTriggers(void *window, const ZelTouchTriggers &triggers)
{
    ZelWindowHooks hooks = current();
    if (window && hooks.addTouchTriggers)
        hooks.addTouchTriggers(window, triggers);
}

void ZelWindowHooks_removeTouchTriggers(void *window, const ZelTouchTriggers &triggers)
{
    ZelWindowHooks hooks = current();
    if (window && hooks.removeTouchTriggers)
        hooks.removeTouchTriggers(window, triggers);
}

void ZelWindowFacts_viewToZel(const ZelWindowFacts &facts, double x, double y, double *zelX, double *zelY)
{
    double ox = facts.viewportLeft;
    // Converts the top-down viewportTop into an offset from the content's bottom. For example,
    // contentHeight 600, viewportTop 50 and height 500 give oy = 50.
    double oy = facts.contentHeight - (facts.viewportTop + facts.viewportHeight);
    // Example: with w = 101 and ox = 0, x = 0 gives (0 − 100)/100 = −1 and x = 100 gives +1. The y
    // value is scaled by h/w, so both axes share x's unit.
    double w = facts.viewportWidth, h = facts.viewportHeight;
    // A viewport of one point (or none) would divide by zero: it reads as the centre.
    double wSpan = w > 1 ? w - 1 : 1, hSpan = h > 1 ? h - 1 : 1;
    *zelX = (2 * (x - ox) - (w - 1)) / wSpan;
    *zelY = (2 * (y - oy) - (h - 1)) / hSpan * (w > 0 ? h / w : 0);
}

bool ZelWindowFacts_windowToZel(const ZelWindowFacts &facts, double x, double y, double *zelX, double *zelY)
{
    // Half away from zero, as the platform rounds positions.
    double vx = std::round(x), vy = std::round(y - 1);
    ZelWindowFacts_viewToZel(facts, vx, vy, zelX, zelY);
    // The Zel outputs are written even for a point outside the content area.
    return vx >= 0 && vx < facts.contentWidth && vy >= 0 && vy < facts.contentHeight;
}
