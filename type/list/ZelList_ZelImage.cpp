/*
 * Makes the ordered, reference-counted list of ZelImage values and adds an interprocess JSON form
 * built element by element from each image's own interprocess form.
 */
#include "type/list/ZelList_ZelImage.h"

#include "type/list/ZelListTemplate.h"

template <>
struct ZelListTraits<ZelListTag_ZelImage>
{
    using Element = ZelImage;
    // counted is true, and the traits pass ZelImage_retain and ZelImage_release so the list can
    // hold a reference on each image.
    static constexpr bool counted = true;
    static Element makeFromJson(json_object *js) { return ZelImage_makeFromJson(js); }
    static json_object *getJson(Element e) { return ZelImage_getJson(e); }
    static char *getSummary(Element e) { return ZelImage_getSummary(e); }
    static void retain(Element e) { ZelImage_retain(e); }
    static void release(Element e) { ZelImage_release(e); }
    static bool areEqual(Element a, Element b) { return ZelImage_areEqual(a, b); }
    static bool isLessThan(Element a, Element b) { return ZelImage_isLessThan(a, b); }
};

ZEL_LIST_INSTANCE_ORDERED(ZelImage)

struct json_object *ZelList_ZelImage_getInterprocessJson(ZelList_ZelImage list)
{
    uint64_t count = ZelListGetCount_ZelImage(list);
    json_object *array = json_object_new_array_ext(int(count));
    // Indices run from 1 to count inclusive, so a three-image list reads elements 1, 2 and 3.
    for (uint64_t i = 1; i <= count; ++i)
        json_object_array_add(array, ZelImage_getInterprocessJson(ZelListGetValue_ZelImage(list, i)));
    return array;
}

char *ZelList_ZelImage_getInterprocessString(ZelList_ZelImage list)
{
    return ZelTypeModule_getStringFromJson(ZelList_ZelImage_getInterprocessJson(list));
}
