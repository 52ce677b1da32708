/*
 * Registers the text Select Output (2) class: the text input goes to whichever of two outputs
 * `which` names, routed by the template in the select header.
 */
#include "node/zel.select/zel.select.h"

// Module details as JSON: title, keywords, version and one example composition.
ZEL_NODE_MODULE(zel_select_out_2_ZelText, "node/zel.select/zel.select.out.2.ZelText",
                "{ \"title\" : \"Select Output (2)\", \"keywords\" : [ \"switch\", \"demultiplexer\", \"if then else "
                "statement\", \"case\", \"route\", \"condition\", \"control flow\", \"activate\", \"deactivate\", "
                "\"enable\", \"disable\", \"choose\", \"pick\", \"mode\", \"block\", \"door\", \"wall\" ], "
                "\"version\" : \"2.0.0\", \"node\": { \"exampleCompositions\" : [ \"RotateOneSquareAtATime.zel\" ] "
                "} }")

ZEL_NODE_CLASS(zel_select_out_2_ZelText, "zel.select.out.2.ZelText", ZelNodeFunction_nodeEvent,
               ZEL_IN_DOOR("which", "ZelInteger"), ZEL_IN_DOOR("in", "ZelText"),
               ZEL_OUT_EVENT_PASSED("option1", "ZelText"), ZEL_OUT_EVENT_PASSED("option2", "ZelText"))

void zel_select_out_2_ZelText__nodeEvent(ZelInteger which, bool /*whichEvent*/, ZelText in, bool /*inEvent*/,
                                         ZelText *option1, bool *option1Event, ZelText *option2, bool *option2Event)
{
    // Neither flag is checked, so any event routes the current text. For example, which = 0 writes
    // option1 and sets its flag, and option2 keeps its text and fires nothing.
    ZelSelect_routeOut(which, in, option1, option1Event, option2, option2Event);
}
