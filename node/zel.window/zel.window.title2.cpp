/*
 * Registers the Change Window Title node, which appends a title property carrying the given text
 * to a copy of the incoming window description.
 */
#include "node/zel.window/ZelWindowPropertyNode.h"
#include "node/zel.window/zel.window.h"

ZEL_NODE_MODULE(zel_window_title2, "node/zel.window/zel.window.title2",
                "{ \"title\" : \"Change Window Title\", \"keywords\" : [ \"label\", \"name\", \"properties\", "
                "\"settings\" ], \"version\" : \"2.0.0\", \"node\" : { \"exampleCompositions\" : [ "
                "\"ShowPrimaryAndSecondaryWindow.zel\" ] } }")

ZEL_NODE_CLASS(zel_window_title2, "zel.window.title2", ZelNodeFunction_nodeEvent,
               ZEL_IN("windowDescription", "ZelWindowDescription"), ZEL_IN("title", "ZelText"),
               ZEL_OUT("changedWindowDescription", "ZelWindowDescription"))

void zel_window_title2__nodeEvent(ZelWindowDescription windowDescription, ZelText title,
                                  ZelWindowDescription *changedWindowDescription)
{
    ZelWindowProperty property = ZelWindowPropertyNode_make(ZelWindowPropertyType_Title);
    // The text is stored as it stands; a NULL title is not replaced with anything here.
    property.title = title;
    ZelWindowPropertyNode_append(windowDescription, property, changedWindowDescription);
}
