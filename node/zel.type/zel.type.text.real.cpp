/*
 * Registers the Convert Text to Real node, which reads the text's number through json-c by
 * wrapping the text in a JSON string object for ZelReal_makeFromJson.
 */
#include <json-c/json.h>

#include "node/zel.type/zel.type.h"

ZEL_NODE_MODULE(zel_type_text_real, "node/zel.type/zel.type.text.real",
                "{ \"title\": \"Convert Text to Real\", \"keywords\": [ \"string\", ], \"version\": \"1.0.1\", }")

ZEL_NODE_CLASS(zel_type_text_real, "zel.type.text.real", ZelNodeFunction_nodeEvent, ZEL_IN("text", "ZelText"),
               ZEL_OUT("real", "ZelReal"))

void zel_type_text_real__nodeEvent(ZelText text, ZelReal *real)
{
    // A NULL text leaves the output as it was.
    if (!text)
        return;
    json_object *js = json_object_new_string(text);
    *real = ZelReal_makeFromJson(js);
    // Drops the one reference json_object_new_string created, which frees the wrapper.
    json_object_put(js);
}
