#include "type/ZelVerticalAlignment.h"

#include "type/ZelEnumeration.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelVerticalAlignment.h"

ZEL_MODULE(ZelVerticalAlignment,
           "{\"title\":\"Vertical Alignment\",\"description\":\"Vertical alignment.\",\"keywords\":[],"
           "\"version\":\"1.0.0\",\"dependencies\":[\"ZelList_ZelVerticalAlignment\"]}")

namespace {

constexpr ZelEnumerationEntry entries[] = {
    {ZelVerticalAlignment_Top, "top", "Top"},
    {ZelVerticalAlignment_Center, "center", "Center"},
    {ZelVerticalAlignment_Bottom, "bottom", "Bottom"},
};
constexpr ZelEnumeration table(entries, ZelVerticalAlignment_Top);

}  // namespace

ZelVerticalAlignment ZelVerticalAlignment_makeFromJson(struct json_object *js)
{
    return ZelVerticalAlignment(table.fromJson(js));
}

struct json_object *ZelVerticalAlignment_getJson(ZelVerticalAlignment value)
{
    return table.getJson(value);
}

char *ZelVerticalAlignment_getSummary(ZelVerticalAlignment value)
{
    return table.getSummary(value);
}

char *ZelVerticalAlignment_getString(ZelVerticalAlignment value)
{
    return ZEL_TYPE_GET_STRING(ZelVerticalAlignment, value);
}

ZelList_ZelVerticalAlignment ZelVerticalAlignment_getAllowedValues(void)
{
    ZelList_ZelVerticalAlignment list = ZelListCreate_ZelVerticalAlignment();
    for (const ZelEnumerationEntry &e : entries)
        ZelListAppendValue_ZelVerticalAlignment(list, ZelVerticalAlignment(e.code));
    return list;
}

bool ZelVerticalAlignment_areEqual(ZelVerticalAlignment a, ZelVerticalAlignment b)
{
    return a == b;
}

bool ZelVerticalAlignment_isLessThan(ZelVerticalAlignment a, ZelVerticalAlignment b)
{
    return uint32_t(a) < uint32_t(b);
}
