/*
 * Makes the unordered list of ZelInteractionType values; only JSON conversion and summaries go to
 * the generic template, with no equality, ordering or reference counting.
 */
#include "type/list/ZelList_ZelInteractionType.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelInteractionType>
{
    using Element = ZelInteractionType;
    static constexpr bool counted = false;
    static Element makeFromJson(json_object *js) { return ZelInteractionType_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelInteractionType_getJson(e); }
    static char *getSummary(Element e) { return ZelInteractionType_getSummary(e); }
};

ZEL_LIST_INSTANCE(ZelInteractionType)
