/*
 * Makes the unordered list of ZelModifierKey values; the traits supply only JSON conversion and
 * summaries, with no comparison or reference counting.
 */
#include "type/list/ZelList_ZelModifierKey.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelModifierKey>
{
    using Element = ZelModifierKey;
    static constexpr bool counted = false;
    static Element makeFromJson(json_object *js) { return ZelModifierKey_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelModifierKey_getJson(e); }
    static char *getSummary(Element e) { return ZelModifierKey_getSummary(e); }
};

ZEL_LIST_INSTANCE(ZelModifierKey)
