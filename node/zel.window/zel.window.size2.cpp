/*
 * Registers the Change Window Size node, which appends a size property with the width, height and
 * coordinate unit to a copy of the incoming window description.
 */
#include "node/zel.window/ZelWindowPropertyNode.h"
#include "node/zel.window/zel.window.h"

ZEL_NODE_MODULE(zel_window_size2, "node/zel.window/zel.window.size2",
                "{ \"title\" : \"Change Window Size\", \"keywords\" : [ \"width\", \"height\", \"dimensions\", "
                "\"properties\", \"settings\" ], \"version\" : \"2.0.1\", \"node\" : { \"exampleCompositions\" : [ "
                "\"ShowPrimaryAndSecondaryWindow.zel\" ] } }")

ZEL_NODE_CLASS(zel_window_size2, "zel.window.size2", ZelNodeFunction_nodeEvent,
               ZEL_IN("windowDescription", "ZelWindowDescription"), ZEL_IN("width", "ZelInteger"),
               ZEL_IN("height", "ZelInteger"), ZEL_IN("unit", "ZelCoordinateUnit"),
               ZEL_OUT("changedWindowDescription", "ZelWindowDescription"))

void zel_window_size2__nodeEvent(ZelWindowDescription windowDescription, ZelInteger width, ZelInteger height,
                                 ZelCoordinateUnit unit, ZelWindowDescription *changedWindowDescription)
{
    ZelWindowProperty property = ZelWindowPropertyNode_make(ZelWindowPropertyType_Size);
    // Width and height are stored without range checks, so zero or negative values reach the
    // description as given.
    property.width = width;
    property.height = height;
    // The unit is kept with the numbers so they are read in the caller's unit rather than a fixed
    // one.
    property.unit = unit;
    ZelWindowPropertyNode_append(windowDescription, property, changedWindowDescription);
}
