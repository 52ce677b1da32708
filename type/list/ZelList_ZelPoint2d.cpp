/*
 * Makes the ordered list of ZelPoint2d values by handing ZelPoint2d's JSON, summary, equality and
 * ordering functions to the generic list template.
 */
#include "type/list/ZelList_ZelPoint2d.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelPoint2d>
{
    using Element = ZelPoint2d;
    // Points are plain values, so the traits give no retain or release hooks.
    static constexpr bool counted = false;
    static Element makeFromJson(json_object *js) { return ZelPoint2d_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelPoint2d_getJson(e); }
    static char *getSummary(Element e) { return ZelPoint2d_getSummary(e); }
    static bool areEqual(Element a, Element b) { return ZelPoint2d_areEqual(a, b); }
    static bool isLessThan(Element a, Element b) { return ZelPoint2d_isLessThan(a, b); }
};

ZEL_LIST_INSTANCE_ORDERED(ZelPoint2d)
