/*
 * Makes the list of ZelAnchor values by handing ZelAnchor's JSON, summary, equality and ordering
 * functions to the generic list template through a ZelListTraits specialization.
 */
#include "type/list/ZelList_ZelAnchor.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelAnchor>
{
    using Element = ZelAnchor;
    // Anchors are held as plain values, so the traits give no retain or release hooks.
    static constexpr bool counted = false;
    static Element makeFromJson(json_object *js) { return ZelAnchor_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelAnchor_getJson(e); }
    static char *getSummary(Element e) { return ZelAnchor_getSummary(e); }
    static bool areEqual(Element a, Element b) { return ZelAnchor_areEqual(a, b); }
    static bool isLessThan(Element a, Element b) { return ZelAnchor_isLessThan(a, b); }
};

ZEL_LIST_INSTANCE_ORDERED(ZelAnchor)
