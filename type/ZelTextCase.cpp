#include "type/ZelTextCase.h"

#include "type/ZelEnumeration.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelTextCase.h"

ZEL_MODULE(ZelTextCase,
           "{\"title\":\"Text Case\",\"description\":\"Describes text casing styles.\",\"keywords\":[],"
           "\"version\":\"1.0.0\",\"dependencies\":[\"ZelList_ZelTextCase\"]}")

namespace {

constexpr ZelEnumerationEntry entries[] = {
    {ZelTextCase_Lower, "lower", "Lowercase all"},
    {ZelTextCase_Upper, "upper", "Uppercase all"},
    {ZelTextCase_Word, "word", "Uppercase first letter of each word"},
    {ZelTextCase_Sentence, "sentence", "Uppercase first letter of each sentence"},
};
constexpr ZelEnumeration table(entries, ZelTextCase_Sentence);

}  // namespace

ZelTextCase ZelTextCase_makeFromJson(struct json_object *js)
{
    return ZelTextCase(table.fromJson(js));
}

struct json_object *ZelTextCase_getJson(ZelTextCase value)
{
    return table.getJson(value);
}

char *ZelTextCase_getSummary(ZelTextCase value)
{
    return table.getSummary(value);
}

char *ZelTextCase_getString(ZelTextCase value)
{
    return ZEL_TYPE_GET_STRING(ZelTextCase, value);
}

ZelList_ZelTextCase ZelTextCase_getAllowedValues(void)
{
    ZelList_ZelTextCase list = ZelListCreate_ZelTextCase();
    for (const ZelEnumerationEntry &e : entries)
        ZelListAppendValue_ZelTextCase(list, ZelTextCase(e.code));
    return list;
}
