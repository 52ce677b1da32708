/*
 * Makes the ordered list of ZelTime values, routing the generic template's JSON, summary, equality
 * and ordering calls to the ZelTime functions.
 */
#include "type/list/ZelList_ZelTime.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelTime>
{
    using Element = ZelTime;
    // Times are plain values, so no retain or release hooks are given.
    static constexpr bool counted = false;
    static Element makeFromJson(json_object *js) { return ZelTime_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelTime_getJson(e); }
    static char *getSummary(Element e) { return ZelTime_getSummary(e); }
    static bool areEqual(Element a, Element b) { return ZelTime_areEqual(a, b); }
    static bool isLessThan(Element a, Element b) { return ZelTime_isLessThan(a, b); }
};

ZEL_LIST_INSTANCE_ORDERED(ZelTime)
