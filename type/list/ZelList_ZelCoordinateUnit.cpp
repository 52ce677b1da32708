/*
 * Makes the ordered list of ZelCoordinateUnit values by routing the generic list template's JSON,
 * summary, equality and ordering calls to the ZelCoordinateUnit functions.
 */
#include "type/list/ZelList_ZelCoordinateUnit.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelCoordinateUnit>
{
    using Element = ZelCoordinateUnit;
    // counted is false: units are held as plain values with no retain or release hooks.
    static constexpr bool counted = false;
    static Element makeFromJson(json_object *js) { return ZelCoordinateUnit_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelCoordinateUnit_getJson(e); }
    static char *getSummary(Element e) { return ZelCoordinateUnit_getSummary(e); }
    static bool areEqual(Element a, Element b) { return ZelCoordinateUnit_areEqual(a, b); }
    static bool isLessThan(Element a, Element b) { return ZelCoordinateUnit_isLessThan(a, b); }
};

ZEL_LIST_INSTANCE_ORDERED(ZelCoordinateUnit)
