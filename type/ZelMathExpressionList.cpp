/*
 * Pairs a list of expression texts with a parser built from them. The parser comes only from a
 * table of functions installed at run time through ZelMathExpressionList_setParserFunctions.
 * Making a value parses once. JSON output, calculation and variable names go through the installed
 * table, and fall back to empty results when the table or the parser is missing. Retain and
 * release act on both the list and the parser.
 */
#include "type/ZelMathExpressionList.h"

#include <json-c/json.h>

#include <atomic>

#include "type/ZelTypeModule.h"

ZEL_MODULE(ZelMathExpressionList,
           "{\"title\":\"Math Expression List\",\"description\":\"A list of mathematical expressions that can be "
           "used for calculations.\",\"keywords\":[],\"version\":\"1.0.0\",\"dependencies\":["
           "\"ZelDictionary_ZelText_ZelReal\",\"ZelMathExpressionParser\"]}")

namespace {

// Loaded and stored atomically, so a table installed on one thread is seen by values made on
// others; it is NULL until something is installed.
std::atomic<const ZelMathExpressionList_ParserFunctions *> parserFunctions{nullptr};

/// The installed functions; NULL (logged once) when no expression library is linked in.
const ZelMathExpressionList_ParserFunctions *functions()
{
    const ZelMathExpressionList_ParserFunctions *installed = parserFunctions.load();
    if (!installed)
    {
        static std::atomic<bool> logged{false};
        // The exchange lets only the first caller that finds no table log the error, however many
        // threads reach here at once.
        if (!logged.exchange(true))
            ZelLogHere("Error: No math-expression parser is installed; expressions are not parsed.");
    }
    return installed;
}

bool hasNullElement(ZelList_ZelText list)
{
    // A NULL text anywhere makes the whole list count as unparseable, so the parser's make never
    // receives one.
    uint64_t count = ZelListGetCount_ZelText(list);
    ZelText *texts = ZelListGetData_ZelText(list);
    for (uint64_t i = 0; i < count; ++i)
        if (!texts[i])
            return true;
    return false;
}

json_object *jsonAndFree(ZelList_ZelText list)
{
    json_object *js = ZelList_ZelText_getJson(list);
    // The list from the library is new and unretained; retaining and then releasing it disposes of
    // it once its JSON has been taken.
    ZelList_ZelText_retain(list);
    ZelList_ZelText_release(list);
    return js;
}

}  // namespace

ZelMathExpressionList ZelMathExpressionList_make(ZelList_ZelText expressions)
{
    // A NULL list is replaced by a new empty one, so the value always holds a list; like an empty
    // list, it gets no parser.
    if (!expressions)
        return ZelMathExpressionList{ZelListCreate_ZelText(), nullptr};
    if (ZelListGetCount_ZelText(expressions) == 0 || hasNullElement(expressions))
        return ZelMathExpressionList{expressions, nullptr};

    const ZelMathExpressionList_ParserFunctions *f = functions();
    // Without an installed table the value is still made, just with no parser.
    return ZelMathExpressionList{expressions, f ? f->make(expressions) : nullptr};
}

ZelMathExpressionList ZelMathExpressionList_makeFromJson(struct json_object *js)
{
    json_object *expressions = nullptr;
    // Input that is not a JSON object, or an object without "expressions", leaves expressions NULL
    // for the list reader.
    if (js && json_object_is_type(js, json_type_object))
        json_object_object_get_ex(js, "expressions", &expressions);
    return ZelMathExpressionList_make(ZelList_ZelText_makeFromJson(expressions));
}

struct json_object *ZelMathExpressionList_getJson(ZelMathExpressionList value)
{
    json_object *js = json_object_new_object();
    json_object_object_add(js, "expressions", ZelList_ZelText_getJson(value.expressions));
    // Variable names are written only when the value has a parser and a table is installed;
    // otherwise the JSON holds only the texts.
    const ZelMathExpressionList_ParserFunctions *f = value.parser ? parserFunctions.load() : nullptr;
    if (f)
    {
        json_object_object_add(js, "inputVariables", jsonAndFree(f->getInputVariables(value.parser)));
        json_object_object_add(js, "outputVariables", jsonAndFree(f->getOutputVariables(value.parser)));
    }
    return js;
}

char *ZelMathExpressionList_getString(ZelMathExpressionList value)
{
    return ZEL_TYPE_GET_STRING(ZelMathExpressionList, value);
}

char *ZelMathExpressionList_getSummary(ZelMathExpressionList value)
{
    return ZelList_ZelText_getSummary(value.expressions);
}

ZelDictionary_ZelText_ZelReal ZelMathExpressionList_calculate(ZelMathExpressionList value,
                                                              ZelDictionary_ZelText_ZelReal inputValues)
{
    // A value with no parser gets a new empty dictionary, even when a table is installed.
    const ZelMathExpressionList_ParserFunctions *f = value.parser ? parserFunctions.load() : nullptr;
    if (!f)
        return ZelDictionaryCreate_ZelText_ZelReal();
    return f->calculate(value.parser, inputValues);
}

void ZelMathExpressionList_setParserFunctions(const ZelMathExpressionList_ParserFunctions *functions)
{
    parserFunctions.store(functions);
}

void ZelMathExpressionList_retain(ZelMathExpressionList value)
{
    ZelList_ZelText_retain(value.expressions);
    ZelRetain(value.parser);
}

void ZelMathExpressionList_release(ZelMathExpressionList value)
{
    ZelList_ZelText_release(value.expressions);
    ZelRelease(value.parser);
}
