/*
 * Makes the unordered list of ZelImageWrapMode values; the traits supply only JSON conversion and
 * summaries, so there is no comparing, ordering or reference counting.
 */
#include "type/list/ZelList_ZelImageWrapMode.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelImageWrapMode>
{
    using Element = ZelImageWrapMode;
    static constexpr bool counted = false;
    static Element makeFromJson(json_object *js) { return ZelImageWrapMode_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelImageWrapMode_getJson(e); }
    static char *getSummary(Element e) { return ZelImageWrapMode_getSummary(e); }
};

ZEL_LIST_INSTANCE(ZelImageWrapMode)
