/*
 * Registers the Split Text node, which breaks a text into a list at each occurrence of a
 * separator. ZelText_split returns a heap array and a count, and the event function wraps them in
 * a new list and frees the array.
 */
#include <cstdlib>

#include "node/zel.text/zel.text.h"

ZEL_NODE_MODULE(zel_text_split_ZelText, "node/zel.text/zel.text.split.ZelText",
                "{ \"title\" : \"Split Text\", \"keywords\" : [ \"tokenize\", \"explode\", \"part\", \"piece\", "
                "\"word\", \"line\", \"delimiter\", \"csv\", \"substring\", \"string\", \"String Components\" ], "
                "\"version\" : \"1.0.0\", \"genericTypes\" : { \"ZelText\" : { \"defaultType\" : \"ZelText\", "
                "\"compatibleTypes\" : [ \"ZelText\" ] } }, \"node\": { \"exampleCompositions\" : [ ] } }")

ZEL_NODE_CLASS(zel_text_split_ZelText, "zel.text.split.ZelText", ZelNodeFunction_nodeEvent, ZEL_IN("text", "ZelText"),
               ZEL_IN("separator", "ZelText"), ZEL_IN("includeEmptyParts", "ZelBoolean"),
               ZEL_OUT("splitTexts", "ZelList_ZelText"))

void zel_text_split_ZelText__nodeEvent(ZelText text, ZelText separator, ZelBoolean includeEmptyParts,
                                       ZelList_ZelText *splitTexts)
{
    // Starts at 0 so the count has a defined value even if the split leaves it unset.
    uint64_t count = 0;
    // A NULL array gives an empty list whatever the count holds.
    ZelText *parts = ZelText_split(text, separator, includeEmptyParts != 0, &count);
    *splitTexts = ZelListCreateWithValueArray_ZelText(parts, parts ? count : 0);
    // free releases only the array block; the texts it pointed to are not released here.
    free(parts);
}
