/*
 * Makes the ordered list of ZelInteraction values by handing ZelInteraction's JSON, summary,
 * equality and ordering functions to the generic list template.
 */
#include "type/list/ZelList_ZelInteraction.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelInteraction>
{
    using Element = ZelInteraction;
    // counted is false: interactions are held as plain values without retain or release hooks.
    static constexpr bool counted = false;
    static Element makeFromJson(json_object *js) { return ZelInteraction_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelInteraction_getJson(e); }
    static char *getSummary(Element e) { return ZelInteraction_getSummary(e); }
    static bool areEqual(Element a, Element b) { return ZelInteraction_areEqual(a, b); }
    static bool isLessThan(Element a, Element b) { return ZelInteraction_isLessThan(a, b); }
};

ZEL_LIST_INSTANCE_ORDERED(ZelInteraction)
