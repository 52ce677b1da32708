// Math expressions: one expression or several (one a line), their variables, and their values
// for inputs taken from the input, singly and over a list.
#include "ZelFuzz.h"
#include "library/ZelMathExpressionParser.h"
#include "type/ZelDictionary_ZelText_ZelReal.h"
#include "type/ZelText.h"
#include "type/list/ZelList_ZelReal.h"
#include "type/list/ZelList_ZelText.h"

namespace {

// Takes a returned list through one retain and one release, so its counting is exercised and the
// fuzzer keeps no hold on it.
void consumeList(ZelList_ZelText list)
{
    ZelList_ZelText_retain(list);
    ZelList_ZelText_release(list);
}

// The input is read in order: one flag choosing several expressions over one, a real that sets
// every input variable, then the remaining bytes as the expression source.
void operate(FuzzedDataProvider &in)
{
    bool several = in.ConsumeBool();
    double x = in.ConsumeFloatingPoint<double>();
    std::string source = in.ConsumeRemainingBytesAsString();
    // Cuts the source at its first NUL byte, so the C string given to the parser and the
    // std::string split below agree: "a\0b" becomes "a".
    source.resize(strnlen(source.c_str(), source.size()));

    ZelMathExpressionError error = nullptr;
    ZelMathExpressionParser parser = nullptr;
    if (several)
    {
        ZelList_ZelText expressions = ZelListCreate_ZelText();
        ZelList_ZelText_retain(expressions);
        // The loop runs while start is at most the size, so an empty source gives one empty
        // expression, and a trailing newline gives a final empty one: "a\n" yields "a" and "".
        for (size_t start = 0; start <= source.size();)
        {
            size_t end = source.find('\n', start);
            if (end == std::string::npos)
                end = source.size();
            ZelListAppendValue_ZelText(expressions, ZelText_make(source.substr(start, end - start).c_str()));
            start = end + 1;
        }
        parser = ZelMathExpressionParser_makeFromMultipleExpressions(expressions, &error);
        ZelList_ZelText_release(expressions);
    }
    else
        parser = ZelMathExpressionParser_makeFromSingleExpression(source.c_str(), &error);
    // The error is read and freed whether or not a parser also came back; only then is the parser
    // checked.
    if (error)
    {
        ZelMathExpressionError_getMessage(error);
        ZelList_ZelInteger indices = ZelMathExpressionError_getExpressionIndices(error);
        ZelRetain(indices);
        ZelRelease(indices);
        ZelMathExpressionError_free(error);
    }
    if (!parser)
        return;
    ZelRetain(parser);
    ZelList_ZelText inputs = ZelMathExpressionParser_getInputVariables(parser);
    ZelList_ZelText_retain(inputs);
    ZelDictionary_ZelText_ZelReal values = ZelDictionaryCreate_ZelText_ZelReal();
    ZelDictionary_ZelText_ZelReal_retain(values);
    // List positions start at 1, and input i is set to x times i: with x = 2 the inputs get 2, 4,
    // 6 and so on.
    for (uint64_t i = 1; i <= ZelListGetCount_ZelText(inputs); ++i)
        ZelDictionarySetKeyValue_ZelText_ZelReal(values, ZelListGetValue_ZelText(inputs, i), x * double(i));
    ZelList_ZelText_release(inputs);
    consumeList(ZelMathExpressionParser_getOutputVariables(parser));

    ZelDictionary_ZelText_ZelReal results = ZelMathExpressionParser_calculate(parser, values);
    ZelDictionary_ZelText_ZelReal_retain(results);
    ZelDictionary_ZelText_ZelReal_release(results);
    double first = 0;
    ZelMathExpressionParser_calculateFirst(parser, values, &first);
    // The list form is run over x, its negation and zero, with the same variable values as the
    // single calculations.
    double listValues[] = {x, -x, 0};
    ZelList_ZelReal list = ZelListCreateWithValueArray_ZelReal(listValues, 3);
    ZelList_ZelReal_retain(list);
    ZelList_ZelReal calculated = ZelMathExpressionParser_calculateList(parser, list, values);
    ZelList_ZelReal_retain(calculated);
    ZelList_ZelReal_release(calculated);
    ZelList_ZelReal_release(list);
    ZelDictionary_ZelText_ZelReal_release(values);
    ZelRelease(parser);
}

}  // namespace

ZEL_FUZZ_PROVIDER_TARGET(operate)
