/*
 * Converts window properties, a tagged union, to and from JSON and readable summaries, and counts
 * the members of the kinds that hold counted values. Reading starts from a zeroed property, picks
 * the kind from the first kind key found and fills only that kind's fields; writing emits only the
 * active kind's keys. Retain and release look at the tag, so a property's tag must be set before
 * it enters a list and stay the same until it is released.
 */
#include "type/ZelWindowProperty.h"

#include <json-c/json.h>

#include <cstdlib>
#include <cstring>

#include "type/ZelInteger.h"
#include "type/ZelReal.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelWindowProperty.h"

ZEL_MODULE(ZelWindowProperty,
           "{\"title\":\"Window Property\",\"description\":\"A window setting, such as its title, or whether it is "
           "full-screen.\",\"keywords\":[],\"version\":\"1.0.0\",\"dependencies\":[\"ZelBoolean\","
           "\"ZelCoordinateUnit\",\"ZelCursor\",\"ZelInteger\",\"ZelReal\",\"ZelScreen\",\"ZelText\","
           "\"ZelInteraction\",\"ZelList_ZelWindowProperty\"]}")

namespace {

/// Hands a plain string to `use` and frees it.
template <class F>
char *withText(char *text, F use)
{
    // A NULL summary becomes an empty string so the format never receives a null %s; the input is
    // freed afterwards in either case, since free(NULL) does nothing.
    char *result = use(text ? text : "");
    free(text);
    return result;
}

json_object *memberOf(json_object *js, const char *key)
{
    json_object *member = nullptr;
    // json-c answers false for a missing key and also for a NULL or non-object js, so each of
    // these gives nullptr.
    return json_object_object_get_ex(js, key, &member) ? member : nullptr;
}

bool has(json_object *js, const char *key)
{
    // Passing nullptr as the out value tests presence only; a key present with JSON null still
    // counts as present.
    return json_object_object_get_ex(js, key, nullptr);
}

ZelWindowProperty blankProperty(void)
{
    ZelWindowProperty property;
    // Zeroing the whole struct clears every union member, so companions the JSON does not give,
    // such as top or height, read as 0.
    memset(&property, 0, sizeof property);
    property.type = ZelWindowPropertyType_None;
    property.unit = ZelCoordinateUnit_Points;
    return property;
}

}  // namespace

ZelWindowProperty ZelWindowProperty_makeFromJson(struct json_object *js)
{
    ZelWindowProperty p = blankProperty();
    // The unit is read before the kind, so every kind keeps it, though only position and size
    // write it back.
    if (has(js, "unit"))
        p.unit = ZelCoordinateUnit_makeFromJson(memberOf(js, "unit"));

    // The order of these tests decides the kind when several keys are present:
    // {"title":"A","width":3} becomes a title property and its width is dropped.
    if (has(js, "title"))
    {
        p.type = ZelWindowPropertyType_Title;
        p.title = ZelText_makeFromJson(memberOf(js, "title"));
    }
    else if (has(js, "fullScreen"))
    {
        p.type = ZelWindowPropertyType_FullScreen;
        p.fullScreen = ZelBoolean_makeFromJson(memberOf(js, "fullScreen"));
        // Companion keys are optional; a missing one keeps the zero from blankProperty, so
        // {"left":5} is a position of (5, 0).
        if (has(js, "screen"))
            p.screen = ZelScreen_makeFromJson(memberOf(js, "screen"));
    }
    else if (has(js, "left"))
    {
        p.type = ZelWindowPropertyType_Position;
        p.left = ZelInteger_makeFromJson(memberOf(js, "left"));
        if (has(js, "top"))
            p.top = ZelInteger_makeFromJson(memberOf(js, "top"));
    }
    else if (has(js, "width"))
    {
        p.type = ZelWindowPropertyType_Size;
        p.width = ZelInteger_makeFromJson(memberOf(js, "width"));
        if (has(js, "height"))
            p.height = ZelInteger_makeFromJson(memberOf(js, "height"));
    }
    else if (has(js, "aspectRatio"))
    {
        p.type = ZelWindowPropertyType_AspectRatio;
        p.aspectRatio = ZelReal_makeFromJson(memberOf(js, "aspectRatio"));
    }
    else if (has(js, "aspectRatioReset"))
        p.type = ZelWindowPropertyType_AspectRatioReset;
    else if (has(js, "resizable"))
    {
        p.type = ZelWindowPropertyType_Resizable;
        p.resizable = ZelBoolean_makeFromJson(memberOf(js, "resizable"));
    }
    else if (has(js, "cursor"))
    {
        p.type = ZelWindowPropertyType_Cursor;
        p.cursor = ZelCursor_makeFromJson(memberOf(js, "cursor"));
    }
    else if (has(js, "interaction"))
    {
        p.type = ZelWindowPropertyType_Interaction;
        p.interaction = ZelInteraction_makeFromJson(memberOf(js, "interaction"));
    }
    else if (has(js, "level"))
    {
        p.type = ZelWindowPropertyType_Level;
        // The integer is cut to 32 bits before becoming a level: 2 gives Floating, while -1 gives
        // 4294967295, which matches no level.
        p.level = ZelWindowLevel(uint32_t(ZelInteger_makeFromJson(memberOf(js, "level"))));
    }
    return p;
}

struct json_object *ZelWindowProperty_getJson(ZelWindowProperty p)
{
    // json_object_object_add takes over each value it is given, so the returned object owns
    // everything under it and the caller frees only the top.
    json_object *js = json_object_new_object();
    switch (p.type)
    {
        case ZelWindowPropertyType_Title:
            json_object_object_add(js, "title", ZelText_getJson(p.title));
            break;
        case ZelWindowPropertyType_FullScreen:
            json_object_object_add(js, "fullScreen", ZelBoolean_getJson(p.fullScreen));
            json_object_object_add(js, "screen", ZelScreen_getJson(p.screen));
            break;
        case ZelWindowPropertyType_Position:
            json_object_object_add(js, "left", ZelInteger_getJson(p.left));
            json_object_object_add(js, "top", ZelInteger_getJson(p.top));
            // The unit is written only for position and size, so other kinds read back with the
            // default unit, points.
            json_object_object_add(js, "unit", ZelCoordinateUnit_getJson(p.unit));
            break;
        case ZelWindowPropertyType_Size:
            json_object_object_add(js, "width", ZelInteger_getJson(p.width));
            json_object_object_add(js, "height", ZelInteger_getJson(p.height));
            json_object_object_add(js, "unit", ZelCoordinateUnit_getJson(p.unit));
            break;
        case ZelWindowPropertyType_AspectRatio:
            json_object_object_add(js, "aspectRatio", ZelReal_getJson(p.aspectRatio));
            break;
        case ZelWindowPropertyType_AspectRatioReset:
            // Reading checks only that the key exists; true is written just so the key has a
            // value.
            json_object_object_add(js, "aspectRatioReset", json_object_new_boolean(true));
            break;
        case ZelWindowPropertyType_Resizable:
            json_object_object_add(js, "resizable", ZelBoolean_getJson(p.resizable));
            break;
        case ZelWindowPropertyType_Cursor:
            json_object_object_add(js, "cursor", ZelCursor_getJson(p.cursor));
            break;
        case ZelWindowPropertyType_Interaction:
            json_object_object_add(js, "interaction", ZelInteraction_getJson(p.interaction));
            break;
        case ZelWindowPropertyType_Level:
            // Widened through uint32_t, so the level is written as a non-negative integer that the
            // reading path casts back to the same code.
            json_object_object_add(js, "level", json_object_new_int64(int64_t(uint32_t(p.level))));
            break;
        default: break;
    }
    return js;
}

char *ZelWindowProperty_getString(ZelWindowProperty property)
{
    return ZEL_TYPE_GET_STRING(ZelWindowProperty, property);
}

char *ZelWindowProperty_getSummary(ZelWindowProperty p)
{
    // Every branch returns a newly allocated string, constants included through strdup, so the
    // caller can free the result without knowing the kind.
    switch (p.type)
    {
        case ZelWindowPropertyType_Title:
            // The title is passed straight to %s; a NULL title prints as empty quotes.
            return ZelText_format("Change Window Title: \"%s\"", p.title ? p.title : "");
        case ZelWindowPropertyType_FullScreen:
            // The screen summary is allocated, so withText formats with it and then frees it; the
            // unit and cursor branches below follow the same pattern.
            return withText(ZelScreen_getSummary(p.screen), [&](const char *screen) {
                return ZelText_format("<div>Change to %s</div>\n<div>%s</div>", p.fullScreen ? "Fullscreen" : "Windowed",
                                      screen);
            });
        case ZelWindowPropertyType_Position:
            return withText(ZelCoordinateUnit_getSummary(p.unit), [&](const char *unit) {
                return ZelText_format("Change Window Position: (%lld, %lld) %s", (long long)p.left, (long long)p.top,
                                      unit);
            });
        case ZelWindowPropertyType_Size:
            return withText(ZelCoordinateUnit_getSummary(p.unit), [&](const char *unit) {
                return ZelText_format("Change Window Size: %lldx%lld %s", (long long)p.width, (long long)p.height, unit);
            });
        case ZelWindowPropertyType_AspectRatio:
            return ZelText_format("Change Window Aspect Ratio: %g", p.aspectRatio);
        case ZelWindowPropertyType_AspectRatioReset:
            return strdup("Reset Window Aspect Ratio");
        case ZelWindowPropertyType_Resizable:
            return strdup(p.resizable ? "Enable Window Resizing" : "Disable Window Resizing");
        case ZelWindowPropertyType_Cursor:
            return withText(ZelCursor_getSummary(p.cursor),
                            [](const char *cursor) { return ZelText_format("Change mouse cursor to %s", cursor); });
        case ZelWindowPropertyType_Interaction:
            return ZelInteraction_getSummary(p.interaction);
        case ZelWindowPropertyType_Level:
            // The label is a constant, so nothing is freed here.
            return ZelText_format("Change Window Level: %s", ZelWindowLevel_getLabel(p.level));
        default:
            return strdup("Unknown window property");
    }
}

ZelList_ZelWindowProperty ZelWindowProperty_getPropertiesWithType(ZelList_ZelWindowProperty properties,
                                                                  ZelWindowPropertyType type)
{
    // The result is always a new list, even when nothing matches or the input is NULL (a count of
    // 0), so the caller owns and releases exactly one list.
    ZelList_ZelWindowProperty found = ZelListCreate_ZelWindowProperty();
    uint64_t count = ZelListGetCount_ZelWindowProperty(properties);
    // List indices run from 1 to the count inclusive.
    for (uint64_t i = 1; i <= count; ++i)
    {
        // Each match is appended, which retains its counted member, so found holds its own
        // references to titles and screen names.
        ZelWindowProperty p = ZelListGetValue_ZelWindowProperty(properties, i);
        if (p.type == type)
            ZelListAppendValue_ZelWindowProperty(found, p);
    }
    return found;
}

void ZelWindowProperty_retain(ZelWindowProperty property)
{
    // Only title and full-screen properties hold counted members; every other kind is plain data
    // and needs nothing here.
    if (property.type == ZelWindowPropertyType_Title)
        ZelRetain(property.title);
    else if (property.type == ZelWindowPropertyType_FullScreen)
        ZelScreen_retain(property.screen);
}

void ZelWindowProperty_release(ZelWindowProperty property)
{
    if (property.type == ZelWindowPropertyType_Title)
        ZelRelease(property.title);
    else if (property.type == ZelWindowPropertyType_FullScreen)
        ZelScreen_release(property.screen);
}

const char *ZelWindowLevel_getLabel(ZelWindowLevel level)
{
    switch (level)
    {
        case ZelWindowLevel_Background: return "Background";
        case ZelWindowLevel_Normal: return "Normal";
        case ZelWindowLevel_Floating: return "Floating";
    }
    // Levels outside the three cases, such as 7 read from JSON, end here.
    return "Unknown";
}
