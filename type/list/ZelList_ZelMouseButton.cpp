/*
 * Makes the unordered list of ZelMouseButton values, giving the generic template only JSON
 * conversion and summaries and no comparison or reference counting.
 */
#include "type/list/ZelList_ZelMouseButton.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelMouseButton>
{
    using Element = ZelMouseButton;
    static constexpr bool counted = false;
    static Element makeFromJson(json_object *js) { return ZelMouseButton_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelMouseButton_getJson(e); }
    static char *getSummary(Element e) { return ZelMouseButton_getSummary(e); }
};

ZEL_LIST_INSTANCE(ZelMouseButton)
