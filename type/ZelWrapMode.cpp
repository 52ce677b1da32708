#include "type/ZelWrapMode.h"

#include "type/ZelEnumeration.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelWrapMode.h"

ZEL_MODULE(ZelWrapMode,
           "{\"title\":\"Wrap Mode\",\"description\":\"Controls what happens when a value exceeds a given range.\",\"keywords\":[\"loop\",\"overflow\",\"saturate\",\"stay\"],"
           "\"version\":\"1.0.0\",\"dependencies\":[\"ZelList_ZelWrapMode\"]}")

namespace {

constexpr ZelEnumerationEntry entries[] = {
    {ZelWrapMode_Wrap, "wrap", "Wrap"},
    {ZelWrapMode_Saturate, "saturate", "Saturate"},
};
constexpr ZelEnumeration table(entries, ZelWrapMode_Wrap);

}  // namespace

ZelWrapMode ZelWrapMode_makeFromJson(struct json_object *js)
{
    return ZelWrapMode(table.fromJson(js));
}

struct json_object *ZelWrapMode_getJson(ZelWrapMode value)
{
    const ZelEnumerationEntry *e = table.find(value);
    return json_object_new_string(e ? e->key : "");
}

char *ZelWrapMode_getSummary(ZelWrapMode value)
{
    const ZelEnumerationEntry *e = table.find(value);
    return strdup(e ? e->label : "");
}

char *ZelWrapMode_getString(ZelWrapMode value)
{
    return ZEL_TYPE_GET_STRING(ZelWrapMode, value);
}

ZelList_ZelWrapMode ZelWrapMode_getAllowedValues(void)
{
    ZelList_ZelWrapMode list = ZelListCreate_ZelWrapMode();
    for (const ZelEnumerationEntry &e : entries)
        ZelListAppendValue_ZelWrapMode(list, ZelWrapMode(e.code));
    return list;
}
