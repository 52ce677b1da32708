#include "type/ZelCursor.h"

#include "type/ZelEnumeration.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelCursor.h"

ZEL_MODULE(ZelCursor,
           "{\"title\":\"Cursor\",\"description\":\"A mouse cursor.\",\"keywords\":[],"
           "\"version\":\"1.0.0\",\"dependencies\":[\"ZelList_ZelCursor\"]}")

namespace {

constexpr ZelEnumerationEntry entries[] = {
    {ZelCursor_None, "none", "No cursor"},
    {ZelCursor_Pointer, "pointer", "Pointer"},
    {ZelCursor_Crosshair, "crosshair", "Crosshair"},
    {ZelCursor_HandOpen, "hand-open", "Hand (open)"},
    {ZelCursor_HandClosed, "hand-closed", "Hand (closed)"},
    {ZelCursor_IBeam, "i-beam", "I-beam"},
    {ZelCursor_Circle, "circle", "Circle"},
};
constexpr ZelEnumeration table(entries, ZelCursor_None);

}  // namespace

ZelCursor ZelCursor_makeFromJson(struct json_object *js)
{
    return ZelCursor(table.fromJson(js));
}

struct json_object *ZelCursor_getJson(ZelCursor value)
{
    return table.getJson(value);
}

char *ZelCursor_getSummary(ZelCursor value)
{
    return table.getSummary(value);
}

char *ZelCursor_getString(ZelCursor value)
{
    return ZEL_TYPE_GET_STRING(ZelCursor, value);
}

ZelList_ZelCursor ZelCursor_getAllowedValues(void)
{
    ZelList_ZelCursor list = ZelListCreate_ZelCursor();
    for (const ZelEnumerationEntry &e : entries)
        ZelListAppendValue_ZelCursor(list, ZelCursor(e.code));
    return list;
}

bool ZelCursor_isPopulated(ZelCursor value)
{
    return value != ZelCursor_None;
}
