/*
 * Converts ZelTime values (seconds from the reference instant, NaN for missing) to and from
 * calendar fields, texts and rounded boundaries. ZelTime_make turns local fields into a value
 * through mktime, or through its own proleptic Gregorian day count (daysToMonth, unixFromFields)
 * when mktime cannot. breakDown turns a value back into fields, and ZelTime_getComponents and
 * ZelTime_round build on both. Writing builds a locale_t for each call, picks a layout from
 * ZelTime_stringForFormat and runs strftime_l. Reading tries lists of strptime formats in order,
 * and the end of the matching format decides which zone the fields are read in. The only state
 * shared across calls is the once-flag that logs the locale report.
 */
#include "type/ZelTime.h"

#include <json-c/json.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/time.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "type/ZelNumberLocale.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelTime.h"

ZEL_MODULE(ZelTime,
           "{\"title\":\"Date-Time\",\"description\":\"A date and time.\",\"keywords\":[],\"version\":\"1.0.0\","
           "\"dependencies\":[\"ZelText\",\"ZelTimeUnit\",\"ZelList_ZelTime\"]}")

namespace {

// The value that readers and ZelTime_round give back when there is no date-time.
constexpr double missing = std::numeric_limits<double>::quiet_NaN();
constexpr int64_t secondsPerDay = 86400;

// Guards the narrowing into the int fields of struct tm in ZelTime_make.
bool fitsInt32(__int128 v)
{
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

/// Floor division and its non-negative remainder.
__int128 floorDiv(__int128 a, __int128 b)
{
    __int128 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

bool ZelTime_isLeapYear(__int128 year)
{
    // Gregorian rule: 1900 is not a leap year and 2000 is.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

/// Days from 1970-01-01 to the first of the month in the proleptic Gregorian calendar; the
/// month (1-based) may lie outside 1 to 12 and carries into the year.
__int128 daysToMonth(__int128 year, __int128 month)
{
    // The month is normalized first: month 13 gives m0 = 12, so the year gains one and m0 becomes
    // 0 (January). Month 0 gives m0 = -1, so the year loses one and m0 becomes 11 (December).
    __int128 m0 = month - 1;
    year += floorDiv(m0, 12);
    m0 -= floorDiv(m0, 12) * 12;
    // Days before the year, counted from 0001-01-01 (day 0), less those before 1970.
    __int128 y = year - 1;
    // For 1970, y = 1969: 718685 + 492 - 19 + 4 = 719162, which is the constant subtracted below,
    // so 1970-01-01 gives day 0.
    __int128 days = y * 365 + floorDiv(y, 4) - floorDiv(y, 100) + floorDiv(y, 400);
    static const int cumulative[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    days += cumulative[m0];
    // The leap day counts only from March (m0 = 2) on.
    if (m0 >= 2 && ZelTime_isLeapYear(year))
        days += 1;
    return days - 719162;  // 0001-01-01 to 1970-01-01
}

/// The Unix time of a date and time read as UTC, every field carried.
__int128 unixFromFields(__int128 year, __int128 month, __int128 day, __int128 hour, __int128 minute, __int128 second)
{
    // Every field may be out of range and simply adds in. For 2001-01-01 00:00:00 this gives 11323
    // days × 86400 = 978307200, which equals ZelTime_unixOffset.
    return (daysToMonth(year, month) + day - 1) * secondsPerDay + hour * 3600 + minute * 60 + second;
}

/// The value's whole second (rounded down) broken down in UTC or local time.
bool breakDown(ZelTime value, bool utc, struct tm &fields)
{
    if (!std::isfinite(value))
        return false;
    // Flooring drops the fraction, so -0.5 breaks down as the second before the reference instant,
    // not the one after it.
    double unixTime = std::floor(value + ZelTime_unixOffset);
    // Keeps the value inside the 64-bit time_t range before the conversion. gmtime_r and
    // localtime_r then fail, giving false, when the year does not fit in tm_year.
    if (!(unixTime >= -9.2e18 && unixTime <= 9.2e18))
        return false;
    time_t t = time_t(unixTime);
    return utc ? gmtime_r(&t, &fields) != nullptr : localtime_r(&t, &fields) != nullptr;
}

/// The second within the minute, from the value itself: [0, 60), fraction kept.
double secondOfMinute(ZelTime value)
{
    // fmod keeps the dividend's sign, so negative values are shifted: -1.5 gives fmod(58.5, 60) =
    // 58.5. The value is used rather than tm_sec because tm_sec has no fraction.
    double s = std::fmod(value, 60);
    if (value < 0)
        s = std::fmod(60 + s, 60);
    return s + 0.0;  // no negative zero
}

// Locales.

/// The user's locale identifier as the environment names it for dates (LC_ALL, LC_TIME, then
/// LANG), "C" when none is set.
ZelText userLocaleIdentifier()
{
    // The first variable that is set and non-empty wins, so LC_ALL overrides LC_TIME and LANG.
    for (const char *name : {"LC_ALL", "LC_TIME", "LANG"})
    {
        const char *value = getenv(name);
        if (value && *value)
            return ZelText_make(value);
    }
    return ZelText_make("C");
}

/// A system locale for all categories. An identifier without a code set ("de_DE") also
/// tries its UTF-8 form; a locale the system has no data for gives the "C" locale.
locale_t makeLocale(ZelText identifier)
{
    if (!ZelText_isEmpty(identifier))
    {
        // newlocale gives 0 on failure, which moves on to the next attempt.
        if (locale_t locale = newlocale(LC_ALL_MASK, identifier, locale_t(0)))
            return locale;
        // Only a name with neither a code set ('.') nor a modifier ('@') is retried with ".UTF-8"
        // appended.
        if (!strpbrk(identifier, ".@"))
        {
            std::string utf8 = std::string(identifier) + ".UTF-8";
            if (locale_t locale = newlocale(LC_ALL_MASK, utf8.c_str(), locale_t(0)))
                return locale;
        }
    }
    // An empty identifier goes straight to "C". If even "C" fails, the result is 0, and callers
    // test for that.
    return newlocale(LC_ALL_MASK, "C", locale_t(0));
}

// Owns one locale_t from makeLocale and frees it on scope exit. Copying is deleted so that each
// newlocale is matched by one freelocale. The locale may be 0.
struct LocaleHolder
{
    locale_t locale;
    explicit LocaleHolder(ZelText identifier) : locale(makeLocale(identifier)) {}
    ~LocaleHolder()
    {
        if (locale)
            freelocale(locale);
    }
    LocaleHolder(const LocaleHolder &) = delete;
    LocaleHolder &operator=(const LocaleHolder &) = delete;
};

/// The name the system gives the locale: one name when every category has it, else the
/// categories listed one by one.
std::string localeName(locale_t locale)
{
    static const struct
    {
        int category;
        const char *name;
    } categories[] = {
        {LC_CTYPE, "LC_CTYPE"},       {LC_NUMERIC, "LC_NUMERIC"},       {LC_TIME, "LC_TIME"},
        {LC_COLLATE, "LC_COLLATE"},   {LC_MONETARY, "LC_MONETARY"},     {LC_MESSAGES, "LC_MESSAGES"},
        {LC_PAPER, "LC_PAPER"},       {LC_NAME, "LC_NAME"},             {LC_ADDRESS, "LC_ADDRESS"},
        {LC_TELEPHONE, "LC_TELEPHONE"}, {LC_MEASUREMENT, "LC_MEASUREMENT"}, {LC_IDENTIFICATION, "LC_IDENTIFICATION"},
    };
    if (!locale)
        return "";
    std::vector<std::string> names;
    for (const auto &c : categories)
    {
        // _NL_LOCALE_NAME is a glibc extension that gives the locale name of one category.
        const char *name = nl_langinfo_l(_NL_LOCALE_NAME(c.category), locale);
        names.emplace_back(name ? name : "");
    }
    bool same = true;
    for (const std::string &n : names)
        same = same && n == names.front();
    // With every category the same, the result is one name such as "de_DE.UTF-8". Otherwise it is
    // "LC_CTYPE=…;LC_NUMERIC=…" in table order.
    if (same)
        return names.front();
    std::string all;
    for (size_t i = 0; i < names.size(); ++i)
        all += std::string(i ? ";" : "") + categories[i].name + "=" + names[i];
    return all;
}

/// The locale report, logged once per process by the first writer of a date-time.
void reportLocale(ZelText identifier, locale_t locale)
{
    // A NULL identifier logs as empty. A NULL locale reports an empty name.
    ZelLogHere("macOS Locale: %s", identifier ? identifier : "");
    ZelLogHere("    C Locale: %s", localeName(locale).c_str());
}

// Format texts.

/// The format text of a format number for the locale; false for a number outside 0 to 11.
bool ZelTime_stringForFormat(int32_t number, locale_t locale, std::string &format)
{
    // The locale's date format (D), 24-hour time (T) and 12-hour time (A), which the layouts below
    // combine.
    std::string d = nl_langinfo_l(D_FMT, locale);
    std::string t = nl_langinfo_l(T_FMT, locale);
    std::string a = nl_langinfo_l(T_FMT_AMPM, locale);
    const std::string monthDayYear = "%b %e, %Y";
    const std::string weekdayMonthDayYear = "%A, %B %e, %Y";
    // The cases cover the enum values 0 to 11, so any other number falls to the default.
    switch (number)
    {
        // A fixed layout ending in a literal Z. ZelTime_formatWithLocale breaks it down in UTC so
        // that the Z holds.
        case ZelDateTimeFormat_Sortable: format = "%Y-%m-%d %H:%M:%SZ"; return true;
        case ZelDateTimeFormat_DateTime12: format = d + " " + a; return true;
        case ZelDateTimeFormat_DateTime24: format = d + " " + t; return true;
        case ZelDateTimeFormat_MonthDayYearTime12: format = monthDayYear + " " + a; return true;
        case ZelDateTimeFormat_MonthDayYearTime24: format = monthDayYear + " " + t; return true;
        case ZelDateTimeFormat_WeekdayMonthDayYearTime12: format = weekdayMonthDayYear + " " + a; return true;
        case ZelDateTimeFormat_WeekdayMonthDayYearTime24: format = weekdayMonthDayYear + " " + t; return true;
        case ZelDateTimeFormat_Date: format = d; return true;
        case ZelDateTimeFormat_MonthDayYear: format = monthDayYear; return true;
        case ZelDateTimeFormat_WeekdayMonthDayYear: format = weekdayMonthDayYear; return true;
        case ZelDateTimeFormat_Time12: format = a; return true;
        case ZelDateTimeFormat_Time24: format = t; return true;
        default: return false;
    }
}

/// The format with every "Y" turned into "y": the year with century becomes the two-digit year.
std::string ZelTime_changeTo2DigitYear(std::string format)
{
    // Every 'Y' character changes, not only those after '%': "%m/%d/%Y" becomes "%m/%d/%y".
    for (char &c : format)
        if (c == 'Y')
            c = 'y';
    return format;
}

// Reading.

bool isBlank(char c)
{
    // The same set as isspace in the C locale, but without depending on the current locale.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool onlyBlanks(const char *s)
{
    // An empty string counts as only blanks.
    while (*s && isBlank(*s))
        ++s;
    return *s == '\0';
}

bool endsWith(const std::string &s, const std::string &end)
{
    // The size test comes first so that the subtraction cannot wrap.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

/// The offset from UTC in seconds of a zone name read through "%Z": UT, UTC and GMT, and the
/// North American zones that RFC 822 names. False for any other name.
bool zoneOffset(const std::string &name, long &offset)
{
    static const struct
    {
        const char *name;
        int hours;
    } zones[] = {
        {"GMT", 0},  {"UTC", 0},  {"UT", 0},   {"EST", -5}, {"EDT", -4}, {"CST", -6},
        {"CDT", -5}, {"MST", -7}, {"MDT", -6}, {"PST", -8}, {"PDT", -7},
    };
    for (const auto &z : zones)
        if (name == z.name)
        {
            // EST, for example, gives -5 × 3600 = -18000 seconds.
            offset = long(z.hours) * 3600;
            return true;
        }
    return false;
}

/// Matches the whole text (trailing white space allowed) against one format; fills the
/// fields and, for a format ending in "%Z", the zone's offset.
bool matchFormat(const char *text, const std::string &format, struct tm &fields, long &namedZoneOffset)
{
    // Fields that the format never sets stay 0. ZelTime_makeFromFormats relies on this for tm_year
    // and tm_gmtoff.
    memset(&fields, 0, sizeof fields);
    // "%%Z" is a literal '%' followed by 'Z', not a zone directive.
    if (endsWith(format, "%Z") && !endsWith(format, "%%Z"))
    {
        // The system's parser skips a zone name without reading it: read it here.
        std::string head = format.substr(0, format.size() - 2);
        const char *rest = strptime(text, head.c_str(), &fields);
        if (!rest)
            return false;
        while (isBlank(*rest))
            ++rest;
        const char *end = rest;
        // The zone name runs up to the next blank or the end of the text.
        while (*end && !isBlank(*end))
            ++end;
        if (!zoneOffset(std::string(rest, end), namedZoneOffset))
            return false;
        // Only blanks may follow the zone name.
        return onlyBlanks(end);
    }
    const char *rest = strptime(text, format.c_str(), &fields);
    // strptime returns NULL on a mismatch, or a pointer just past what it read. Anything other
    // than blanks after that point rejects the format.
    return rest && onlyBlanks(rest);
}

/// Reads the text with the first format that matches it whole; NaN when none does.
ZelTime ZelTime_makeFromFormats(ZelText text, const std::vector<std::string> &formats)
{
    if (ZelText_isEmpty(text))
        return missing;
    for (const std::string &format : formats)
    {
        struct tm fields;
        long namedZoneOffset = 0;
        if (!matchFormat(text, format, fields, namedZoneOffset))
            continue;
        // A format without a year leaves the zeroed tm_year 0 (1900), which is moved to 100, the
        // year 2000.
        if (fields.tm_year == 0)
            fields.tm_year = 100;
        // These are the fields taken as UTC. The branches below decide which zone they actually
        // belong to.
        __int128 utc = unixFromFields(__int128(fields.tm_year) + 1900, __int128(fields.tm_mon) + 1, fields.tm_mday,
                                      fields.tm_hour, fields.tm_min, fields.tm_sec);
        // A literal Z such as "%SZ" means UTC, but "%Z" is a named zone: "…%SZ" counts as literal,
        // and "…%Z" does not.
        bool literalZ = endsWith(format, "Z") && !endsWith(format, "%Z");
        if (literalZ || endsWith(format, "+00:00"))
            return double(utc) - ZelTime_unixOffset;
        if (format.find("%z") != std::string::npos)
            return double(utc - fields.tm_gmtoff) - ZelTime_unixOffset;
        if (endsWith(format, "%Z"))
            return double(utc - namedZoneOffset) - ZelTime_unixOffset;
        // A format with no zone is read as local time, with DST decided by ZelTime_make.
        return ZelTime_make(int64_t(fields.tm_year) + 1900, int64_t(fields.tm_mon) + 1, fields.tm_mday, fields.tm_hour,
                            fields.tm_min, fields.tm_sec);
    }
    return missing;
}

}  // namespace

// Type-module operations.

ZelTime ZelTime_makeFromJson(struct json_object *js)
{
    // Absent JSON gives 0, which is the reference instant and not NaN.
    return js ? json_object_get_double(js) : 0;
}

struct json_object *ZelTime_getJson(ZelTime value)
{
    return json_object_new_double(value);
}

char *ZelTime_getString(ZelTime value)
{
    return ZEL_TYPE_GET_STRING(ZelTime, value);
}

char *ZelTime_getSummary(ZelTime value)
{
    int64_t year, month, day, hour, minute;
    double second;
    // Fails for NaN and for instants that cannot be broken down.
    if (!ZelTime_getComponents(value, &year, nullptr, &month, &day, nullptr, nullptr, &hour, &minute, &second))
        return strdup("Unknown");
    // The second keeps two decimals in a five-character field: 5.5 is written as "05.50".
    return ZelText_format("%04lld-%02lld-%02lld %02lld:%02lld:%05.02f", (long long)year, (long long)month,
                          (long long)day, (long long)hour, (long long)minute, second);
}

bool ZelTime_areEqual(ZelTime a, ZelTime b)
{
    // An exact comparison: NaN is unequal to everything, including itself.
    return a == b;
}

bool ZelTime_isLessThan(ZelTime a, ZelTime b)
{
    return a < b;
}

// Calendar.

ZelTime ZelTime_getCurrent(void)
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    // The offset is subtracted from the integer seconds before the conversion to double, so no
    // precision is lost on the large Unix count before the microseconds are added.
    return double(now.tv_sec - int64_t(ZelTime_unixOffset)) + double(now.tv_usec) / 1000000;
}

ZelTime ZelTime_make(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, double second)
{
    __int128 unixTime = 0;
    bool converted = false;
    __int128 yearField = __int128(year) - 1900, monthField = __int128(month) - 1;
    // mktime takes int fields. A year such as 10^12 does not fit, so it takes the direct count
    // below.
    if (fitsInt32(yearField) && fitsInt32(monthField) && fitsInt32(day) && fitsInt32(hour) && fitsInt32(minute))
    {
        struct tm fields = {};
        fields.tm_year = int(yearField);
        fields.tm_mon = int(monthField);
        fields.tm_mday = int(day);
        fields.tm_hour = int(hour);
        fields.tm_min = int(minute);
        // The seconds are added at the end as a double, so their fraction and any size beyond int
        // survive.
        fields.tm_sec = 0;
        // -1 lets the system decide whether DST applies on that date.
        fields.tm_isdst = -1;
        fields.tm_wday = -1;  // left alone when the conversion fails
        time_t t = mktime(&fields);
        // mktime returns -1 both on failure and for the valid instant one second before the Unix
        // epoch. Only on success does it set tm_wday, so the sentinel tells the two cases apart.
        if (!(t == time_t(-1) && fields.tm_wday == -1))
        {
            unixTime = t;
            converted = true;
        }
    }
    if (!converted)
    {
        // Fields the system cannot convert: count the days directly, at the zone's offset now.
        time_t now = time(nullptr);
        struct tm local;
        long offsetNow = localtime_r(&now, &local) ? local.tm_gmtoff : 0;
        // The current offset is used for every date here, so DST at the target date is not taken
        // into account.
        unixTime = unixFromFields(year, month, day, hour, minute, 0) - offsetNow;
    }
    // The subtraction is done in 128 bits before the conversion to double.
    return double(unixTime - __int128(ZelTime_unixOffset)) + second;
}

bool ZelTime_getComponents(ZelTime value, int64_t *year, int64_t *dayOfYear, int64_t *month, int64_t *dayOfMonth,
                           int64_t *weekOfYear, int32_t *dayOfWeek, int64_t *hour, int64_t *minute, double *second)
{
    struct tm fields;
    // Local time. The UTC breakdown is used only by the Sortable layout.
    if (!breakDown(value, false, fields))
        return false;
    if (year)
        *year = int64_t(fields.tm_year) + 1900;
    if (dayOfYear)
        *dayOfYear = fields.tm_yday + 1;
    if (month)
        *month = fields.tm_mon + 1;
    if (dayOfMonth)
        *dayOfMonth = fields.tm_mday;
    if (weekOfYear)
    {
        char week[8] = "";
        // %V is the ISO 8601 week, "01" to "53", which atoi reads as a number. Eight bytes hold
        // the two digits and the terminator.
        strftime_l(week, sizeof week, "%V", &fields, ZelNumber_cLocale());
        *weekOfYear = atoi(week);
    }
    if (dayOfWeek)
        *dayOfWeek = fields.tm_wday;
    if (hour)
        *hour = fields.tm_hour;
    if (minute)
        *minute = fields.tm_min;
    if (second)
        *second = secondOfMinute(value);
    return true;
}

ZelTime ZelTime_round(ZelTime value, ZelTimeUnit unit, ZelRoundingMode mode)
{
    int64_t Y, M, D, h, mi;
    int32_t W;
    double s;
    // A failed breakdown returns NaN before the mode is checked, so NaN stays NaN even with an
    // unknown mode.
    if (!ZelTime_getComponents(value, &Y, nullptr, &M, &D, nullptr, &W, &h, &mi, &s))
        return missing;
    if (mode != ZelRoundingMode_Nearest && mode != ZelRoundingMode_Down && mode != ZelRoundingMode_Up)
        return value;
    if (unit == ZelTimeUnit_Second)
    {
        if (mode == ZelRoundingMode_Nearest)
            return std::round(value);
        return mode == ZelRoundingMode_Down ? std::floor(value) : std::ceil(value);
    }

    // The part of the unit already passed, for rounding up: integer fields first, then the second.
    auto passed = [s](int64_t fields) { return double(fields) + s > 0; };
    bool nearest = mode == ZelRoundingMode_Nearest, up = mode == ZelRoundingMode_Up;

    // Years: millennium, century, decade and year.
    auto roundYear = [&](int64_t size) {
        // For Y = 2024 and size 10, base is 2020 and rem is 4. Nearest keeps 2020 because 4 > 5
        // fails, while up gives 2030. Nearest within years looks at rem alone and ignores the
        // month, except for size 1, where July onward goes to the next year.
        int64_t base = (Y / size) * size, rem = Y % size;
        bool next = size == 1 ? (nearest ? M > 6 : up && passed((M - 1) + (D - 1) + h + mi))
                              : (nearest ? rem > size / 2 : up && passed(rem + (M - 1) + (D - 1) + h + mi));
        return ZelTime_make(base + (next ? size : 0), 1, 1, 0, 0, 0);
    };
    // Minutes within the hour: half-hour, quarter-hour.
    auto roundMinutes = [&](int64_t size) {
        // For mi = 44: with size 30, base is 30 and rem is 14, and 14 > 15 fails, so the result is
        // :30. With size 15, rem is 14 > 7, so the result is :45. Hours carry through
        // ZelTime_make.
        int64_t base = (mi / size) * size, rem = mi % size;
        bool next = nearest ? rem > size / 2 : up && passed(rem);
        return ZelTime_make(Y, M, D, h, base + (next ? size : 0), 0);
    };

    switch (unit)
    {
        case ZelTimeUnit_Millennium: return roundYear(1000);
        case ZelTimeUnit_Century: return roundYear(100);
        case ZelTimeUnit_Decade: return roundYear(10);
        case ZelTimeUnit_Year: return roundYear(1);
        case ZelTimeUnit_Quarter:
        {
            // For M = 5, first is 4 and rem is 1. Nearest moves on only in a quarter's third
            // month: M = 12 gives month 13, which ZelTime_make carries into January of the next
            // year.
            int64_t first = 3 * ((M - 1) / 3) + 1, rem = (M - 1) % 3;
            bool next = nearest ? rem == 2 : up && passed(rem + (D - 1) + h + mi);
            return ZelTime_make(Y, first + (next ? 3 : 0), 1, 0, 0, 0);
        }
        case ZelTimeUnit_Month:
        {
            // Day 16 onward rounds to the next month.
            bool next = nearest ? D > 15 : up && passed((D - 1) + h + mi);
            return ZelTime_make(Y, M + (next ? 1 : 0), 1, 0, 0, 0);
        }
        case ZelTimeUnit_WeekSunday:
        {
            // W is 0 for Sunday. With D = 10 on a Wednesday (W = 3), nearest gives day 7. On a
            // Thursday (W = 4), it gives 10 + 3 = 13, the next Sunday. Days outside the month
            // carry through ZelTime_make.
            int64_t day = nearest ? (W <= 3 ? D - W : D + 7 - W)
                                  : up ? (passed(W + h + mi) ? D + 7 - W : D) : D - W;
            return ZelTime_make(Y, M, day, 0, 0, 0);
        }
        case ZelTimeUnit_WeekMonday:
        {
            // V is the ISO weekday, 1 for Monday through 7 for Sunday. With D = 10 on a Thursday
            // (V = 4), nearest gives day 7. On a Friday, it gives day 13.
            int64_t V = W == 0 ? 7 : W;
            int64_t day = nearest ? (V <= 4 ? D + 1 - V : D + 8 - V)
                                  : up ? (passed((V - 1) + h + mi) ? D + 8 - V : D) : D + 1 - V;
            return ZelTime_make(Y, M, day, 0, 0, 0);
        }
        case ZelTimeUnit_Day:
        {
            // Nearest looks only at the hour: 12:59 rounds down and 13:00 rounds up.
            bool next = nearest ? h > 12 : up && passed(h + mi);
            return ZelTime_make(Y, M, D + (next ? 1 : 0), 0, 0, 0);
        }
        case ZelTimeUnit_Hour:
        {
            // Minute 30 rounds down and minute 31 rounds up, whatever the second.
            bool next = nearest ? mi > 30 : up && passed(mi);
            return ZelTime_make(Y, M, D, h + (next ? 1 : 0), 0, 0);
        }
        case ZelTimeUnit_HalfHour: return roundMinutes(30);
        case ZelTimeUnit_QuarterHour: return roundMinutes(15);
        case ZelTimeUnit_Minute:
        {
            // 30.5 seconds rounds up and exactly 30 rounds down.
            bool next = nearest ? s > 30 : up && s > 0;
            return ZelTime_make(Y, M, D, h, mi + (next ? 1 : 0), 0);
        }
        default: return value;
    }
}

// Texts.

ZelText ZelTime_format(ZelTime value, ZelDateTimeFormat format)
{
    // Read from the environment at each call, so a changed LANG takes effect on the next call.
    ZelText identifier = userLocaleIdentifier();
    ZelRetainForScope(identifier);
    return ZelTime_formatWithLocale(value, format, identifier);
}

ZelText ZelTime_formatWithLocale(ZelTime value, ZelDateTimeFormat format, ZelText localeIdentifier)
{
    // A new locale for each call, freed when the function returns.
    LocaleHolder locale(localeIdentifier);

    static std::once_flag loggedLocale;
    // Only the first call in the process logs its identifier and locale, even when that locale is
    // 0.
    std::call_once(loggedLocale, reportLocale, localeIdentifier, locale.locale);

    if (!locale.locale)
        return nullptr;
    std::string formatText;
    if (!ZelTime_stringForFormat(format, locale.locale, formatText))
        return nullptr;
    struct tm fields;
    // NaN and infinities fail here and give NULL.
    if (!breakDown(value, format == ZelDateTimeFormat_Sortable, fields))
        return nullptr;
    // A leading mark tells an empty text from one that did not fit (both give 0 otherwise).
    std::string marked = "#" + formatText;
    char buffer[1024];
    // The limit is 1024 bytes including the mark. A longer result gives 0 and therefore NULL.
    size_t length = strftime_l(buffer, sizeof buffer, marked.c_str(), &fields, locale.locale);
    if (length == 0)
        return nullptr;
    // Skips the mark. A layout that writes nothing, such as an empty 12-hour format, gives length
    // 1 and an empty text.
    return ZelText_make(buffer + 1);
}

ZelTime ZelTime_makeFromRFC822(ZelText text)
{
    // The first format has seconds and a numeric offset. The second has hours and minutes only and
    // a named zone from zoneOffset.
    static const std::vector<std::string> formats = {"%a, %d %b %Y %T %z", "%a, %d %b %Y %R %Z"};
    return ZelTime_makeFromFormats(text, formats);
}

ZelTime ZelTime_makeFromISO8601(ZelText text)
{
    // Only UTC forms match. Fractional seconds and other offsets leave text unmatched and give
    // NaN.
    static const std::vector<std::string> formats = {
        "%Y-%m-%dT%H:%M:%SZ",
        "%Y-%m-%d %H:%M:%SZ",
        "%Y-%m-%dT%H:%M:%S+00:00",
        "%Y-%m-%d %H:%M:%S+00:00",
    };
    return ZelTime_makeFromFormats(text, formats);
}

ZelTime ZelTime_makeFromUnknownFormat(ZelText text)
{
    ZelText identifier = userLocaleIdentifier();
    ZelRetainForScope(identifier);
    LocaleHolder locale(identifier);
    if (!locale.locale)
        return missing;
    auto f = [&](int32_t number) {
        std::string format;
        // The result is ignored, since every number used is between 0 and 11.
        ZelTime_stringForFormat(number, locale.locale, format);
        return format;
    };
    // The first format is the Sortable layout, so it reads as UTC. Two-digit-year forms are tried
    // before four-digit ones. %y reads at most two digits, so a four-digit year leaves text
    // unmatched and falls through to %Y. A two-digit year read by %Y would instead land in the
    // first century.
    const std::vector<std::string> formats = {
        f(0),
        ZelTime_changeTo2DigitYear(f(1)),
        f(1),
        ZelTime_changeTo2DigitYear(f(2)),
        f(2),
        f(3),
        f(4),
        f(5),
        f(6),
        ZelTime_changeTo2DigitYear(f(7)),
        f(7),
        f(8),
        f(9),
        f(10),
        f(11),
    };
    return ZelTime_makeFromFormats(text, formats);
}

// Several date-times and times of day.

namespace {

bool withinTolerance(ZelList_ZelTime times, double tolerance, ZelTimeUnit unit, bool timesOfDay)
{
    uint64_t count = ZelListGetCount_ZelTime(times);
    const ZelTime *values = ZelListGetData_ZelTime(times);
    // In times-of-day mode, each value becomes its UTC time of day before the comparison.
    auto at = [&](uint64_t i) { return timesOfDay ? ZelTime_removeDate(values[i]) : values[i]; };
    // An empty list skips both loops and gives true.
    double smallest = std::numeric_limits<double>::infinity();
    for (uint64_t i = 0; i < count; ++i)
    {
        double v = at(i);
        if (std::isnan(v))
            return false;
        if (v < smallest)
            smallest = v;
    }
    // For a tolerance of 2 with a unit of one minute, limit is 120 seconds. Each value must lie
    // within it of the earliest one.
    double limit = tolerance * double(ZelTimeUnit_getSeconds(unit));
    for (uint64_t i = 0; i < count; ++i)
    {
        double v = at(i);
        // Values within the limit of the smallest, one day on, also pass. For 23:59 (86340) and
        // 00:01 (60): 86340 - 86400 - 60 = -120, and |-120| ≤ 120.
        if (std::fabs(v - smallest) > limit && !(timesOfDay && std::fabs(v - secondsPerDay - smallest) <= limit))
            return false;
    }
    return true;
}

}  // namespace

bool ZelTime_areEqualWithinTolerance(ZelList_ZelTime times, double tolerance, ZelTimeUnit toleranceUnit)
{
    return withinTolerance(times, tolerance, toleranceUnit, false);
}

ZelTime ZelTime_removeDate(ZelTime value)
{
    // The reference instant is UTC midnight, so the remainder is the UTC time of day. -3600 gives
    // fmod(82800, 86400) = 82800, which is 23:00. Adding 0.0 turns -0 into +0.
    double r = std::fmod(value, double(secondsPerDay));
    if (value < 0)
        r = std::fmod(r + secondsPerDay, double(secondsPerDay));
    return r + 0.0;
}

bool ZelTime_areTimesOfDayEqualWithinTolerance(ZelList_ZelTime times, double tolerance, ZelTimeUnit toleranceUnit)
{
    return withinTolerance(times, tolerance, toleranceUnit, true);
}

bool ZelTime_isTimeOfDayLessThan(ZelTime a, ZelTime b, ZelTime start)
{
    double dayLength = double(secondsPerDay);
    double a1 = ZelTime_removeDate(a), b1 = ZelTime_removeDate(b), c1 = ZelTime_removeDate(start);
    // Each time of day is shifted so that start becomes 0. With start at 22:00, a at 23:00 and b
    // at 01:00, a maps to 3600 and b to 10800, so a comes first. Equal times give false, and a
    // time equal to start is the earliest.
    return std::fmod(dayLength + a1 - c1, dayLength) < std::fmod(dayLength + b1 - c1, dayLength);
}
