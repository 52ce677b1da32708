/*
 * Default drag-and-drop hooks for graphics windows. initDrag gives each window its own four
 * trigger sets through dragState, and finiDrag frees them. Add and remove register or unregister
 * triggers in all four sets at once. dragged turns a native drag stage into a ZelDragEvent through
 * ZelGraphicsWindowDrag_makeDragEvent and fires the set for that stage. Outside the span between
 * initDrag and finiDrag, dragState is null, and every hook does nothing or answers false.
 */
#include "library/ZelGraphicsWindowDrag.h"

#include "floor/ZelModule.h"
#include "library/ZelGraphicsWindow.h"
#include "platform/dispatch/ZelTriggerSet.h"
#include "platform/events/ZelWindowHooks.h"
#include "type/ZelText.h"
#include "type/ZelUrl.h"

ZEL_MODULE(ZelGraphicsWindowDrag,
           "{\"title\":\"ZelGraphicsWindowDrag\",\"dependencies\":[\"ZelDragEvent\",\"ZelGraphicsWindow\","
           "\"ZelList_ZelUrl\",\"ZelMouse\",\"ZelUrl\"]}")

namespace {

typedef ZelTriggerSet<ZelDragEvent, void *> DragTriggerSet;

/// The four sets of a window, made with it and kept for its life.
struct DragSets
{
    DragTriggerSet dragEntered, dragMovedTo, dragCompleted, dragExited;
};

DragSets *setsOf(ZelGraphicsWindow *window)
{
    // Null before initDrag and after finiDrag.
    return static_cast<DragSets *>(window->dragState);
}

void initDrag(ZelGraphicsWindow *window)
{
    window->dragState = new DragSets;
}

void finiDrag(ZelGraphicsWindow *window)
{
    delete setsOf(window);
    // With the pointer cleared, later hook calls find no sets and return early.
    window->dragState = nullptr;
}

void addDragCallbacks(ZelGraphicsWindow *window, ZelWindowReferenceDragTrigger entered,
                      ZelWindowReferenceDragTrigger movedTo, ZelWindowReferenceDragTrigger completed,
                      ZelWindowReferenceDragTrigger exited)
{
    DragSets *sets = setsOf(window);
    // Without sets the triggers are not registered anywhere.
    if (!sets)
        return;
    sets->dragEntered.addTrigger(entered);
    sets->dragMovedTo.addTrigger(movedTo);
    sets->dragCompleted.addTrigger(completed);
    sets->dragExited.addTrigger(exited);
}

void removeDragCallbacks(ZelGraphicsWindow *window, ZelWindowReferenceDragTrigger entered,
                         ZelWindowReferenceDragTrigger movedTo, ZelWindowReferenceDragTrigger completed,
                         ZelWindowReferenceDragTrigger exited)
{
    DragSets *sets = setsOf(window);
    if (!sets)
        return;
    sets->dragEntered.removeTrigger(entered);
    sets->dragMovedTo.removeTrigger(movedTo);
    sets->dragCompleted.removeTrigger(completed);
    sets->dragExited.removeTrigger(exited);
}

/// Each stage makes its event and, when it made one, fires its set; then the window lets go of
/// the event's URL list (triggers that keep the event have retained it).
bool dragged(ZelGraphicsWindow *window, ZelDragStage stage, const std::vector<std::string> &paths, double x,
             double y)
{
    DragSets *sets = setsOf(window);
    if (!sets)
        return false;
    ZelDragEvent event;
    // False here means the window declines the drag: there is no entered trigger, or no paths
    // came.
    if (!ZelGraphicsWindowDrag_makeDragEvent(window, paths, x, y, &event))
        return false;
    switch (stage)
    {
        case ZelDragStage_entered: sets->dragEntered.fire(event); break;
        case ZelDragStage_movedTo: sets->dragMovedTo.fire(event); break;
        case ZelDragStage_completed: sets->dragCompleted.fire(event); break;
        case ZelDragStage_exited: sets->dragExited.fire(event); break;
    }
    ZelDragEvent_release(event);
    // True tells the native window that the drag is taken.
    return true;
}

}  // namespace

ZelGraphicsWindowDragHooks ZelGraphicsWindowDrag_getHooks(void)
{
    // The order must match the fields of ZelGraphicsWindowDragHooks: initDrag, finiDrag, add,
    // remove, dragged.
    return ZelGraphicsWindowDragHooks{initDrag, finiDrag, addDragCallbacks, removeDragCallbacks, dragged};
}

bool ZelGraphicsWindowDrag_makeDragEvent(ZelGraphicsWindow *window, const std::vector<std::string> &paths, double x,
                                         double y, ZelDragEvent *event)
{
    DragSets *sets = setsOf(window);
    // The four triggers come together: without an entered one no stage fires.
    if (!sets || sets->dragEntered.size() == 0 || paths.empty())
        return false;
    // The list is retained here and goes into the event; dragged releases the event after firing
    // it.
    ZelList_ZelUrl urls = ZelListCreate_ZelUrl();
    ZelRetain(urls);
    for (const std::string &path : paths)
    {
        ZelText text = ZelText_make(path.c_str());
        // The text is held only while ZelUrl_normalize runs; the normalized URL is what the list
        // keeps.
        ZelRetain(text);
        ZelListAppendValue_ZelUrl(urls, ZelUrl_normalize(text, ZelUrlNormalizeOption_none));
        ZelRelease(text);
    }
    // The window's coordinates: y upward from the content's bottom-left corner.
    ZelWindowFacts facts;
    ZelWindowHooks_getFacts(window, &facts);
    double zx = 0, zy = 0;
    // Example: with content 300 points high, a pointer 20 points below the top becomes 280 above
    // the bottom before windowToZel maps it into the composition's coordinates.
    ZelWindowFacts_windowToZel(facts, x, facts.contentHeight - y, &zx, &zy);
    *event = ZelDragEvent_make(ZelPoint2d_make(float(zx), float(zy)), urls);
    return true;
}
