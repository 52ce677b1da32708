#pragma once
// ZelTimeUnit: a delineation of time, from a millennium down to a second. Ordered from the
// shorter unit to the longer (the reverse of the code order).
#include <cstdint>

#include "type/list/ZelList.h"

struct json_object;

enum ZelTimeUnit : uint32_t
{
    ZelTimeUnit_Millennium,
    ZelTimeUnit_Century,
    ZelTimeUnit_Decade,
    ZelTimeUnit_Year,
    ZelTimeUnit_Quarter,
    ZelTimeUnit_Month,
    ZelTimeUnit_WeekSunday,
    ZelTimeUnit_WeekMonday,
    ZelTimeUnit_Day,
    ZelTimeUnit_Hour,
    ZelTimeUnit_HalfHour,
    ZelTimeUnit_QuarterHour,
    ZelTimeUnit_Minute,
    ZelTimeUnit_Second,
};
ZEL_LIST_TYPE(ZelTimeUnit)

ZelTimeUnit ZelTimeUnit_makeFromJson(struct json_object *js);
struct json_object *ZelTimeUnit_getJson(ZelTimeUnit value);
char *ZelTimeUnit_getSummary(ZelTimeUnit value);
char *ZelTimeUnit_getString(ZelTimeUnit value);
ZelList_ZelTimeUnit ZelTimeUnit_getAllowedValues(void);
bool ZelTimeUnit_areEqual(ZelTimeUnit a, ZelTimeUnit b);
/// True when a has the greater code: a comes before b from the second to the millennium.
bool ZelTimeUnit_isLessThan(ZelTimeUnit a, ZelTimeUnit b);
inline void ZelTimeUnit_retain(ZelTimeUnit) {}
inline void ZelTimeUnit_release(ZelTimeUnit) {}

/// The unit's nominal length in seconds (no leap days; a month is 30 days, a quarter 121);
/// 1 for a code outside the table.
int64_t ZelTimeUnit_getSeconds(ZelTimeUnit value);
