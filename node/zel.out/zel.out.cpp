// The published-output classes in use. Generated classes carry "{}" as their details and log
// nothing, so they have no log name.
#include "node/zel.out/zel.out.h"

ZEL_MODULE_DETAILS(zel_out_2_Increment_Decrement_event_event, "{}")
ZEL_NODE_CLASS(zel_out_2_Increment_Decrement_event_event, "zel.out.2.Increment.Decrement.event.event",
               ZelNodeFunction_nodeEvent, ZEL_IN_EVENT("Increment"), ZEL_IN_EVENT("Decrement"), ZEL_IN_EVENT("gather"))

void zel_out_2_Increment_Decrement_event_event__nodeEvent(bool, bool, bool) {}

ZEL_MODULE_DETAILS(zel_out_2_Text_Layer_ZelText_ZelLayer, "{}")
ZEL_NODE_CLASS(zel_out_2_Text_Layer_ZelText_ZelLayer, "zel.out.2.Text.Layer.ZelText.ZelLayer",
               ZelNodeFunction_nodeEvent, ZEL_IN_EVENT_PASSED("Text", "ZelText"),
               ZEL_IN_EVENT_PASSED("Layer", "ZelLayer"), ZEL_IN_EVENT("gather"))

void zel_out_2_Text_Layer_ZelText_ZelLayer__nodeEvent(ZelText, bool, ZelLayer, bool, bool) {}
