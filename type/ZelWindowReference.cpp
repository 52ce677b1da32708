/*
 * Implements window references as bare window pointers, with a mutex-guarded registry of live
 * windows that also counts the JSON-carried references not yet taken over. Writing JSON retains
 * the window and raises its count; reading a registered address moves one of those references to
 * the JSON object, or retains anew, and the object's delete callback releases it. Queries go
 * through answers installed by the window layer and run on the main thread, only while the window
 * is registered. A window must be registered before its address can be read, and releaseUnreadJson
 * at close gives back whatever count remains.
 */
#include "type/ZelWindowReference.h"

#include <json-c/json.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "framework/app/ZelApp.h"
#include "type/ZelText.h"
#include "type/ZelTypeModule.h"

ZEL_MODULE(ZelWindowReference,
           "{\"title\":\"Window\",\"version\":\"1.0.0\",\"dependencies\":[\"ZelApp\",\"ZelGraphicsWindow\","
           "\"ZelGraphicsWindowDrag\",\"ZelInteger\",\"ZelReal\",\"ZelScreenCommon\",\"ZelText\","
           "\"AppKit.framework\"]}")

namespace {

// Swapped by setWindows from any thread and loaded only inside main-thread blocks, hence atomic.
std::atomic<ZelWindowReferenceWindows *> installedWindows{nullptr};

/// The live windows, each with the number of references that JSON written for it carries and
/// that no reader has taken over yet.
struct Registry
{
    std::mutex mutex;
    // Keyed by window address: presence means registered, and the value is how many written JSON
    // references are still unclaimed.
    std::unordered_map<const void *, int64_t> unreadJson;
};

Registry &registry()
{
    static Registry *r = new Registry;  // never destroyed: windows may go at exit
    return *r;
}

/// Runs `ask` on the main thread with the installed answers when the window is alive there;
/// otherwise leaves the caller's defaults. Windows are freed on the main thread, so a window
/// alive at the start of the block stays alive through it.
template <class Ask>
void askOnMainThread(ZelWindowReference window, Ask ask)
{
    ZelApp_executeOnMainThread([&] {
        ZelWindowReferenceWindows *windows = installedWindows.load();
        if (windows && ZelWindowReference_isAlive(window))
            ask(windows);
    });
}

}  // namespace

ZelWindowReferenceWindows *ZelWindowReference_setWindows(ZelWindowReferenceWindows *windows)
{
    // The previous answers are handed back, not deleted.
    return installedWindows.exchange(windows);
}

void ZelWindowReference_registerWindow(ZelWindowReference window)
{
    if (!window)
        return;
    std::lock_guard<std::mutex> lock(registry().mutex);
    // emplace leaves an existing entry untouched, so registering twice keeps the unread count
    // rather than resetting it to 0.
    registry().unreadJson.emplace(window, 0);
}

void ZelWindowReference_unregisterWindow(ZelWindowReference window)
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    // Any unread count is dropped without releases, since the window is already in its destructor.
    registry().unreadJson.erase(window);
}

void ZelWindowReference_releaseUnreadJson(ZelWindowReference window)
{
    int64_t unread = 0;
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        auto it = registry().unreadJson.find(window);
        if (it == registry().unreadJson.end())
            return;
        unread = it->second;
        // Zeroed under the lock so a repeated or concurrent call cannot release the same
        // references twice; the releases wait until the lock is dropped because std::mutex is not
        // recursive and unregisterWindow takes it again.
        it->second = 0;
    }
    // Outside the lock: the last release frees the window, which unregisters it.
    for (int64_t i = 0; i < unread; ++i)
        ZelRelease(window);
}

bool ZelWindowReference_isAlive(ZelWindowReference window)
{
    if (!window)
        return false;
    std::lock_guard<std::mutex> lock(registry().mutex);
    // Alive means registered: an address never registered, or already unregistered, is not alive.
    return registry().unreadJson.count(window) != 0;
}

ZelWindowReference ZelWindowReference_make(ZelWindowReference window)
{
    // No retain: the caller's reference is the one the value carries.
    return window;
}

void ZelWindowReference_releaseCallback(struct json_object *, void *window)
{
    ZelRelease(window);
}

ZelWindowReference ZelWindowReference_makeFromJson(struct json_object *js)
{
    json_object *pointer = nullptr;
    if (!js || !json_object_object_get_ex(js, "pointer", &pointer))
        return nullptr;
    // The integer is turned back into an address; json_object_get_int64 gives 0 for a non-integer
    // member, and registerWindow never records 0, so that reads as no window.
    auto *window = reinterpret_cast<ZelWindowReference>(uintptr_t(json_object_get_int64(pointer)));
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        auto it = registry().unreadJson.find(window);
        if (it == registry().unreadJson.end())
            return nullptr;
        // An object that already holds this window holds it once.
        if (json_object_get_userdata(js) == window)
            return window;
        // Example: two getJson calls leave a count of 2; reading one text into objects A and B
        // uses both, leaving 0; a third object C then takes a fresh retain.
        if (it->second > 0)
            --it->second;  // the reference that the text carries moves to this object
        else if (!ZelRetain(window))
            return nullptr;  // its last reference is going: it is being freed
    }
    // The callback runs when js is freed and releases the reference taken or moved above; js
    // belongs to the caller, so this step needs no lock.
    json_object_set_userdata(js, window, ZelWindowReference_releaseCallback);
    return window;
}

struct json_object *ZelWindowReference_getJson(ZelWindowReference window)
{
    if (!window)
        return nullptr;
    // The retain comes first and is the reference the text will carry; the registry counts it only
    // for a registered window.
    ZelRetain(window);
    {
        std::lock_guard<std::mutex> lock(registry().mutex);
        auto it = registry().unreadJson.find(window);
        if (it != registry().unreadJson.end())
            ++it->second;
    }
    json_object *js = json_object_new_object();
    // The address is stored as an int64, the form makeFromJson reads back.
    json_object_object_add(js, "pointer", json_object_new_int64(int64_t(uintptr_t(window))));
    return js;
}

struct json_object *ZelWindowReference_getInterprocessJson(ZelWindowReference window)
{
    return ZelWindowReference_getJson(window);
}

char *ZelWindowReference_getString(ZelWindowReference window)
{
    return ZEL_TYPE_GET_STRING(ZelWindowReference, window);
}

char *ZelWindowReference_getInterprocessString(ZelWindowReference window)
{
    return ZelWindowReference_getString(window);
}

char *ZelWindowReference_getSummary(ZelWindowReference window)
{
    if (!window)
        return strdup("No window");
    char *title = nullptr;
    askOnMainThread(window, [&](ZelWindowReferenceWindows *windows) { title = windows->copyTitle(window); });
    // The title is copied out on the main thread and formatted here; a NULL title, as for a window
    // no longer alive, prints as empty quotes.
    char *summary = ZelText_format("Title: “%s”", title ? title : "");
    free(title);
    return summary;
}

void ZelWindowReference_getContentSize(ZelWindowReference window, int64_t *width, int64_t *height,
                                       float *backingScaleFactor)
{
    int64_t w = 0, h = 0;
    float scale = 0;
    if (window)
        askOnMainThread(window,
                        [&](ZelWindowReferenceWindows *windows) { windows->getContentSize(window, &w, &h, &scale); });
    // Each output pointer is optional and receives 0 when the window was not asked.
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (backingScaleFactor)
        *backingScaleFactor = scale;
}

double ZelWindowReference_getAspectRatio(ZelWindowReference window)
{
    int64_t width = 0, height = 0;
    ZelWindowReference_getContentSize(window, &width, &height, nullptr);
    // With no window this is 0 / 0, which is NaN; a live window of height 0 gives infinity or NaN.
    return double(width) / double(height);
}

ZelPoint2d ZelWindowReference_getPosition(ZelWindowReference window)
{
    ZelPoint2d position = ZelPoint2d_make(0, 0);
    if (window)
    {
        askOnMainThread(window,
                        [&](ZelWindowReferenceWindows *windows) { position = windows->getPosition(window); });
        return position;
    }
    // Even without a window, the installed answers are reached only on the main thread; with none
    // installed the point stays (0, 0).
    ZelApp_executeOnMainThread([&] {
        if (ZelWindowReferenceWindows *windows = installedWindows.load())
            position = ZelPoint2d_make(0, float(windows->getFirstScreenHeight()));
    });
    return position;
}

bool ZelWindowReference_isFocused(ZelWindowReference window)
{
    bool focused = false;
    if (window)
        askOnMainThread(window, [&](ZelWindowReferenceWindows *windows) { focused = windows->isFocused(window); });
    return focused;
}

bool ZelWindowReference_isFullscreen(ZelWindowReference window)
{
    bool fullScreen = false;
    if (window)
        askOnMainThread(window,
                        [&](ZelWindowReferenceWindows *windows) { fullScreen = windows->isFullScreen(window); });
    return fullScreen;
}

ZelScreen ZelWindowReference_getScreen(ZelWindowReference window)
{
    bool found = false;
    ZelScreen screen{};
    if (window)
        askOnMainThread(window, [&](ZelWindowReferenceWindows *windows) {
            screen = windows->getScreen(window);
            found = true;
        });
    // When the window was not asked, the unset screen read from no JSON is returned instead of the
    // zero-built one.
    return found ? screen : ZelScreen_makeFromJson(nullptr);
}

void ZelWindowReference_addDragCallbacks(ZelWindowReference window, ZelWindowReferenceDragTrigger entered,
                                         ZelWindowReferenceDragTrigger movedTo,
                                         ZelWindowReferenceDragTrigger completed,
                                         ZelWindowReferenceDragTrigger exited)
{
    if (window)
        askOnMainThread(window, [&](ZelWindowReferenceWindows *windows) {
            // For a window not alive, or with no answers installed, the triggers are not added and
            // nothing reports it.
            windows->addDragCallbacks(window, entered, movedTo, completed, exited);
        });
}

void ZelWindowReference_removeDragCallbacks(ZelWindowReference window, ZelWindowReferenceDragTrigger entered,
                                            ZelWindowReferenceDragTrigger movedTo,
                                            ZelWindowReferenceDragTrigger completed,
                                            ZelWindowReferenceDragTrigger exited)
{
    if (window)
        askOnMainThread(window, [&](ZelWindowReferenceWindows *windows) {
            windows->removeDragCallbacks(window, entered, movedTo, completed, exited);
        });
}

void ZelWindowReference_retain(ZelWindowReference window)
{
    // The heap's own count, shared with the JSON paths above, so each retain here needs a matching
    // release.
    ZelRetain(window);
}

void ZelWindowReference_release(ZelWindowReference window)
{
    ZelRelease(window);
}
