/*
 * Registers the Change Window Level node, which maps an integer to one of three window levels and
 * appends that level as a property to a copy of the incoming window description.
 */
#include "node/zel.window/ZelWindowPropertyNode.h"
#include "node/zel.window/zel.window.h"

ZEL_NODE_MODULE(zel_window_level, "node/zel.window/zel.window.level",
                "{ \"title\" : \"Change Window Level\", \"keywords\" : [ \"stacking\", \"order\", \"layer\", "
                "\"group\", \"background\", \"lower\", \"desktop\", \"backstop\", \"below\", \"back\", "
                "\"foreground\", \"raise\", \"floating\", \"topmost\", \"overlay\", \"above\", \"front\", "
                "\"properties\", \"settings\" ], \"version\" : \"1.0.0\", \"node\" : { \"exampleCompositions\" : [ "
                "\"ShowWindowLevels.zel\" ] } }")

ZEL_NODE_CLASS(zel_window_level, "zel.window.level", ZelNodeFunction_nodeEvent,
               ZEL_IN("windowDescription", "ZelWindowDescription"), ZEL_IN("level", "ZelInteger"),
               ZEL_OUT("changedWindowDescription", "ZelWindowDescription"))

void zel_window_level__nodeEvent(ZelWindowDescription windowDescription, ZelInteger level,
                                 ZelWindowDescription *changedWindowDescription)
{
    ZelWindowProperty property = ZelWindowPropertyNode_make(ZelWindowPropertyType_Level);
    // Only 0 and 10 are matched exactly: 0 gives background and 10 normal, while every other
    // value, such as 5, -1 or 11, gives floating.
    property.level = level == 0    ? ZelWindowLevel_Background
                     : level == 10 ? ZelWindowLevel_Normal
                                   : ZelWindowLevel_Floating;
    // The incoming description itself is left unchanged; only the copy gets the property.
    ZelWindowPropertyNode_append(windowDescription, property, changedWindowDescription);
}
