/*
 * Checks the Real, Integer and Boolean value types. The tests cover reading from JSON with its
 * fallbacks for odd input, string and summary forms, equality within a tolerance and exact
 * ordering. They also cover wrapping into a range, seeded and unseeded random numbers, and list
 * statistics. readJson parses a literal, hands it to one reader and drops the parsed object, so
 * each case is one line.
 */
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <cmath>
#include <limits>

#include "ZelTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "type/ZelBoolean.h"
#include "type/ZelInteger.h"
#include "type/ZelReal.h"
#include "type/list/ZelList_ZelBoolean.h"
#include "type/list/ZelList_ZelInteger.h"
#include "type/list/ZelList_ZelReal.h"

namespace {

json_object *parse(const char *text)
{
    return json_tokener_parse(text);
}

/// Reads `json` with `read` and releases the JSON.
template <class F>
auto readJson(const char *json, F read)
{
    // json_tokener_parse hands back an object holding one reference, which json_object_put drops.
    json_object *js = parse(json);
    auto value = read(js);
    json_object_put(js);
    return value;
}

}  // namespace

TEST(Real, JsonRoundTripsOfSpecialValues)
{
    // Non-finite values are written as quoted strings and read back from the same strings.
    EXPECT_EQ(ZelTest_take(ZelReal_getString(NAN)), "\"nan\"");
    EXPECT_EQ(ZelTest_take(ZelReal_getString(INFINITY)), "\"inf\"");
    EXPECT_EQ(ZelTest_take(ZelReal_getString(-INFINITY)), "\"-inf\"");
    EXPECT_TRUE(std::isnan(readJson("\"nan\"", ZelReal_makeFromJson)));
    EXPECT_EQ(readJson("\"inf\"", ZelReal_makeFromJson), INFINITY);
    EXPECT_EQ(readJson("\"-inf\"", ZelReal_makeFromJson), -INFINITY);
}

TEST(Real, Reading)
{
    struct Case
    {
        const char *json;
        double value;
    } cases[] = {
        {"2.5", 2.5}, {"7", 7}, {"\"  -3.5e2\"", -350}, {"\"0x10\"", 16}, {"\"abc\"", 0}, {"true", 0}, {"{}", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readJson(c.json, ZelReal_makeFromJson), c.value) << c.json;
    EXPECT_EQ(ZelReal_makeFromJson(nullptr), 0);
}

TEST(Real, SummaryUsesElevenSignificantDigits)
{
    // Trailing zeros are dropped, and 1e20 is written in exponent form.
    EXPECT_EQ(ZelTest_take(ZelReal_getSummary(0.1)), "0.1");
    EXPECT_EQ(ZelTest_take(ZelReal_getSummary(1.0 / 3)), "0.33333333333");
    EXPECT_EQ(ZelTest_take(ZelReal_getSummary(1e20)), "1e+20");
}

TEST(Real, EqualityWithinToleranceAndExactOrder)
{
    struct Case
    {
        double a, b;
        bool equal;
    } cases[] = {
        {1.0, 1.000005, true},  {1.0, 1.0001, false},      {1.0, 1.00001, false},
        {INFINITY, INFINITY, true}, {INFINITY, -INFINITY, false}, {NAN, NAN, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZelReal_areEqual(c.a, c.b), c.equal) << c.a << " " << c.b;
    // Ordering is exact, so values that compare equal within the tolerance can still be less.
    EXPECT_TRUE(ZelReal_isLessThan(1.0, 1.000005));
    EXPECT_FALSE(ZelReal_isLessThan(NAN, 1));
}

TEST(Real, Wrap)
{
    // Wraps into [0,1): -0.5 becomes 0.5, and the upper bound itself maps to a positive zero.
    EXPECT_EQ(ZelReal_wrap(-0.5, 0, 1), 0.5);
    double wrapped = ZelReal_wrap(1, 0, 1);
    EXPECT_EQ(wrapped, 0);
    EXPECT_FALSE(std::signbit(wrapped));
    EXPECT_DOUBLE_EQ(ZelReal_wrap(370, 0, 360), 10);
}

TEST(Real, ListStatistics)
{
    double values[] = {3, 1, 1};
    ZelList_ZelReal list = ZelListCreateWithValueArray_ZelReal(values, 3);
    ZelRetain(list);
    // Preset to 99 so the check shows the call writes the index.
    uint64_t index = 99;
    // Indices are 1-based, and the first of the equal minima is reported (2, not 3).
    EXPECT_EQ(ZelReal_minList(list, &index), 1);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(ZelReal_maxList(list, &index), 3);
    EXPECT_EQ(index, 1u);
    EXPECT_DOUBLE_EQ(ZelReal_average(list), 5.0 / 3);
    // The spread is 3 - 1 = 2, so a tolerance of 1.5 fails and 2 passes.
    EXPECT_FALSE(ZelReal_areEqualListWithinTolerance(list, 1.5));
    EXPECT_TRUE(ZelReal_areEqualListWithinTolerance(list, 2));
    ZelRelease(list);

    // A null list gives 0 and an index of 0.
    EXPECT_EQ(ZelReal_minList(nullptr, &index), 0);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(ZelReal_average(nullptr), 0);

    double odd[] = {INFINITY, NAN};
    ZelList_ZelReal oddList = ZelListCreateWithValueArray_ZelReal(odd, 2);
    ZelRetain(oddList);
    // Neither infinity nor NaN replaces the largest finite double as the minimum.
    EXPECT_EQ(ZelReal_minList(oddList, &index), std::numeric_limits<double>::max());
    ZelRelease(oddList);
}

TEST(Real, RandomStaysWithinBounds)
{
    for (int i = 0; i < 200; ++i)
    {
        // Bounds given high first still yield values within [2,5].
        double r = ZelReal_random(5, 2);
        EXPECT_GE(r, 2);
        EXPECT_LE(r, 5);
    }
    unsigned short state[3];
    ZelInteger_setRandomState(state, 42);
    unsigned short again[3];
    ZelInteger_setRandomState(again, 42);
    // Equal seeds give equal states and so the same first number.
    EXPECT_EQ(ZelReal_randomWithState(state, 0, 1), ZelReal_randomWithState(again, 0, 1));
}

TEST(Integer, Reading)
{
    struct Case
    {
        const char *json;
        int64_t value;
    } cases[] = {
        {"\"12.9\"", 12},  {"\"-12.9\"", -12}, {"\"0x10\"", 16}, {"\"abc\"", 0},
        {"3.99", 3},       {"true", 0},        {"-42", -42},     {"9223372036854775807", INT64_MAX},
        {"Infinity", INT64_MAX}, {"-Infinity", INT64_MIN},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readJson(c.json, ZelInteger_makeFromJson), c.value) << c.json;
}

TEST(Integer, ExtremesAreWrittenAsInfiniteDoubles)
{
    // INT64_MAX is written as a JSON double infinity, and reading it back clamps to INT64_MAX
    // again.
    json_object *js = ZelInteger_getJson(INT64_MAX);
    EXPECT_TRUE(json_object_is_type(js, json_type_double));
    EXPECT_EQ(json_object_get_double(js), INFINITY);
    EXPECT_EQ(ZelInteger_makeFromJson(js), INT64_MAX);
    json_object_put(js);
    js = ZelInteger_getJson(INT64_MIN);
    EXPECT_EQ(ZelInteger_makeFromJson(js), INT64_MIN);
    json_object_put(js);
    std::string text = ZelTest_take(ZelInteger_getString(INT64_MAX));
    EXPECT_EQ(readJson(text.c_str(), ZelInteger_makeFromJson), INT64_MAX);
    EXPECT_EQ(ZelTest_take(ZelInteger_getSummary(-5)), "-5");
}

TEST(Integer, Wrap)
{
    struct Case
    {
        int64_t value, expected;
    } cases[] = {{4, 1}, {5, 2}, {0, 3}, {-1, 2}, {-2, 1}, {-3, 3}, {2, 2}};
    for (const auto &c : cases)
    {
        EXPECT_EQ(ZelInteger_wrap(c.value, 1, 3), c.expected) << c.value;
        EXPECT_EQ(ZelInteger_wrap(c.value, 3, 1), c.expected) << c.value;
    }
    // For [0,9] the period is 10, and INT64_MAX must land where its remainder lands.
    EXPECT_EQ(ZelInteger_wrap(INT64_MAX, 0, 9), ZelInteger_wrap(INT64_MAX % 10, 0, 9));
}

TEST(Integer, Random)
{
    EXPECT_EQ(ZelInteger_random(5, 5), 5);
    for (int i = 0; i < 200; ++i)
    {
        int64_t r = ZelInteger_random(7, 3);
        EXPECT_GE(r, 3);
        EXPECT_LE(r, 7);
    }
    // Called across the full int64 range only for its effect; there is no expectation on the
    // result.
    int64_t wide = ZelInteger_random(INT64_MIN, INT64_MAX);
    (void)wide;

    unsigned short state[3];
    // The low 48 bits of the seed are split into three 16-bit words, least significant first.
    ZelInteger_setRandomState(state, 0x123456789ABCLL);
    EXPECT_EQ(state[0], 0x9ABC);
    EXPECT_EQ(state[1], 0x5678);
    EXPECT_EQ(state[2], 0x1234);
    // With this seed the first draw over [0, 2^31] is 0, and a one-value range always gives that
    // value.
    EXPECT_EQ(ZelInteger_randomWithState(state, 0, 2147483648LL), 0);
    EXPECT_EQ(ZelInteger_randomWithState(state, 9, 9), 9);
    for (int i = 0; i < 100; ++i)
    {
        int64_t r = ZelInteger_randomWithState(state, -2147483650LL, -5);
        EXPECT_GE(r, -2147483650LL);
        EXPECT_LE(r, -5);
    }
}

TEST(Integer, ListStatisticsAndHexDigits)
{
    int64_t values[] = {-3, -4};
    ZelList_ZelInteger list = ZelListCreateWithValueArray_ZelInteger(values, 2);
    ZelRetain(list);
    // The mean of -3 and -4 is -3.5, reported as -3.
    EXPECT_EQ(ZelInteger_average(list), -3);
    uint64_t index;
    EXPECT_EQ(ZelInteger_minList(list, &index), -4);
    // Again 1-based: -4 is the second entry.
    EXPECT_EQ(index, 2u);
    ZelRelease(list);

    // The sum of these overflows 64 bits; the average does not.
    int64_t big[] = {INT64_MAX, INT64_MAX, INT64_MAX - 2};
    ZelList_ZelInteger bigList = ZelListCreateWithValueArray_ZelInteger(big, 3);
    ZelRetain(bigList);
    // The exact mean is INT64_MAX - 2/3, reported as INT64_MAX - 1; the spread of 2 passes a
    // tolerance of 2 but not 1.
    EXPECT_EQ(ZelInteger_average(bigList), INT64_MAX - 1);
    EXPECT_FALSE(ZelInteger_areEqualListWithinTolerance(bigList, 1));
    EXPECT_TRUE(ZelInteger_areEqualListWithinTolerance(bigList, 2));
    ZelRelease(bigList);

    EXPECT_EQ(ZelInteger_makeFromHexByte('7'), 7);
    EXPECT_EQ(ZelInteger_makeFromHexByte('b'), 11);
    EXPECT_EQ(ZelInteger_makeFromHexByte('F'), 15);
    // Both cases of hex letters are read, and a non-hex byte gives 0.
    EXPECT_EQ(ZelInteger_makeFromHexByte('g'), 0);
}

TEST(Boolean, ReadingWritingAndOrder)
{
    struct Case
    {
        const char *json;
        uint64_t value;
    } cases[] = {{"\"No\"", 0}, {"\"yes\"", 1}, {"\"0\"", 1}, {"\"\"", 0}, {"\"false\"", 0},
                 {"true", 1},   {"0", 0},       {"2.5", 1},   {"{}", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(readJson(c.json, ZelBoolean_makeFromJson), c.value) << c.json;
    EXPECT_EQ(ZelBoolean_makeFromJson(nullptr), 0u);
    EXPECT_EQ(ZelTest_take(ZelBoolean_getString(1)), "true");
    EXPECT_EQ(ZelTest_take(ZelBoolean_getSummary(0)), "False");
    EXPECT_TRUE(ZelBoolean_isLessThan(0, 1));
    EXPECT_FALSE(ZelBoolean_isLessThan(1, 0));
    EXPECT_FALSE(ZelBoolean_isLessThan(1, 1));

    ZelList_ZelBoolean allowed = ZelBoolean_getAllowedValues();
    ZelRetain(allowed);
    // Allowed values are listed false first, matching the order isLessThan uses.
    EXPECT_EQ(ZelTest_take(ZelList_ZelBoolean_getString(allowed)), "[false,true]");
    ZelRelease(allowed);
}
