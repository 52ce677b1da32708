/*
 * Instantiates the ZelUuid list from the shared template, with traits that pass JSON parsing, JSON
 * output and summaries to ZelUuid's own functions.
 */
#include "type/list/ZelList_ZelUuid.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelUuid>
{
    using Element = ZelUuid;
    static constexpr bool counted = false;
    static Element makeFromJson(json_object *js) { return ZelUuid_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelUuid_getJson(e); }
    static char *getSummary(Element e) { return ZelUuid_getSummary(e); }
};

ZEL_LIST_INSTANCE(ZelUuid)
