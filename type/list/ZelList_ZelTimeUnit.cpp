/*
 * Makes the ordered list of ZelTimeUnit values by forwarding the generic template's JSON, summary,
 * equality and ordering calls to the ZelTimeUnit functions.
 */
#include "type/list/ZelList_ZelTimeUnit.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelTimeUnit>
{
    using Element = ZelTimeUnit;
    // Held as plain values: counted is false and no retain or release hooks exist.
    static constexpr bool counted = false;
    static Element makeFromJson(json_object *js) { return ZelTimeUnit_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelTimeUnit_getJson(e); }
    static char *getSummary(Element e) { return ZelTimeUnit_getSummary(e); }
    static bool areEqual(Element a, Element b) { return ZelTimeUnit_areEqual(a, b); }
    static bool isLessThan(Element a, Element b) { return ZelTimeUnit_isLessThan(a, b); }
};

ZEL_LIST_INSTANCE_ORDERED(ZelTimeUnit)
