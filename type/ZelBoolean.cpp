/*
 * Reads a boolean from JSON, writes it back as a JSON boolean, and gives "True"/"False" summaries.
 * Values are compared as numbers where false comes before true, and the allowed values are listed
 * in that order.
 */
#include "type/ZelBoolean.h"

#include <json-c/json.h>

#include <cctype>
#include <cstring>

#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelBoolean.h"

ZEL_MODULE(ZelBoolean,
           "{\"title\":\"Boolean\",\"description\":\"A boolean (true/false) value.\",\"keywords\":[\"true\","
           "\"false\"],\"version\":\"1.0.0\",\"dependencies\":[\"ZelList_ZelBoolean\"]}")

ZelBoolean ZelBoolean_makeFromJson(struct json_object *js)
{
    // Only strings get this check. A string whose first letter is 'n' or 'f' in either case, such
    // as "No" or "FALSE", is false.
    if (js && json_object_is_type(js, json_type_string))
    {
        int first = tolower((unsigned char)json_object_get_string(js)[0]);
        if (first == 'n' || first == 'f')
            return 0;
    }
    // Every other input goes to json-c's boolean conversion, and the result is then narrowed to
    // exactly 0 or 1.
    return json_object_get_boolean(js) ? 1 : 0;
}

struct json_object *ZelBoolean_getJson(ZelBoolean value)
{
    return json_object_new_boolean(value ? 1 : 0);
}

char *ZelBoolean_getSummary(ZelBoolean value)
{
    return strdup(value ? "True" : "False");
}

char *ZelBoolean_getString(ZelBoolean value)
{
    return ZEL_TYPE_GET_STRING(ZelBoolean, value);
}

bool ZelBoolean_areEqual(ZelBoolean a, ZelBoolean b)
{
    return a == b;
}

bool ZelBoolean_isLessThan(ZelBoolean a, ZelBoolean b)
{
    // Only 0 counts as false here. Any nonzero value counts as true, so false < true and every
    // other pair is unordered.
    return !a && b;
}

ZelList_ZelBoolean ZelBoolean_getAllowedValues(void)
{
    // The allowed values are false then true, the same order isLessThan gives.
    ZelList_ZelBoolean list = ZelListCreate_ZelBoolean();
    ZelListAppendValue_ZelBoolean(list, 0);
    ZelListAppendValue_ZelBoolean(list, 1);
    return list;
}
