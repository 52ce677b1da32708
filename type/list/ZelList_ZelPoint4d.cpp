/*
 * Makes the ordered list of ZelPoint4d values by handing ZelPoint4d's JSON, summary, equality and
 * ordering functions to the generic list template.
 */
#include "type/list/ZelList_ZelPoint4d.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelPoint4d>
{
    using Element = ZelPoint4d;
    // Points are plain values, so the traits give no retain or release hooks.
    static constexpr bool counted = false;
    static Element makeFromJson(json_object *js) { return ZelPoint4d_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelPoint4d_getJson(e); }
    static char *getSummary(Element e) { return ZelPoint4d_getSummary(e); }
    static bool areEqual(Element a, Element b) { return ZelPoint4d_areEqual(a, b); }
    static bool isLessThan(Element a, Element b) { return ZelPoint4d_isLessThan(a, b); }
};

ZEL_LIST_INSTANCE_ORDERED(ZelPoint4d)
