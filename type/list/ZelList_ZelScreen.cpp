#include "type/list/ZelList_ZelScreen.h"

#include "type/list/ZelListTemplate.h"

// Screens are held by value; the list holds one reference on each screen's name.
template <>
struct ZelListTraits<ZelListTag_ZelScreen>
{
    using Element = ZelScreen;
    static constexpr bool counted = true;
    static Element makeFromJson(json_object *js) { return ZelScreen_makeFromJson(js); }
    // An empty list gives the unset screen, whose name is held for the life of the process, so
    // reading it makes no text that nobody frees.
    static Element defaultValue()
    {
        static ZelScreen unset = [] {
            ZelScreen screen = ZelScreen_makeFromJson(nullptr);
            ZelHeap_makePermanent(screen.name);
            return screen;
        }();
        return unset;
    }
    static json_object *getJson(Element e) { return ZelScreen_getJson(e); }
    static char *getSummary(Element e) { return ZelScreen_getSummary(e); }
    static void retain(Element e) { ZelScreen_retain(e); }
    static void release(Element e) { ZelScreen_release(e); }
    static bool areEqual(Element a, Element b) { return ZelScreen_areEqual(a, b); }
    static bool isLessThan(Element a, Element b) { return ZelScreen_isLessThan(a, b); }
};

ZEL_LIST_INSTANCE_ORDERED(ZelScreen)
