#include "type/list/ZelList_ZelWindowProperty.h"

#include "type/list/ZelListTemplate.h"

// Properties are held by value; the list holds one reference on each property's counted
// member (a title's text, a full-screen property's screen name).
template <>
struct ZelListTraits<ZelListTag_ZelWindowProperty>
{
    using Element = ZelWindowProperty;
    static constexpr bool counted = true;
    static Element makeFromJson(json_object *js) { return ZelWindowProperty_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelWindowProperty_getJson(e); }
    static char *getSummary(Element e) { return ZelWindowProperty_getSummary(e); }
    static void retain(Element e) { ZelWindowProperty_retain(e); }
    static void release(Element e) { ZelWindowProperty_release(e); }
    // Slots that growing the list adds are all-zero records: title properties without text,
    // written as {"title":null} (not the blank property that no JSON gives).
};

ZEL_LIST_INSTANCE(ZelWindowProperty)
