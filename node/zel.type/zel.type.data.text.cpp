/*
 * Registers the Convert Data to Text node. A size of zero or less gives NULL without calling
 * ZelText_makeFromData; any other size goes to it with the bytes unchanged.
 */
#include "node/zel.type/zel.type.h"

ZEL_NODE_MODULE(zel_type_data_text, "node/zel.type/zel.type.data.text",
                "{ \"title\": \"Convert Data to Text\", \"keywords\": [ \"string\", ], \"version\": \"1.0.0\", }")

ZEL_NODE_CLASS(zel_type_data_text, "zel.type.data.text", ZelNodeFunction_nodeEvent, ZEL_IN("data", "ZelData"),
               ZEL_OUT("text", "ZelText"))

void zel_type_data_text__nodeEvent(ZelData data, ZelText *text)
{
    *text = data.size > 0 ? ZelText_makeFromData(data.data, uint64_t(data.size)) : nullptr;
}
