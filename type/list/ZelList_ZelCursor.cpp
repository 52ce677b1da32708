/*
 * Makes the unordered list of ZelCursor values; the traits supply only JSON conversion and
 * summaries, with no equality, ordering or reference counting.
 */
#include "type/list/ZelList_ZelCursor.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelCursor>
{
    using Element = ZelCursor;
    static constexpr bool counted = false;
    static Element makeFromJson(json_object *js) { return ZelCursor_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelCursor_getJson(e); }
    static char *getSummary(Element e) { return ZelCursor_getSummary(e); }
};

ZEL_LIST_INSTANCE(ZelCursor)
