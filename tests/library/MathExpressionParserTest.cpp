/*
 * Tests the math expression parser through its C interface: creation errors with their messages
 * and the 1-based indices of the expressions involved, input and output variable names,
 * calculation from text-to-real dictionaries and over lists, and the built-in functions. Parsed
 * makes a parser from several expressions and holds a reference on it. It copies an error's
 * message and indices before freeing the error. Its calculate method turns key and value vectors
 * into a dictionary and turns the result into ordered name and value pairs. Lists and dictionaries
 * are retained and released around each use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "ZelTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "library/ZelMathExpressionParser.h"

namespace {

using Entries = std::vector<std::pair<std::string, double>>;

// The returned list carries no reference from this function; the Parsed constructor retains it and
// releases it after making the parser.
ZelList_ZelText textList(const std::vector<std::string> &texts)
{
    ZelList_ZelText list = ZelListCreate_ZelText();
    for (const std::string &t : texts)
        ZelListAppendValue_ZelText(list, ZelText_make(t.c_str()));
    return list;
}

// Indices run from 1 to the count inclusive, which matches the lists' 1-based access.
std::vector<std::string> strings(ZelList_ZelText list)
{
    std::vector<std::string> v;
    for (uint64_t i = 1; i <= ZelListGetCount_ZelText(list); ++i)
        v.push_back(ZelListGetValue_ZelText(list, i));
    // A retain followed at once by a release ends the list's life here, unless something else
    // holds a reference to it.
    ZelList_ZelText_retain(list);
    ZelList_ZelText_release(list);
    return v;
}

/// A parser of a list of expressions, or the error that making it gave.
struct Parsed
{
    // Stays null when making the parser failed; message and indices are then filled instead.
    ZelMathExpressionParser parser = nullptr;
    std::string message;
    std::vector<int64_t> indices;

    explicit Parsed(const std::vector<std::string> &expressions)
    {
        ZelList_ZelText list = textList(expressions);
        ZelList_ZelText_retain(list);
        ZelMathExpressionError error = nullptr;
        parser = ZelMathExpressionParser_makeFromMultipleExpressions(list, &error);
        ZelRetain(parser);
        ZelList_ZelText_release(list);
        if (error)
        {
            message = ZelMathExpressionError_getMessage(error);
            // The 1-based indices of the expressions involved in the error, copied before the
            // error is freed below.
            ZelList_ZelInteger list = ZelMathExpressionError_getExpressionIndices(error);
            for (uint64_t i = 1; i <= ZelListGetCount_ZelInteger(list); ++i)
                indices.push_back(ZelListGetValue_ZelInteger(list, i));
            ZelRetain(list);
            ZelRelease(list);
            ZelMathExpressionError_free(error);
        }
    }
    Parsed(const Parsed &) = delete;
    ~Parsed() { ZelRelease(parser); }

    std::vector<std::string> inputs() const { return strings(ZelMathExpressionParser_getInputVariables(parser)); }
    std::vector<std::string> outputs() const { return strings(ZelMathExpressionParser_getOutputVariables(parser)); }

    /// Calculates with a dictionary of the given keys and values (which may differ in number).
    Entries calculate(const std::vector<const char *> &keys, const std::vector<double> &values) const
    {
        ZelList_ZelText keyList = ZelListCreate_ZelText();
        for (const char *k : keys)
            ZelListAppendValue_ZelText(keyList, k ? ZelText_make(k) : nullptr);
        // Keys and values pair by position, and the two lists may differ in length: a key without
        // a value contributes nothing.
        ZelDictionary_ZelText_ZelReal input = ZelDictionaryCreateWithLists_ZelText_ZelReal(
            keyList, ZelListCreateWithValueArray_ZelReal(values.data(), values.size()));
        ZelDictionary_ZelText_ZelReal_retain(input);
        ZelDictionary_ZelText_ZelReal result = ZelMathExpressionParser_calculate(parser, input);
        ZelDictionary_ZelText_ZelReal_retain(result);
        Entries entries;
        // Entries keep the result dictionary's order, which follows the parser's outputs.
        for (uint64_t i = 1; i <= ZelListGetCount_ZelText(result.keys); ++i)
            entries.emplace_back(ZelListGetValue_ZelText(result.keys, i), ZelListGetValue_ZelReal(result.values, i));
        EXPECT_EQ(ZelListGetCount_ZelReal(result.values), entries.size());
        ZelDictionary_ZelText_ZelReal_release(result);
        ZelDictionary_ZelText_ZelReal_release(input);
        return entries;
    }
};

/// The value of one expression without inputs.
double evaluate(const char *expression)
{
    Parsed parsed({expression});
    EXPECT_NE(parsed.parser, nullptr) << expression << ": " << parsed.message;
    // NaN makes any numeric expectation on a failed parse fail as well.
    if (!parsed.parser)
        return NAN;
    // at(0) throws if the result is empty, instead of reading past the end.
    return parsed.calculate({}, {}).at(0).second;
}

// For example, variableSum(0, 3) gives "v0+v1+v2". The tests use it to reach the variable limit:
// 64 variables parse and 65 do not.
std::string variableSum(int first, int count)
{
    std::string s;
    for (int i = first; i < first + count; ++i)
        s += (s.empty() ? "v" : "+v") + std::to_string(i);
    return s;
}

}  // namespace

TEST(MathExpressionParser, ErrorMessagesAndIndices)
{
    struct Case
    {
        std::vector<std::string> expressions;
        std::string message;
        std::vector<int64_t> indices;
    } cases[] = {
        {{"a = a + 1"}, "Variable \"a\" can't be on both sides of the \"=\" operator", {1}},
        {{"a = b = c"}, "Too many \"=\" operators", {1}},
        {{"1, 2"}, "Unexpected \",\"", {1}},
        {{"x", "(1"}, "Missing parenthesis", {2}},
        {{"1 = 2"}, "Unexpected operator \"=\" found", {1}},  // muParser's message, cut before its position
        {{"a = 1", "b = a"}, "Variable \"a\" can't be on both sides of the \"=\" operator", {1, 2}},
        {{"z = 1", "a = 2", "b = z + a", "a + 1"}, "Variable \"a\" can't be on both sides of the \"=\" operator", {2, 3, 4}},
        {{"a = 1", "c = 2", "a = 3"}, "Variable \"a\" can't be on the left side of the \"=\" operator in multiple expressions", {1, 3}},
        {{variableSum(0, 65)}, "Too many variables", {1}},
        {{"1", variableSum(0, 40), variableSum(40, 30)}, "Too many variables", {3}},
    };
    // Errors across expressions list every expression involved. In the four-expression case, a is
    // assigned in 2 and read in 3 and 4, giving 2, 3, 4. In the last case, 40 variables pass, and
    // the third expression's 30 more bring the total to 70.
    for (const Case &c : cases)
    {
        Parsed parsed(c.expressions);
        EXPECT_EQ(parsed.parser, nullptr) << c.expressions[0];
        EXPECT_EQ(parsed.message, c.message) << c.expressions[0];
        EXPECT_EQ(parsed.indices, c.indices) << c.expressions[0];
    }

    ZelMathExpressionError error = nullptr;
    // A single expression still reports the message, but its index list is empty.
    EXPECT_EQ(ZelMathExpressionParser_makeFromSingleExpression("a = a + 1", &error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(ZelMathExpressionError_getMessage(error), "Variable \"a\" can't be on both sides of the \"=\" operator");
    ZelList_ZelInteger none = ZelMathExpressionError_getExpressionIndices(error);
    EXPECT_EQ(ZelListGetCount_ZelInteger(none), 0u);
    ZelRetain(none);
    ZelRelease(none);
    ZelMathExpressionError_free(error);
    // Freeing a null error is accepted.
    ZelMathExpressionError_free(nullptr);
}

// Inputs come back sorted by byte value, so B comes before _c, which comes before a. A single
// unnamed expression outputs "result"; several are numbered result1, result2 and so on.
TEST(MathExpressionParser, InputAndOutputNames)
{
    struct Case
    {
        std::vector<std::string> expressions, inputs, outputs;
    } cases[] = {
        {{"A * B"}, {"A", "B"}, {"result"}},
        {{"y = x + 1"}, {"x"}, {"y"}},
        {{"x <= 1"}, {"x"}, {"result"}},
        {{"x >= 1"}, {"x"}, {"result"}},
        {{"x != 1"}, {"x"}, {"result"}},
        {{"x == 1"}, {"x"}, {"result"}},
        {{"b + a + B + _c"}, {"B", "_c", "a", "b"}, {"result"}},
        {{"1", "2", "3"}, {}, {"result1", "result2", "result3"}},
        {{"result1 = 5", "x"}, {"x"}, {"result1", "result2"}},
        {{"result + 1"}, {}, {"result"}},
        {{variableSum(0, 64)}, {}, {"result"}},
    };
    for (const Case &c : cases)
    {
        Parsed parsed(c.expressions);
        ASSERT_NE(parsed.parser, nullptr) << c.expressions[0] << ": " << parsed.message;
        // The 64-variable case checks only the count of inputs.
        if (c.expressions[0].starts_with("v0"))
            EXPECT_EQ(parsed.inputs().size(), 64u);
        else
            EXPECT_EQ(parsed.inputs(), c.inputs) << c.expressions[0];
        EXPECT_EQ(parsed.outputs(), c.outputs) << c.expressions[0];
    }
}

// Missing variables read as 0, keys that are not inputs are ignored, and with a repeated key the
// later value wins: 5 × 3 = 15.
TEST(MathExpressionParser, CalculatesFromDictionaries)
{
    Parsed product({"A * B"});
    EXPECT_EQ(product.calculate({"A", "B"}, {2, 3}), (Entries{{"result", 6}}));
    EXPECT_EQ(product.calculate({"A"}, {2}), (Entries{{"result", 0}}));
    EXPECT_EQ(product.calculate({"A", "B", "C"}, {2, 3, 9}), (Entries{{"result", 6}}));
    EXPECT_EQ(product.calculate({"A", "B", "A"}, {2, 3, 5}), (Entries{{"result", 15}}));  // the last repeat wins
    // Every calculation starts from 0: nothing of the previous one is left over.
    EXPECT_EQ(product.calculate({}, {}), (Entries{{"result", 0}}));

    // Keys without values and NULL keys contribute nothing.
    EXPECT_EQ(product.calculate({"A", "B"}, {2}), (Entries{{"result", 0}}));
    EXPECT_EQ(product.calculate({nullptr, "A", "B"}, {7, 2, 3}), (Entries{{"result", 6}}));

    // "result" is fed from the dictionary even though it is listed as an output and not an input:
    // 5 + 1 = 6.
    EXPECT_EQ(Parsed({"result + 1"}).calculate({"result"}, {5}), (Entries{{"result", 6}}));
    // 7 % 4 + 1 = 4.
    EXPECT_EQ(Parsed({"A%B+1"}).calculate({"A", "B"}, {7, 4}), (Entries{{"result", 4}}));
    // y's given 100 is overwritten by its expression (3 + 1), and the only unnamed expression
    // among several is called result1.
    EXPECT_EQ(Parsed({"y = x + 1", "z = x * 2", "x"}).calculate({"x", "y"}, {3, 100}),
              (Entries{{"y", 4}, {"z", 6}, {"result1", 3}}));
}

TEST(MathExpressionParser, CalculatesOverLists)
{
    double values[] = {1, 2, 3};
    // Retained so that each case in the loop can reuse it.
    ZelList_ZelReal list = ZelListCreateWithValueArray_ZelReal(values, 3);
    ZelList_ZelReal_retain(list);
    ZelDictionary_ZelText_ZelReal constants = ZelDictionaryCreate_ZelText_ZelReal();
    ZelDictionarySetKeyValue_ZelText_ZelReal(constants, ZelText_make("k"), 0.5);
    ZelDictionary_ZelText_ZelReal_retain(constants);

    struct Case
    {
        const char *expression;
        std::vector<double> results;
    } cases[] = {{"x * 2", {2, 4, 6}}, {"i * 10", {10, 20, 30}}, {"X + I * k", {1.5, 3, 4.5}}};
    for (const Case &c : cases)
    {
        Parsed parsed({c.expression});
        ZelList_ZelReal results = ZelMathExpressionParser_calculateList(parsed.parser, list, constants);
        std::vector<double> got(ZelListGetData_ZelReal(results), ZelListGetData_ZelReal(results) + ZelListGetCount_ZelReal(results));
        EXPECT_EQ(got, c.results) << c.expression;
        ZelRetain(results);
        ZelRelease(results);
    }
    // A null parser yields a null list.
    EXPECT_EQ(ZelMathExpressionParser_calculateList(nullptr, list, constants), nullptr);
    ZelDictionary_ZelText_ZelReal_release(constants);
    ZelList_ZelReal_release(list);
}

TEST(MathExpressionParser, StandardLibrary)
{
    // The trigonometric functions work in degrees (sin(90) = 1). Halves round upward (-2.5 gives
    // -2), fract(-0.25) is 0.75, and % keeps the sign of the left operand. Unset A reads as 0, so
    // 1/(10^A) is 1.
    struct Case
    {
        const char *expression;
        double value;
    } cases[] = {
        {"sin(90)", 1},
        {"cos(180)", -1},
        {"asin(1)", 89.99999997945034},
        {"atan2(1, 0)", 89.99999997945034},
        {"deg2rad(180)", 3.14159265},
        {"rad2deg(1)", 57.2957795},
        {"round(2.5)", 3},
        {"round(-2.5)", -2},
        {"round(-0.4)", 0},
        {"floor(-1.5) + ceil(1.2) + trunc(-1.7)", -2 + 2 - 1},
        {"fract(-0.25)", 0.75},
        {"clamp(5, 0, 1)", 1},
        {"clamp(-1, 0, 1)", 0},
        {"clamp(0.5, 1, 0)", 0},
        {"step(0.5, 0.5)", 1},
        {"step(0.5, 0.4)", 0},
        {"smoothstep(0, 1, 0.5)", 0.5},
        {"smoothstep(1, 1, 1)", 0},
        {"smoothstep(1, 1, 2)", 1},
        {"mix(10, 20, 0.25)", 12.5},
        {"7 % 4", 3},
        {"-7 % 4", -3},
        {"7 % -4", 3},
        {"10 - 7 % 4", 7},  // "%" binds more tightly than "-": (10 - 7) % 4 would be 3
        {"2 * 7 % 4", 2},
        {"pi", 3.14159265359},
        {"PI", 3.14159265359},
        {"perlin1d(3) + perlin2d(1, 2) + perlin3d(1, 2, 3) + perlin4d(1, 2, 3, 4)", 0},
        {"simplex1d(-2)", 0},
        {"1/(10^A)", 1},
        {"(A+1)/2", 0.5},
        {"2*A-1", -1},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(evaluate(c.expression), c.value, 1e-12) << c.expression;
    // Exact equality: pi is exactly this literal, not merely within 1e-12 of it.
    EXPECT_EQ(evaluate("pi"), 3.14159265359);

    Parsed random({"random(0, 1)"});
    double first = random.calculate({}, {}).at(0).second, second = random.calculate({}, {}).at(0).second;
    EXPECT_GE(first, 0);
    EXPECT_LE(first, 1);
    EXPECT_GE(second, 0);
    EXPECT_LE(second, 1);
    // Two calculations of one parser draw different values.
    EXPECT_NE(first, second);
}
