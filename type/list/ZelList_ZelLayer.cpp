/*
 * Makes the unordered list of ZelLayer values, holding references through the generic ZelRetain
 * and ZelRelease rather than layer-specific calls.
 */
#include "type/list/ZelList_ZelLayer.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelLayer>
{
    using Element = ZelLayer;
    // No equality or ordering hooks are given, so the plain instance is used below.
    static constexpr bool counted = true;
    static Element makeFromJson(json_object *js) { return ZelLayer_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelLayer_getJson(e); }
    static char *getSummary(Element e) { return ZelLayer_getSummary(e); }
    static void retain(Element e) { ZelRetain(e); }
    static void release(Element e) { ZelRelease(e); }
};

ZEL_LIST_INSTANCE(ZelLayer)
