/*
 * Registers the Convert Text to Data node, which hands a non-NULL text to ZelData_makeFromText.
 */
#include "node/zel.type/zel.type.h"

ZEL_NODE_MODULE(zel_type_text_data, "node/zel.type/zel.type.text.data",
                "{ \"title\": \"Convert Text to Data\", \"keywords\": [ \"string\", ], \"version\": \"1.0.0\", }")

ZEL_NODE_CLASS(zel_type_text_data, "zel.type.text.data", ZelNodeFunction_nodeEvent, ZEL_IN("text", "ZelText"),
               ZEL_OUT("data", "ZelData"))

void zel_type_text_data__nodeEvent(ZelText text, ZelData *data)
{
    // For a NULL text the output is left untouched and keeps whatever value it already held.
    if (text)
        *data = ZelData_makeFromText(text);
}
