/*
 * Handles one graphics window's notices on the main thread. A user resize is first clamped in
 * windowWillResize; windowDidResize then stores the new content size in the window's cached
 * rectangle, and the next windowWillResize compares against it to tell which dimension the user
 * dragged. The full-screen notices set the atomic full-screen flag, and the end of either
 * transition signals the process-wide transition semaphore only for transitions the window started
 * itself.
 */
#include "library/ZelGraphicsWindowDelegate.h"

#include <algorithm>

#include "floor/ZelModule.h"
#include "framework/app/ZelAppMenu.h"
#include "library/ZelGraphicsView.h"
#include "library/ZelGraphicsWindow.h"

ZEL_MODULE(ZelGraphicsWindowDelegate, "{\"title\":\"ZelGraphicsWindowDelegate\"}")

void ZelGraphicsWindowDelegate::windowWillClose()
{
    // A menu is put back only when one was saved; clearing it stops a later close from installing
    // it again.
    if (window->oldMenu)
    {
        ZelApp_setMenu(window->oldMenu);
        window->oldMenu = nullptr;
    }
    window->isClosed = true;
}

ZelWindowSize ZelGraphicsWindowDelegate::windowWillResize(ZelWindowSize proposedFrameSize)
{
    if (!window)
        return {};
    // The proposed frame becomes a content rectangle, so that the limits apply to the content and
    // not to the borders and title bar.
    ZelWindowRect content = window->contentRectForFrameRect({0, 0, proposedFrameSize.width, proposedFrameSize.height});
    // A locked aspect ratio follows the dimension that moved more; a window manager would
    // have kept it while the user dragged.
    ZelWindowSize ratio = window->contentAspectRatio();
    if (!ratio.isZero() && ratio.width > 0 && ratio.height > 0)
    {
        ZelWindowRect current = window->contentRectCached;  // the size before this resize
        double r = ratio.width / ratio.height;
        // Example: cached content 400 x 300, ratio 4:3, proposed content 500 x 310. The width
        // moved 100 and the height 10, so the height becomes 500 / (4/3) = 375. On a tie the width
        // leads.
        if (std::abs(content.width - current.width) >= std::abs(content.height - current.height))
            content.height = content.width / r;
        else
            content.width = content.height * r;
    }
    // The minimum comes after the ratio, so at the minimum the ratio gives way: at 16:1 and width
    // 40 the height of 2.5 becomes 5.
    content.width = std::max(content.width, ZelGraphicsWindowMinSize);
    content.height = std::max(content.height, ZelGraphicsWindowMinSize);
    return window->frameRectForContentRect(content).size();
}

void ZelGraphicsWindowDelegate::windowDidResize()
{
    // Resizes the window makes itself leave userResizedWindow as it was and fire no triggers.
    if (!window->programmaticallyResizingWindow)
    {
        window->userResizedWindow = true;
        window->fireWindowTriggers();
    }
    ZelWindowRect content = window->contentRectForFrameRect(window->frame());
    // Only the size is kept (the origin is zeroed); windowWillResize reads it as the size before
    // the next resize.
    window->contentRectCached = {0, 0, content.width, content.height};
}

void ZelGraphicsWindowDelegate::windowWillEnterFullScreen()
{
    window->isInMacFullScreenMode = true;
}

void ZelGraphicsWindowDelegate::windowDidEnterFullScreen()
{
    // Clearing the flag before finishing means each started transition signals the semaphore once.
    if (window->programmaticallyTransitioningFullScreen)
    {
        zel_dispatch_semaphore_signal(ZelGraphicsWindow_fullScreenTransitionSemaphore());
        window->programmaticallyTransitioningFullScreen = false;
        window->finishFullScreenTransition();
    }
}

void ZelGraphicsWindowDelegate::windowWillExitFullScreen()
{
    window->isInMacFullScreenMode = false;
}

void ZelGraphicsWindowDelegate::windowDidExitFullScreen()
{
    // Leaving full screen ends the same way as entering it.
    windowDidEnterFullScreen();
}

void ZelGraphicsWindowDelegate::windowDidMove()
{
    // The triggers may be set or cleared from any thread, so each is read atomically and fires
    // only when set.
    if (window->updatedWindow.load())
        window->fireUpdatedWindowTrigger();
    if (window->showedWindow.load() && !window->programmaticallyResizingWindow)
        window->fireShowedWindowTrigger();
}
