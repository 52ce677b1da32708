// The graphics window's full-screen and sizing operations.
//
// X11 has no full-screen spaces of their own: a window goes full screen by turning into a
// borderless window that covers its screen (with _NET_WM_STATE_FULLSCREEN for a window
// manager, when one runs), on the chosen monitor, without a mode switch.
#include <algorithm>
#include <cmath>

#include "floor/ZelModule.h"
#include "framework/app/ZelApp.h"
#include "floor/log/ZelRuntimeLog.h"
#include "library/ZelGraphicsWindow.h"
#include "library/ZelGraphicsWindowDelegate.h"
#include "library/ZelGraphicsWindowInternal.h"

ZEL_MODULE_LOG_NAME()

namespace {

/// Presentation options while a borderless full-screen window is main: hide the Dock (2)
/// and the menu bar (8).
constexpr uint64_t fullScreenPresentation = 10;

bool isOpen(ZelGraphicsWindow *window)
{
    std::vector<ZelGraphicsWindow *> windows = ZelGraphicsWindow_getOpenWindows();
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

}  // namespace

void ZelGraphicsWindow::setFullScreenPresentation(bool fullScreen)
{
    presentationOptions = fullScreen ? fullScreenPresentation : 0;
}

void ZelGraphicsWindow::setFullScreen(bool fullScreen, const std::optional<ZelWindowScreen> &onScreen)
{
    if (isFullScreen() == fullScreen)
        return;
    programmaticallyResizingWindow = true;
    if (fullScreen)
    {
        contentRectWhenWindowed = contentRectForFrameRect(frame());
        styleMaskWhenWindowed = styleMask();
        std::optional<ZelWindowScreen> current = screen();
        if (onScreen && (!current || current->number != onScreen->number))
            setFrameOrigin(ZelWindowCoordinates_centered(frame().size(), onScreen->frame).origin());
        std::optional<ZelWindowScreen> target = onScreen ? onScreen : screen();

        setFullScreenPresentation(true);
        ZelWindowSize ratio = contentAspectRatio();
        setStyleMask(ZelGraphicsWindowStyle_borderless);
        if (!ratio.isZero())
            setContentAspectRatio(ratio);
        if (target)
            setFrame(target->frame, true);
        nativeWindow()->setFullScreenState(true);
    }
    else
    {
        setFullScreenPresentation(false);
        ZelWindowSize ratio = contentAspectRatio();
        nativeWindow()->setFullScreenState(false);
        setStyleMask(styleMaskWhenWindowed);
        setTitle(titleBackup);
        if (!ratio.isZero())
            setContentAspectRatio(ratio);
        setFrame(frameRectForContentRect(contentRectWhenWindowed), true);
    }
    finishFullScreenTransition();
    updateFullScreenMenu();
}

void ZelGraphicsWindow::finishFullScreenTransition()
{
    programmaticallyResizingWindow = false;
    // The transition counts as a resize by the user.
    privateDelegate->windowDidResize();
    if (shouldGoFullscreen)
    {
        ZelGraphicsWindow *window = this;
        zel_dispatch_async(zel_dispatch_get_main_queue(), [window] {
            if (!isOpen(window) || !window->shouldGoFullscreen)
                return;
            std::optional<ZelWindowScreen> target = window->shouldGoFullscreen;
            window->shouldGoFullscreen.reset();
            window->setFullScreen(true, target);
        });
    }
}

void ZelGraphicsWindow::toggleFullScreen()
{
    setFullScreen(!isFullScreen(), std::nullopt);
}

void ZelGraphicsWindow::cancelOperation()
{
    setFullScreen(false, std::nullopt);
}

ZelWindowRect ZelGraphicsWindow::constrainFrameRect(ZelWindowRect frameRect,
                                                    const std::optional<ZelWindowScreen> &onScreen) const
{
    if (!constrainToScreen || !onScreen)
        return frameRect;
    // Keep the top edge (where the title bar is) within the screen's visible frame.
    const ZelWindowRect &visible = onScreen->visibleFrame;
    if (frameRect.maxY() > visible.maxY())
        frameRect.y = visible.maxY() - frameRect.height;
    return frameRect;
}

void ZelGraphicsWindow::setAspectRatio(uint32_t width, uint32_t height)
{
    width = std::max<uint32_t>(width, 5);
    height = std::max<uint32_t>(height, 5);
    ZelWindowSize ratio{double(width), double(height)};
    if (contentAspectRatio() == ratio)
        return;
    setContentAspectRatio(ratio);
    if (isFullScreen())
    {
        fireWindowTriggers();
        return;
    }

    double r = double(width) / double(height);
    ZelWindowRect live = liveFrame();
    ZelWindowSize size = ratio;
    if (userResizedWindow)
    {
        double liveWidth = contentRectForFrameRect(live).width;
        size = {liveWidth, liveWidth / r};
    }
    // Fit into the screen's visible area. (A window on no screen keeps the size: fitting it
    // into nothing would leave no window.)
    if (std::optional<ZelWindowScreen> s = screen())
    {
        ZelWindowRect visible = contentRectForFrameRect(s->visibleFrame);
        if (size.width > visible.width || size.height > visible.height)
        {
            if (visible.width / visible.height > r)
                size = {r * visible.height, visible.height};
            else
                size = {visible.width, visible.width / r};
        }
    }
    ZelWindowRect newFrame =
        ZelWindowCoordinates_resizedKeepingTopLeft(live, frameRectForContentRect({0, 0, size.width, size.height}).size());
    programmaticallyResizingWindow = true;
    setFrame(newFrame, true);
    programmaticallyResizingWindow = false;
    fireWindowTriggers();
}

void ZelGraphicsWindow::unlockAspectRatio()
{
    setContentAspectRatio({0, 0});
}

void ZelGraphicsWindow::scheduleResize(ZelWindowSize size)
{
    bool debug = ZelIsDebugEnabled();
    if (debug)
        ZelLogHere("Requested to resize to %gx%g points.", size.width, size.height);
    if (leftMouseDown)
    {
        if (debug)
            ZelLogHere("    The window is being dragged; deferring the resize.");
        pendingResize = size;
        return;
    }
    if (debug)
        ZelLogHere("    The window is not being dragged; resizing now.");
    setContentSize(size);
}
