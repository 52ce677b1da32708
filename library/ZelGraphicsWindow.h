#pragma once
// ZelGraphicsWindow: the window in which a composition's rendered output is shown (the
// projector window and the control window are two of them). A top-level X11 window made
// through GLFW (ZelNativeWindow), whose content view is a ZelGraphicsView backed by a
// ZelGraphicsLayer that draws the frames, and whose notices go to a ZelGraphicsWindowDelegate.
// Node classes reach it through the plain interface of library/ZelWindow.h; the window object
// is also the window's ZelWindowReference.
//
// Every method runs on the main thread unless its comment says otherwise.
//
// Geometry follows one model (framework/window/ZelWindowCoordinates.h): frames, content
// rectangles and screen frames are in the global space (origin at the primary screen's
// bottom-left corner, y upward), in points. The window's own frame changes are reported to
// its delegate at once, as they are made; changes from elsewhere (a window manager, another
// client) arrive as X configure notices.
//
// Without a window manager the 5 x 5 minimum content size and the locked aspect ratio are
// applied here to resizes that come from elsewhere, and the window takes the input focus
// itself.
//
// What other modules may call from any thread: draw, enableUpdatedWindowTrigger,
// enableShowedWindowTrigger, disableTriggers, isFullScreen, and the window-reference
// functions (type/ZelWindowReference.h), which hop to the main thread. The keyboard and mouse
// listeners and the screens learn about windows through the window hooks
// (platform/events/ZelWindowHooks.h), which the first window installs; the key and pointer
// events they monitor name the window object as their window.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/app/ZelAppMenu.h"
#include "framework/window/ZelNativeWindow.h"
#include "library/ZelAlphaAnimation.h"
#include "library/ZelGraphicsLayer.h"
#include "type/ZelCursor.h"
#include "type/ZelScreen.h"
#include "type/ZelWindowProperty.h"
#include "type/ZelWindowReference.h"
#include "type/list/ZelList_ZelWindowProperty.h"

class ZelGraphicsView;
class ZelGraphicsWindowDelegate;

/// The value the updated-window trigger carries: a rendered-layers record bound to the window.
typedef struct _ZelRenderedLayers *ZelRenderedLayers;
typedef void (*ZelGraphicsWindowUpdatedWindowTrigger)(ZelRenderedLayers renderedLayers);
typedef void (*ZelGraphicsWindowShowedWindowTrigger)(ZelWindowReference window);
typedef void (*ZelGraphicsWindowRequestedFrameTrigger)(double seconds);

/// The smallest content width and height, in points.
constexpr double ZelGraphicsWindowMinSize = 5;

/// Style bits: titled 1, closable 2, miniaturizable 4, resizable 8; 0 is borderless.
enum : uint64_t
{
    ZelGraphicsWindowStyle_borderless = 0,
    ZelGraphicsWindowStyle_titled = 1,
    ZelGraphicsWindowStyle_closable = 2,
    ZelGraphicsWindowStyle_miniaturizable = 4,
    ZelGraphicsWindowStyle_resizable = 8,
};

/// Menu tags: the View menu, its full-screen item, and the File menu's recording item.
enum
{
    ZelGraphicsWindowMenuTag_view = 1000,
    ZelGraphicsWindowMenuTag_fullScreen = 1001,
    ZelGraphicsWindowMenuTag_file = 1002,
    ZelGraphicsWindowMenuTag_recording = 1003,
};

/// Makes the value for the updated-window trigger: a new empty rendered-layers record whose
/// window is set (ZelRenderedLayers_makeEmpty and ZelRenderedLayers_setWindow) unless another
/// maker is installed; NULL puts that one back.
typedef ZelRenderedLayers (*ZelGraphicsWindowRenderedLayersMaker)(ZelWindowReference window);
void ZelGraphicsWindow_setRenderedLayersMaker(ZelGraphicsWindowRenderedLayersMaker maker);

/// Window recording (Control+Alt+E). `start` begins a movie of the window at the path (NULL
/// when it can't); `saveImage` hands it each frame the layer draws (on the drawing queue);
/// `finish` ends the movie; `free` lets the recorder go; `promptToSave` offers the movie to the
/// user (NULL: its path is logged). Any hook may be NULL. The window recorder
/// (library/ZelWindowRecorder.h) fills them unless others are installed: it writes the movie,
/// and the "Save Movie" panel asks where it goes; where no panel can be shown the recorder
/// moves it to the videos folder itself.
struct ZelGraphicsWindowRecorderHooks
{
    void *(*start)(ZelGraphicsWindow *window, const char *moviePath);
    void (*saveImage)(void *recorder, ZelIoSurfaceHolder surface);
    void (*finish)(void *recorder);
    void (*free)(void *recorder);
    void (*promptToSave)(ZelGraphicsWindow *window, const char *moviePath);
};
/// Installs recording hooks (copied); NULL installs the window recorder's again.
void ZelGraphicsWindow_setRecorderHooks(const ZelGraphicsWindowRecorderHooks *hooks);

/// Drag and drop: `initDrag` runs when a window is made (the hooks keep their state in the
/// window's `dragState`), `finiDrag` when it is freed; `add` and `remove` register the four
/// stage triggers; `dragged` gets each stage of a drag of files onto the window (the files'
/// paths, the pointer in points from the content's top-left corner) and answers whether the
/// window takes it. The drag module (library/ZelGraphicsWindowDrag.h) fills them unless others
/// are installed.
struct ZelGraphicsWindowDragHooks
{
    void (*initDrag)(ZelGraphicsWindow *window);
    void (*finiDrag)(ZelGraphicsWindow *window);
    void (*add)(ZelGraphicsWindow *window, ZelWindowReferenceDragTrigger entered, ZelWindowReferenceDragTrigger movedTo,
                ZelWindowReferenceDragTrigger completed, ZelWindowReferenceDragTrigger exited);
    void (*remove)(ZelGraphicsWindow *window, ZelWindowReferenceDragTrigger entered,
                   ZelWindowReferenceDragTrigger movedTo, ZelWindowReferenceDragTrigger completed,
                   ZelWindowReferenceDragTrigger exited);
    bool (*dragged)(ZelGraphicsWindow *window, ZelDragStage stage, const std::vector<std::string> &paths, double x,
                    double y);
};
/// Installs drag hooks (copied); NULL installs the drag module's again.
void ZelGraphicsWindow_setDragHooks(const ZelGraphicsWindowDragHooks *hooks);

/// The process-wide semaphore (count 1) that serialises full-screen transitions into a space
/// of their own. X11 has no separate spaces, so transitions here never take it; the delegate
/// gives it back for transitions that were started.
zel_dispatch_semaphore_t ZelGraphicsWindow_fullScreenTransitionSemaphore(void);

class ZelGraphicsWindow : public ZelNativeWindowClient
{
public:
    /// Makes a window (hidden) with the owner's callbacks; the init callback runs here. NULL
    /// (logged) when the window system can't make one.
    static ZelGraphicsWindow *make(ZelGraphicsLayerInitCallback init, ZelGraphicsLayerUpdateBackingCallback updateBacking,
                                   ZelGraphicsLayerResizeCallback resize, ZelGraphicsLayerDrawCallback draw,
                                   void *userData);
    /// Removes the mouse monitor and the native window.
    ~ZelGraphicsWindow() override;
    ZelGraphicsWindow(const ZelGraphicsWindow &) = delete;
    ZelGraphicsWindow &operator=(const ZelGraphicsWindow &) = delete;

    // Frames, redraws and triggers.
    /// Asks the layer for a new frame. Any thread.
    void draw();
    bool canBecomeMainWindow() const { return true; }
    bool canBecomeKeyWindow() const { return true; }
    /// Titles the full-screen item "Exit Full Screen" or "Enter Full Screen".
    void updateFullScreenMenu();
    /// The window got the focus: installs its menus (File, View, Window).
    void becomeMainWindow();
    /// The window lost the focus: the menus from before come back.
    void resignMainWindow();
    /// A key-down: a menu key equivalent, or Escape leaving full screen; every other key is
    /// consumed.
    void keyDown(const ZelEvent &event);
    /// Titles the recording item "Stop Recording…" or "Start Recording".
    void updateUI();
    /// Stores the trigger, fires it at once on the calling thread and starts the display
    /// refresh. Any thread.
    void enableUpdatedWindowTrigger(ZelGraphicsWindowUpdatedWindowTrigger trigger);
    void enableShowedWindowTrigger(ZelGraphicsWindowShowedWindowTrigger showed,
                                   ZelGraphicsWindowRequestedFrameTrigger requested);
    /// Stops the display refresh (returns once it has stopped) and forgets the triggers.
    /// Any thread.
    void disableTriggers();
    /// Fires the updated-window trigger and then the showed-window trigger, those set.
    void fireWindowTriggers();
    void fireUpdatedWindowTrigger();
    void fireShowedWindowTrigger();
    /// Borderless, or full screen in a space of its own. Any thread.
    bool isFullScreen();
    void setTitle(const std::string &title);
    /// Applies the properties strictly in list order.
    void setProperties(ZelList_ZelWindowProperty properties);

    // Full screen and sizing.
    /// The frame as the window server has it at this moment.
    ZelWindowRect liveFrame() const;
    /// Locks the content's aspect ratio to width:height (each at least 5) and resizes.
    void setAspectRatio(uint32_t width, uint32_t height);
    /// Removes the lock; the size stays.
    void unlockAspectRatio();
    /// The rectangle unchanged while `constrainToScreen` is off; else moved so that its top
    /// edge lies within the screen's visible frame.
    ZelWindowRect constrainFrameRect(ZelWindowRect frame, const std::optional<ZelWindowScreen> &screen) const;
    /// The presentation options while a borderless full-screen window is main (hide the Dock
    /// and menu bar: 10) or not (0). Nothing here shows those, so the value is only kept.
    void setFullScreenPresentation(bool fullScreen);
    /// Enters or leaves full screen, on `screen` or the window's current one.
    void setFullScreen(bool fullScreen, const std::optional<ZelWindowScreen> &screen);
    void finishFullScreenTransition();
    void toggleFullScreen();
    /// Sets the content size now, or when the left mouse button goes up when it is down.
    void scheduleResize(ZelWindowSize size);
    void cancelOperation();

    // Recording.
    void toggleRecording();
    void promptToSaveMovie();
    void stopRecording();
    /// Hands a drawn frame to the running recording (the drawing queue, while the main thread
    /// waits).
    void saveRecordedFrame(ZelIoSurfaceHolder surface);

    /// Closes the layer (no more frames) and hides the window.
    void close();

    // What the platform's window provided.
    ZelWindowRect frame() const;
    /// Sets the frame; the delegate hears of the change at once.
    void setFrame(ZelWindowRect frame, bool display);
    void setFrameOrigin(ZelWindowPoint origin);
    void setContentSize(ZelWindowSize size);
    ZelWindowRect contentRectForFrameRect(ZelWindowRect frame) const;
    ZelWindowRect frameRectForContentRect(ZelWindowRect content) const;
    uint64_t styleMask() const { return currentStyleMask; }
    void setStyleMask(uint64_t style);
    ZelWindowSize contentAspectRatio() const { return aspectRatio; }
    void setContentAspectRatio(ZelWindowSize ratio);
    /// The screen the window is on (the one holding most of its frame), if any.
    std::optional<ZelWindowScreen> screen() const;
    double backingScaleFactor() const;
    const std::string &title() const { return currentTitle; }
    void setAlphaValue(float alpha);
    float alphaValue() const;
    /// Animates the opacity to `alpha` over `seconds`, then runs `completion` on the main
    /// thread. A new animation replaces a running one (whose completion does not run).
    void animateAlphaValue(float alpha, double seconds, std::function<void()> completion);
    void orderFront();
    /// Stacks the window directly below another top-level X window.
    void orderBelow(unsigned long x11Window);
    void makeKeyWindow();
    bool isMainWindow() const;
    void miniaturize();
    void zoom();
    /// Gives the focus to the next open graphics window.
    void cycleWindows();
    void setLevel(ZelWindowLevel level);
    void invalidateCursorRects();
    void setZoomButtonEnabled(bool enabled) { zoomButtonEnabled = enabled; }

    ZelGraphicsView *contentView() const { return view.get(); }
    ZelGraphicsLayer *layer() const { return drawingLayer.get(); }
    ZelNativeWindow *nativeWindow() const { return native; }

    // Properties (main thread, but the triggers, which any thread may read).
    bool isClosed = false;
    bool programmaticallyResizingWindow = false;
    bool programmaticallyTransitioningFullScreen = false;
    bool userResizedWindow = false;
    std::atomic<bool> isInMacFullScreenMode{false};
    bool maintainsPixelSizeWhenBackingChanges = false;
    bool constrainToScreen = true;
    bool leftMouseDown = false;
    float backingScaleFactorCached = 1;
    ZelCursor cursor = ZelCursor_Pointer;
    ZelMenu oldMenu;
    void *recorder = nullptr;
    std::string temporaryMovieURL;
    std::string titleBackup;
    uint64_t styleMaskWhenWindowed = 13;
    uint64_t compositionUid = 0;
    std::atomic<ZelGraphicsWindowUpdatedWindowTrigger> updatedWindow{nullptr};
    std::atomic<ZelGraphicsWindowShowedWindowTrigger> showedWindow{nullptr};
    std::atomic<ZelGraphicsWindowRequestedFrameTrigger> requestedFrame{nullptr};
    std::unique_ptr<ZelGraphicsWindowDelegate> privateDelegate;
    std::optional<ZelWindowScreen> shouldGoFullscreen;
    uint64_t mouseMonitor = 0;
    ZelWindowSize pendingResize;
    ZelWindowRect contentRectCached;
    ZelWindowRect contentRectWhenWindowed;
    uint64_t presentationOptions = 0;
    bool zoomButtonEnabled = true;
    /// The drag hooks' state (see ZelGraphicsWindowDragHooks).
    void *dragState = nullptr;

private:
    ZelGraphicsWindow() = default;
    /// The content area in root coordinates as last asked for or seen.
    ZelWindowRect contentRectRoot() const;
    ZelWindowRect primaryRootFrame() const;
    double primaryScreenHeight() const;
    void applyStyle();
    /// Applies the minimum size and the locked aspect ratio to a size that came from elsewhere.
    void clampForeignResize();

    // ZelNativeWindowClient.
    void nativeWindowKey(const ZelEvent &event) override;
    void nativeWindowMoved() override;
    void nativeWindowResized() override;
    void nativeWindowExposed() override;
    void nativeWindowFocusChanged(bool focused) override;
    bool nativeWindowDragged(ZelDragStage stage, const std::vector<std::string> &paths, double x, double y) override;
    void nativeWindowTouches(const std::vector<ZelXInput2Touch> &touches) override;
    void nativeWindowMagnified(double magnification) override;
    void nativeWindowSwiped(double deltaX) override;

    ZelNativeWindow *native = nullptr;
    std::unique_ptr<ZelGraphicsView> view;
    std::shared_ptr<ZelGraphicsLayer> drawingLayer;  // fixed at creation; read from any thread
    uint64_t currentStyleMask = 13;
    ZelWindowSize aspectRatio;
    std::string currentTitle;
    bool menusInstalled = false;  // this window's menus are the main menu
    ZelAlphaAnimation animation;
};
