/*
 * Opens, drives and closes graphics windows for callers on composition threads by forwarding each
 * call to the main thread. Making, setting properties and closing wait for the main thread, so
 * their lambdas capture locals by reference; aspect-ratio changes are queued and return at once,
 * so they capture by value and first check that the window is still among the open windows. A made
 * window is registered as a heap value with ZelWindowOpenGl_destroy as its destructor and as a
 * window reference, and is deleted on the main thread. Closing retains the window across its
 * fade-out and releases it when the close finishes.
 */
#include "library/ZelWindow.h"

#include <algorithm>
#include <cstdlib>

#include "floor/ZelModule.h"
#include "framework/app/ZelApp.h"
#include "framework/runtime/ZelCompositionRuntime.h"
#include "framework/window/ZelWindowSystem.h"
#include "library/ZelGraphicsWindowInternal.h"

ZEL_MODULE(ZelWindow, "{\"title\":\"ZelWindow\"}")

namespace {

// A linear search of the open windows, so a queued call does nothing for a window that has been
// closed in the meantime.
bool isOpen(ZelGraphicsWindow *window)
{
    std::vector<ZelGraphicsWindow *> windows = ZelGraphicsWindow_getOpenWindows();
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

}  // namespace

ZelWindowOpenGl ZelWindowOpenGl_make(ZelGraphicsLayerInitCallback init, ZelGraphicsLayerUpdateBackingCallback updateBacking,
                                     ZelGraphicsLayerResizeCallback resize, ZelGraphicsLayerDrawCallback draw,
                                     void *userData)
{
    ZelWindowSystem_install();
    // The calling thread's composition state is copied so the main thread can install it while the
    // window is made, and so the window learns which composition it belongs to; 0 marks a window
    // made outside any composition.
    void *compositionState = zelCopyCompositionStateFromThreadLocalStorage();
    ZelGraphicsWindow *window = nullptr;
    ZelApp_executeOnMainThread([&] {
        if (compositionState)
            zelAddCompositionStateToThreadLocalStorage(compositionState);
        ZelApp_init(true);
        window = ZelGraphicsWindow::make(init, updateBacking, resize, draw, userData);
        if (window)
        {
            window->compositionUid = compositionState ? zelGetCompositionUniqueIdentifier(compositionState) : 0;
            // Starts fully transparent so the animation to 1 below fades the window in.
            window->setAlphaValue(0);
            if (ZelApp_splashWindow)
                window->orderBelow((unsigned long)(uintptr_t)ZelApp_splashWindow);
            else
                window->orderFront();
            window->makeKeyWindow();
            window->animateAlphaValue(1, ZelApp_windowFadeSeconds, nullptr);
        }
        if (compositionState)
            zelRemoveCompositionStateFromThreadLocalStorage();
    });
    // Freed after the main-thread work has finished, since ZelApp_executeOnMainThread waits.
    free(compositionState);
    if (!window)
        return nullptr;
    ZelRegister(window, ZelWindowOpenGl_destroy, "window");
    ZelWindowReference_registerWindow(window);
    return window;
}

void ZelWindowOpenGl_destroy(void *pointer)
{
    auto *window = static_cast<ZelGraphicsWindow *>(pointer);
    ZelApp_executeOnMainThread([window] {
        // Unregistered before delete so the reference table never holds a freed window.
        ZelWindowReference_unregisterWindow(window);
        delete window;
    });
}

void ZelWindowOpenGl_enableTriggers(ZelWindowOpenGl window, ZelGraphicsWindowUpdatedWindowTrigger updatedWindow)
{
    if (window)
        window->enableUpdatedWindowTrigger(updatedWindow);
}

void ZelWindowOpenGl_enableTriggers_deprecated(ZelWindowOpenGl window, ZelGraphicsWindowShowedWindowTrigger showedWindow,
                                               ZelGraphicsWindowRequestedFrameTrigger requestedFrame)
{
    if (window)
        window->enableShowedWindowTrigger(showedWindow, requestedFrame);
}

void ZelWindowOpenGl_disableTriggers(ZelWindowOpenGl window)
{
    if (window)
        window->disableTriggers();
}

void ZelWindowOpenGl_redraw(ZelWindowOpenGl window)
{
    if (window)
        window->draw();
}

void ZelWindowOpenGl_setProperties(ZelWindowOpenGl window, ZelList_ZelWindowProperty properties)
{
    if (!window)
        return;
    ZelApp_executeOnMainThread([&] { window->setProperties(properties); });
}

void ZelWindowOpenGl_setAspectRatio(ZelWindowOpenGl window, uint32_t width, uint32_t height)
{
    if (!window)
        return;
    // window, width and height are captured by value because this returns before the block runs.
    zel_dispatch_async(zel_dispatch_get_main_queue(), [window, width, height] {
        if (isOpen(window))
            window->setAspectRatio(width, height);
    });
}

void ZelWindowOpenGl_unlockAspectRatio(ZelWindowOpenGl window)
{
    if (!window)
        return;
    zel_dispatch_async(zel_dispatch_get_main_queue(), [window] {
        if (isOpen(window))
            window->unlockAspectRatio();
    });
}

void ZelWindowOpenGl_close(ZelWindowOpenGl window, std::function<void()> completion)
{
    if (!window)
    {
        // Even without a window the completion still runs, later and on the main queue, as it does
        // for a real close.
        if (completion)
            zel_dispatch_async(zel_dispatch_get_main_queue(), std::move(completion));
        return;
    }
    ZelRetain(window);  // the window outlives the fade
    ZelApp_executeOnMainThread([&] {
        // The completion moves into the finishing block, which runs either at once or when the
        // fade-out ends; it runs after the release and does not use the window.
        std::function<void()> finish = [window, completion = std::move(completion)] {
            window->close();
            ZelWindowReference_releaseUnreadJson(window);
            ZelRelease(window);
            if (completion)
                completion();
        };
        // A full-screen window closes at once, without the fade.
        if (window->isFullScreen())
            finish();
        else
            window->animateAlphaValue(0, ZelApp_windowFadeSeconds, std::move(finish));
    });
}
