/*
 * Makes the unordered list of ZelImageColorDepth values; the traits give the generic template JSON
 * conversion and summaries only, with no comparison or reference counting.
 */
#include "type/list/ZelList_ZelImageColorDepth.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelImageColorDepth>
{
    using Element = ZelImageColorDepth;
    static constexpr bool counted = false;
    static Element makeFromJson(json_object *js) { return ZelImageColorDepth_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelImageColorDepth_getJson(e); }
    static char *getSummary(Element e) { return ZelImageColorDepth_getSummary(e); }
};

ZEL_LIST_INSTANCE(ZelImageColorDepth)
