/*
 * Opens and runs a graphics window on the native window system: make builds the window's state,
 * its native window, the drawing layer and the content view, installs a left-button mouse monitor
 * and adds the window to the list of open windows, which the destructor leaves. Notices from the
 * native window (keys, moves, resizes, exposure, focus, file drags, touches, pinches, swipes)
 * arrive through the nativeWindow methods and go on to the delegate, the drawing layer, the view
 * or the menus. Frames are kept in global coordinates and converted to the native root's
 * coordinates at each call to the native window. Recording, rendered-layer records and drag
 * handling go through replaceable hook tables, read under a mutex or atomically, so the default
 * recorder and save panel can be swapped. Window triggers are stored atomically and fired with the
 * window's state at that moment.
 */
#include "library/ZelGraphicsWindow.h"

#include <uuid/uuid.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "floor/ZelModule.h"
#include "framework/app/ZelApp.h"
#include "floor/log/ZelRuntimeLog.h"
#include "framework/window/ZelSavePanel.h"
#include "library/ZelGraphicsView.h"
#include "library/ZelGraphicsWindowDrag.h"
#include "library/ZelGraphicsWindowDelegate.h"
#include "library/ZelGraphicsWindowInternal.h"
#include "library/ZelRenderedLayers.h"
#include "library/ZelWindowRecorder.h"

ZEL_MODULE(ZelGraphicsWindow, "{\"title\":\"ZelGraphicsWindow\"}")

namespace {

/// The updated-window trigger's value: a new empty rendered-layers record bound to the window.
ZelRenderedLayers makeRenderedLayers(ZelWindowReference window)
{
    // The record starts empty and only gets the window bound to it; filling it is left to whoever
    // receives it.
    ZelRenderedLayers renderedLayers = ZelRenderedLayers_makeEmpty();
    ZelRenderedLayers_setWindow(renderedLayers, window);
    return renderedLayers;
}

// Atomic because ZelGraphicsWindow_setRenderedLayersMaker may store it while
// fireUpdatedWindowTrigger loads it; the setter turns null into this default, so the setter never
// stores null here.
std::atomic<ZelGraphicsWindowRenderedLayersMaker> renderedLayersMaker{makeRenderedLayers};

// The window recorder: a movie of the window's content size in pixels at the start; each
// drawn frame goes to it from the drawing queue. When the user stops the recording and panels
// can be shown, the movie is finished where it was written while the "Save Movie" panel asks
// where it goes; otherwise (and when a window closes while recording) the recorder moves it to
// the videos folder itself. The process is kept from ending until the movie is complete.
void *startRecorder(ZelGraphicsWindow *window, const char *moviePath)
{
    // The movie's size is the cached content size scaled to backing pixels and truncated by the
    // casts: an 800 x 600 point content at scale 2 gives a 1600 x 1200 movie.
    ZelWindowRect pixels = ZelWindowCoordinates_toBacking(window->contentRectCached, window->backingScaleFactor());
    return ZelWindowRecorder_make(uint64_t(pixels.width), uint64_t(pixels.height), moviePath);
}

void saveRecordedImage(void *recorder, ZelIoSurfaceHolder surface)
{
    // The recorder is handed the surface's pool id, not the holder itself.
    ZelWindowRecorder_saveImage(static_cast<ZelWindowRecorder>(recorder), ZelIoSurfacePool_getId(surface));
}

/// A movie being finished on the recorder's queue while the save panel is up.
struct FinishingMovie
{
    // The mutex guards isWritten, which the recorder's completion sets once and nothing resets.
    std::mutex mutex;
    std::condition_variable written;
    bool isWritten = false;

    void waitUntilWritten()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate form returns at once when the movie was written before the wait began, and
        // keeps waiting through spurious wake-ups.
        written.wait(lock, [this] { return isWritten; });
    }
};

// Main thread: whether the recording being finished is followed by the save prompt, and the
// movie that the prompt then takes.
bool savePromptFollows = false;
// Set by finishRecorder only on the save-panel path and taken, leaving null, by
// saveMovieWithPanel.
std::shared_ptr<FinishingMovie> movieAwaitingPrompt;

void finishRecorder(void *recorder)
{
    // Termination is held off here and allowed again in whichever completion callback runs, one
    // enable for this one disable, so the process cannot end while the movie is written.
    ZelDisableTermination();
    auto r = static_cast<ZelWindowRecorder>(recorder);
    // savePromptFollows is true only while stopRecording calls finish; the destructor calls finish
    // with it false, so a window closing while recording, or a system without a save panel, lets
    // the recorder place the movie itself.
    if (!savePromptFollows || !ZelSavePanel_isAvailable())
    {
        ZelWindowRecorder_finish(r, [](const char *) { ZelEnableTermination(); });
        return;
    }
    // Shared so that both the recorder's completion and the later prompt hold the record,
    // whichever of them ends last.
    auto movie = std::make_shared<FinishingMovie>();
    movieAwaitingPrompt = movie;
    ZelWindowRecorder_finishInPlace(r, [movie](const char *) {
        {
            std::lock_guard<std::mutex> lock(movie->mutex);
            // The flag is set under the lock before notifying, so a waiter checking the predicate
            // cannot miss it.
            movie->isWritten = true;
        }
        movie->written.notify_all();
        ZelEnableTermination();
    });
}

void freeRecorder(void *recorder)
{
    // Called after finish, releasing the recorder that startRecorder made.
    ZelRelease(recorder);
}

/// Asks where the movie goes and moves it there; asks again after an alert when it cannot be
/// moved. A cancelled panel leaves the movie where it is (logged).
void askWhereTheMovieGoes(FinishingMovie &movie, const char *moviePath)
{
    ZelSavePanelOptions options;
    options.title = "Save Movie";
    options.nameFieldLabel = "Save Movie To:";
    options.prompt = "Save";
    options.allowedFileType = "mov";
    // ZelApp_getName returns a malloc'd string (it is freed here), which the std::string option
    // copies first.
    if (char *name = ZelApp_getName())
    {
        options.proposedName = name;
        free(name);
    }
    if (char *folder = ZelWindowRecorder_copyVideosFolder())
    {
        options.folder = folder;
        free(folder);
    }
    // Repeats until the movie is saved or the panel is cancelled; each failure shows an alert and
    // reopens the panel.
    for (;;)
    {
        std::optional<std::string> chosen = ZelSavePanel_run(options);
        if (!chosen)
        {
            ZelLogHere("The movie was kept at %s.", moviePath);
            return;
        }
        // The user picks a place while the movie may still be written; the move waits for the
        // writing to end only once a place is chosen.
        movie.waitUntilWritten();
        std::string failure;
        if (ZelWindowRecorder_moveMovie(moviePath, chosen->c_str(), &failure))
        {
            ZelLogHere("Saved the movie to %s.", chosen->c_str());
            return;
        }
        ZelLogHere("Error: Couldn't save the movie to %s: %s", chosen->c_str(), failure.c_str());
        std::string message = "The movie couldn't be saved as “" + *chosen + "”.";
        ZelSavePanel_runAlert(options.title.c_str(), message.c_str(), failure.c_str());
        size_t slash = chosen->rfind('/');
        // The next panel opens where the failed choice pointed: "/home/a/clip.mov" gives folder
        // "/home/a" and name "clip.mov"; "/clip.mov" has its slash at 0, and max(0, 1) keeps
        // folder "/"; a name without a slash gives an empty folder and the whole name.
        options.folder = slash == std::string::npos ? "" : chosen->substr(0, std::max<size_t>(slash, 1));
        options.proposedName = chosen->substr(slash == std::string::npos ? 0 : slash + 1);
    }
}

void saveMovieWithPanel(ZelGraphicsWindow *window, const char *moviePath)
{
    // Exchanging leaves the global null, so a later prompt with no new movie being finished
    // returns at once.
    std::shared_ptr<FinishingMovie> movie = std::exchange(movieAwaitingPrompt, nullptr);
    if (!movie || !moviePath || !*moviePath)
        return;  // the recorder placed the movie itself and said where
    askWhereTheMovieGoes(*movie, moviePath);
    // The keyboard comes back to the window once the panel has gone.
    if (window && !window->isClosed)
        window->makeKeyWindow();
}

// The defaults, used until ZelGraphicsWindow_setRecorderHooks installs others and brought back
// when it is given null.
constexpr ZelGraphicsWindowRecorderHooks defaultRecorderHooks{startRecorder, saveRecordedImage, finishRecorder,
                                                              freeRecorder, saveMovieWithPanel};

// One mutex guards both hook tables; readers copy a table under it and call the hooks after the
// lock is released.
struct Hooks
{
    std::mutex mutex;
    ZelGraphicsWindowRecorderHooks recorder = defaultRecorderHooks;
    ZelGraphicsWindowDragHooks drag = ZelGraphicsWindowDrag_getHooks();
};

Hooks &hooks()
{
    // Allocated once and never deleted, so the hooks can still be read by a window destroyed late
    // in the process's exit.
    static Hooks *h = new Hooks;
    return *h;
}

ZelGraphicsWindowRecorderHooks recorderHooks()
{
    // The copy is returned and the lock released before any hook runs, so a hook may call the
    // setters without blocking on this mutex.
    std::lock_guard<std::mutex> lock(hooks().mutex);
    return hooks().recorder;
}

ZelGraphicsWindowDragHooks dragHooks()
{
    // Goes through the public getter, which takes the hooks' mutex.
    return ZelGraphicsWindow_getDragHooks();
}

/// The open windows in the order they were made (main thread).
std::vector<ZelGraphicsWindow *> &openWindows()
{
    // Never deleted, like the hooks; only the main thread changes it.
    static auto *windows = new std::vector<ZelGraphicsWindow *>;
    return *windows;
}

bool isOpen(ZelGraphicsWindow *window)
{
    const auto &windows = openWindows();
    // Compares pointers only; a menu action uses it to tell whether the window it captured still
    // exists.
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

// Virtual key codes of the menus' key equivalents.
constexpr uint16_t keyE = 0x0E, keyF = 0x03, keyM = 0x2E, keyGrave = 0x32, keyEscape = 0x35;

// Escape leaves full screen only when none of these modifiers is held; shift is not among them.
constexpr uint64_t commandModifiers = ZelEventModifier_control | ZelEventModifier_option | ZelEventModifier_command;

/// A menu action that does nothing once the window has gone or closed.
std::function<void()> windowAction(ZelGraphicsWindow *window, void (ZelGraphicsWindow::*method)())
{
    // The raw pointer is checked against the open windows before it is dereferenced, since the
    // menu item can outlive the window it was built for.
    return [window, method] {
        if (isOpen(window) && !window->isClosed)
            (window->*method)();
    };
}

std::string temporaryFolder()
{
    // TMPDIR is used when set and not empty, otherwise /tmp; trailing slashes are trimmed but a
    // lone "/" is kept, since only paths longer than one character lose their last slash.
    const char *folder = getenv("TMPDIR");
    std::string path = folder && *folder ? folder : "/tmp";
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string uniqueName()
{
    uuid_t uuid;
    uuid_generate(uuid);
    // 36 characters of the unparsed UUID plus the terminating null.
    char text[37];
    uuid_unparse_upper(uuid, text);
    return text;
}

}  // namespace

void ZelGraphicsWindow_setRenderedLayersMaker(ZelGraphicsWindowRenderedLayersMaker maker)
{
    // Null brings back the default maker.
    renderedLayersMaker.store(maker ? maker : makeRenderedLayers);
}

void ZelGraphicsWindow_setRecorderHooks(const ZelGraphicsWindowRecorderHooks *h)
{
    std::lock_guard<std::mutex> lock(hooks().mutex);
    // Null brings back the default recorder hooks; a non-null table is copied in.
    hooks().recorder = h ? *h : defaultRecorderHooks;
}

void ZelGraphicsWindow_setDragHooks(const ZelGraphicsWindowDragHooks *h)
{
    std::lock_guard<std::mutex> lock(hooks().mutex);
    // Null brings back the drag hooks that ZelGraphicsWindowDrag_getHooks provides.
    hooks().drag = h ? *h : ZelGraphicsWindowDrag_getHooks();
}

ZelGraphicsWindowDragHooks ZelGraphicsWindow_getDragHooks(void)
{
    std::lock_guard<std::mutex> lock(hooks().mutex);
    return hooks().drag;
}

zel_dispatch_semaphore_t ZelGraphicsWindow_fullScreenTransitionSemaphore(void)
{
    // Made once with a count of 1 and shared by every window; a function-local static is
    // initialised once even when first called from several threads.
    static zel_dispatch_semaphore_t semaphore = zel_dispatch_semaphore_create(1);
    return semaphore;
}

std::vector<ZelGraphicsWindow *> ZelGraphicsWindow_getOpenWindows(void)
{
    // Returns a copy of the list in the order the windows were made.
    return openWindows();
}

ZelGraphicsWindow *ZelGraphicsWindow::make(ZelGraphicsLayerInitCallback init,
                                           ZelGraphicsLayerUpdateBackingCallback updateBacking,
                                           ZelGraphicsLayerResizeCallback resize, ZelGraphicsLayerDrawCallback draw,
                                           void *userData)
{
    // Fails before anything is allocated, so a null result leaves nothing to clean up.
    if (!ZelWindowSystem_isAvailable())
    {
        ZelLogHere("Error: Couldn't open a window: the window system isn't available.");
        return nullptr;
    }
    ZelGraphicsWindow_installAnswers();

    auto *window = new ZelGraphicsWindow;
    std::vector<ZelWindowScreen> screens = ZelWindowSystem_getScreens();
    // A new window starts at the origin of the first screen the system lists, or at 0, 0 when it
    // lists none.
    ZelWindowPoint mainOrigin = screens.empty() ? ZelWindowPoint{} : screens.front().frame.origin();
    window->contentRectWhenWindowed = {mainOrigin.x, mainOrigin.y, double(ZelGraphicsWindowDefaultWidth), 768};
    window->styleMaskWhenWindowed = ZelGraphicsWindowStyle_titled | ZelGraphicsWindowStyle_miniaturizable |
                                    ZelGraphicsWindowStyle_resizable;
    // The window starts windowed: its current style is the windowed style.
    window->currentStyleMask = window->styleMaskWhenWindowed;

    char *name = ZelApp_getName();
    ZelGlPixelFormat pixelFormat = ZelGraphicsLayer::copyPixelFormat();
    window->native = ZelNativeWindow::make(
        window, window, ZelWindowCoordinates_globalToRoot(window->contentRectWhenWindowed, window->primaryRootFrame()),
        name, pixelFormat);
    // The pixel format is released as soon as the native window has been made, on the failure path
    // too.
    ZelRelease(pixelFormat);
    if (!window->native)
    {
        free(name);
        delete window;
        return nullptr;
    }

    // The delegate is made only once the native window exists, since later steps call into both.
    window->privateDelegate = std::make_unique<ZelGraphicsWindowDelegate>(window);
    window->cursor = ZelCursor_Pointer;
    window->native->setMinimumSize(int(ZelGraphicsWindowMinSize), int(ZelGraphicsWindowMinSize));
    window->applyStyle();
    // Drag support is optional; without an initDrag hook the window takes no drag set-up.
    if (auto initDrag = dragHooks().initDrag)
        initDrag(window);
    window->userResizedWindow = false;
    window->programmaticallyResizingWindow = false;
    window->constrainToScreen = true;
    window->setTitle(name ? name : "");
    free(name);

    // The backing scale is cached before the layer is made, because the layer receives it.
    window->backingScaleFactorCached = float(window->backingScaleFactor());
    window->drawingLayer = ZelGraphicsLayer::make(window, init, updateBacking, window->backingScaleFactorCached, resize,
                                                  draw, userData);
    // The view gets the layer before moving to the window, so the viewport is set from the view's
    // frame with the layer already in place.
    window->view = std::make_unique<ZelGraphicsView>();
    window->view->layer = window->drawingLayer;
    window->view->viewDidMoveToWindow(window);
    ZelWindowRect content = window->contentRectForFrameRect(window->frame());
    // Only the content's size is kept; its origin is zeroed, and startRecorder reads this size.
    window->contentRectCached = {0, 0, content.width, content.height};
    window->view->resetCursorRects();

    // Watches the left button only: a press sets leftMouseDown; a release clears it and applies,
    // then clears, any size left in pendingResize while the button was down.
    window->mouseMonitor = ZelEventMonitor_add(ZelEventType_mouseDown | ZelEventType_mouseUp, [window](const ZelEvent &e) {
        if (e.button != 0)
            return;
        if (e.type == ZelEventType_mouseDown)
        {
            window->leftMouseDown = true;
            return;
        }
        window->leftMouseDown = false;
        if (!window->pendingResize.isZero())
        {
            if (ZelIsDebugEnabled())
                ZelLogHere("The window drag has concluded; performing the deferred resize.");
            window->setContentSize(window->pendingResize);
            window->pendingResize = {};
        }
    });
    // Added last, so the list holds only windows that were made completely; cycleWindows steps
    // through it in this order.
    openWindows().push_back(window);
    return window;
}

ZelGraphicsWindow::~ZelGraphicsWindow()
{
    // The monitor goes first, so no mouse callback reaches the window while it is torn down; the
    // native window is deleted last, after the view and the layer.
    ZelEventMonitor_remove(mouseMonitor);
    animation.cancel();
    if (drawingLayer)
        drawingLayer->close();
    if (auto finiDrag = dragHooks().finiDrag)
        finiDrag(this);
    std::erase(openWindows(), this);
    if (oldMenu)
        ZelApp_setMenu(oldMenu);
    if (recorder)
    {
        // A recording still running is finished, so the movie is not lost.
        ZelGraphicsWindowRecorderHooks h = recorderHooks();
        if (h.finish)
            h.finish(recorder);
        if (h.free)
            h.free(recorder);
    }
    view.reset();
    drawingLayer.reset();
    delete native;
}

// Frames, redraws and triggers.

void ZelGraphicsWindow::draw()
{
    // Does nothing before the layer exists.
    if (drawingLayer)
        drawingLayer->draw();
}

void ZelGraphicsWindow::updateFullScreenMenu()
{
    // The menus are changed only while this window has installed its own.
    if (!menusInstalled)
        return;
    ZelMenu menu = ZelApp_getMainMenu();
    if (!menu)
        return;
    // Looks up the View menu by tag, then its full-screen item, and sets its title from the
    // current state.
    if (ZelMenuItem *view = ZelMenu_itemWithTag(*menu, ZelGraphicsWindowMenuTag_view))
        if (ZelMenuItem *item = ZelMenu_itemWithTag(view->submenu, ZelGraphicsWindowMenuTag_fullScreen))
            item->title = isFullScreen() ? "Exit Full Screen" : "Enter Full Screen";
}

void ZelGraphicsWindow::becomeMainWindow()
{
    // Unless isInMacFullScreenMode is set, the presentation is reapplied to match isFullScreen
    // each time the window becomes main.
    if (!isInMacFullScreenMode)
        setFullScreenPresentation(isFullScreen());
    // The menus are built when the window becomes main and taken down in resignMainWindow, so each
    // main window installs its own.
    if (!menusInstalled)
    {
        ZelMenuItem recording;
        recording.tag = ZelGraphicsWindowMenuTag_recording;
        recording.keyCode = keyE;
        recording.keyEquivalent = "e";
        // Key equivalents: control-option-E records, control-F toggles full screen, control-M
        // minimises and control-` cycles windows.
        recording.keyEquivalentModifiers = ZelEventModifier_control | ZelEventModifier_option;
        // Every action goes through windowAction, so a menu item left behind does nothing once its
        // window is gone or closed.
        recording.action = windowAction(this, &ZelGraphicsWindow::toggleRecording);
        ZelMenuItem file{"File", ZelGraphicsWindowMenuTag_file};
        file.submenu.push_back(std::move(recording));

        ZelMenuItem fullScreen;
        fullScreen.tag = ZelGraphicsWindowMenuTag_fullScreen;
        fullScreen.keyCode = keyF;
        fullScreen.keyEquivalent = "f";
        fullScreen.keyEquivalentModifiers = ZelEventModifier_control;
        fullScreen.action = windowAction(this, &ZelGraphicsWindow::toggleFullScreen);
        ZelMenuItem viewMenu{"View", ZelGraphicsWindowMenuTag_view};
        viewMenu.submenu.push_back(std::move(fullScreen));

        ZelMenuItem minimize{"Minimize"};
        minimize.keyCode = keyM;
        minimize.keyEquivalent = "m";
        minimize.keyEquivalentModifiers = ZelEventModifier_control;
        minimize.action = windowAction(this, &ZelGraphicsWindow::miniaturize);
        ZelMenuItem zoomItem{"Zoom"};
        zoomItem.action = windowAction(this, &ZelGraphicsWindow::zoom);
        ZelMenuItem cycle{"Cycle Through Windows"};
        cycle.keyCode = keyGrave;
        cycle.keyEquivalent = "`";
        cycle.keyEquivalentModifiers = ZelEventModifier_control;
        cycle.action = windowAction(this, &ZelGraphicsWindow::cycleWindows);
        ZelMenuItem windowMenu{"Window"};
        windowMenu.submenu = {std::move(minimize), std::move(zoomItem), std::move(cycle)};

        std::vector<ZelMenuItem> items;
        items.push_back(std::move(file));
        items.push_back(std::move(viewMenu));
        items.push_back(std::move(windowMenu));
        // ZelApp_setMenuItems returns the menu it replaced; resignMainWindow and the destructor
        // put it back.
        oldMenu = ZelApp_setMenuItems(std::move(items));
        menusInstalled = true;
    }
    // The titles are refreshed on every activation, since full screen and recording may have
    // changed meanwhile.
    updateFullScreenMenu();
    updateUI();
}

void ZelGraphicsWindow::resignMainWindow()
{
    if (!menusInstalled)
        return;
    // Puts back the menu that was there before this window installed its own.
    ZelApp_setMenu(oldMenu);
    oldMenu = nullptr;
    menusInstalled = false;
}

void ZelGraphicsWindow::keyDown(const ZelEvent &event)
{
    if (event.type != ZelEventType_keyDown)
        return;
    // Repeats skip key equivalents, so holding control-option-E toggles recording once.
    if (!event.isRepeat && ZelApp_performKeyEquivalent(event.keyCode, event.modifierFlags))
        return;
    // Escape with none of control, option or command calls cancelOperation, and only while the
    // window is full screen.
    if (event.keyCode == keyEscape && !(event.modifierFlags & commandModifiers) && isFullScreen())
        cancelOperation();
    // Every other key is consumed: keyboard listeners see keys through the event monitors.
}

void ZelGraphicsWindow::updateUI()
{
    if (!menusInstalled)
        return;
    ZelMenu menu = ZelApp_getMainMenu();
    if (!menu)
        return;
    // The recording item's title follows whether a recorder is running.
    if (ZelMenuItem *file = ZelMenu_itemWithTag(*menu, ZelGraphicsWindowMenuTag_file))
        if (ZelMenuItem *item = ZelMenu_itemWithTag(file->submenu, ZelGraphicsWindowMenuTag_recording))
            item->title = recorder ? "Stop Recording…" : "Start Recording";
}

void ZelGraphicsWindow::enableUpdatedWindowTrigger(ZelGraphicsWindowUpdatedWindowTrigger trigger)
{
    // The trigger is stored and fired at once, so its first call carries the current state; the
    // layer's triggers are enabled after that.
    updatedWindow.store(trigger);
    fireUpdatedWindowTrigger();
    drawingLayer->enableTriggers();
}

void ZelGraphicsWindow::enableShowedWindowTrigger(ZelGraphicsWindowShowedWindowTrigger showed,
                                                  ZelGraphicsWindowRequestedFrameTrigger requested)
{
    // The showed trigger fires straight away, before the requested-frame trigger is stored and
    // before the layer's triggers are enabled.
    showedWindow.store(showed);
    fireShowedWindowTrigger();
    requestedFrame.store(requested);
    drawingLayer->enableTriggers();
}

void ZelGraphicsWindow::disableTriggers()
{
    // The layer's triggers are turned off before the stored functions are cleared.
    drawingLayer->disableTriggers();
    updatedWindow.store(nullptr);
    showedWindow.store(nullptr);
    requestedFrame.store(nullptr);
}

void ZelGraphicsWindow::fireUpdatedWindowTrigger()
{
    if (ZelGraphicsWindowUpdatedWindowTrigger trigger = updatedWindow.load())
    {
        // A null maker, which the setter never stores, would pass null to the trigger.
        ZelGraphicsWindowRenderedLayersMaker maker = renderedLayersMaker.load();
        trigger(maker ? maker(this) : nullptr);
    }
}

void ZelGraphicsWindow::fireShowedWindowTrigger()
{
    if (ZelGraphicsWindowShowedWindowTrigger trigger = showedWindow.load())
        trigger(ZelWindowReference_make(this));
}

void ZelGraphicsWindow::fireWindowTriggers()
{
    fireUpdatedWindowTrigger();
    fireShowedWindowTrigger();
}

bool ZelGraphicsWindow::isFullScreen()
{
    uint64_t style = 0;
    // currentStyleMask is read through ZelApp_executeOnMainThread, the thread where it is changed;
    // full screen is the mac mode flag or a style exactly equal to borderless.
    ZelApp_executeOnMainThread([&] { style = currentStyleMask; });
    return isInMacFullScreenMode.load() || style == ZelGraphicsWindowStyle_borderless;
}

void ZelGraphicsWindow::setTitle(const std::string &title)
{
    // The title is kept twice, in titleBackup and currentTitle, before the native window gets it.
    titleBackup = title;
    currentTitle = title;
    native->setTitle(title.c_str());
}

void ZelGraphicsWindow::setProperties(ZelList_ZelWindowProperty properties)
{
    uint64_t count = ZelListGetCount_ZelWindowProperty(properties);
    // The list is 1-based: indices run from 1 to count.
    for (uint64_t i = 1; i <= count; ++i)
    {
        ZelWindowProperty property = ZelListGetValue_ZelWindowProperty(properties, i);
        if (ZelIsDebugEnabled())
        {
            char *summary = ZelWindowProperty_getSummary(property);
            ZelLogHere("%s", summary);
            free(summary);
        }
        // Pixel values are turned into points with the current backing scale before use.
        bool inPixels = property.unit == ZelCoordinateUnit_Pixels;
        switch (property.type)
        {
        case ZelWindowPropertyType_Title:
            // A null title becomes empty, and the updated-window trigger reports the change.
            setTitle(property.title ? property.title : "");
            fireUpdatedWindowTrigger();
            break;
        case ZelWindowPropertyType_FullScreen:
        {
            std::optional<ZelWindowScreen> wanted = ZelGraphicsWindow_screenForScreenValue(property.screen);
            bool goFullScreen = property.fullScreen;
            // A request to go full screen on a screen that cannot be found is dropped.
            if (goFullScreen && !wanted)
                break;
            bool fullScreen = isFullScreen();
            std::optional<ZelWindowScreen> current = screen();
            // Already full screen but on another screen, or on an unknown one: the window leaves
            // full screen and enters it again on the wanted screen.
            if (fullScreen && goFullScreen && (!current || wanted->number != current->number))
            {
                setFullScreen(false, std::nullopt);
                setFullScreen(true, wanted);  // no separate spaces here: no transition to wait for
            }
            else if (goFullScreen != fullScreen)
                setFullScreen(goFullScreen, wanted);
            else if (!fullScreen && wanted)
                setFrameOrigin(ZelWindowCoordinates_centered(frame().size(), wanted->visibleFrame).origin());
            break;
        }
        case ZelWindowPropertyType_Position:
        {
            // The position is the content's top-left corner; only the origin of this rectangle is
            // used.
            ZelWindowRect place{double(property.left), double(property.top), 0, 0};
            if (inPixels)
                place = ZelWindowCoordinates_fromBacking(place, backingScaleFactor());
            double primaryHeight = primaryScreenHeight();
            if (isFullScreen())
            {
                // While full screen only the saved windowed rectangle moves; it takes effect when
                // full screen ends.
                ZelWindowPoint origin = ZelWindowCoordinates_globalOriginForTopLeft(
                    place.origin(), contentRectWhenWindowed.height, primaryHeight);
                contentRectWhenWindowed.x = origin.x;
                contentRectWhenWindowed.y = origin.y;
            }
            else
            {
                ZelWindowRect content = contentRectForFrameRect(frame());
                // The top-left is turned into a global origin using the content's height and the
                // primary screen's height.
                ZelWindowPoint origin =
                    ZelWindowCoordinates_globalOriginForTopLeft(place.origin(), content.height, primaryHeight);
                content.x = origin.x;
                content.y = origin.y;
                setFrameOrigin(frameRectForContentRect(content).origin());
            }
            break;
        }
        case ZelWindowPropertyType_Size:
        {
            ZelWindowRect size{0, 0, double(property.width), double(property.height)};
            if (inPixels)
                size = ZelWindowCoordinates_fromBacking(size, backingScaleFactor());
            // Remembers whether the size was given in pixels, for when the backing scale changes.
            maintainsPixelSizeWhenBackingChanges = inPixels;
            if (isFullScreen())
            {
                contentRectWhenWindowed.width = size.width;
                contentRectWhenWindowed.height = size.height;
                break;
            }
            // The largest window X can make is 32767 pixels wide and high.
            if (!(size.width >= 1 && size.height >= 1 && size.width <= 32767 && size.height <= 32767))
            {
                ZelLogHere("Error: Couldn't change window size to %lldx%lld: %s", (long long)property.width,
                           (long long)property.height, "a window's width and height must be 1 to 32767 points");
                break;
            }
            // The content keeps its top-left corner; constraining is turned off so the frame is
            // placed exactly as asked, then turned back on.
            ZelWindowRect content =
                ZelWindowCoordinates_resizedKeepingTopLeft(contentRectForFrameRect(frame()), size.size());
            constrainToScreen = false;
            setFrame(frameRectForContentRect(content), true);
            constrainToScreen = true;
            break;
        }
        case ZelWindowPropertyType_AspectRatio:
        {
            // The ratio is width over height: content 800 wide with ratio 1.6 calls
            // setAspectRatio(800, 500); NaN fails the range check.
            double ratio = property.aspectRatio;
            if (!(ratio >= 0.0001 && ratio <= 10000))
            {
                ZelLogHere("Error: Couldn't change window aspect ratio to %g since it's unrealistically narrow.",
                           ratio);
                break;
            }
            double width = contentRectForFrameRect(frame()).width;
            setAspectRatio(uint32_t(width), uint32_t(width / ratio));
            break;
        }
        case ZelWindowPropertyType_AspectRatioReset:
            unlockAspectRatio();
            break;
        case ZelWindowPropertyType_Resizable:
            // The zoom button follows resizability; while full screen only the saved windowed
            // style changes.
            setZoomButtonEnabled(property.resizable);
            if (isFullScreen())
                styleMaskWhenWindowed = property.resizable ? styleMaskWhenWindowed | ZelGraphicsWindowStyle_resizable
                                                           : styleMaskWhenWindowed & ~uint64_t(ZelGraphicsWindowStyle_resizable);
            else
                setStyleMask(property.resizable ? currentStyleMask | ZelGraphicsWindowStyle_resizable
                                                : currentStyleMask & ~uint64_t(ZelGraphicsWindowStyle_resizable));
            break;
        case ZelWindowPropertyType_Cursor:
            cursor = property.cursor;
            invalidateCursorRects();
            break;
        case ZelWindowPropertyType_Level:
            // The unsigned cast makes negative levels large, so they are ignored like any level
            // above ZelWindowLevel_Floating.
            if (uint32_t(property.level) <= ZelWindowLevel_Floating)
                setLevel(property.level);
            break;
        default:
            // Interactions and properties of unknown kinds change nothing.
            break;
        }
    }
}

// Recording.

void ZelGraphicsWindow::toggleRecording()
{
    if (recorder)
    {
        stopRecording();
        return;
    }
    ZelGraphicsWindowRecorderHooks h = recorderHooks();
    if (!h.start)
    {
        ZelLogHere("Warning: Window recording isn't available.");
        return;
    }
    // A fresh UUID name in the temporary folder, such as "/tmp/<UUID>.mov", so recordings never
    // share a file.
    temporaryMovieURL = temporaryFolder() + "/" + uniqueName() + ".mov";
    recorder = h.start(this, temporaryMovieURL.c_str());
    // A failed start clears the path, leaving nothing for a later prompt.
    if (!recorder)
        temporaryMovieURL.clear();
    updateUI();
    // The picture on screen is the first frame.
    if (recorder)
        drawingLayer->setNeedsDisplay();
}

void ZelGraphicsWindow::stopRecording()
{
    if (!recorder)
        return;
    ZelGraphicsWindowRecorderHooks h = recorderHooks();
    // No frame may reach the recorder once it finishes: it leaves the window on the drawing
    // queue.
    void *finishing = nullptr;
    // The swap runs synchronously on the drawing queue: a frame being drawn there finishes with
    // the old recorder, and later frames find it null.
    zel_dispatch_sync(drawingLayer->drawQueue, [&] {
        finishing = recorder;
        recorder = nullptr;
    });
    // True only across this call, so finishRecorder takes the save-panel path for a user-stopped
    // recording.
    savePromptFollows = true;
    if (h.finish)
        h.finish(finishing);
    savePromptFollows = false;
    // Released only after finish has been handed the recorder.
    if (h.free)
        h.free(finishing);
    updateUI();
    // Full screen ends before the save panel is shown.
    setFullScreen(false, std::nullopt);
    // Termination is held off for the whole prompt, including the panel's loop.
    ZelDisableTermination();
    promptToSaveMovie();
    ZelEnableTermination();
}

void ZelGraphicsWindow::promptToSaveMovie()
{
    ZelGraphicsWindowRecorderHooks h = recorderHooks();
    // Without a prompt hook the movie stays at its temporary path, which is logged.
    if (h.promptToSave)
        h.promptToSave(this, temporaryMovieURL.c_str());
    else if (!temporaryMovieURL.empty())
        ZelLogHere("The movie was kept at %s.", temporaryMovieURL.c_str());
    // Cleared afterwards, so no later prompt reuses this movie's path.
    temporaryMovieURL.clear();
}

void ZelGraphicsWindow::saveRecordedFrame(ZelIoSurfaceHolder surface)
{
    ZelGraphicsWindowRecorderHooks h = recorderHooks();
    // recorder is nulled on the drawing queue by stopRecording, so a frame saved from that queue
    // sees either the running recorder or none.
    if (recorder && h.saveImage)
        h.saveImage(recorder, surface);
}

void ZelGraphicsWindow::close()
{
    // Returns at once when isClosed is already set.
    if (isClosed)
        return;
    if (drawingLayer)
        drawingLayer->close();
    privateDelegate->windowWillClose();
    // The menus are only marked uninstalled here; the destructor puts back oldMenu.
    menusInstalled = false;
    animation.cancel();
    // The native window is hidden, not destroyed; the destructor deletes it.
    native->hide();
}

// What the platform's window provided.

ZelWindowRect ZelGraphicsWindow::primaryRootFrame() const
{
    return ZelWindowSystem_getPrimaryRootFrame();
}

double ZelGraphicsWindow::primaryScreenHeight() const
{
    return ZelWindowSystem_getPrimaryRootFrame().height;
}

ZelWindowRect ZelGraphicsWindow::contentRectRoot() const
{
    return native->knownContentRect();
}

ZelWindowRect ZelGraphicsWindow::frame() const
{
    // frame is built from knownContentRect, liveFrame from the native window's contentRect; both
    // convert root to global and add the frame insets.
    return frameRectForContentRect(ZelWindowCoordinates_rootToGlobal(contentRectRoot(), primaryRootFrame()));
}

ZelWindowRect ZelGraphicsWindow::liveFrame() const
{
    return frameRectForContentRect(ZelWindowCoordinates_rootToGlobal(native->contentRect(), primaryRootFrame()));
}

ZelWindowRect ZelGraphicsWindow::contentRectForFrameRect(ZelWindowRect frameRect) const
{
    // A borderless window's frame and content are the same rectangle.
    if (currentStyleMask == ZelGraphicsWindowStyle_borderless)
        return frameRect;
    return ZelWindowCoordinates_contentForFrame(frameRect, native->frameInsets());
}

ZelWindowRect ZelGraphicsWindow::frameRectForContentRect(ZelWindowRect content) const
{
    if (currentStyleMask == ZelGraphicsWindowStyle_borderless)
        return content;
    return ZelWindowCoordinates_frameForContent(content, native->frameInsets());
}

void ZelGraphicsWindow::setFrame(ZelWindowRect newFrame, bool)
{
    // Only titled windows are constrained, to the screen the new frame overlaps most; with no
    // overlap, constrainFrameRect gets no screen.
    if (constrainToScreen && (currentStyleMask & ZelGraphicsWindowStyle_titled))
    {
        std::optional<ZelWindowScreen> best;
        double bestArea = 0;
        for (const ZelWindowScreen &s : ZelWindowSystem_getScreens())
        {
            ZelWindowRect overlap = ZelWindowCoordinates_intersection(newFrame, s.frame);
            // With overlaps of 100 x 50 on one screen and 200 x 300 on another, the second wins;
            // an equal area keeps the earlier screen.
            if (overlap.width * overlap.height > bestArea)
            {
                bestArea = overlap.width * overlap.height;
                best = s;
            }
        }
        newFrame = constrainFrameRect(newFrame, best);
    }
    ZelWindowRect old = frame();
    native->setContentRect(
        ZelWindowCoordinates_globalToRoot(contentRectForFrameRect(newFrame), primaryRootFrame()));
    // A resize tells the delegate and redraws the layer; a move only tells the delegate.
    bool resized = !(old.size() == newFrame.size());
    bool moved = !(old.origin() == newFrame.origin());
    if (resized)
    {
        privateDelegate->windowDidResize();
        drawingLayer->setNeedsDisplay();
    }
    if (moved)
        privateDelegate->windowDidMove();
}

void ZelGraphicsWindow::setFrameOrigin(ZelWindowPoint origin)
{
    // A change of origin alone is never constrained; the previous setting is restored afterwards.
    bool constrain = constrainToScreen;
    constrainToScreen = false;
    ZelWindowRect f = frame();
    setFrame({origin.x, origin.y, f.width, f.height}, true);
    constrainToScreen = constrain;
}

void ZelGraphicsWindow::setContentSize(ZelWindowSize size)
{
    // The top edge stays where it is.
    setFrame(frameRectForContentRect(ZelWindowCoordinates_resizedKeepingTopLeft(contentRectForFrameRect(frame()), size)),
             true);
}

void ZelGraphicsWindow::applyStyle()
{
    native->setDecorated(currentStyleMask & ZelGraphicsWindowStyle_titled);
    native->setResizable(currentStyleMask & ZelGraphicsWindowStyle_resizable);
}

void ZelGraphicsWindow::setStyleMask(uint64_t style)
{
    currentStyleMask = style;
    applyStyle();
}

void ZelGraphicsWindow::setContentAspectRatio(ZelWindowSize ratio)
{
    aspectRatio = ratio;
    // Each side is capped at 1e9 before the int cast, keeping it in int's range.
    native->setAspectRatio(int(std::min(ratio.width, 1e9)), int(std::min(ratio.height, 1e9)));
}

std::optional<ZelWindowScreen> ZelGraphicsWindow::screen() const
{
    ZelWindowRect f = frame();
    std::optional<ZelWindowScreen> best;
    double bestArea = 0;
    // Picks the screen with the largest overlap, as setFrame does; nullopt when the window
    // overlaps none.
    for (const ZelWindowScreen &s : ZelWindowSystem_getScreens())
    {
        ZelWindowRect overlap = ZelWindowCoordinates_intersection(f, s.frame);
        if (overlap.width * overlap.height > bestArea)
        {
            bestArea = overlap.width * overlap.height;
            best = s;
        }
    }
    return best;
}

double ZelGraphicsWindow::backingScaleFactor() const
{
    return native->backingScale();
}

void ZelGraphicsWindow::setAlphaValue(float alpha)
{
    native->setOpacity(alpha);
}

float ZelGraphicsWindow::alphaValue() const
{
    return native->opacity();
}

void ZelGraphicsWindow::orderFront()
{
    native->show();
    // Shown first, then raised above the other windows.
    ZelWindowSystem_raise(native->x11Window());
}

void ZelGraphicsWindow::orderBelow(unsigned long x11Window)
{
    native->show();
    native->orderBelow(x11Window);
}

void ZelGraphicsWindow::makeKeyWindow()
{
    native->focus();
}

bool ZelGraphicsWindow::isMainWindow() const
{
    return native->isFocused();
}

void ZelGraphicsWindow::miniaturize()
{
    native->iconify();
}

void ZelGraphicsWindow::zoom()
{
    // Does nothing while the zoom button is disabled.
    if (zoomButtonEnabled)
        native->toggleMaximized();
}

void ZelGraphicsWindow::cycleWindows()
{
    const auto &windows = openWindows();
    auto it = std::find(windows.begin(), windows.end(), this);
    if (it == windows.end())
        return;
    // Starts after this window and wraps around: with three windows and this one at index 2, it
    // tries 0, then 1, and fronts the first that is open and visible.
    for (size_t step = 1; step < windows.size(); ++step)
    {
        ZelGraphicsWindow *next = windows[(size_t(it - windows.begin()) + step) % windows.size()];
        if (!next->isClosed && next->native->isVisible())
        {
            next->orderFront();
            next->makeKeyWindow();
            return;
        }
    }
}

void ZelGraphicsWindow::setLevel(ZelWindowLevel level)
{
    // Any other level leaves the native level unchanged.
    switch (level)
    {
    case ZelWindowLevel_Background:
        native->setLevel(ZelNativeWindow::Level_below);
        break;
    case ZelWindowLevel_Normal:
        native->setLevel(ZelNativeWindow::Level_normal);
        break;
    case ZelWindowLevel_Floating:
        native->setLevel(ZelNativeWindow::Level_above);
        break;
    }
}

void ZelGraphicsWindow::invalidateCursorRects()
{
    // The view reapplies the window's cursor from the cursor field.
    view->resetCursorRects();
}

// Opacity animations.

void ZelGraphicsWindow::animateAlphaValue(float alpha, double seconds, std::function<void()> completion)
{
    // Animates from the current opacity; the callback captures this, so the animation must end or
    // be cancelled before the window goes, as close and the destructor do.
    animation.start(alphaValue(), alpha, seconds, [this](float value) { setAlphaValue(value); }, std::move(completion));
}

// Notices from the native window.

void ZelGraphicsWindow::nativeWindowKey(const ZelEvent &event)
{
    keyDown(event);
}

void ZelGraphicsWindow::nativeWindowMoved()
{
    privateDelegate->windowDidMove();
}

void ZelGraphicsWindow::nativeWindowResized()
{
    // The size is clamped first, so the delegate and the redraw see the size that was allowed.
    clampForeignResize();
    privateDelegate->windowDidResize();
    drawingLayer->setNeedsDisplay();
}

void ZelGraphicsWindow::clampForeignResize()
{
    ZelWindowRect current = frame();
    // The delegate returns the size it accepts; an unchanged size needs no correction.
    ZelWindowSize allowed = privateDelegate->windowWillResize(current.size());
    if (allowed == current.size())
        return;
    // Keep the top-left corner; the change is still the user's resize.
    native->setContentRect(ZelWindowCoordinates_globalToRoot(
        contentRectForFrameRect(ZelWindowCoordinates_resizedKeepingTopLeft(current, allowed)),
        primaryRootFrame()));
}

void ZelGraphicsWindow::nativeWindowExposed()
{
    if (drawingLayer)
        drawingLayer->setNeedsDisplay();
}

void ZelGraphicsWindow::nativeWindowFocusChanged(bool focused)
{
    // A closed window ignores focus changes, so it neither installs nor removes menus.
    if (isClosed)
        return;
    if (focused)
        becomeMainWindow();
    else
        resignMainWindow();
}

bool ZelGraphicsWindow::nativeWindowDragged(ZelDragStage stage, const std::vector<std::string> &paths, double x,
                                            double y)
{
    if (isClosed)
        return false;
    auto dragged = dragHooks().dragged;
    // Without a dragged hook the window refuses every drag.
    return dragged && dragged(this, stage, paths, x, y);
}

void ZelGraphicsWindow::nativeWindowTouches(const std::vector<ZelXInput2Touch> &touches)
{
    if (isClosed || !view)
        return;
    std::vector<ZelGraphicsViewTouch> viewTouches;
    // Each XInput 2 touch keeps its normalised position and its device's size.
    for (const ZelXInput2Touch &t : touches)
        viewTouches.push_back({t.normalizedX, t.normalizedY, t.deviceWidth, t.deviceHeight});
    view->fireTouches(std::move(viewTouches));
}

void ZelGraphicsWindow::nativeWindowMagnified(double magnification)
{
    // Ignored once closed or while there is no view.
    if (!isClosed && view)
        view->magnify(magnification);
}

void ZelGraphicsWindow::nativeWindowSwiped(double deltaX)
{
    // Ignored once closed or while there is no view; the view decides which direction fires.
    if (!isClosed && view)
        view->swipe(deltaX);
}
