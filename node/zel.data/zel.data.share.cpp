// Share Value for reals and 2D points: the value passes through unchanged.
#include "node/zel.data/zel.data.h"

// Both share classes use these details, so they report the same title, keywords and version.
#define ZEL_SHARE_DETAILS                                                                                     \
    "{ \"title\" : \"Share Value\", \"keywords\" : [ \"splitter\", \"input splitter\", \"output splitter\", " \
    "\"hold\", \"pass\", \"preserve\", \"keep\", \"constant\", \"identity\", \"convert\", \"make\", "         \
    "\"create\" ], \"version\" : \"1.0.0\" }"

// ZEL_NODE_MODULE also defines the file-level ZelNode_sourcePath, so a second use in this file
// would define it twice. The point class gets only its details text, whose address its
// ZEL_NODE_CLASS takes.
ZEL_NODE_MODULE(zel_data_share_ZelReal, "node/zel.data/zel.data.share.ZelReal", ZEL_SHARE_DETAILS)
ZEL_MODULE_DETAILS(zel_data_share_ZelPoint2d, ZEL_SHARE_DETAILS)

ZEL_NODE_CLASS(zel_data_share_ZelReal, "zel.data.share.ZelReal", ZelNodeFunction_nodeEvent, ZEL_IN("value", "ZelReal"),
               ZEL_OUT("sameValue", "ZelReal"))
ZEL_NODE_CLASS(zel_data_share_ZelPoint2d, "zel.data.share.ZelPoint2d", ZelNodeFunction_nodeEvent,
               ZEL_IN("value", "ZelPoint2d"), ZEL_OUT("sameValue", "ZelPoint2d"))

void zel_data_share_ZelReal__nodeEvent(ZelReal value, ZelReal *sameValue)
{
    *sameValue = value;
}

// The point is copied whole, and after the call the caller retains the output slot's value by the
// output rule.
void zel_data_share_ZelPoint2d__nodeEvent(ZelPoint2d value, ZelPoint2d *sameValue)
{
    *sameValue = value;
}
