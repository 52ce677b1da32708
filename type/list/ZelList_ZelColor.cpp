/*
 * Makes the ordered list of ZelColor values; the traits forward JSON conversion, summaries,
 * equality and ordering to the ZelColor functions.
 */
#include "type/list/ZelList_ZelColor.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelColor>
{
    using Element = ZelColor;
    // Colors are held as plain values, so there are no retain or release hooks.
    static constexpr bool counted = false;
    static Element makeFromJson(json_object *js) { return ZelColor_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelColor_getJson(e); }
    static char *getSummary(Element e) { return ZelColor_getSummary(e); }
    static bool areEqual(Element a, Element b) { return ZelColor_areEqual(a, b); }
    static bool isLessThan(Element a, Element b) { return ZelColor_isLessThan(a, b); }
};

ZEL_LIST_INSTANCE_ORDERED(ZelColor)
