/*
 * Makes the ordered list of ZelReal values, routing the generic template's JSON, summary, equality
 * and ordering calls to the ZelReal functions.
 */
#include "type/list/ZelList_ZelReal.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelReal>
{
    using Element = ZelReal;
    // Reals are plain values, so no retain or release hooks are given.
    static constexpr bool counted = false;
    static Element makeFromJson(json_object *js) { return ZelReal_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelReal_getJson(e); }
    static char *getSummary(Element e) { return ZelReal_getSummary(e); }
    static bool areEqual(Element a, Element b) { return ZelReal_areEqual(a, b); }
    static bool isLessThan(Element a, Element b) { return ZelReal_isLessThan(a, b); }
};

ZEL_LIST_INSTANCE_ORDERED(ZelReal)
