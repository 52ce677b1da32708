/*
 * Makes the ordered list of ZelImageFormat values by forwarding the generic template's JSON,
 * summary, equality and ordering calls to the ZelImageFormat functions.
 */
#include "type/list/ZelList_ZelImageFormat.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelImageFormat>
{
    using Element = ZelImageFormat;
    // Held as plain values: counted is false and no retain or release hooks exist.
    static constexpr bool counted = false;
    static Element makeFromJson(json_object *js) { return ZelImageFormat_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelImageFormat_getJson(e); }
    static char *getSummary(Element e) { return ZelImageFormat_getSummary(e); }
    static bool areEqual(Element a, Element b) { return ZelImageFormat_areEqual(a, b); }
    static bool isLessThan(Element a, Element b) { return ZelImageFormat_isLessThan(a, b); }
};

ZEL_LIST_INSTANCE_ORDERED(ZelImageFormat)
