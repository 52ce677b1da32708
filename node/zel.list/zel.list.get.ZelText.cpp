#include "node/zel.list/zel.list.h"

ZEL_NODE_MODULE(zel_list_get_ZelText, "node/zel.list/zel.list.get.ZelText",
                "{ \"title\" : \"Get Item from List\", \"keywords\" : [ \"pick\", \"select\", \"choose\", "
                "\"element\", \"member\", \"index\" ], \"version\" : \"1.0.1\", \"node\" : { "
                "\"exampleCompositions\" : [ \"SelectLayerFromList.zel\" ] } }")

ZEL_NODE_CLASS(zel_list_get_ZelText, "zel.list.get.ZelText", ZelNodeFunction_nodeEvent,
               ZEL_IN("list", "ZelList_ZelText"), ZEL_IN("which", "ZelInteger"), ZEL_OUT("item", "ZelText"))

void zel_list_get_ZelText__nodeEvent(ZelList_ZelText list, ZelInteger which, ZelText *item)
{
    // The list answers position 0 with the first item, a position past the end with the last
    // and an empty list with the NULL text.
    *item = ZelListGetValue_ZelText(list, which < 0 ? 0 : uint64_t(which));
}
