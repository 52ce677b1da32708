#pragma once
// ZelCursor: the pointer shape a graphics window shows over its content. Unreadable JSON and
// numbers outside the table are none.
#include <cstdint>

#include "type/list/ZelList.h"

struct json_object;

enum ZelCursor : uint32_t
{
    ZelCursor_None,
    ZelCursor_Pointer,
    ZelCursor_Crosshair,
    ZelCursor_HandOpen,
    ZelCursor_HandClosed,
    ZelCursor_IBeam,
    ZelCursor_Circle,
};
ZEL_LIST_TYPE(ZelCursor)

ZelCursor ZelCursor_makeFromJson(struct json_object *js);
struct json_object *ZelCursor_getJson(ZelCursor value);
char *ZelCursor_getSummary(ZelCursor value);
char *ZelCursor_getString(ZelCursor value);
/// The seven values, none to circle.
ZelList_ZelCursor ZelCursor_getAllowedValues(void);
/// True for every number but none's.
bool ZelCursor_isPopulated(ZelCursor value);
inline void ZelCursor_retain(ZelCursor) {}
inline void ZelCursor_release(ZelCursor) {}
