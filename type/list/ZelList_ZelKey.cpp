/*
 * Makes the unordered list of ZelKey values, giving the generic template JSON conversion and
 * summaries but no comparison or reference counting.
 */
#include "type/list/ZelList_ZelKey.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelKey>
{
    using Element = ZelKey;
    static constexpr bool counted = false;
    static Element makeFromJson(json_object *js) { return ZelKey_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelKey_getJson(e); }
    static char *getSummary(Element e) { return ZelKey_getSummary(e); }
};

ZEL_LIST_INSTANCE(ZelKey)
