#pragma once
// ZelTime: one instant, in seconds (fraction included) since 2001-01-01 00:00:00 UTC; NaN
// stands for a missing date-time. Calendar fields are those of the process's local time zone
// in the Gregorian calendar, except where a format names UTC. Ordered, compared exactly.
//
// Every operation may run on any thread. The time zone is read from TZ as the C library reads
// it: code that changes TZ calls tzset() and must not do so while other threads convert times.
#include <cstdint>

#include "type/ZelText.h"
#include "type/ZelTimeUnit.h"
#include "type/list/ZelList.h"

struct json_object;

typedef double ZelTime;
ZEL_LIST_TYPE(ZelTime)

/// Seconds from the Unix epoch to the reference instant 2001-01-01 00:00:00 UTC.
constexpr double ZelTime_unixOffset = 978307200;

/// How ZelTime_round chooses its boundary.
enum ZelRoundingMode : int32_t
{
    ZelRoundingMode_Nearest,
    ZelRoundingMode_Down,
    ZelRoundingMode_Up,
};

/// The layouts of ZelTime_format. D, T and A are the locale's date, 24-hour time and 12-hour
/// time formats.
enum ZelDateTimeFormat : int32_t
{
    ZelDateTimeFormat_Sortable,                ///< "%Y-%m-%d %H:%M:%SZ", in UTC
    ZelDateTimeFormat_DateTime12,              ///< D A
    ZelDateTimeFormat_DateTime24,              ///< D T
    ZelDateTimeFormat_MonthDayYearTime12,      ///< "%b %e, %Y" A
    ZelDateTimeFormat_MonthDayYearTime24,      ///< "%b %e, %Y" T
    ZelDateTimeFormat_WeekdayMonthDayYearTime12,  ///< "%A, %B %e, %Y" A
    ZelDateTimeFormat_WeekdayMonthDayYearTime24,  ///< "%A, %B %e, %Y" T
    ZelDateTimeFormat_Date,                    ///< D
    ZelDateTimeFormat_MonthDayYear,            ///< "%b %e, %Y"
    ZelDateTimeFormat_WeekdayMonthDayYear,     ///< "%A, %B %e, %Y"
    ZelDateTimeFormat_Time12,                  ///< A
    ZelDateTimeFormat_Time24,                  ///< T
};

// Type-module operations.
/// The JSON number read as a double; absent JSON gives 0.
ZelTime ZelTime_makeFromJson(struct json_object *js);
struct json_object *ZelTime_getJson(ZelTime value);
char *ZelTime_getString(ZelTime value);
/// "YYYY-MM-DD hh:mm:ss.ss" in local time, or "Unknown".
char *ZelTime_getSummary(ZelTime value);
bool ZelTime_areEqual(ZelTime a, ZelTime b);
bool ZelTime_isLessThan(ZelTime a, ZelTime b);
inline void ZelTime_retain(ZelTime) {}
inline void ZelTime_release(ZelTime) {}

// Calendar.
/// The wall-clock time with microsecond resolution.
ZelTime ZelTime_getCurrent(void);
/// The local date and time of the fields; fields out of range carry into the next larger
/// one (month 13 is January of the next year, day 0 the last day of the month before). The
/// second is added unchanged. Never fails.
ZelTime ZelTime_make(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, double second);
/// The local calendar fields of the value into each place that is not NULL. Month and day of
/// the month count from 1, the week is the ISO 8601 week number, the day of the week is 0 for
/// Sunday. The second keeps its fraction and lies in [0, 60). False, and nothing filled, for
/// NaN or an instant the system cannot convert.
bool ZelTime_getComponents(ZelTime value, int64_t *year, int64_t *dayOfYear, int64_t *month, int64_t *dayOfMonth,
                           int64_t *weekOfYear, int32_t *dayOfWeek, int64_t *hour, int64_t *minute, double *second);
/// The nearest, earlier or later boundary of the unit in local time; NaN for NaN. An unknown
/// unit or mode gives the value back.
ZelTime ZelTime_round(ZelTime value, ZelTimeUnit unit, ZelRoundingMode mode);

// Texts.
/// The value written in the format with the user's current locale: a new registered,
/// unretained text, or NULL for NaN or an unknown format.
ZelText ZelTime_format(ZelTime value, ZelDateTimeFormat format);
/// The same with the named locale ("de_DE.UTF-8"; a name without a code set also tries
/// UTF-8; a locale the system lacks writes as "C").
ZelText ZelTime_formatWithLocale(ZelTime value, ZelDateTimeFormat format, ZelText localeIdentifier);
/// "%a, %d %b %Y %T %z" or "%a, %d %b %Y %R %Z"; NaN when neither matches.
ZelTime ZelTime_makeFromRFC822(ZelText text);
/// "%Y-%m-%d[T ]%H:%M:%S" followed by "Z" or "+00:00"; NaN when none matches.
ZelTime ZelTime_makeFromISO8601(ZelText text);
/// Fifteen formats, fixed and from the user's current locale; NaN when none matches.
ZelTime ZelTime_makeFromUnknownFormat(ZelText text);

// Several date-times and times of day.
/// Every date-time of the list lies within tolerance × the unit's nominal length of the
/// earliest one; false when any is NaN.
bool ZelTime_areEqualWithinTolerance(ZelList_ZelTime times, double tolerance, ZelTimeUnit toleranceUnit);
/// The UTC time of day, as a date-time on 2001-01-01: in [0, 86400).
ZelTime ZelTime_removeDate(ZelTime value);
/// The tolerance test on the times of day, where 23:59 and 00:01 lie two minutes apart.
bool ZelTime_areTimesOfDayEqualWithinTolerance(ZelList_ZelTime times, double tolerance, ZelTimeUnit toleranceUnit);
/// Whether a's time of day comes before b's in a day that begins at start's time of day.
bool ZelTime_isTimeOfDayLessThan(ZelTime a, ZelTime b, ZelTime start);
