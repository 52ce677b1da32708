#include "type/ZelHorizontalAlignment.h"

#include "type/ZelEnumeration.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelHorizontalAlignment.h"

ZEL_MODULE(ZelHorizontalAlignment,
           "{\"title\":\"Horizontal Alignment\",\"description\":\"Horizontal alignment.\",\"keywords\":[],"
           "\"version\":\"1.0.0\",\"dependencies\":[\"ZelList_ZelHorizontalAlignment\"]}")

namespace {

constexpr ZelEnumerationEntry entries[] = {
    {ZelHorizontalAlignment_Left, "left", "Left"},
    {ZelHorizontalAlignment_Center, "center", "Center"},
    {ZelHorizontalAlignment_Right, "right", "Right"},
};
constexpr ZelEnumeration table(entries, ZelHorizontalAlignment_Left);

}  // namespace

ZelHorizontalAlignment ZelHorizontalAlignment_makeFromJson(struct json_object *js)
{
    return ZelHorizontalAlignment(table.fromJson(js));
}

struct json_object *ZelHorizontalAlignment_getJson(ZelHorizontalAlignment value)
{
    return table.getJson(value);
}

char *ZelHorizontalAlignment_getSummary(ZelHorizontalAlignment value)
{
    return table.getSummary(value);
}

char *ZelHorizontalAlignment_getString(ZelHorizontalAlignment value)
{
    return ZEL_TYPE_GET_STRING(ZelHorizontalAlignment, value);
}

ZelList_ZelHorizontalAlignment ZelHorizontalAlignment_getAllowedValues(void)
{
    ZelList_ZelHorizontalAlignment list = ZelListCreate_ZelHorizontalAlignment();
    for (const ZelEnumerationEntry &e : entries)
        ZelListAppendValue_ZelHorizontalAlignment(list, ZelHorizontalAlignment(e.code));
    return list;
}

bool ZelHorizontalAlignment_areEqual(ZelHorizontalAlignment a, ZelHorizontalAlignment b)
{
    return a == b;
}

bool ZelHorizontalAlignment_isLessThan(ZelHorizontalAlignment a, ZelHorizontalAlignment b)
{
    return uint32_t(a) < uint32_t(b);
}
