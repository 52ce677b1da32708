#pragma once
// ZelMouseButton: the pointer button a mouse listener watches.
#include <cstdint>

#include "type/list/ZelList.h"

struct json_object;

enum ZelMouseButton : int32_t
{
    ZelMouseButton_Left,
    ZelMouseButton_Middle,
    ZelMouseButton_Right,
    ZelMouseButton_Any,
};
ZEL_LIST_TYPE(ZelMouseButton)

/// "left", "middle", "right" or "any" (exact); anything else, and no JSON, gives left.
ZelMouseButton ZelMouseButton_makeFromJson(struct json_object *js);
/// The button's name; "" for a number outside the table.
struct json_object *ZelMouseButton_getJson(ZelMouseButton value);
/// "Left", "Middle", "Right" or "Any"; the empty text outside the table.
char *ZelMouseButton_getSummary(ZelMouseButton value);
char *ZelMouseButton_getString(ZelMouseButton value);
/// Left, middle, right and any.
ZelList_ZelMouseButton ZelMouseButton_getAllowedValues(void);
inline void ZelMouseButton_retain(ZelMouseButton) {}
inline void ZelMouseButton_release(ZelMouseButton) {}
