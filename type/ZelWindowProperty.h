#pragma once
// ZelWindowProperty: one requested change to a window (its title, full screen on a screen,
// position, content size, aspect ratio, resizing, cursor, stacking level), a tagged union
// passed by value. Window descriptions are ordered lists of them, applied in list order.
//
// Counted members: a title property's text and a full-screen property's screen name.
// ZelWindowProperty_retain and ZelWindowProperty_release act on them, so a list of
// properties keeps its titles alive until the window has read them.
#include <cstdint>

#include "type/ZelBoolean.h"
#include "type/ZelCoordinateUnit.h"
#include "type/ZelCursor.h"
#include "type/ZelInteraction.h"
#include "type/ZelScreen.h"
#include "type/ZelText.h"
#include "type/list/ZelList.h"

struct json_object;

enum ZelWindowPropertyType : int32_t
{
    ZelWindowPropertyType_None = -1,  ///< no recognised key: the window ignores it
    ZelWindowPropertyType_Title,
    ZelWindowPropertyType_FullScreen,
    ZelWindowPropertyType_Position,
    ZelWindowPropertyType_Size,
    ZelWindowPropertyType_AspectRatio,
    ZelWindowPropertyType_AspectRatioReset,
    ZelWindowPropertyType_Resizable,
    ZelWindowPropertyType_Cursor,
    ZelWindowPropertyType_Interaction,
    ZelWindowPropertyType_Level,
};

/// A window's stacking level; any number but these leaves the level unchanged.
enum ZelWindowLevel : uint32_t
{
    ZelWindowLevel_Background,
    ZelWindowLevel_Normal,
    ZelWindowLevel_Floating,
};

struct ZelWindowProperty
{
    ZelWindowPropertyType type;
    ZelCoordinateUnit unit;  ///< of a position or size
    union
    {
        ZelText title;
        struct
        {
            ZelBoolean fullScreen;
            ZelScreen screen;
        };
        struct
        {
            int64_t left;
            int64_t top;
        };
        struct
        {
            int64_t width;
            int64_t height;
        };
        double aspectRatio;  ///< width divided by height
        ZelBoolean resizable;
        ZelCursor cursor;
        ZelInteraction interaction;
        ZelWindowLevel level;
    };
};
ZEL_LIST_TYPE(ZelWindowProperty)

/// Reads "unit" whatever the kind, then the first kind key present in the order "title",
/// "fullScreen", "left", "width", "aspectRatio", "aspectRatioReset", "resizable", "cursor",
/// "interaction", "level" with its companions ("screen", "top", "height"). Without a kind
/// key, and for JSON that is not an object, the blank property: kind none, unit points
/// (or the unit read), every value field zero. A title or screen name read
/// here is a new text that nothing retains yet.
ZelWindowProperty ZelWindowProperty_makeFromJson(struct json_object *js);
/// A new object with exactly the keys of the kind ({} for none).
struct json_object *ZelWindowProperty_getJson(ZelWindowProperty property);
char *ZelWindowProperty_getString(ZelWindowProperty property);
/// The change, as a sentence (HTML for full screen). The caller frees it.
char *ZelWindowProperty_getSummary(ZelWindowProperty property);
/// A new list of the properties of one kind, in their order; a NULL list gives an empty one.
ZelList_ZelWindowProperty ZelWindowProperty_getPropertiesWithType(ZelList_ZelWindowProperty properties,
                                                                  ZelWindowPropertyType type);
void ZelWindowProperty_retain(ZelWindowProperty property);
void ZelWindowProperty_release(ZelWindowProperty property);

/// "Background", "Normal", "Floating" or "Unknown"; a constant.
const char *ZelWindowLevel_getLabel(ZelWindowLevel level);
