/*
 * Makes the ordered list of ZelMultisample values by forwarding the generic template's JSON,
 * summary, equality and ordering calls to the ZelMultisample functions.
 */
#include "type/list/ZelList_ZelMultisample.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelMultisample>
{
    using Element = ZelMultisample;
    // Plain values: counted is false and the traits give no retain or release hooks.
    static constexpr bool counted = false;
    static Element makeFromJson(json_object *js) { return ZelMultisample_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelMultisample_getJson(e); }
    static char *getSummary(Element e) { return ZelMultisample_getSummary(e); }
    static bool areEqual(Element a, Element b) { return ZelMultisample_areEqual(a, b); }
    static bool isLessThan(Element a, Element b) { return ZelMultisample_isLessThan(a, b); }
};

ZEL_LIST_INSTANCE_ORDERED(ZelMultisample)
