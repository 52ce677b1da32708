#pragma once
// ZelWindowReference: the value that stands for an open graphics window. It is the window
// object itself (counted by the heap: retain and release are the heap's, NULL is ignored,
// and making a reference retains nothing). It answers questions about its window on the
// main thread, where windows live, so it may be asked from any thread.
//
// JSON form: {"pointer": the window's address}. Writing it retains the window once; the
// reader takes that reference over: it stays with the JSON object that was read and is given
// back when that object is freed. Only addresses of windows alive in this process are read
// (anything else, such as a text from another process, reads as no window); reading one text
// twice gives each reading object a reference of its own; and the references of texts that
// were never read back are given back when the window closes, so they do not keep it alive.
//
// The window layer installs the answers (ZelWindowReferenceWindows) and registers its windows
// while they are alive.
#include <cstdint>

#include "type/ZelPoint2d.h"
#include "type/ZelScreen.h"

struct json_object;
class ZelGraphicsWindow;
struct ZelDragEvent;

typedef ZelGraphicsWindow *ZelWindowReference;
/// A drag-and-drop trigger: called with the stage's event.
typedef void (*ZelWindowReferenceDragTrigger)(struct ZelDragEvent);

/// What the window layer answers about a live window. Every call comes on the main thread.
class ZelWindowReferenceWindows
{
public:
    virtual ~ZelWindowReferenceWindows() = default;
    /// The title as a new plain string (the caller frees it).
    virtual char *copyTitle(ZelWindowReference window) = 0;
    /// The cached content size in backing pixels (truncated) and the cached backing scale.
    virtual void getContentSize(ZelWindowReference window, int64_t *width, int64_t *height, float *scale) = 0;
    /// The content's top-left corner in points from the first screen's top-left corner.
    virtual ZelPoint2d getPosition(ZelWindowReference window) = 0;
    /// The height of the first screen of the system's list (the primary screen), in points.
    virtual double getFirstScreenHeight() = 0;
    virtual bool isFocused(ZelWindowReference window) = 0;
    virtual bool isFullScreen(ZelWindowReference window) = 0;
    /// A realized screen of the display the window is on (a new name text, unretained).
    virtual ZelScreen getScreen(ZelWindowReference window) = 0;
    virtual void addDragCallbacks(ZelWindowReference window, ZelWindowReferenceDragTrigger entered,
                                  ZelWindowReferenceDragTrigger movedTo, ZelWindowReferenceDragTrigger completed,
                                  ZelWindowReferenceDragTrigger exited) = 0;
    virtual void removeDragCallbacks(ZelWindowReference window, ZelWindowReferenceDragTrigger entered,
                                     ZelWindowReferenceDragTrigger movedTo, ZelWindowReferenceDragTrigger completed,
                                     ZelWindowReferenceDragTrigger exited) = 0;
};

/// Installs the window layer's answers (NULL: none) and hands back the previous ones. Not
/// owned; they must outlive their use.
ZelWindowReferenceWindows *ZelWindowReference_setWindows(ZelWindowReferenceWindows *windows);

// The registry of live windows, kept by the window layer.

/// A window made and registered with the heap: from now on its address reads from JSON.
void ZelWindowReference_registerWindow(ZelWindowReference window);
/// A window about to be freed (its heap destructor, on the main thread).
void ZelWindowReference_unregisterWindow(ZelWindowReference window);
/// A window that has closed: the references of JSON texts written for it and never read
/// back are given back.
void ZelWindowReference_releaseUnreadJson(ZelWindowReference window);
/// Whether the address is a window alive in this process.
bool ZelWindowReference_isAlive(ZelWindowReference window);

// The type operations.

ZelWindowReference ZelWindowReference_make(ZelWindowReference window);
/// The window of {"pointer": address} when it is alive here; the JSON object then holds one
/// reference to it (once per object), given back when the object is freed. NULL otherwise.
ZelWindowReference ZelWindowReference_makeFromJson(struct json_object *js);
/// The delete callback of the JSON objects that hold a window: releases it.
void ZelWindowReference_releaseCallback(struct json_object *js, void *window);
/// {"pointer": address}, retaining the window once; NULL (no JSON value) for no window.
struct json_object *ZelWindowReference_getJson(ZelWindowReference window);
struct json_object *ZelWindowReference_getInterprocessJson(ZelWindowReference window);
/// The compact text of the JSON ("null" for no window); each call retains the window once.
char *ZelWindowReference_getString(ZelWindowReference window);
char *ZelWindowReference_getInterprocessString(ZelWindowReference window);
/// "No window", or "Title: “<title>”" with the title read on the main thread.
char *ZelWindowReference_getSummary(ZelWindowReference window);
/// The content size in pixels and the backing scale, read on the main thread; 0, 0 and 0
/// for no window.
void ZelWindowReference_getContentSize(ZelWindowReference window, int64_t *width, int64_t *height,
                                       float *backingScaleFactor);
/// Content width / height in pixels (NaN for no window).
double ZelWindowReference_getAspectRatio(ZelWindowReference window);
/// The content's top-left corner in points from the first screen's top-left corner, y
/// downward; for no window (0, the first screen's height).
ZelPoint2d ZelWindowReference_getPosition(ZelWindowReference window);
/// Whether the window is the application's main (focused) window; asked on the main thread.
bool ZelWindowReference_isFocused(ZelWindowReference window);
/// Whether the window is full screen; asked on the main thread.
bool ZelWindowReference_isFullscreen(ZelWindowReference window);
/// The realized screen of the display the window is on (a new, unretained name), asked on
/// the main thread; the unset screen for no window.
ZelScreen ZelWindowReference_getScreen(ZelWindowReference window);
/// Registers (removes) the four drag-and-drop triggers with the window, on the main thread;
/// nothing for no window.
void ZelWindowReference_addDragCallbacks(ZelWindowReference window, ZelWindowReferenceDragTrigger entered,
                                         ZelWindowReferenceDragTrigger movedTo,
                                         ZelWindowReferenceDragTrigger completed,
                                         ZelWindowReferenceDragTrigger exited);
void ZelWindowReference_removeDragCallbacks(ZelWindowReference window, ZelWindowReferenceDragTrigger entered,
                                            ZelWindowReferenceDragTrigger movedTo,
                                            ZelWindowReferenceDragTrigger completed,
                                            ZelWindowReferenceDragTrigger exited);
void ZelWindowReference_retain(ZelWindowReference window);
void ZelWindowReference_release(ZelWindowReference window);
