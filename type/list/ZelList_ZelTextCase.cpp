/*
 * Makes the unordered list of ZelTextCase values, giving the generic template only JSON conversion
 * and summaries and no comparison or reference counting.
 */
#include "type/list/ZelList_ZelTextCase.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelTextCase>
{
    using Element = ZelTextCase;
    static constexpr bool counted = false;
    static Element makeFromJson(json_object *js) { return ZelTextCase_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelTextCase_getJson(e); }
    static char *getSummary(Element e) { return ZelTextCase_getSummary(e); }
};

ZEL_LIST_INSTANCE(ZelTextCase)
