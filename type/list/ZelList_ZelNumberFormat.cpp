/*
 * Makes the ordered list of ZelNumberFormat values by forwarding the generic template's JSON,
 * summary, equality and ordering calls to the ZelNumberFormat functions.
 */
#include "type/list/ZelList_ZelNumberFormat.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelNumberFormat>
{
    using Element = ZelNumberFormat;
    // Held as plain values: counted is false and no retain or release hooks exist.
    static constexpr bool counted = false;
    static Element makeFromJson(json_object *js) { return ZelNumberFormat_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelNumberFormat_getJson(e); }
    static char *getSummary(Element e) { return ZelNumberFormat_getSummary(e); }
    static bool areEqual(Element a, Element b) { return ZelNumberFormat_areEqual(a, b); }
    static bool isLessThan(Element a, Element b) { return ZelNumberFormat_isLessThan(a, b); }
};

ZEL_LIST_INSTANCE_ORDERED(ZelNumberFormat)
