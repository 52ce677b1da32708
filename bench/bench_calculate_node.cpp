// The calculate node evaluating a two-variable expression per event, as the parameter
// editors do on every key press, beside a bare muParser evaluation of the same expression.
#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cmath>

#include "node/zel.math/zel.math.h"

namespace {

// With B fixed at 4, the per-event changes to A make the results cycle: A runs 8, 9, 10, 11, 12,
// so A%B+1 runs 1, 2, 3, 4, 1 in the muParser baseline.
const char *const expression = "A%B+1";

// The "%" operator defined for the muParser baseline, as a floating remainder; for example,
// remainderOf(9, 4) is 1.
double remainderOf(double a, double b)
{
    return std::fmod(a, b);
}

}  // namespace

static void CalculateNode(benchmark::State &state)
{
    ZelList_ZelText texts = ZelListCreate_ZelText();
    ZelListAppendValue_ZelText(texts, ZelText_make(expression));
    ZelMathExpressionList value = ZelMathExpressionList_make(texts);
    // Retained before the loop and balanced by the release after it.
    ZelMathExpressionList_retain(value);

    ZelList_ZelText keys = ZelListCreate_ZelText();
    ZelListAppendValue_ZelText(keys, ZelText_make("A"));
    ZelListAppendValue_ZelText(keys, ZelText_make("B"));
    double inputs[] = {7, 4};
    ZelDictionary_ZelText_ZelReal values =
        ZelDictionaryCreateWithLists_ZelText_ZelReal(keys, ZelListCreateWithValueArray_ZelReal(inputs, 2));
    ZelDictionary_ZelText_ZelReal_retain(values);

    double a = 7;
    ZelReal result = 0;
    for (auto _ : state)
    {
        // Writes A in place, in the first slot of the dictionary's values, so every event
        // evaluates a new input without rebuilding the dictionary.
        ZelListGetData_ZelReal(values.values)[0] = a += 1;
        zel_math_calculate__nodeEvent(value, values, &result);
        benchmark::DoNotOptimize(result);
    }
    ZelDictionary_ZelText_ZelReal_release(values);
    ZelMathExpressionList_release(value);
}
BENCHMARK(CalculateNode);

static void BaselineMuParserEval(benchmark::State &state)
{
    double a = 7, b = 4;
    mu::Parser parser;
    parser.DefineOprt("%", remainderOf, 6, mu::oaLEFT, true);
    parser.DefineVar("A", &a);
    parser.DefineVar("B", &b);
    // The expression is set once, so only Eval is inside the timed loop.
    parser.SetExpr(expression);
    for (auto _ : state)
    {
        a += 1;
        benchmark::DoNotOptimize(parser.Eval());
    }
}
BENCHMARK(BaselineMuParserEval);
