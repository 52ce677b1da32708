/*
 * Makes the list of ZelBoolean values by handing ZelBoolean's JSON, summary, equality and ordering
 * functions to the generic list template.
 */
#include "type/list/ZelList_ZelBoolean.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelBoolean>
{
    using Element = ZelBoolean;
    // Plain values: counted is false and there are no retain or release hooks.
    static constexpr bool counted = false;
    static Element makeFromJson(json_object *js) { return ZelBoolean_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelBoolean_getJson(e); }
    static char *getSummary(Element e) { return ZelBoolean_getSummary(e); }
    static bool areEqual(Element a, Element b) { return ZelBoolean_areEqual(a, b); }
    static bool isLessThan(Element a, Element b) { return ZelBoolean_isLessThan(a, b); }
};

ZEL_LIST_INSTANCE_ORDERED(ZelBoolean)
