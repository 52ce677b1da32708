/*
 * Registers the text Select Input (2) class, which passes one of two door inputs, chosen by the
 * integer `which`, to a single output along with that input's event flag.
 */
#include "node/zel.select/zel.select.h"

// Module details as JSON: title, keywords, version and example compositions.
ZEL_NODE_MODULE(zel_select_in_2_ZelText, "node/zel.select/zel.select.in.2.ZelText",
                "{ \"title\" : \"Select Input (2)\", \"keywords\" : [ \"switch\", \"multiplexer\", \"if then else "
                "statement\", \"case\", \"route\", \"condition\", \"control flow\", \"activate\", \"deactivate\", "
                "\"enable\", \"disable\", \"choose\", \"pick\", \"mode\", \"block\", \"door\" ], \"version\" : "
                "\"2.0.0\", \"node\": { \"exampleCompositions\" : [ \"SelectGradient.zel\", \"SelectStripes.zel\" ] "
                "} }")

ZEL_NODE_CLASS(zel_select_in_2_ZelText, "zel.select.in.2.ZelText", ZelNodeFunction_nodeEvent,
               ZEL_IN("which", "ZelInteger"), ZEL_IN_DOOR("option1", "ZelText"), ZEL_IN_DOOR("option2", "ZelText"),
               ZEL_OUT_EVENT_PASSED("out", "ZelText"))

void zel_select_in_2_ZelText__nodeEvent(ZelInteger which, ZelText option1, bool option1Event, ZelText option2,
                                        bool option2Event, ZelText *out, bool *outEvent)
{
    // Any which of 1 or less, including 0 and negatives, picks option1, and 2 or more picks
    // option2. Copying only the chosen flag blocks the other door: with which = 1 and an event on
    // option2 alone, outEvent is false.
    bool first = which <= 1;
    *out = first ? option1 : option2;
    *outEvent = first ? option1Event : option2Event;
}
