/*
 * Treats a window description as a list of window properties and nothing more: the description
 * pointer is the list pointer, and JSON, text, retain and release all forward to the list's own
 * operations. Copy is how a maker gets a list of its own to append to before sharing it.
 */
#include "type/ZelWindowDescription.h"

#include "type/ZelTypeModule.h"

ZEL_MODULE(ZelWindowDescription,
           "{\"title\":\"Window Description\",\"description\":\"The settings for a window, such as its title and "
           "whether it is full-screen.\",\"keywords\":[],\"version\":\"1.0.0\","
           "\"dependencies\":[\"ZelList_ZelWindowProperty\"]}")

ZelWindowDescription ZelWindowDescription_makeFromJson(struct json_object *js)
{
    return ZelList_ZelWindowProperty_makeFromJson(js);
}

struct json_object *ZelWindowDescription_getJson(ZelWindowDescription description)
{
    return ZelList_ZelWindowProperty_getJson(description);
}

char *ZelWindowDescription_getString(ZelWindowDescription description)
{
    return ZelList_ZelWindowProperty_getString(description);
}

char *ZelWindowDescription_getSummary(ZelWindowDescription description)
{
    return ZelList_ZelWindowProperty_getSummary(description);
}

ZelWindowDescription ZelWindowDescription_copy(ZelWindowDescription description)
{
    // A NULL description copies to a fresh empty list, so the result can always be appended to,
    // whereas setProperty ignores a NULL one.
    return description ? ZelListCopy_ZelWindowProperty(description) : ZelListCreate_ZelWindowProperty();
}

void ZelWindowDescription_setProperty(ZelWindowDescription description, ZelWindowProperty property)
{
    ZelListAppendValue_ZelWindowProperty(description, property);
}

ZelList_ZelWindowProperty ZelWindowDescription_getWindowProperties(ZelWindowDescription description)
{
    // Same pointer, no retain: valid only while the caller holds the description.
    return description;
}

void ZelWindowDescription_retain(ZelWindowDescription description)
{
    ZelRetain(description);
}

void ZelWindowDescription_release(ZelWindowDescription description)
{
    ZelRelease(description);
}
