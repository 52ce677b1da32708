/*
 * Makes the ordered list of ZelInteger values, routing the generic template's JSON, summary,
 * equality and ordering calls to the ZelInteger functions.
 */
#include "type/list/ZelList_ZelInteger.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelInteger>
{
    using Element = ZelInteger;
    // Integers are plain values, so no retain or release hooks are given.
    static constexpr bool counted = false;
    static Element makeFromJson(json_object *js) { return ZelInteger_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelInteger_getJson(e); }
    static char *getSummary(Element e) { return ZelInteger_getSummary(e); }
    static bool areEqual(Element a, Element b) { return ZelInteger_areEqual(a, b); }
    static bool isLessThan(Element a, Element b) { return ZelInteger_isLessThan(a, b); }
};

ZEL_LIST_INSTANCE_ORDERED(ZelInteger)
