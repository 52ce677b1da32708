#pragma once
// ZelCoordinateUnit: the unit of a window position or size. Unreadable JSON and numbers
// outside the table write and summarise as points; order is by number, taken unsigned.
#include <cstdint>

#include "type/list/ZelList.h"

struct json_object;

enum ZelCoordinateUnit : uint32_t
{
    ZelCoordinateUnit_Points,
    ZelCoordinateUnit_Pixels,
    ZelCoordinateUnit_Zel,
};
ZEL_LIST_TYPE(ZelCoordinateUnit)

ZelCoordinateUnit ZelCoordinateUnit_makeFromJson(struct json_object *js);
struct json_object *ZelCoordinateUnit_getJson(ZelCoordinateUnit value);
char *ZelCoordinateUnit_getSummary(ZelCoordinateUnit value);
char *ZelCoordinateUnit_getString(ZelCoordinateUnit value);
/// Points, pixels and zel, in that order.
ZelList_ZelCoordinateUnit ZelCoordinateUnit_getAllowedValues(void);
bool ZelCoordinateUnit_areEqual(ZelCoordinateUnit a, ZelCoordinateUnit b);
bool ZelCoordinateUnit_isLessThan(ZelCoordinateUnit a, ZelCoordinateUnit b);
inline void ZelCoordinateUnit_retain(ZelCoordinateUnit) {}
inline void ZelCoordinateUnit_release(ZelCoordinateUnit) {}
