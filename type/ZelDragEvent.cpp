/*
 * Serialises, summarises, compares and ref-counts drag events. The position is delegated to
 * ZelPoint2d and the URL list to ZelList_ZelUrl. Only the URL list is held on the heap, so retain
 * and release touch it alone.
 */
#include "type/ZelDragEvent.h"

#include <json-c/json.h>

#include <cstdlib>

#include "type/ZelText.h"
#include "type/ZelTypeModule.h"

ZEL_MODULE(ZelDragEvent,
           "{\"title\":\"Drag\",\"description\":\"Information about an item being dragged onto a window.\","
           "\"keywords\":[\"drag\",\"drop\",\"file\"],\"version\":\"1.0.0\","
           "\"dependencies\":[\"ZelPoint2d\",\"ZelList_ZelUrl\"]}")

ZelDragEvent ZelDragEvent_makeFromJson(struct json_object *js)
{
    // Starting from (0, 0) and a NULL list lets each JSON member be read on its own; a missing
    // member keeps its starting value.
    ZelDragEvent event = ZelDragEvent_make(ZelPoint2d_make(0, 0), nullptr);
    json_object *member;
    if (json_object_object_get_ex(js, "position", &member))
        event.position = ZelPoint2d_makeFromJson(member);
    if (json_object_object_get_ex(js, "urls", &member))
        event.urls = ZelList_ZelUrl_makeFromJson(member);
    return event;
}

struct json_object *ZelDragEvent_getJson(ZelDragEvent value)
{
    json_object *js = json_object_new_object();
    json_object_object_add(js, "position", ZelPoint2d_getJson(value.position));
    // A NULL list is left out of the object rather than written, so reading the object back gives
    // NULL again.
    if (value.urls)
        json_object_object_add(js, "urls", ZelList_ZelUrl_getJson(value.urls));
    return js;
}

char *ZelDragEvent_getString(ZelDragEvent value)
{
    return ZEL_TYPE_GET_STRING(ZelDragEvent, value);
}

char *ZelDragEvent_getSummary(ZelDragEvent value)
{
    char *urls = ZelList_ZelUrl_getSummary(value.urls);
    char *summary = ZelText_format("%g,%g<br>%s", double(value.position.x), double(value.position.y), urls);
    free(urls);
    return summary;
}

bool ZelDragEvent_areEqual(ZelDragEvent a, ZelDragEvent b)
{
    return ZelPoint2d_areEqual(a.position, b.position) && ZelList_ZelUrl_areEqual(a.urls, b.urls);
}

bool ZelDragEvent_isLessThan(ZelDragEvent a, ZelDragEvent b)
{
    if (ZelPoint2d_isLessThan(a.position, b.position))
        return true;
    // Positions where neither is less than the other count as tied, and only then do the URL lists
    // decide.
    if (ZelPoint2d_isLessThan(b.position, a.position))
        return false;
    return ZelList_ZelUrl_isLessThan(a.urls, b.urls);
}

void ZelDragEvent_retain(ZelDragEvent value)
{
    ZelRetain(value.urls);
}

void ZelDragEvent_release(ZelDragEvent value)
{
    ZelRelease(value.urls);
}
