/*
 * Tests ZelTime, a count of seconds in which 0 is 2001-01-01 00:00:00 UTC. It covers making and
 * splitting local date-times, rounding to calendar units, reading and writing texts, tolerance and
 * time-of-day comparison, JSON and the current clock. TimeZoneFixture saves TZ and the locale
 * variables, sets LC_ALL to C and restores them all when the test ends; useZone switches zones
 * through setenv and tzset. Most tests run once per POSIX zone through TimeInZone, so expectations
 * made with ZelTime_make hold in each zone, while TimeInFixedZone lets a test switch zones itself.
 */
#include <gtest/gtest.h>
#include <json-c/json.h>
#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ZelTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "type/ZelTime.h"
#include "type/list/ZelList_ZelTime.h"

namespace {

// Marks values expected not to be read. It is checked with std::isnan, since NaN never equals
// itself.
const double NaN = std::nan("");

/// Sets TZ (and the locale variables, to "C") for one test and puts them back afterwards.
/// The tests of one program run one after another and nothing here leaves a thread behind,
/// so no other code reads TZ while it changes.
class TimeZoneFixture
{
public:
    TimeZoneFixture()
    {
        // Each value is saved as an optional, so a variable that was unset is unset again rather
        // than set to an empty string.
        for (const char *name : {"TZ", "LC_ALL", "LC_TIME", "LANG"})
        {
            const char *value = getenv(name);
            saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        }
        // LC_ALL is set to C, so the environment's locale does not change the written names and
        // forms.
        setenv("LC_ALL", "C", 1);
    }
    ~TimeZoneFixture()
    {
        for (const auto &[name, value] : saved)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        // tzset makes the restored TZ take effect for later local-time conversions.
        tzset();
    }
    static void useZone(const char *zone)
    {
        setenv("TZ", zone, 1);
        // tzset must follow setenv, or local-time conversion can keep using the previous zone.
        tzset();
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

/// POSIX zone rules, so that no time-zone database is needed: UTC, five hours behind, Central
/// Europe with its daylight-saving rules, and five and a half hours ahead.
const char *const zones[] = {"UTC0", "<-05>5", "CET-1CEST,M3.5.0,M10.5.0/3", "<+0530>-5:30"};

// Runs each test once for every zone in zones. The fixture member is built before SetUp changes
// TZ, so it saves the original values, and its destructor restores them after the test.
class TimeInZone : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override { TimeZoneFixture::useZone(GetParam()); }
    TimeZoneFixture fixture;
};

class TimeInFixedZone : public testing::Test
{
protected:
    TimeZoneFixture fixture;
};

// Local calendar fields as ZelTime_make takes them. Fields may lie out of range and are carried
// into larger fields.
struct Fields
{
    int64_t year, month, day, hour, minute;
    double second;
};

ZelTime make(const Fields &f)
{
    return ZelTime_make(f.year, f.month, f.day, f.hour, f.minute, f.second);
}

// Describes a time for failure messages by its summary and its raw seconds.
std::string describe(ZelTime t)
{
    return ZelTest_take(ZelTime_getSummary(t)) + " (" + std::to_string(t) + ")";
}

// Copies a returned text, giving it up through a retain and release pair. NULL comes back as
// nullopt.
std::optional<std::string> takeText(ZelText text)
{
    if (!text)
        return std::nullopt;
    ZelRetain(text);
    std::string s = text;
    ZelRelease(text);
    return s;
}

// Makes a text from the C string, or passes NULL, holds it across the read and gives it up
// afterwards.
ZelTime readText(ZelTime (*read)(ZelText), const char *text)
{
    ZelText t = text ? ZelText_make(text) : nullptr;
    ZelRetain(t);
    ZelTime value = read(t);
    ZelRelease(t);
    return value;
}

}  // namespace

// One instance of each TimeInZone test per entry in zones.
INSTANTIATE_TEST_SUITE_P(Zones, TimeInZone, testing::ValuesIn(zones));

TEST_P(TimeInZone, MakeCarriesFieldsAndComponentsSplitThemBack)
{
    struct Case
    {
        Fields in, out;
    } cases[] = {
        {{2021, 13, 1, 0, 0, 0}, {2022, 1, 1, 0, 0, 0}},
        {{2021, 0, 1, 0, 0, 0}, {2020, 12, 1, 0, 0, 0}},
        {{2021, 2, 29, 0, 0, 0}, {2021, 3, 1, 0, 0, 0}},
        {{2020, 2, 29, 0, 0, 0}, {2020, 2, 29, 0, 0, 0}},
        {{2000, 2, 29, 0, 0, 0}, {2000, 2, 29, 0, 0, 0}},
        {{2100, 2, 29, 0, 0, 0}, {2100, 3, 1, 0, 0, 0}},
        {{2021, 3, 0, 0, 0, 0}, {2021, 2, 28, 0, 0, 0}},
        {{2021, 1, 32, 0, 0, 0}, {2021, 2, 1, 0, 0, 0}},
        {{2021, 3, 1, 24, 0, 0}, {2021, 3, 2, 0, 0, 0}},
        {{2021, 1, 1, 0, 0, 90}, {2021, 1, 1, 0, 1, 30}},
        {{2021, 7, 4, 5, 6, 7.25}, {2021, 7, 4, 5, 6, 7.25}},
        {{1969, 12, 31, 23, 59, 59.5}, {1969, 12, 31, 23, 59, 59.5}},
    };
    // Out-of-range fields carry into the next larger field. Month 13 of 2021 is January 2022,
    // month 0 is December 2020, and day 0 of March is 28 February. 29 February 2021 is 1 March,
    // hour 24 is the next day, and 90 seconds are 1 minute 30. 2020 and 2000 are leap years and
    // 2100 is not, and times in 1969 keep their fractions.
    for (const Case &c : cases)
    {
        ZelTime t = make(c.in);
        Fields got{};
        // The pointers for day of year, week and weekday are NULL, and getComponents still fills
        // the rest and returns true.
        ASSERT_TRUE(ZelTime_getComponents(t, &got.year, nullptr, &got.month, &got.day, nullptr, nullptr, &got.hour,
                                          &got.minute, &got.second));
        EXPECT_EQ(got.year, c.out.year) << describe(t);
        EXPECT_EQ(got.month, c.out.month) << describe(t);
        EXPECT_EQ(got.day, c.out.day) << describe(t);
        EXPECT_EQ(got.hour, c.out.hour) << describe(t);
        EXPECT_EQ(got.minute, c.out.minute) << describe(t);
        EXPECT_DOUBLE_EQ(got.second, c.out.second) << describe(t);
    }

    // Years that the system's broken-down time cannot hold are counted directly, with the
    // same carries and leap years: 400 Gregorian years are 146097 days.
    int64_t far = 5000000000;
    // At year 5000000000, month 13 still carries into January of the next year.
    EXPECT_EQ(ZelTime_make(far, 13, 1, 0, 0, 0), ZelTime_make(far + 1, 1, 1, 0, 0, 0));
    EXPECT_EQ(ZelTime_make(far + 400, 1, 1, 0, 0, 0) - ZelTime_make(far, 1, 1, 0, 0, 0), 146097.0 * 86400);
    EXPECT_EQ(ZelTime_make(far, 3, 1, 0, 0, 0) - ZelTime_make(far, 2, 1, 0, 0, 0), 29.0 * 86400);  // divisible by 400

    // NaN and infinity have no components, so the call returns false.
    EXPECT_FALSE(ZelTime_getComponents(NaN, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(ZelTime_getComponents(INFINITY, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr));
}

TEST_F(TimeInFixedZone, ComponentsOfTheReferenceInstant)
{
    // One zone and instant with every expected field; the weekday counts Sunday as 0.
    struct Case
    {
        const char *zone;
        ZelTime value;
        int64_t year, dayOfYear, month, day, week;
        int32_t weekday;
        int64_t hour, minute;
        double second;
    } cases[] = {
        {"UTC0", 0, 2001, 1, 1, 1, 1, 1, 0, 0, 0},
        {"<-05>5", 0, 2000, 366, 12, 31, 52, 0, 19, 0, 0},
        {"UTC0", -0.5, 2000, 366, 12, 31, 52, 0, 23, 59, 59.5},
        {"UTC0", -60, 2000, 366, 12, 31, 52, 0, 23, 59, 0},
        {"<+0530>-5:30", 59.999, 2001, 1, 1, 1, 1, 1, 5, 30, 59.999},
    };
    // In UTC the reference instant is Monday 1 January 2001: weekday 1, week 1. Five hours behind
    // UTC it is 19:00 on Sunday 31 December 2000, day 366 of a leap year, week 52. Half a second
    // earlier in UTC is 23:59:59.5 on that day. In the +05:30 zone, 59.999 seconds is
    // 05:30:59.999.
    for (const Case &c : cases)
    {
        // Each case switches zones; the fixture restores TZ when the test ends.
        TimeZoneFixture::useZone(c.zone);
        int64_t year, dayOfYear, month, day, week, hour, minute;
        int32_t weekday;
        double second;
        ASSERT_TRUE(ZelTime_getComponents(c.value, &year, &dayOfYear, &month, &day, &week, &weekday, &hour, &minute, &second));
        EXPECT_EQ((std::vector<int64_t>{year, dayOfYear, month, day, week, weekday, hour, minute}),
                  (std::vector<int64_t>{c.year, c.dayOfYear, c.month, c.day, c.week, c.weekday, c.hour, c.minute}))
            << c.zone << " " << c.value;
        EXPECT_DOUBLE_EQ(second, c.second) << c.zone << " " << c.value;
    }

    TimeZoneFixture::useZone("UTC0");
    EXPECT_EQ(ZelTime_make(2001, 1, 1, 0, 0, 0), 0);
    EXPECT_EQ(ZelTest_take(ZelTime_getSummary(0)), "2001-01-01 00:00:00.00");
    // Summaries show seconds to two decimals without carrying into the minute, so 59.999 shows as
    // 60.00. NaN shows as Unknown.
    EXPECT_EQ(ZelTest_take(ZelTime_getSummary(59.999)), "2001-01-01 00:00:60.00");
    EXPECT_EQ(ZelTest_take(ZelTime_getSummary(NaN)), "Unknown");
    TimeZoneFixture::useZone("<-05>5");
    // Local midnight five hours behind UTC is 05:00 UTC, 18000 seconds after the reference.
    EXPECT_EQ(ZelTime_make(2001, 1, 1, 0, 0, 0), 5 * 3600);
    EXPECT_EQ(ZelTest_take(ZelTime_getSummary(0)), "2000-12-31 19:00:00.00");
}

TEST_P(TimeInZone, RoundsToLocalBoundaries)
{
    using U = ZelTimeUnit;
    constexpr ZelRoundingMode nearest = ZelRoundingMode_Nearest, down = ZelRoundingMode_Down, up = ZelRoundingMode_Up;
    struct Case
    {
        Fields in;
        ZelTimeUnit unit;
        ZelRoundingMode mode;
        Fields out;
    } cases[] = {
        {{2021, 3, 10, 12, 30, 0}, ZelTimeUnit_Hour, nearest, {2021, 3, 10, 12, 0, 0}},
        {{2021, 3, 10, 12, 31, 0}, ZelTimeUnit_Hour, nearest, {2021, 3, 10, 13, 0, 0}},
        {{2021, 3, 10, 23, 31, 0}, ZelTimeUnit_Hour, nearest, {2021, 3, 11, 0, 0, 0}},
        {{2021, 3, 10, 12, 59, 59.9}, ZelTimeUnit_Hour, down, {2021, 3, 10, 12, 0, 0}},
        {{2021, 3, 10, 12, 0, 0}, ZelTimeUnit_Hour, up, {2021, 3, 10, 12, 0, 0}},
        {{2021, 3, 10, 12, 0, 0.5}, ZelTimeUnit_Hour, up, {2021, 3, 10, 13, 0, 0}},

        {{2021, 3, 10, 12, 59, 0}, ZelTimeUnit_Day, nearest, {2021, 3, 10, 0, 0, 0}},
        {{2021, 3, 10, 13, 0, 0}, ZelTimeUnit_Day, nearest, {2021, 3, 11, 0, 0, 0}},
        {{2021, 3, 31, 13, 0, 0}, ZelTimeUnit_Day, nearest, {2021, 4, 1, 0, 0, 0}},
        {{2021, 3, 10, 23, 59, 59}, ZelTimeUnit_Day, down, {2021, 3, 10, 0, 0, 0}},
        {{2021, 3, 10, 0, 0, 0}, ZelTimeUnit_Day, up, {2021, 3, 10, 0, 0, 0}},
        {{2021, 3, 10, 0, 0, 0.5}, ZelTimeUnit_Day, up, {2021, 3, 11, 0, 0, 0}},
        {{2021, 3, 28, 13, 0, 0}, ZelTimeUnit_Day, nearest, {2021, 3, 29, 0, 0, 0}},  // a daylight-saving day

        {{2021, 6, 30, 23, 0, 0}, ZelTimeUnit_Year, nearest, {2021, 1, 1, 0, 0, 0}},
        {{2021, 7, 1, 0, 0, 0}, ZelTimeUnit_Year, nearest, {2022, 1, 1, 0, 0, 0}},
        {{2021, 12, 31, 23, 59, 59}, ZelTimeUnit_Year, down, {2021, 1, 1, 0, 0, 0}},
        {{2000, 1, 1, 0, 0, 0}, ZelTimeUnit_Year, up, {2000, 1, 1, 0, 0, 0}},
        {{2000, 1, 1, 0, 0, 1}, ZelTimeUnit_Year, up, {2001, 1, 1, 0, 0, 0}},

        {{2021, 12, 10, 0, 0, 0}, ZelTimeUnit_Month, up, {2022, 1, 1, 0, 0, 0}},
        {{2021, 2, 16, 0, 0, 0}, ZelTimeUnit_Month, nearest, {2021, 3, 1, 0, 0, 0}},
        {{2021, 11, 2, 0, 0, 0}, ZelTimeUnit_Quarter, up, {2022, 1, 1, 0, 0, 0}},
        {{2021, 9, 1, 0, 0, 0}, ZelTimeUnit_Quarter, nearest, {2021, 10, 1, 0, 0, 0}},
        {{2021, 8, 31, 0, 0, 0}, ZelTimeUnit_Quarter, nearest, {2021, 7, 1, 0, 0, 0}},
        {{2026, 1, 1, 0, 0, 0}, ZelTimeUnit_Decade, nearest, {2030, 1, 1, 0, 0, 0}},
        {{2099, 12, 31, 0, 0, 0}, ZelTimeUnit_Century, down, {2000, 1, 1, 0, 0, 0}},
        {{2501, 1, 1, 0, 0, 0}, ZelTimeUnit_Millennium, nearest, {3000, 1, 1, 0, 0, 0}},
        {{2000, 1, 1, 0, 0, 0}, ZelTimeUnit_Millennium, up, {2000, 1, 1, 0, 0, 0}},

        // 2021-03-03 is a Wednesday, 03-04 a Thursday, 03-07 a Sunday.
        {{2021, 3, 3, 23, 0, 0}, ZelTimeUnit_WeekSunday, nearest, {2021, 2, 28, 0, 0, 0}},
        {{2021, 3, 4, 0, 0, 0}, ZelTimeUnit_WeekSunday, nearest, {2021, 3, 7, 0, 0, 0}},
        {{2021, 3, 7, 0, 0, 0}, ZelTimeUnit_WeekSunday, up, {2021, 3, 7, 0, 0, 0}},
        {{2021, 3, 7, 12, 0, 0}, ZelTimeUnit_WeekMonday, down, {2021, 3, 1, 0, 0, 0}},
        {{2021, 3, 5, 0, 0, 0}, ZelTimeUnit_WeekMonday, nearest, {2021, 3, 8, 0, 0, 0}},

        {{2021, 3, 10, 12, 45, 0}, ZelTimeUnit_HalfHour, nearest, {2021, 3, 10, 12, 30, 0}},
        {{2021, 3, 10, 12, 46, 0}, ZelTimeUnit_HalfHour, nearest, {2021, 3, 10, 13, 0, 0}},
        {{2021, 3, 10, 12, 15, 0}, ZelTimeUnit_QuarterHour, up, {2021, 3, 10, 12, 15, 0}},
        {{2021, 3, 10, 12, 0, 30}, ZelTimeUnit_Minute, nearest, {2021, 3, 10, 12, 0, 0}},
        {{2021, 3, 10, 12, 0, 30.5}, ZelTimeUnit_Minute, nearest, {2021, 3, 10, 12, 1, 0}},
    };
    // Rounding works on local calendar boundaries, so each expectation is made in the zone under
    // test. A half-way value rounds down for hours and minutes: 12:30 gives 12:00 and 12:00:30
    // gives 12:00, while a minute or half a second more rounds up. Up leaves a value already on a
    // boundary in place. On 2021-03-28, a daylight-saving day in the Central European zone, 13:00
    // still rounds to the next midnight. Wednesday 23:00 rounds to the previous Sunday, and
    // Thursday midnight to the next one.
    for (const Case &c : cases)
    {
        ZelTime t = make(c.in);
        ZelTime got = ZelTime_round(t, c.unit, c.mode);
        EXPECT_EQ(got, make(c.out)) << describe(t) << " unit " << c.unit << " mode " << c.mode << " gave "
                                    << describe(got);
    }

    // Seconds round as plain numbers. Nearest takes ties away from zero, so 10.5 gives 11 and
    // -10.5 gives -11, and down gives -11 for -10.5 as well. Mode 3 and unit 14 lie outside their
    // enumerations and return the value unchanged.
    struct Plain
    {
        ZelTime in;
        ZelTimeUnit unit;
        int32_t mode;
        ZelTime out;
    } plain[] = {
        {10.5, ZelTimeUnit_Second, nearest, 11},
        {-10.5, ZelTimeUnit_Second, nearest, -11},
        {10.5, ZelTimeUnit_Second, down, 10},
        {-10.5, ZelTimeUnit_Second, down, -11},
        {10.25, ZelTimeUnit_Second, up, 11},
        {12.75, ZelTimeUnit_Hour, 3, 12.75},
        {12.75, U(14), nearest, 12.75},
    };
    for (const Plain &c : plain)
        EXPECT_EQ(ZelTime_round(c.in, c.unit, ZelRoundingMode(c.mode)), c.out) << c.in << " " << c.unit << " " << c.mode;
    // NaN stays NaN under every rounding.
    EXPECT_TRUE(std::isnan(ZelTime_round(NaN, ZelTimeUnit_Hour, nearest)));
    EXPECT_TRUE(std::isnan(ZelTime_round(NaN, ZelTimeUnit_Second, down)));
}

TEST_P(TimeInZone, ReadsIsoAndRfcTextsAsInstants)
{
    struct Case
    {
        ZelTime (*read)(ZelText);
        const char *text;
        ZelTime expected;  // NaN: not read
    } cases[] = {
        {ZelTime_makeFromISO8601, "2001-01-01T00:00:00Z", 0},
        {ZelTime_makeFromISO8601, "2001-01-01 00:00:00+00:00", 0},
        {ZelTime_makeFromISO8601, "2001-01-01T00:00:00Z  ", 0},
        {ZelTime_makeFromISO8601, "2001-01-01 00:00:00Z\r\n", 0},
        {ZelTime_makeFromISO8601, "2021-03-04T05:06:07+00:00", 636527167},
        {ZelTime_makeFromISO8601, "2001-01-01T00:00:00Zx", NaN},
        {ZelTime_makeFromISO8601, "2001-01-01T00:00:00.5Z", NaN},
        {ZelTime_makeFromISO8601, "2001-01-01T00:00:00+01:00", NaN},
        {ZelTime_makeFromISO8601, "2001-01-01T00:00:00", NaN},
        {ZelTime_makeFromISO8601, "", NaN},
        {ZelTime_makeFromISO8601, nullptr, NaN},
        {ZelTime_makeFromRFC822, "Mon, 01 Jan 2001 00:00:00 +0000", 0},
        {ZelTime_makeFromRFC822, "Mon, 01 Jan 2001 00:00:00 -0130", 5400},
        {ZelTime_makeFromRFC822, "Mon, 01 Jan 2001 01:00 GMT", 3600},
        {ZelTime_makeFromRFC822, "Mon, 01 Jan 2001 01:00 UTC ", 3600},
        {ZelTime_makeFromRFC822, "Mon, 01 Jan 2001 01:00 EST", 6 * 3600},
        {ZelTime_makeFromRFC822, "Mon, 01 Jan 2001 01:00 XYZ", NaN},
        {ZelTime_makeFromRFC822, "Mon, 01 Jan 2001 01:00", NaN},
        {ZelTime_makeFromRFC822, "Mon, 01 Jan 2001 01:00 GMT extra", NaN},
        {ZelTime_makeFromRFC822, "2001-01-01T00:00:00Z", NaN},
    };
    // ISO 8601 reads only whole seconds with Z or +00:00, and allows trailing white space.
    // Fractions, other offsets, a missing zone and trailing text give NaN. RFC 822 adds the
    // written offset back, so -0130 gives 5400 seconds after the reference, and EST turns 01:00
    // into 06:00 UTC. An unknown or missing zone, or trailing words, give NaN.
    for (const Case &c : cases)
    {
        ZelTime got = readText(c.read, c.text);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(got)) << (c.text ? c.text : "(null)") << " gave " << got;
        else
            EXPECT_EQ(got, c.expected) << c.text;
    }
}

TEST_P(TimeInZone, ReadsTextsOfUnknownFormat)
{
    struct Case
    {
        const char *text;
        ZelTime expected;
    } cases[] = {
        {"", NaN},
        {"yesterday", NaN},
        {"Jan 5, 2021", ZelTime_make(2021, 1, 5, 0, 0, 0)},
        {"Tuesday, January 5, 2021", ZelTime_make(2021, 1, 5, 0, 0, 0)},
        {"01/05/21", ZelTime_make(2021, 1, 5, 0, 0, 0)},
        {"01/05/21 03:04:05 PM", ZelTime_make(2021, 1, 5, 15, 4, 5)},
        {"1900-05-01 00:00:00Z", readText(ZelTime_makeFromISO8601, "2000-05-01T00:00:00Z")},
        {"2021-03-04 05:06:07Z", readText(ZelTime_makeFromISO8601, "2021-03-04T05:06:07Z")},
        {"12:34:56", ZelTime_make(1999, 12, 31, 12, 34, 56)},
    };
    // Unrecognised texts give NaN. A date with no time reads as local midnight, and a time with no
    // date as that time on 31 December 1999. The two-digit year 21 reads as 2021.
    for (const Case &c : cases)
    {
        ZelTime got = readText(ZelTime_makeFromUnknownFormat, c.text);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(got)) << c.text << " gave " << got;
        else
            EXPECT_EQ(got, c.expected) << c.text << " gave " << describe(got);
    }

    // Every written form reads back: date and time whole, a date alone as its local midnight,
    // a time alone on 31 December 1999.
    ZelTime value = ZelTime_make(2021, 1, 5, 15, 4, 5.75);
    ZelTime whole = ZelTime_make(2021, 1, 5, 15, 4, 5), midnight = ZelTime_make(2021, 1, 5, 0, 0, 0),
            timeOnly = ZelTime_make(1999, 12, 31, 15, 4, 5);
    // Formats 0 to 6 write both date and time in whole seconds, so the 0.75 is lost when read
    // back. Formats 7 to 9 write a date alone, and 10 and 11 a time alone.
    ZelTime expected[12] = {whole, whole, whole, whole, whole, whole, whole, midnight, midnight, midnight, timeOnly, timeOnly};
    for (int32_t format = 0; format < 12; ++format)
    {
        // Every format from 0 to 11 gives a text.
        std::optional<std::string> text = takeText(ZelTime_format(value, ZelDateTimeFormat(format)));
        ASSERT_TRUE(text) << "format " << format;
        EXPECT_EQ(readText(ZelTime_makeFromUnknownFormat, text->c_str()), expected[format])
            << "format " << format << ": " << *text;
    }
}

TEST_P(TimeInZone, WritesFormats)
{
    ZelTime jan5 = ZelTime_make(2021, 1, 5, 15, 4, 5);
    struct Case
    {
        ZelTime value;
        int32_t format;
        std::optional<std::string> expected;
    } cases[] = {
        {0, ZelDateTimeFormat_Sortable, "2001-01-01 00:00:00Z"},
        {-0.5, ZelDateTimeFormat_Sortable, "2000-12-31 23:59:59Z"},
        {jan5, ZelDateTimeFormat_MonthDayYear, "Jan  5, 2021"},
        {jan5, ZelDateTimeFormat_WeekdayMonthDayYearTime24, "Tuesday, January  5, 2021 15:04:05"},
        {jan5, ZelDateTimeFormat_Time12, "03:04:05 PM"},
        {0, 12, std::nullopt},
        {0, -1, std::nullopt},
        {NaN, ZelDateTimeFormat_Sortable, std::nullopt},
        {NaN, ZelDateTimeFormat_Date, std::nullopt},
    };
    // Sortable writes UTC in every zone and drops the fraction, so -0.5 shows as 23:59:59 on 31
    // December 2000. Days are padded to two places with a space. A format outside 0 to 11, or a
    // NaN time, gives NULL.
    for (const Case &c : cases)
        EXPECT_EQ(takeText(ZelTime_format(c.value, ZelDateTimeFormat(c.format))), c.expected) << "format " << c.format;

    // A named locale gives its own names; an identifier without a code set finds its UTF-8
    // form; one the system lacks writes as "C".
    auto withLocale = [&](const char *identifier) {
        ZelText id = ZelText_make(identifier);
        ZelRetain(id);
        std::optional<std::string> s = takeText(ZelTime_formatWithLocale(jan5, ZelDateTimeFormat_WeekdayMonthDayYear, id));
        ZelRelease(id);
        return s;
    };
    // An unknown locale identifier falls back to the C names.
    EXPECT_EQ(withLocale("xx_YY"), "Tuesday, January  5, 2021");
    // The German expectations are checked only where that locale is installed; the probe locale is
    // freed at once.
    if (locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", locale_t(0)))
    {
        freelocale(german);
        EXPECT_EQ(withLocale("de_DE.UTF-8"), "Dienstag, Januar  5, 2021");
        EXPECT_EQ(withLocale("de_DE"), "Dienstag, Januar  5, 2021");
    }

    // The summary keeps two decimals of the seconds.
    EXPECT_EQ(ZelTest_take(ZelTime_getSummary(ZelTime_make(2021, 3, 4, 5, 6, 7.89))), "2021-03-04 05:06:07.89");
}

TEST(Time, ToleranceOverSeveralDateTimes)
{
    struct Case
    {
        std::vector<double> times;
        double tolerance;
        ZelTimeUnit unit;
        bool equal, timesOfDayEqual;
    } cases[] = {
        {{0, 3600}, 1, ZelTimeUnit_Hour, true, true},
        {{0, 3600}, 0.99, ZelTimeUnit_Hour, false, false},
        {{3600, 0, 1800}, 1, ZelTimeUnit_Hour, true, true},
        {{}, 0, ZelTimeUnit_Second, true, true},
        {{5}, 0, ZelTimeUnit_Second, true, true},
        {{0, NaN}, 1, ZelTimeUnit_Millennium, false, false},
        {{NaN}, 1, ZelTimeUnit_Millennium, false, false},
        // 23:59 on one day and 00:01 on the next.
        {{86400 - 60, 86400 + 60}, 2, ZelTimeUnit_Minute, true, true},
        {{86400 - 60, 86400 + 60}, 1, ZelTimeUnit_Minute, false, false},
        // The same times of day on days far apart.
        {{86400 * 3 + 60, 60 - 86400 * 500}, 1, ZelTimeUnit_Second, false, true},
        {{86400 * 3 - 60, 60 - 86400 * 500}, 2, ZelTimeUnit_Minute, false, true},
    };
    // Tolerance is counted in the given unit: 0 and 3600 are one hour apart, so they are equal
    // within 1 but not within 0.99. An empty or one-element list is equal, and any NaN makes both
    // answers false. 23:59 and 00:01 on the next day are two minutes apart as date-times, and
    // times of day wrap around midnight, so both answers agree there. Times on days far apart have
    // unequal date-times but can have equal times of day.
    for (const Case &c : cases)
    {
        // The list is made from the array and held across both checks.
        ZelList_ZelTime list = ZelListCreateWithValueArray_ZelTime(c.times.data(), c.times.size());
        ZelRetain(list);
        EXPECT_EQ(ZelTime_areEqualWithinTolerance(list, c.tolerance, c.unit), c.equal)
            << testing::PrintToString(c.times) << " within " << c.tolerance << " of unit " << c.unit;
        EXPECT_EQ(ZelTime_areTimesOfDayEqualWithinTolerance(list, c.tolerance, c.unit), c.timesOfDayEqual)
            << testing::PrintToString(c.times) << " within " << c.tolerance << " of unit " << c.unit;
        ZelRelease(list);
    }
    // A NULL list counts as equal.
    EXPECT_TRUE(ZelTime_areEqualWithinTolerance(nullptr, 0, ZelTimeUnit_Second));
}

TEST(Time, TimesOfDay)
{
    // removeDate keeps the seconds within a day. One hour before the reference gives 23:00, 82800,
    // and -0.25 gives 86399.75.
    EXPECT_EQ(ZelTime_removeDate(-3600), 82800);
    EXPECT_EQ(ZelTime_removeDate(86400 * 3 + 5), 5);
    EXPECT_EQ(ZelTime_removeDate(-86400), 0);
    // -86400 gives positive zero, not negative zero.
    EXPECT_FALSE(std::signbit(ZelTime_removeDate(-86400)));
    EXPECT_EQ(ZelTime_removeDate(-0.25), 86400 - 0.25);

    const double h = 3600;
    struct Case
    {
        double a, b, start;
        bool less;
    } cases[] = {
        {23 * h, 1 * h, 22 * h, true},
        {23 * h, 1 * h, 0, false},
        {1 * h, 23 * h, 0, true},
        {22 * h, 23 * h, 22 * h, true},   // the start itself comes first
        {21 * h, 23 * h, 22 * h, false},  // an hour before the start comes last
        {5 * h, 5 * h + 86400 * 9, 0, false},
        {23 * h - 86400 * 2, 1 * h + 86400, 22 * h, true},
    };
    // Times of day are ordered on a circle that begins at start. With start 22:00, 23:00 is one
    // hour in and 01:00 three hours in, so 23:00 comes first; with start 0 the order is the plain
    // one. The start itself comes first and the hour before it comes last. Dates are ignored, and
    // equal times of day are not less.
    for (const Case &c : cases)
        EXPECT_EQ(ZelTime_isTimeOfDayLessThan(c.a, c.b, c.start), c.less) << c.a << " " << c.b << " " << c.start;
}

TEST(Time, JsonAndCurrentTime)
{
    json_object *number = json_object_new_double(12.5);
    json_object *text = json_object_new_string("later");
    // A JSON number is read as seconds; NULL or a string gives 0.
    EXPECT_EQ(ZelTime_makeFromJson(nullptr), 0);
    EXPECT_EQ(ZelTime_makeFromJson(number), 12.5);
    EXPECT_EQ(ZelTime_makeFromJson(text), 0);
    json_object_put(number);
    json_object_put(text);
    // getString writes the seconds as a plain number.
    EXPECT_EQ(ZelTest_take(ZelTime_getString(-1.25)), "-1.25");

    json_object *js = json_tokener_parse("[0, 600000000.5, \"x\"]");
    ZelList_ZelTime list = ZelList_ZelTime_makeFromJson(js);
    json_object_put(js);
    ZelRetain(list);
    // A non-number element of a JSON array becomes 0, and the list's string writes each time with
    // at least one decimal.
    EXPECT_EQ(ZelTest_take(ZelList_ZelTime_getString(list)), "[0.0,600000000.5,0.0]");
    ZelRelease(list);

    // Equality is exact, and any comparison with NaN is false in both directions.
    EXPECT_TRUE(ZelTime_areEqual(1, 1));
    EXPECT_FALSE(ZelTime_areEqual(1, 1.000001));
    EXPECT_FALSE(ZelTime_areEqual(NaN, NaN));
    EXPECT_TRUE(ZelTime_isLessThan(1, 1.000001));
    EXPECT_FALSE(ZelTime_isLessThan(NaN, 1));
    EXPECT_FALSE(ZelTime_isLessThan(1, NaN));

    // The precise clock: time() reads a coarse one that can be a tick behind it.
    auto unixNow = [] {
        timespec t{};
        clock_gettime(CLOCK_REALTIME, &t);
        // Converts Unix seconds to this reference by subtracting ZelTime_unixOffset.
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9 - ZelTime_unixOffset;
    };
    double before = unixNow();
    // Read between the two clock readings, so it must fall within them, give or take a
    // millisecond.
    ZelTime now = ZelTime_getCurrent();
    double after = unixNow();
    EXPECT_GE(now, before - 0.001);
    EXPECT_LE(now, after + 0.001);
}

TEST(TimeDeathTest, LocaleIsReportedOncePerProcess)
{
    // A fresh process, so that no earlier test has written a date-time yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style runs the death test by executing the test program again, so the
    // statement starts with nothing logged. Four threads each format 0, 6 and 12 at the same time.
    // 12 is outside the formats and gives NULL, which retain and release accept. Exactly two
    // locale lines must be logged. The exit code carries the answer, and stderr lists the
    // messages.
    EXPECT_EXIT(
        {
            ZelLogCapture capture;
            std::vector<std::thread> threads;
            for (int i = 0; i < 4; ++i)
                threads.emplace_back([] {
                    for (int j = 0; j < 3; ++j)
                    {
                        ZelText text = ZelTime_format(0, ZelDateTimeFormat(j * 6));  // 0, 6 and 12
                        ZelRetain(text);
                        ZelRelease(text);
                    }
                });
            for (std::thread &t : threads)
                t.join();
            std::vector<std::string> messages = capture.messages();
            bool once = messages.size() == 2 && messages[0].rfind("macOS Locale: ", 0) == 0 &&
                        messages[1].rfind("    C Locale: ", 0) == 0;
            for (const std::string &m : messages)
                fprintf(stderr, "logged: %s\n", m.c_str());
            exit(once ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
