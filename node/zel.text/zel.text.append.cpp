/*
 * Registers the Append Texts node, whose event function joins a list of texts with a separator by
 * passing all three inputs to ZelText_appendWithSeparator and storing the result.
 * includeEmptyParts becomes a bool that is true for any nonzero value, so 2 counts as true.
 */
#include "node/zel.text/zel.text.h"

ZEL_NODE_MODULE(zel_text_append, "node/zel.text/zel.text.append",
                "{ \"title\" : \"Append Texts\", \"keywords\" : [ \"concatenate\", \"strcat\", \"combine\", \"join\", "
                "\"merge\", \"string\" ], \"version\" : \"1.2.0\", \"node\": { \"exampleCompositions\" : [ "
                "\"CountCharactersInGreetings.zel\" ] } }")

ZEL_NODE_CLASS(zel_text_append, "zel.text.append", ZelNodeFunction_nodeEvent, ZEL_IN("texts", "ZelList_ZelText"),
               ZEL_IN("separator", "ZelText"), ZEL_IN("includeEmptyParts", "ZelBoolean"),
               ZEL_OUT("compositeText", "ZelText"))

void zel_text_append__nodeEvent(ZelList_ZelText texts, ZelText separator, ZelBoolean includeEmptyParts,
                                ZelText *compositeText)
{
    *compositeText = ZelText_appendWithSeparator(texts, separator, includeEmptyParts != 0);
}
