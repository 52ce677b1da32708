#include "type/ZelMathExpressionList.h"

#include <json-c/json.h>

#include "type/ZelTypeModule.h"

ZEL_MODULE(ZelMathExpressionList,
           "{\"title\":\"Math Expression List\",\"description\":\"A list of mathematical expressions that can be "
           "used for calculations.\",\"keywords\":[],\"version\":\"1.0.0\",\"dependencies\":["
           "\"ZelDictionary_ZelText_ZelReal\",\"ZelMathExpressionParser\"]}")

namespace {

bool hasNullElement(ZelList_ZelText list)
{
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
    ZelList_ZelText_retain(list);
    ZelList_ZelText_release(list);
    return js;
}

}  // namespace

ZelMathExpressionList ZelMathExpressionList_make(ZelList_ZelText expressions)
{
    if (!expressions)
        return ZelMathExpressionList{ZelListCreate_ZelText(), nullptr};
    if (ZelListGetCount_ZelText(expressions) == 0 || hasNullElement(expressions))
        return ZelMathExpressionList{expressions, nullptr};

    ZelMathExpressionError error = nullptr;
    ZelMathExpressionParser parser = ZelMathExpressionParser_makeFromMultipleExpressions(expressions, &error);
    ZelMathExpressionError_free(error);
    return ZelMathExpressionList{expressions, parser};
}

ZelMathExpressionList ZelMathExpressionList_makeFromJson(struct json_object *js)
{
    json_object *expressions = nullptr;
    if (js && json_object_is_type(js, json_type_object))
        json_object_object_get_ex(js, "expressions", &expressions);
    return ZelMathExpressionList_make(ZelList_ZelText_makeFromJson(expressions));
}

struct json_object *ZelMathExpressionList_getJson(ZelMathExpressionList value)
{
    json_object *js = json_object_new_object();
    json_object_object_add(js, "expressions", ZelList_ZelText_getJson(value.expressions));
    if (value.parser)
    {
        json_object_object_add(js, "inputVariables", jsonAndFree(ZelMathExpressionParser_getInputVariables(value.parser)));
        json_object_object_add(js, "outputVariables", jsonAndFree(ZelMathExpressionParser_getOutputVariables(value.parser)));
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
    if (!value.parser)
        return ZelDictionaryCreate_ZelText_ZelReal();
    return ZelMathExpressionParser_calculate(value.parser, inputValues);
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
