#include "type/ZelImageWrapMode.h"

#include "type/ZelEnumeration.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelImageWrapMode.h"

ZEL_MODULE(ZelImageWrapMode,
           "{\"title\":\"Image Wrap Mode\",\"description\":\"Controls what an image displays when the pixels requested are out of range.\",\"keywords\":[\"overlap\",\"repeat\",\"clamp\",\"tile\"],"
           "\"version\":\"1.0.0\",\"dependencies\":[\"ZelList_ZelImageWrapMode\"]}")

namespace {

constexpr ZelEnumerationEntry entries[] = {
    {ZelImageWrapMode_None, "none", "None"},
    {ZelImageWrapMode_Clamp, "clamp", "Clamp Edge"},
    {ZelImageWrapMode_Repeat, "repeat", "Repeat"},
    {ZelImageWrapMode_Mirror, "mirror", "Mirror Repeat"},
};
constexpr ZelEnumeration table(entries, ZelImageWrapMode_None);

}  // namespace

ZelImageWrapMode ZelImageWrapMode_makeFromJson(struct json_object *js)
{
    return ZelImageWrapMode(table.fromJson(js));
}

struct json_object *ZelImageWrapMode_getJson(ZelImageWrapMode value)
{
    const ZelEnumerationEntry *e = table.find(value);
    return json_object_new_string(e ? e->key : "");
}

char *ZelImageWrapMode_getSummary(ZelImageWrapMode value)
{
    const ZelEnumerationEntry *e = table.find(value);
    return strdup(e ? e->label : "");
}

char *ZelImageWrapMode_getString(ZelImageWrapMode value)
{
    return ZEL_TYPE_GET_STRING(ZelImageWrapMode, value);
}

ZelList_ZelImageWrapMode ZelImageWrapMode_getAllowedValues(void)
{
    ZelList_ZelImageWrapMode list = ZelListCreate_ZelImageWrapMode();
    for (const ZelEnumerationEntry &e : entries)
        ZelListAppendValue_ZelImageWrapMode(list, ZelImageWrapMode(e.code));
    return list;
}
