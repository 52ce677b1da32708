/*
 * Instantiates the ordered list of vertical alignments from the shared template. Its traits pass
 * JSON conversion, summaries, equality and ordering to the element's own functions.
 */
#include "type/list/ZelList_ZelVerticalAlignment.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelVerticalAlignment>
{
    using Element = ZelVerticalAlignment;
    static constexpr bool counted = false;
    static Element makeFromJson(json_object *js) { return ZelVerticalAlignment_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelVerticalAlignment_getJson(e); }
    static char *getSummary(Element e) { return ZelVerticalAlignment_getSummary(e); }
    // Among the traits shown, only these supply equality and ordering, which matches the ordered
    // instance below.
    static bool areEqual(Element a, Element b) { return ZelVerticalAlignment_areEqual(a, b); }
    static bool isLessThan(Element a, Element b) { return ZelVerticalAlignment_isLessThan(a, b); }
};

ZEL_LIST_INSTANCE_ORDERED(ZelVerticalAlignment)
