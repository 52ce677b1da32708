/*
 * Makes the ordered list of ZelHorizontalAlignment values by specializing ZelListTraits so the
 * generic template calls the ZelHorizontalAlignment JSON, summary, equality and ordering
 * functions.
 */
#include "type/list/ZelList_ZelHorizontalAlignment.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelHorizontalAlignment>
{
    using Element = ZelHorizontalAlignment;
    // Plain values, not reference-counted, so the traits omit retain and release.
    static constexpr bool counted = false;
    static Element makeFromJson(json_object *js) { return ZelHorizontalAlignment_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelHorizontalAlignment_getJson(e); }
    static char *getSummary(Element e) { return ZelHorizontalAlignment_getSummary(e); }
    static bool areEqual(Element a, Element b) { return ZelHorizontalAlignment_areEqual(a, b); }
    static bool isLessThan(Element a, Element b) { return ZelHorizontalAlignment_isLessThan(a, b); }
};

// The ordered instance goes with the areEqual and isLessThan hooks supplied above.
ZEL_LIST_INSTANCE_ORDERED(ZelHorizontalAlignment)
