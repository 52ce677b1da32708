/*
 * Node class zel.event.spinOffEvent2: an event arriving at its `fire` input calls the `spunOff`
 * trigger, which carries the event onward.
 */
#include "node/zel.event/zel.event.h"

ZEL_NODE_MODULE(zel_event_spinOffEvent2, "node/zel.event/zel.event.spinOffEvent2",
                "{ \"title\" : \"Spin Off Event\", \"keywords\" : [ \"scatter\", \"fork\", \"spawn\", \"thread\", "
                "\"multithread\", \"multicore\", \"parallel\", \"concurrent\", \"asynchronous\", \"background\" ], "
                "\"version\" : \"1.0.0\", \"node\" : { \"exampleCompositions\" : [ \"SpinOffEvents.zel\" ] } }")

ZEL_NODE_CLASS(zel_event_spinOffEvent2, "zel.event.spinOffEvent2", ZelNodeFunction_nodeEvent, ZEL_IN_EVENT("fire"),
               ZEL_TRIGGER("spunOff", "void"))

void zel_event_spinOffEvent2__nodeEvent(bool, ZelNodeTrigger spunOff)
{
    // Skipped when no trigger function is supplied.
    if (spunOff)
        spunOff();
}
