#include "platform/events/ZelWindowHooks.h"

#include <mutex>

namespace {

std::mutex lock;
ZelWindowHooks installed{};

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
