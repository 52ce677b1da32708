/*
 * Makes the ordered list of ZelPoint3d values by handing ZelPoint3d's JSON, summary, equality and
 * ordering functions to the generic list template.
 */
#include "type/list/ZelList_ZelPoint3d.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelPoint3d>
{
    using Element = ZelPoint3d;
    // Points are plain values, so the traits give no retain or release hooks.
    static constexpr bool counted = false;
    static Element makeFromJson(json_object *js) { return ZelPoint3d_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelPoint3d_getJson(e); }
    static char *getSummary(Element e) { return ZelPoint3d_getSummary(e); }
    static bool areEqual(Element a, Element b) { return ZelPoint3d_areEqual(a, b); }
    static bool isLessThan(Element a, Element b) { return ZelPoint3d_isLessThan(a, b); }
};

ZEL_LIST_INSTANCE_ORDERED(ZelPoint3d)
