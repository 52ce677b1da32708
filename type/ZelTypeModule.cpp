#include "type/ZelTypeModule.h"

#include <cstring>

char *ZelTypeModule_getStringFromJson(struct json_object *js)
{
    const char *rendered = json_object_to_json_string_ext(js, 0);
    char *copy = strdup(rendered ? rendered : "null");
    json_object_put(js);
    return copy;
}
