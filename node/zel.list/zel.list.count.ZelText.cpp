/*
 * Answers each event with the number of items in the text list, converting the list's unsigned
 * count to ZelInteger.
 */
#include "node/zel.list/zel.list.h"

// The details declare no example compositions.
ZEL_NODE_MODULE(zel_list_count_ZelText, "node/zel.list/zel.list.count.ZelText",
                "{ \"title\" : \"Count Items in List\", \"keywords\" : [ \"amount\", \"length\", \"how many\", "
                "\"elements\", \"number\", \"size\", \"get\" ], \"version\" : \"1.0.0\", \"node\" : { "
                "\"exampleCompositions\" : [ ] } }")

ZEL_NODE_CLASS(zel_list_count_ZelText, "zel.list.count.ZelText", ZelNodeFunction_nodeEvent,
               ZEL_IN("list", "ZelList_ZelText"), ZEL_OUT("itemCount", "ZelInteger"))

void zel_list_count_ZelText__nodeEvent(ZelList_ZelText list, ZelInteger *itemCount)
{
    *itemCount = ZelInteger(ZelListGetCount_ZelText(list));
}
