/*
 * Instantiates the unordered wrap-mode list from the shared template. Its traits pass JSON
 * parsing, JSON output and summaries to the wrap-mode functions.
 */
#include "type/list/ZelList_ZelWrapMode.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelWrapMode>
{
    using Element = ZelWrapMode;
    static constexpr bool counted = false;
    static Element makeFromJson(json_object *js) { return ZelWrapMode_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelWrapMode_getJson(e); }
    static char *getSummary(Element e) { return ZelWrapMode_getSummary(e); }
};

ZEL_LIST_INSTANCE(ZelWrapMode)
