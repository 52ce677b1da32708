/*
 * Makes the list of ZelBlendMode values from the generic list template; with no equality or
 * ordering hooks it is built as the plain, unordered instance.
 */
#include "type/list/ZelList_ZelBlendMode.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelBlendMode>
{
    using Element = ZelBlendMode;
    static constexpr bool counted = false;
    static Element makeFromJson(json_object *js) { return ZelBlendMode_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelBlendMode_getJson(e); }
    static char *getSummary(Element e) { return ZelBlendMode_getSummary(e); }
};

ZEL_LIST_INSTANCE(ZelBlendMode)
