// Evaluating a parsed math expression with two inputs, as the parameter editors' calculate
// nodes do on every key press, beside a bare muParser evaluation of the same expression.
#include <benchmark/benchmark.h>
#include <json-c/json.h>
#include <muParser.h>

#include <cmath>

#include "floor/heap/ZelHeap.h"
#include "type/ZelMathExpressionList.h"

namespace {

// Times the one-expression list "A%B+1" evaluated through the program's expression list type,
// beside muParser evaluating the same text. makeValue builds the list once from JSON for both list
// benchmarks. They differ only in the input dictionary of A and B: one reuses a single dictionary
// and changes A in place, the other builds a new one each iteration. Every iteration raises A by
// one and reads the value at index 1 of the result. The muParser baseline binds A and B by address
// and defines % with std::fmod.
const char *const expression = "A%B+1";

ZelMathExpressionList makeValue()
{
    // The JSON is released once the list is made; the list is retained here and released once at
    // the end of each benchmark.
    json_object *js = json_tokener_parse("{\"expressions\":[\"A%B+1\"]}");
    ZelMathExpressionList value = ZelMathExpressionList_makeFromJson(js);
    json_object_put(js);
    ZelMathExpressionList_retain(value);
    return value;
}

}  // namespace

// The calculate node's work: calculate, read the first result, drop the result dictionary.
static void MathExpressionListCalculate(benchmark::State &state)
{
    ZelMathExpressionList value = makeValue();
    ZelList_ZelText keys = ZelListCreate_ZelText();
    ZelListAppendValue_ZelText(keys, ZelText_make("A"));
    ZelListAppendValue_ZelText(keys, ZelText_make("B"));
    double inputs[] = {7, 4};
    ZelDictionary_ZelText_ZelReal input =
        ZelDictionaryCreateWithLists_ZelText_ZelReal(keys, ZelListCreateWithValueArray_ZelReal(inputs, 2));
    ZelDictionary_ZelText_ZelReal_retain(input);
    double a = 0;
    for (auto _ : state)
    {
        // Writes A straight into the dictionary's value array, so one dictionary carries a new A
        // each iteration: 8, 9, 10 and on.
        ZelListGetData_ZelReal(input.values)[0] = a += 1;
        ZelDictionary_ZelText_ZelReal result = ZelMathExpressionList_calculate(value, input);
        ZelDictionary_ZelText_ZelReal_retain(result);
        benchmark::DoNotOptimize(ZelListGetValue_ZelReal(result.values, 1));
        ZelDictionary_ZelText_ZelReal_release(result);
    }
    ZelDictionary_ZelText_ZelReal_release(input);
    ZelMathExpressionList_release(value);
}
BENCHMARK(MathExpressionListCalculate);

// The same with the input dictionary made per event, as the Make Dictionary node does.
static void MathExpressionListCalculateWithNewInputs(benchmark::State &state)
{
    ZelMathExpressionList value = makeValue();
    ZelList_ZelText keys = ZelListCreate_ZelText();
    ZelListAppendValue_ZelText(keys, ZelText_make("A"));
    ZelListAppendValue_ZelText(keys, ZelText_make("B"));
    // Retained because every per-iteration dictionary shares these keys; released only after the
    // loop.
    ZelList_ZelText_retain(keys);
    double a = 0;
    for (auto _ : state)
    {
        double inputs[] = {a += 1, 4};
        ZelDictionary_ZelText_ZelReal input =
            ZelDictionaryCreateWithLists_ZelText_ZelReal(keys, ZelListCreateWithValueArray_ZelReal(inputs, 2));
        ZelDictionary_ZelText_ZelReal_retain(input);
        ZelDictionary_ZelText_ZelReal result = ZelMathExpressionList_calculate(value, input);
        ZelDictionary_ZelText_ZelReal_retain(result);
        benchmark::DoNotOptimize(ZelListGetValue_ZelReal(result.values, 1));
        ZelDictionary_ZelText_ZelReal_release(result);
        ZelDictionary_ZelText_ZelReal_release(input);
    }
    ZelList_ZelText_release(keys);
    ZelMathExpressionList_release(value);
}
BENCHMARK(MathExpressionListCalculateWithNewInputs);

static double remainderOf(double a, double b)
{
    // With A = 8, 9, 10 and B = 4 this gives 0, 1, 2.
    return std::fmod(a, b);
}

static void BaselineMuParserEval(benchmark::State &state)
{
    double a = 7, b = 4;
    mu::Parser parser;
    parser.DefineOprt("%", remainderOf, 6, mu::oaLEFT, true);
    parser.DefineVar("A", &a);
    parser.DefineVar("B", &b);
    parser.SetExpr(expression);
    for (auto _ : state)
    {
        a += 1;
        // Eval reads a through its bound address, so the a += 1 above reaches the parser without
        // setting the expression again.
        benchmark::DoNotOptimize(parser.Eval());
    }
}
BENCHMARK(BaselineMuParserEval);
