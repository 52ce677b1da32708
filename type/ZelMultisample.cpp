#include "type/ZelMultisample.h"

#include "type/ZelEnumeration.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelMultisample.h"

ZEL_MODULE(ZelMultisample,
           "{\"title\":\"Multisampling\",\"description\":\"Number of samples per pixel.\",\"keywords\":[],"
           "\"version\":\"1.0.0\",\"dependencies\":[\"ZelList_ZelMultisample\"]}")

namespace {

constexpr ZelEnumerationEntry entries[] = {
    {ZelMultisample_Off, "off", "Off"},
    {ZelMultisample_2, "2", "2x"},
    {ZelMultisample_4, "4", "4x"},
    {ZelMultisample_8, "8", "8x"},
};
constexpr ZelEnumeration table(entries, ZelMultisample_Off);

}  // namespace

ZelMultisample ZelMultisample_makeFromJson(struct json_object *js)
{
    return ZelMultisample(table.fromJson(js));
}

struct json_object *ZelMultisample_getJson(ZelMultisample value)
{
    return table.getJson(value);
}

char *ZelMultisample_getSummary(ZelMultisample value)
{
    return table.getSummary(value);
}

char *ZelMultisample_getString(ZelMultisample value)
{
    return ZEL_TYPE_GET_STRING(ZelMultisample, value);
}

ZelList_ZelMultisample ZelMultisample_getAllowedValues(void)
{
    ZelList_ZelMultisample list = ZelListCreate_ZelMultisample();
    for (const ZelEnumerationEntry &e : entries)
        ZelListAppendValue_ZelMultisample(list, ZelMultisample(e.code));
    return list;
}

bool ZelMultisample_areEqual(ZelMultisample a, ZelMultisample b)
{
    return a == b;
}

bool ZelMultisample_isLessThan(ZelMultisample a, ZelMultisample b)
{
    return uint32_t(a) < uint32_t(b);
}
