#include "type/ZelInteractionType.h"

#include "type/ZelEnumeration.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelInteractionType.h"

ZEL_MODULE(ZelInteractionType,
           "{\"title\":\"Interaction Type\",\"version\":\"1.0.0\","
           "\"dependencies\":[\"ZelList_ZelInteractionType\"]}")

namespace {

constexpr ZelEnumerationEntry entries[] = {
    {ZelInteractionType_None, "none", "None"},
    {ZelInteractionType_Move, "move", "Move"},
    {ZelInteractionType_Press, "press", "Press"},
    {ZelInteractionType_Release, "release", "Release"},
    {ZelInteractionType_Click, "click", "Click"},
    {ZelInteractionType_DragStart, "dragStart", "DragStart"},
    {ZelInteractionType_Drag, "drag", "Drag"},
    {ZelInteractionType_DragFinish, "dragFinish", "DragFinish"},
    {ZelInteractionType_Canceled, "canceled", "Canceled"},
};
constexpr ZelEnumeration table(entries, ZelInteractionType_None);

}  // namespace

ZelInteractionType ZelInteractionType_makeFromJson(struct json_object *js)
{
    return ZelInteractionType(table.fromJson(js));
}

struct json_object *ZelInteractionType_getJson(ZelInteractionType value)
{
    return table.getJson(value);
}

char *ZelInteractionType_getSummary(ZelInteractionType value)
{
    const ZelEnumerationEntry *e = table.find(value);
    return strdup(e ? e->label : "");
}

char *ZelInteractionType_getString(ZelInteractionType value)
{
    return ZEL_TYPE_GET_STRING(ZelInteractionType, value);
}

ZelList_ZelInteractionType ZelInteractionType_getAllowedValues(void)
{
    ZelList_ZelInteractionType list = ZelListCreate_ZelInteractionType();
    for (const ZelEnumerationEntry &e : entries)
        ZelListAppendValue_ZelInteractionType(list, ZelInteractionType(e.code));
    return list;
}

bool ZelInteractionType_areEqual(ZelInteractionType a, ZelInteractionType b)
{
    return a == b;
}
