/*
 * Maps the time-unit codes to their enumeration entries for the type-module system and gives each
 * unit a nominal length in seconds. The codes run from the millennium (0) down to the second (13),
 * and ordering treats a higher code as the shorter unit.
 */
#include "type/ZelTimeUnit.h"

#include "type/ZelEnumeration.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelTimeUnit.h"

ZEL_MODULE(ZelTimeUnit,
           "{\"title\":\"Time Unit\",\"description\":\"A delineation of time.\",\"keywords\":[],"
           "\"version\":\"1.0.0\",\"dependencies\":[\"ZelList_ZelTimeUnit\"]}")

namespace {

// The entries are listed in code order, from the longest unit to the shortest, and each one pairs
// a code with two strings.
constexpr ZelEnumerationEntry entries[] = {
    {ZelTimeUnit_Millennium, "millennium", "Millennium"},
    {ZelTimeUnit_Century, "century", "Century"},
    {ZelTimeUnit_Decade, "decade", "Decade"},
    {ZelTimeUnit_Year, "year", "Year"},
    {ZelTimeUnit_Quarter, "quarter", "Quarter"},
    {ZelTimeUnit_Month, "month", "Month"},
    {ZelTimeUnit_WeekSunday, "week-sunday", "Week (Sunday\u2013Saturday)"},
    {ZelTimeUnit_WeekMonday, "week-monday", "Week (Monday\u2013Sunday)"},
    {ZelTimeUnit_Day, "day", "Day"},
    {ZelTimeUnit_Hour, "hour", "Hour"},
    {ZelTimeUnit_HalfHour, "half-hour", "Half Hour"},
    {ZelTimeUnit_QuarterHour, "quarter-hour", "Quarter Hour"},
    {ZelTimeUnit_Minute, "minute", "Minute"},
    {ZelTimeUnit_Second, "second", "Second"},
};
constexpr ZelEnumeration table(entries, ZelTimeUnit_Millennium);

constexpr int64_t day = 86400;

}  // namespace

ZEL_ENUMERATION_DEFINE(ZelTimeUnit, table)

bool ZelTimeUnit_areEqual(ZelTimeUnit a, ZelTimeUnit b)
{
    return a == b;
}

bool ZelTimeUnit_isLessThan(ZelTimeUnit a, ZelTimeUnit b)
{
    // A greater code is the shorter unit. For example, isLessThan(Second, Minute) compares 13 >
    // 12, so it returns true.
    return uint32_t(a) > uint32_t(b);
}

int64_t ZelTimeUnit_getSeconds(ZelTimeUnit value)
{
    switch (value)
    {
        // Because day is int64_t, the products stay in 64 bits. A millennium is 365000 * 86400 =
        // 31,536,000,000 seconds, which is beyond 32 bits.
        case ZelTimeUnit_Millennium: return 365000 * day;
        case ZelTimeUnit_Century: return 36500 * day;
        case ZelTimeUnit_Decade: return 3650 * day;
        case ZelTimeUnit_Year: return 365 * day;
        case ZelTimeUnit_Quarter: return 121 * day;
        case ZelTimeUnit_Month: return 30 * day;
        case ZelTimeUnit_WeekSunday:
        case ZelTimeUnit_WeekMonday: return 7 * day;
        case ZelTimeUnit_Day: return day;
        case ZelTimeUnit_Hour: return 3600;
        case ZelTimeUnit_HalfHour: return 1800;
        case ZelTimeUnit_QuarterHour: return 900;
        case ZelTimeUnit_Minute: return 60;
        // ZelTimeUnit_Second and any code outside the enum both arrive here.
        default: return 1;
    }
}
