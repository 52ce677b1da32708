#include "type/list/ZelList_ZelUrl.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelUrl>
{
    using Element = ZelUrl;
    static constexpr bool counted = true;
    static Element makeFromJson(json_object *js) { return ZelUrl_makeFromJson(js); }
    // An empty list gives the empty URL: one held for the life of the process, so reading it
    // makes nothing that nobody frees.
    static Element defaultValue()
    {
        static ZelUrl empty = [] {
            ZelUrl url = ZelUrl_makeFromJson(nullptr);
            ZelHeap_makePermanent(url);
            return url;
        }();
        return empty;
    }
    static json_object *getJson(Element e) { return ZelUrl_getJson(e); }
    static char *getSummary(Element e) { return ZelUrl_getSummary(e); }
    static void retain(Element e) { ZelUrl_retain(e); }
    static void release(Element e) { ZelUrl_release(e); }
    static bool areEqual(Element a, Element b) { return ZelUrl_areEqual(a, b); }
    static bool isLessThan(Element a, Element b) { return ZelUrl_isLessThan(a, b); }
};

ZEL_LIST_INSTANCE_ORDERED(ZelUrl)
