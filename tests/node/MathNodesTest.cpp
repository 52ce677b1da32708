// Counting, rounding and calculating.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "NodeTestSupport.h"
#include "ZelTestSupport.h"
#include "node/zel.math/zel.math.h"

namespace {

// Limits for the cases where a count overflows 64 bits.
constexpr ZelInteger int64Max = std::numeric_limits<ZelInteger>::max();
constexpr ZelInteger int64Min = std::numeric_limits<ZelInteger>::min();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

/// One event of a counter: which inputs have an event (others are 0 without one).
struct Event
{
    bool increment = false, decrement = false, setCount = false, refresh = false;
};
// Aggregate initialisation sets the members in order, so each constant turns on exactly one input:
// up, down, set or refresh.
constexpr Event up{true}, down{false, true}, set{false, false, true}, refresh{false, false, false, true};

ZelMathExpressionList makeExpressions(const std::vector<const char *> &texts)
{
    // The value retains the expression text list; the caller's extra reference is released just
    // below, and the caller releases the value when done.
    ZelMathExpressionList value = ZelMathExpressionList_make(ZelTest_makeTextList(texts));
    ZelMathExpressionList_retain(value);
    ZelList_ZelText_release(value.expressions);  // the value holds it now
    return value;
}

/// A dictionary of the names and values, retained (release it).
ZelDictionary_ZelText_ZelReal makeValues(const std::vector<const char *> &names, std::vector<double> numbers)
{
    // The caller releases the dictionary with ZelDictionary_ZelText_ZelReal_release when done.
    ZelDictionary_ZelText_ZelReal values = ZelDictionaryCreateWithLists_ZelText_ZelReal(
        ZelTest_makeTextList(names), ZelListCreateWithValueArray_ZelReal(numbers.data(), numbers.size()));
    ZelList_ZelReal_retain(values.values);
    return values;
}

double calculate(ZelMathExpressionList expression, ZelDictionary_ZelText_ZelReal values)
{
    // A sentinel, so a call that never writes the result would show as -12345.
    ZelReal result = -12345;
    zel_math_calculate__nodeEvent(expression, values, &result);
    return result;
}

}  // namespace

TEST(MathNodes, CountAppliesIncrementDecrementThenSet)
{
    ZelInteger count = zel_math_count_ZelInteger__nodeInstanceInit(0);
    ZelInteger out = -1;
    for (ZelInteger expected : {1, 2, 3})
    {
        // The arguments are increment and its flag, decrement and its flag, then setCount and its
        // flag. Only flagged inputs apply, so 0 + 1 gives 1, then 2, then 3.
        zel_math_count_ZelInteger__nodeInstanceEvent(&count, 1, true, 0, false, 0, false, &out);
        EXPECT_EQ(out, expected);
    }
    // Increment, decrement and set all arrive together, and the set comes last: 3 + 1 − 5 is
    // overwritten by 10.
    zel_math_count_ZelInteger__nodeInstanceEvent(&count, 1, true, 5, true, 10, true, &out);
    EXPECT_EQ(out, 10);
    // With no flag set, the event only outputs the current count.
    zel_math_count_ZelInteger__nodeInstanceEvent(&count, 1, false, 5, false, 10, false, &out);  // refresh
    EXPECT_EQ(out, 10);

    // 64-bit two's complement, in both directions.
    count = int64Max;
    zel_math_count_ZelInteger__nodeInstanceEvent(&count, 1, true, 0, false, 0, false, &out);
    EXPECT_EQ(out, int64Min);
    zel_math_count_ZelInteger__nodeInstanceEvent(&count, 0, false, 1, true, 0, false, &out);
    EXPECT_EQ(out, int64Max);
    // Taking int64Min from int64Max is 2^64 − 1, which wraps to −1.
    zel_math_count_ZelInteger__nodeInstanceEvent(&count, 0, false, int64Min, true, 0, false, &out);
    EXPECT_EQ(out, -1);

    ZelReal real = zel_math_count_ZelReal__nodeInstanceInit(0.5);
    ZelReal realOut = 0;
    // 0.5 + 0.25 − 1 = −0.25.
    zel_math_count_ZelReal__nodeInstanceEvent(&real, 0.25, true, 1, true, 0, false, &realOut);
    EXPECT_EQ(realOut, -0.25);
}

TEST(MathNodes, CountWithinRangeWrapsAndSaturates)
{
    struct Case
    {
        const char *name;
        ZelInteger start, minimum, maximum;
        ZelWrapMode mode;
        ZelInteger step;
        Event event;
        std::vector<ZelInteger> counts;
    } cases[] = {
        {"wrap up", 1, 1, 2, ZelWrapMode_Wrap, 1, up, {2, 1, 2}},
        {"wrap down", 0, 0, 1, ZelWrapMode_Wrap, 1, down, {1, 0, 1}},
        {"minimum above maximum", 2, 2, 1, ZelWrapMode_Wrap, 1, up, {1, 1}},
        {"saturate up", 2, 1, 2, ZelWrapMode_Saturate, 1, up, {2, 2}},
        {"saturate down", 1, 1, 2, ZelWrapMode_Saturate, 1, down, {1, 1}},
        {"brought into range first", 5, 1, 3, ZelWrapMode_Saturate, 0, refresh, {3}},
        {"any other mode wraps", 9, 0, 9, ZelWrapMode(7), 1, up, {0}},
        // Steps that overflow 64 bits still land where the range says.
        {"wrap past the top", int64Max, 0, int64Max, ZelWrapMode_Wrap, int64Max, up, {int64Max - 1}},
        {"wrap past the bottom", int64Min, int64Min, -1, ZelWrapMode_Wrap, int64Max, down, {int64Min + 1}},
        {"saturate past the top", 10, 0, int64Max, ZelWrapMode_Saturate, int64Max, up, {int64Max}},
        {"whole range", 5, int64Min, int64Max, ZelWrapMode_Wrap, int64Max, up, {int64Min + 4}},
    };
    for (const Case &c : cases)
    {
        ZelInteger count = zel_math_countWithinRange_ZelInteger__nodeInstanceInit(c.start);
        // Init keeps the start as given; only an event brings the count into range, as the refresh
        // case 5 → 3 shows.
        EXPECT_EQ(count, c.start) << c.name;  // not clamped at init
        for (size_t i = 0; i < c.counts.size(); ++i)
        {
            ZelInteger out = 0;
            // The step goes in as both increment and decrement, and the case's event flags choose
            // which applies; setCount's 0 applies only with the set flag.
            zel_math_countWithinRange_ZelInteger__nodeInstanceEvent(&count, c.step, c.event.increment, c.step,
                                                                    c.event.decrement, 0, c.event.setCount, c.minimum,
                                                                    c.maximum, c.mode, &out);
            EXPECT_EQ(out, c.counts[i]) << c.name << " #" << i;
            // The state the instance keeps is the same number it outputs.
            EXPECT_EQ(count, out) << c.name;
        }
    }
}

TEST(MathNodes, RealCountWithinRange)
{
    struct Case
    {
        const char *name;
        double start, minimum, maximum;
        ZelWrapMode mode;
        double step;
        Event event;
        double count;
    } cases[] = {
        {"reaching the top wraps to the bottom", 0.75, 0, 1, ZelWrapMode_Wrap, 0.25, up, 0},
        {"below the bottom wraps to the top", 0, 0, 1, ZelWrapMode_Wrap, 0.25, down, 0.75},
        {"saturates", 0.9, 0, 1, ZelWrapMode_Saturate, 0.25, up, 1},
        {"setCount wins", 0.5, 0, 1, ZelWrapMode_Saturate, 0.25, set, 0.25},
        {"minimum above maximum ends at minimum", 0.5, 2, 1, ZelWrapMode_Saturate, 0, refresh, 2},
    };
    for (const Case &c : cases)
    {
        // Reals wrap over a range of width maximum − minimum: 0.75 + 0.25 reaches 1 and wraps to
        // 0, and 0 − 0.25 becomes 0.75. Saturating clamps 1.15 to 1.
        ZelReal count = c.start, out = -1;
        zel_math_countWithinRange_ZelReal__nodeInstanceEvent(&count, c.step, c.event.increment, c.step,
                                                             c.event.decrement, c.step, c.event.setCount, c.minimum,
                                                             c.maximum, c.mode, &out);
        EXPECT_EQ(out, c.count) << c.name;
        // Catches a result of −0.0, which EXPECT_EQ alone would let pass as 0.
        EXPECT_FALSE(std::signbit(out)) << c.name;
    }
}

TEST(MathNodes, RealCountersIgnoreValuesThatAreNotFinite)
{
    ZelLogCapture log;
    struct Case
    {
        const char *name;
        double increment, setCount, minimum, maximum;
        Event event;
    } cases[] = {
        {"nan increment", notANumber, 0, 0, 10, up},
        {"inf increment", infinity, 0, 0, 10, up},
        {"nan setCount", 0, notANumber, 0, 10, set},
        {"nan bound", 1, 0, notANumber, 10, up},
        {"empty range", 1, 0, 4, 4, up},  // a wrap into no room would give notANumber
    };
    for (const Case &c : cases)
    {
        ZelReal count = 3, out = -1;
        zel_math_countWithinRange_ZelReal__nodeInstanceEvent(&count, c.increment, c.event.increment, 0, false,
                                                             c.setCount, c.event.setCount, c.minimum, c.maximum,
                                                             ZelWrapMode_Wrap, &out);
        // Every ignored value leaves both the count and the output at the starting 3.
        EXPECT_EQ(out, 3) << c.name;
        EXPECT_EQ(count, 3) << c.name;
    }

    ZelReal count = zel_math_count_ZelReal__nodeInstanceInit(notANumber), out = -1;
    // Init from NaN starts the count at 0.
    EXPECT_EQ(count, 0);
    zel_math_count_ZelReal__nodeInstanceEvent(&count, 2, true, notANumber, true, 0, false, &out);
    EXPECT_EQ(out, 2);  // the increment counts, the decrement does not
    count = 1e308;
    // 1e308 + 1e308 overflows to infinity, so the sum is dropped.
    zel_math_count_ZelReal__nodeInstanceEvent(&count, 1e308, true, 0, false, 0, false, &out);
    EXPECT_EQ(out, 1e308);  // an overflow to infinity keeps the count

    // One warning per class, whatever the number of ignored values.
    size_t warnings = 0;
    for (const std::string &m : log.messages())
        warnings += m.rfind("Warning: A value that is not a finite number was ignored", 0) == 0;
    EXPECT_EQ(warnings, 2u);  // one for each of the two real classes
}

TEST(MathNodes, RoundHalvesAwayFromZero)
{
    struct Case
    {
        double real;
        ZelInteger rounded;
    } cases[] = {
        {0.5, 1},
        {-0.5, -1},
        {1.49, 1},
        {2.5, 3},
        {-2.5, -3},
        {0.4999, 0},
        {notANumber, 0},
        {1e300, int64Max},
        {-1e300, int64Min},
        {infinity, int64Max},
        {-9223372036854775808.0, int64Min},
    };
    for (const Case &c : cases)
    {
        // A sentinel, overwritten on every case, NaN included, which rounds to 0.
        ZelInteger rounded = 42;
        zel_math_round__nodeEvent(c.real, &rounded);
        EXPECT_EQ(rounded, c.rounded) << c.real;
    }
}

TEST(MathNodes, CalculateGivesTheFirstOutput)
{
    // Each dictionary is retained and released at the end of the test.
    ZelDictionary_ZelText_ZelReal ab = makeValues({"A", "B"}, {2, 3});
    ZelDictionary_ZelText_ZelReal none = makeValues({}, {});
    ZelDictionary_ZelText_ZelReal x = makeValues({"x"}, {3});

    ZelMathExpressionList product = makeExpressions({"A * B"});
    EXPECT_EQ(calculate(product, ab), 6);
    EXPECT_EQ(calculate(product, none), 0);  // missing variables count as 0
    ZelMathExpressionList two = makeExpressions({"y = x * 2", "z = x + 1"});
    // Only the first expression's result is output: y = 3 × 2; z is worked out to no effect on the
    // result.
    EXPECT_EQ(calculate(two, x), 6);
    ZelMathExpressionList broken = makeExpressions({"1 +"});
    // Text that does not parse, like an empty list, gives 0.
    EXPECT_EQ(calculate(broken, ab), 0);
    ZelMathExpressionList nothing = makeExpressions({});
    EXPECT_EQ(calculate(nothing, ab), 0);

    // Each expression list and dictionary made above is released once.
    for (ZelMathExpressionList e : {product, two, broken, nothing})
        ZelMathExpressionList_release(e);
    for (ZelDictionary_ZelText_ZelReal d : {ab, none, x})
        ZelDictionary_ZelText_ZelReal_release(d);
}

TEST(MathNodes, RemainderAndRoundingInExpressionsBesideTheRoundNode)
{
    // The compositions' expressions: "%" is fmod (the sign of the left operand) and binds like
    // "*"; 1/(10^A) is the step scale.
    struct Case
    {
        const char *expression;
        double a, b, result;
    } cases[] = {
        {"A%B+1", 7, 4, 4},    {"A%B+1", -7, 4, -2},  {"A%B+1", 7, -4, 4},     {"2*A-1", 1, 0, 1},
        {"(A+1)/2", -1, 0, 0}, {"1/(10^A)", 0, 0, 1}, {"1/(10^A)", 1, 0, 0.1},
    };
    for (const Case &c : cases)
    {
        ZelMathExpressionList expression = makeExpressions({c.expression});
        ZelDictionary_ZelText_ZelReal values = makeValues({"A", "B"}, {c.a, c.b});
        EXPECT_DOUBLE_EQ(calculate(expression, values), c.result) << c.expression << " A=" << c.a << " B=" << c.b;
        ZelMathExpressionList_release(expression);
        ZelDictionary_ZelText_ZelReal_release(values);
    }
    ZelMathExpressionList remainderByZero = makeExpressions({"A%B"});
    ZelDictionary_ZelText_ZelReal ab = makeValues({"A", "B"}, {1, 0});
    // A remainder by zero is NaN, as fmod gives.
    EXPECT_TRUE(std::isnan(calculate(remainderByZero, ab)));
    ZelMathExpressionList_release(remainderByZero);
    ZelDictionary_ZelText_ZelReal_release(ab);

    // The expression language's round goes halves up; the Round node goes halves away from
    // zero: they agree except on negative halves.
    ZelMathExpressionList round = makeExpressions({"round(A)"});
    for (double a : {2.5, 1.49, 0.4999, -0.4, -1.5, -2.5, 3.5})
    {
        ZelDictionary_ZelText_ZelReal values = makeValues({"A"}, {a});
        ZelInteger node = 0;
        zel_math_round__nodeEvent(a, &node);
        double expression = calculate(round, values);
        // Picks negative halves: for −1.5, floor is −2 and −2 + 0.5 = −1.5, so the expression
        // gives −1 while the node gives −2.
        if (a < 0 && a == std::floor(a) + 0.5)
            EXPECT_EQ(expression, double(node) + 1) << a;
        else
            EXPECT_EQ(expression, double(node)) << a;
        ZelDictionary_ZelText_ZelReal_release(values);
    }
    ZelMathExpressionList_release(round);
}
