#pragma once
// ZelDragEvent: one stage of a drag of files onto a graphics window: where the pointer is (Zel
// coordinates of the window's content) and the dragged files as normalised "file:" URLs. A
// plain value passed by copy; it holds no reference of its own: retain and release act on
// its URL list, which may be NULL (an event read from JSON without "urls").
#include "type/ZelPoint2d.h"
#include "type/list/ZelList_ZelUrl.h"

struct json_object;

struct ZelDragEvent
{
    ZelPoint2d position;
    ZelList_ZelUrl urls;
};

inline ZelDragEvent ZelDragEvent_make(ZelPoint2d position, ZelList_ZelUrl urls)
{
    return ZelDragEvent{position, urls};
}

/// "position" ((0, 0) without it) and "urls" (NULL without it).
ZelDragEvent ZelDragEvent_makeFromJson(struct json_object *js);
/// {"position": ..., "urls": [...]}, "urls" only when the list is not NULL.
struct json_object *ZelDragEvent_getJson(ZelDragEvent value);
char *ZelDragEvent_getString(ZelDragEvent value);
/// "x,y<br>" and the summary of the URL list.
char *ZelDragEvent_getSummary(ZelDragEvent value);
/// Equal positions (within 0.00001 per coordinate) and equal URL lists.
bool ZelDragEvent_areEqual(ZelDragEvent a, ZelDragEvent b);
/// Orders by position, then by URL list.
bool ZelDragEvent_isLessThan(ZelDragEvent a, ZelDragEvent b);
void ZelDragEvent_retain(ZelDragEvent value);
void ZelDragEvent_release(ZelDragEvent value);
