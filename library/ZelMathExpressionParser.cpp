/*
 * Wraps muParser to evaluate one or more assignment expressions against named inputs. Construction
 * first checks each expression alone and then checks the set as a whole: no name assigned twice,
 * no name both assigned and read, and at most 64 names. It then joins the expressions with
 * muParser's argument separator into one parser, whose variable factory hands out slots of a fixed
 * array. Each evaluation holds the record's mutex, zeroes the slots, writes the inputs from a
 * dictionary, and returns results keyed by the output names. Errors carry a message and 1-based
 * expression indices.
 */
#include "library/ZelMathExpressionParser.h"

#include <muParser.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "floor/ZelModule.h"

ZEL_MODULE(ZelMathExpressionParser,
           "{\"title\":\"ZelMathExpressionParser\",\"dependencies\":[\"ZelInteger\",\"ZelReal\",\"ZelText\","
           "\"ZelList_ZelInteger\",\"ZelList_ZelReal\",\"ZelList_ZelText\",\"ZelDictionary_ZelText_ZelReal\","
           "\"ZelGradientNoiseCommon\",\"muparser\"]}")

namespace {

constexpr uint64_t maximumVariables = 64;

}  // namespace

// muParser keeps pointers into `variables`, so a fixed array that never moves holds the slots.
// Slots are numbered in the order names are first met.
struct ZelMathExpressionParserInternal
{
    mu::Parser parser;
    uint64_t variableCount = 0;
    double variables[maximumVariables] = {};
    /// Every variable name with its slot, in byte order.
    std::map<std::string, uint64_t, std::less<>> variableNames;
    /// The same names by slot, for the lookups of every evaluation: a handful of names, where
    /// a scan that compares lengths first beats the tree.
    std::vector<std::string> slotNames;
    // Input names are every variable that is not an output, in byte order.
    std::vector<std::string> inputNames;
    std::vector<std::string> outputNames;
    /// The output names as texts, made once and held by the parser: every result's keys.
    std::vector<ZelText> outputTexts;
    /// An evaluation writes the slots and muParser's own buffers: one at a time.
    std::mutex evaluation;
};

struct ZelMathExpressionErrorInternal
{
    std::string message;
    // Indices are 1-based positions in the caller's expression list.
    std::vector<uint64_t> expressionIndices;
};

namespace {

using Record = ZelMathExpressionParserInternal;

/// The variable factory: a slot for each new name, at most 64.
double *addVariable(const char *name, void *data)
{
    // muParser calls this for each name it has not seen, and uses the returned slot address from
    // then on.
    Record *record = static_cast<Record *>(data);
    // The exception aborts the parse; each caller of makeRecord catches mu::ParserError.
    if (record->variableCount == maximumVariables)
        throw mu::ParserError("Too many variables");
    uint64_t slot = record->variableCount++;
    record->variables[slot] = 0;
    record->variableNames[name] = slot;
    record->slotNames.emplace_back(name);
    return &record->variables[slot];
}

bool contains(const std::vector<std::string> &names, const std::string &name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

/// Parses an expression with the standard library; unnamed outputs are named here. Throws
/// mu::ParserError when muParser rejects the text.
std::unique_ptr<Record> makeRecord(const std::string &expression, std::vector<std::string> outputNames)
{
    auto record = std::make_unique<Record>();
    record->outputNames = std::move(outputNames);
    ZelMathExpressionParser_defineStandardLibrary(record->parser);
    record->parser.SetVarFactory(addVariable, record.get());
    record->parser.SetExpr(expression);
    // This forces a parse, so that the factory runs for every name before inputs and outputs are
    // worked out.
    record->parser.GetUsedVar();

    std::vector<std::string> &outputs = record->outputNames;
    if (!outputs.empty())
    {
        // With one result, an empty name becomes "result". With several, each empty name takes the
        // first unused "resultN". For example, {"", "result1", ""} becomes "result2", "result1",
        // "result3".
        if (record->parser.GetNumResults() == 1)
        {
            if (outputs[0].empty())
                outputs[0] = "result";
        }
        else
        {
            for (std::string &output : outputs)
                if (output.empty())
                    for (int j = 1;; ++j)
                        if (std::string name = "result" + std::to_string(j); !contains(outputs, name))
                        {
                            output = name;
                            break;
                        }
        }
    }
    // The map iterates in byte order, so inputs come out sorted.
    for (const auto &entry : record->variableNames)
        if (!contains(outputs, entry.first))
            record->inputNames.push_back(entry.first);
    return record;
}

std::string messageOf(const mu::ParserError &error)
{
    // muParser's position suffix is cut, leaving the message text alone.
    std::string message = error.GetMsg();
    size_t at = message.find(" at position ");
    return at == std::string::npos ? message : message.substr(0, at);
}

std::string expressionSeparator()
{
    // A default parser supplies the argument separator that joins and splits multiple expressions.
    mu::Parser parser;
    return std::string(1, char(parser.GetArgSep()));
}

/// The parts of an expression between its assignment operators ("=" that is not part of
/// "==", "!=", "<=" or ">=").
std::vector<std::string> splitOnAssignmentOperators(const std::string &expression)
{
    std::vector<std::string> parts;
    size_t start = 0, from = 0;
    for (;;)
    {
        // For example, "y = x == 1" splits at the first "=" only: the "==" is skipped by moving
        // `from` past both characters, giving "y " and " x == 1".
        size_t at = expression.find('=', from);
        if (at == std::string::npos)
            break;
        char before = at > 0 ? expression[at - 1] : '\0';
        if (before == '!' || before == '<' || before == '>')
            from = at + 1;
        else if (at + 1 < expression.size() && expression[at + 1] == '=')
            from = at + 2;
        else
        {
            parts.push_back(expression.substr(start, at - start));
            start = from = at + 1;
        }
    }
    parts.push_back(expression.substr(start));
    return parts;
}

/// The reason an expression cannot stand alone, if any.
std::optional<std::string> checkSyntaxOfSingleExpression(const std::string &expression)
{
    // More than two parts means a chained assignment such as "a = b = c".
    bool tooManyAssignments = splitOnAssignmentOperators(expression).size() > 2;
    try
    {
        std::unique_ptr<Record> record = makeRecord(expression, {});
        // More than one result means the text holds a separator, which would make it several
        // expressions.
        if (record->parser.GetNumResults() > 1)
            return "Unexpected \"" + expressionSeparator() + "\"";
    }
    catch (const mu::ParserError &error)
    {
        // muParser refuses chained assignments itself; name the cause the user can act on.
        return tooManyAssignments ? "Too many \"=\" operators" : messageOf(error);
    }
    if (tooManyAssignments)
        return "Too many \"=\" operators";
    return std::nullopt;
}

struct Variables
{
    std::vector<std::string> inputNames;
    std::string outputName;  // empty when the expression assigns nothing
};

/// The names an expression reads and the one it assigns; an error message when it reads what
/// it assigns (or muParser rejects a part).
std::optional<std::string> parseVariablesFromSingleExpression(const std::string &expression, Variables &variables)
{
    std::vector<std::string> parts = splitOnAssignmentOperators(expression);
    try
    {
        // The left side is parsed as its own expression, and its first read name is the assigned
        // one. The right side's names are the inputs.
        if (parts.size() == 2)
        {
            std::unique_ptr<Record> assigned = makeRecord(parts[0], {});
            if (!assigned->inputNames.empty())
                variables.outputName = assigned->inputNames[0];
        }
        variables.inputNames = makeRecord(parts.back(), {})->inputNames;
    }
    catch (const mu::ParserError &error)
    {
        return messageOf(error);
    }
    // For example, "y = y + 1" is rejected here.
    if (!variables.outputName.empty() && contains(variables.inputNames, variables.outputName))
        return "Variable \"" + variables.outputName + "\" can't be on both sides of the \"=\" operator";
    return std::nullopt;
}

ZelMathExpressionError makeError(std::string message, std::vector<uint64_t> indices = {})
{
    return new ZelMathExpressionErrorInternal{std::move(message), std::move(indices)};
}

ZelMathExpressionParser registerRecord(std::unique_ptr<Record> record)
{
    // Each output text is retained once, here, and released in ZelMathExpressionParser_free.
    // Results share these texts as their keys.
    for (const std::string &name : record->outputNames)
    {
        ZelText text = ZelText_make(name.c_str());
        ZelRetain(text);
        record->outputTexts.push_back(text);
    }
    Record *pointer = record.release();
    // The record goes to the registry with ZelMathExpressionParser_free as its destructor.
    ZelRegisterF(pointer, ZelMathExpressionParser_free, __FILE__, __LINE__, __func__, "parser");
    return pointer;
}

ZelList_ZelText makeTextList(const std::vector<std::string> &names)
{
    ZelList_ZelText list = ZelListCreate_ZelText();
    for (const std::string &name : names)
        ZelListAppendValue_ZelText(list, ZelText_make(name.c_str()));
    return list;
}

/// Variable names are a few letters: a plain loop compares them faster than a library call.
inline bool isSameName(const char *a, const char *b)
{
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

/// Sets every slot to 0, then the variables the dictionary names. Keys without a value and
/// NULL keys are skipped.
void applyInputs(Record *record, ZelDictionary_ZelText_ZelReal inputs)
{
    // Zeroing first means a name missing from the dictionary reads as 0, never as the previous
    // call's value.
    for (uint64_t slot = 0; slot < record->variableCount; ++slot)
        record->variables[slot] = 0;
    // Keys and values are paired by position up to the shorter list.
    uint64_t count = std::min(ZelListGetCount_ZelText(inputs.keys), ZelListGetCount_ZelReal(inputs.values));
    if (count == 0)
        return;
    ZelText *keys = ZelListGetData_ZelText(inputs.keys);
    ZelReal *values = ZelListGetData_ZelReal(inputs.values);
    const std::vector<std::string> &names = record->slotNames;
    size_t n = names.size();
    for (uint64_t i = 0; i < count; ++i)
    {
        if (!keys[i] || n == 0)
            continue;
        // Keys tend to come in the order the expressions first name them: start there.
        for (size_t j = 0, slot = i < n ? size_t(i) : 0; j < n; ++j, slot = slot + 1 == n ? 0 : slot + 1)
            if (isSameName(names[slot].c_str(), keys[i]))
            {
                record->variables[slot] = values[i];
                break;
            }
    }
}

}  // namespace

ZelMathExpressionParser ZelMathExpressionParser_makeFromSingleExpression(const char *expression, ZelMathExpressionError *error)
{
    // A NULL expression is treated as an empty string.
    std::string text = expression ? expression : "";
    if (std::optional<std::string> message = checkSyntaxOfSingleExpression(text))
    {
        if (error)
            *error = makeError(*message);
        return nullptr;
    }
    Variables variables;
    if (std::optional<std::string> message = parseVariablesFromSingleExpression(text, variables))
    {
        if (error)
            *error = makeError(*message);
        return nullptr;
    }
    try
    {
        // An expression with no assignment passes an empty output name, which makeRecord turns
        // into "result".
        return registerRecord(makeRecord(text, {variables.outputName}));
    }
    catch (const mu::ParserError &e)
    {
        if (error)
            *error = makeError(messageOf(e));
        return nullptr;
    }
}

ZelMathExpressionParser ZelMathExpressionParser_makeFromMultipleExpressions(ZelList_ZelText expressionList,
                                                                            ZelMathExpressionError *error)
{
    auto fail = [&](std::string message, std::vector<uint64_t> indices) -> ZelMathExpressionParser {
        if (error)
            *error = makeError(std::move(message), std::move(indices));
        return nullptr;
    };

    uint64_t n = ZelListGetCount_ZelText(expressionList);
    // An empty list behaves exactly like one empty expression.
    if (n == 0)
        return ZelMathExpressionParser_makeFromSingleExpression("", error);
    std::vector<std::string> expressions;
    for (uint64_t i = 1; i <= n; ++i)
    {
        // List access is 1-based here; `expressions` is 0-based.
        ZelText text = ZelListGetValue_ZelText(expressionList, i);
        expressions.emplace_back(text ? text : "");
    }

    // Each expression alone.
    for (uint64_t i = 0; i < n; ++i)
        if (std::optional<std::string> message = checkSyntaxOfSingleExpression(expressions[i]))
            return fail(*message, {i + 1});

    // Their variables, with who reads and who assigns each name.
    std::vector<std::string> outputNames;
    std::map<std::string, std::set<uint64_t>> readers, assigners;
    std::vector<std::set<std::string>> namesOf(n);
    for (uint64_t i = 0; i < n; ++i)
    {
        Variables variables;
        if (std::optional<std::string> message = parseVariablesFromSingleExpression(expressions[i], variables))
            return fail(*message, {i + 1});
        for (const std::string &name : variables.inputNames)
        {
            readers[name].insert(i + 1);
            namesOf[i].insert(name);
        }
        const std::string &output = variables.outputName;
        if (!output.empty())
        {
            assigners[output].insert(i + 1);
            namesOf[i].insert(output);
            // The error lists every expression that assigns the name, this one included.
            if (contains(outputNames, output))
            {
                const std::set<uint64_t> &indices = assigners[output];
                return fail("Variable \"" + output + "\" can't be on the left side of the \"=\" operator in multiple expressions",
                            std::vector<uint64_t>(indices.begin(), indices.end()));
            }
        }
        // Empty names are pushed too, so output slots stay aligned with the expressions;
        // makeRecord names them later.
        outputNames.push_back(output);
    }

    // Names are never chained from one expression into another.
    for (const auto &[name, assigning] : assigners)  // byte order
    {
        auto reading = readers.find(name);
        if (reading == readers.end())
            continue;
        std::set<uint64_t> indices = assigning;
        indices.insert(reading->second.begin(), reading->second.end());
        return fail("Variable \"" + name + "\" can't be on both sides of the \"=\" operator",
                    std::vector<uint64_t>(indices.begin(), indices.end()));
    }

    // Together the expressions may pass the variable limit: name the one that does.
    std::set<std::string> allNames;
    // Names are counted as a growing union, so the expression named in the error is the first one
    // that takes the total past 64.
    for (uint64_t i = 0; i < n; ++i)
    {
        allNames.insert(namesOf[i].begin(), namesOf[i].end());
        if (allNames.size() > maximumVariables)
            return fail("Too many variables", {i + 1});
    }

    std::string separator = expressionSeparator();
    std::string joined;
    for (uint64_t i = 0; i < n; ++i)
        joined += (i ? separator : "") + expressions[i];
    try
    {
        return registerRecord(makeRecord(joined, outputNames));
    }
    catch (const mu::ParserError &e)
    {
        // A failure of the joined text cannot be pinned to one expression, so every index is
        // reported.
        std::vector<uint64_t> all;
        for (uint64_t i = 1; i <= n; ++i)
            all.push_back(i);
        return fail(messageOf(e), all);
    }
}

ZelList_ZelText ZelMathExpressionParser_getInputVariables(ZelMathExpressionParser parser)
{
    return makeTextList(parser ? parser->inputNames : std::vector<std::string>{});
}

ZelList_ZelText ZelMathExpressionParser_getOutputVariables(ZelMathExpressionParser parser)
{
    return makeTextList(parser ? parser->outputNames : std::vector<std::string>{});
}

ZelDictionary_ZelText_ZelReal ZelMathExpressionParser_calculate(ZelMathExpressionParser parser,
                                                                ZelDictionary_ZelText_ZelReal inputValues)
{
    if (!parser)
        return ZelDictionaryCreate_ZelText_ZelReal();

    ZelList_ZelReal values;
    int count = 0;
    {
        // The lock covers writing the inputs, evaluating and copying the results, because
        // `results` points into muParser's own buffers.
        std::lock_guard<std::mutex> lock(parser->evaluation);
        applyInputs(parser, inputValues);
        double single = 0;
        const double *results = nullptr;
        try
        {
            // One expression: muParser's single-result evaluation, its fastest path.
            if (parser->outputNames.size() == 1)
            {
                single = parser->parser.Eval();
                results = &single;
                count = 1;
            }
            else
            {
                results = parser->parser.Eval(count);
                // Results past the number of output names have no key and are dropped.
                count = std::min<int>(count, int(parser->outputNames.size()));
            }
        }
        catch (const mu::ParserError &)
        {
            // A failed evaluation gives an empty dictionary.
            count = 0;
        }
        values = ZelListCreateWithValueArray_ZelReal(results, uint64_t(count));
    }

    ZelList_ZelText keys = ZelListCreate_ZelText();
    for (int i = 0; i < count; ++i)
        ZelListAppendValue_ZelText(keys, parser->outputTexts[size_t(i)]);
    return ZelDictionaryCreateWithLists_ZelText_ZelReal(keys, values);
}

bool ZelMathExpressionParser_calculateFirst(ZelMathExpressionParser parser, ZelDictionary_ZelText_ZelReal inputValues,
                                            double *result)
{
    // A parser without outputs yields false without evaluating.
    if (!parser || parser->outputNames.empty())
        return false;
    std::lock_guard<std::mutex> lock(parser->evaluation);
    applyInputs(parser, inputValues);
    try
    {
        // One expression: muParser's single-result evaluation, its fastest path.
        if (parser->outputNames.size() == 1)
        {
            *result = parser->parser.Eval();
            return true;
        }
        int count = 0;
        const double *values = parser->parser.Eval(count);
        if (count < 1)
            return false;
        *result = values[0];
        return true;
    }
    catch (const mu::ParserError &)
    {
        return false;
    }
}

ZelList_ZelReal ZelMathExpressionParser_calculateList(ZelMathExpressionParser parser, ZelList_ZelReal list,
                                                      ZelDictionary_ZelText_ZelReal constants)
{
    if (!parser || !list)
        return nullptr;
    uint64_t n = ZelListGetCount_ZelReal(list);
    ZelList_ZelReal results = ZelListCreateWithCount_ZelReal(n, 0);
    ZelReal *in = ZelListGetData_ZelReal(list);
    ZelReal *out = ZelListGetData_ZelReal(results);

    std::lock_guard<std::mutex> lock(parser->evaluation);
    // Constants are written once; only the element and position slots change per item.
    applyInputs(parser, constants);
    auto slot = [&](const char *name) -> double * {
        auto found = parser->variableNames.find(std::string_view(name));
        return found == parser->variableNames.end() ? nullptr : &parser->variables[found->second];
    };
    // Each slot is looked up once before the loop and is NULL when the expression does not use
    // that name.
    double *elementSlots[] = {slot("x"), slot("X")};
    double *positionSlots[] = {slot("i"), slot("I")};
    // For example, "x * i" over [5, 7] gives [5, 14], with positions counted from 1. An item whose
    // evaluation fails gives 0.
    for (uint64_t k = 0; k < n; ++k)
    {
        for (double *s : elementSlots)
            if (s)
                *s = in[k];
        for (double *s : positionSlots)
            if (s)
                *s = double(k + 1);
        try
        {
            int count = 0;
            const double *values = parser->parser.Eval(count);
            out[k] = count > 0 ? values[0] : 0;
        }
        catch (const mu::ParserError &)
        {
            out[k] = 0;
        }
    }
    return results;
}

void ZelMathExpressionParser_free(void *parser)
{
    auto *record = static_cast<Record *>(parser);
    // This releases the retains taken in registerRecord.
    for (ZelText text : record->outputTexts)
        ZelRelease(text);
    delete record;
}

const char *ZelMathExpressionError_getMessage(ZelMathExpressionError error)
{
    // A NULL error gives an empty message.
    return error ? error->message.c_str() : "";
}

ZelList_ZelInteger ZelMathExpressionError_getExpressionIndices(ZelMathExpressionError error)
{
    ZelList_ZelInteger list = ZelListCreate_ZelInteger();
    if (error)
        for (uint64_t index : error->expressionIndices)
            ZelListAppendValue_ZelInteger(list, ZelInteger(index));
    return list;
}

void ZelMathExpressionError_free(ZelMathExpressionError error)
{
    delete error;
}

// The parser of math-expression values.

namespace {

ZelMathExpressionParser makeForValue(ZelList_ZelText expressions)
{
    // Any error is freed, so a failed value parse yields just NULL.
    ZelMathExpressionError error = nullptr;
    ZelMathExpressionParser parser = ZelMathExpressionParser_makeFromMultipleExpressions(expressions, &error);
    ZelMathExpressionError_free(error);
    return parser;
}

const ZelMathExpressionList_ParserFunctions valueFunctions = {
    makeForValue,
    ZelMathExpressionParser_getInputVariables,
    ZelMathExpressionParser_getOutputVariables,
    ZelMathExpressionParser_calculate,
};

// This runs at load time, so math-expression values have their parser functions before any call
// here.
__attribute__((constructor)) void installForValues()
{
    ZelMathExpressionList_setParserFunctions(&valueFunctions);
}

}  // namespace

void ZelMathExpressionParser_installForValues(void) {}
