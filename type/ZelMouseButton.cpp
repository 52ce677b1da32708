#include "type/ZelMouseButton.h"

#include "type/ZelEnumeration.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelMouseButton.h"

ZEL_MODULE(ZelMouseButton,
           "{\"title\":\"Mouse Button\",\"version\":\"1.0.0\",\"dependencies\":[\"ZelList_ZelMouseButton\"]}")

namespace {

constexpr ZelEnumerationEntry entries[] = {
    {ZelMouseButton_Left, "left", "Left"},
    {ZelMouseButton_Middle, "middle", "Middle"},
    {ZelMouseButton_Right, "right", "Right"},
    {ZelMouseButton_Any, "any", "Any"},
};
constexpr ZelEnumeration table(entries, ZelMouseButton_Left);

}  // namespace

ZelMouseButton ZelMouseButton_makeFromJson(struct json_object *js)
{
    return ZelMouseButton(table.fromJson(js));
}

struct json_object *ZelMouseButton_getJson(ZelMouseButton value)
{
    const ZelEnumerationEntry *e = table.find(uint32_t(value));
    return json_object_new_string(e ? e->key : "");
}

char *ZelMouseButton_getSummary(ZelMouseButton value)
{
    const ZelEnumerationEntry *e = table.find(uint32_t(value));
    return strdup(e ? e->label : "");
}

char *ZelMouseButton_getString(ZelMouseButton value)
{
    return ZEL_TYPE_GET_STRING(ZelMouseButton, value);
}

ZelList_ZelMouseButton ZelMouseButton_getAllowedValues(void)
{
    ZelList_ZelMouseButton list = ZelListCreate_ZelMouseButton();
    for (const ZelEnumerationEntry &e : entries)
        ZelListAppendValue_ZelMouseButton(list, ZelMouseButton(e.code));
    return list;
}
