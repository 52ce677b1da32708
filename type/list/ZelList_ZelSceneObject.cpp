/*
 * Makes the unordered list of ZelSceneObject values, holding references through
 * ZelSceneObject_retain and ZelSceneObject_release.
 */
#include "type/list/ZelList_ZelSceneObject.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelSceneObject>
{
    using Element = ZelSceneObject;
    // counted is true, which goes with the retain and release hooks below; no equality or ordering
    // is supplied, so the plain instance is used.
    static constexpr bool counted = true;
    static Element makeFromJson(json_object *js) { return ZelSceneObject_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelSceneObject_getJson(e); }
    static char *getSummary(Element e) { return ZelSceneObject_getSummary(e); }
    static void retain(Element e) { ZelSceneObject_retain(e); }
    static void release(Element e) { ZelSceneObject_release(e); }
};

ZEL_LIST_INSTANCE(ZelSceneObject)
