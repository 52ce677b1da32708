/*
 * Registers the image Select Output (2) class, which sends its image input to one of two outputs
 * chosen by `which`, through the routing template shared with the other select-out classes.
 */
#include "node/zel.select/zel.select.h"

// Module details as JSON: title, keywords, version and one example composition.
ZEL_NODE_MODULE(zel_select_out_2_ZelImage, "node/zel.select/zel.select.out.2.ZelImage",
                "{ \"title\" : \"Select Output (2)\", \"keywords\" : [ \"switch\", \"demultiplexer\", \"if then else "
                "statement\", \"case\", \"route\", \"condition\", \"control flow\", \"activate\", \"deactivate\", "
                "\"enable\", \"disable\", \"choose\", \"pick\", \"mode\", \"block\", \"door\", \"wall\" ], "
                "\"version\" : \"2.0.0\", \"node\": { \"exampleCompositions\" : [ \"RotateOneSquareAtATime.zel\" ] "
                "} }")

ZEL_NODE_CLASS(zel_select_out_2_ZelImage, "zel.select.out.2.ZelImage", ZelNodeFunction_nodeEvent,
               ZEL_IN_DOOR("which", "ZelInteger"), ZEL_IN_DOOR("in", "ZelImage"),
               ZEL_OUT_EVENT_PASSED("option1", "ZelImage"), ZEL_OUT_EVENT_PASSED("option2", "ZelImage"))

void zel_select_out_2_ZelImage__nodeEvent(ZelInteger which, bool /*whichEvent*/, ZelImage in, bool /*inEvent*/,
                                          ZelImage *option1, bool *option1Event, ZelImage *option2,
                                          bool *option2Event)
{
    // Both event flags are ignored, so an event on either door, even a change of which alone,
    // resends the current image. For example, which = 3 sets option2 and its flag while option1
    // keeps its old image.
    ZelSelect_routeOut(which, in, option1, option1Event, option2, option2Event);
}
