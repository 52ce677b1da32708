/*
 * A stateless class with one event input, "stop". When that input receives an event, nodeEvent
 * asks the application to stop the composition, and a call caused by refresh alone does nothing.
 */
#include "framework/app/ZelApp.h"
#include "node/zel.app/zel.app.h"

ZEL_NODE_MODULE(zel_app_stopComposition, "node/zel.app/zel.app.stopComposition",
                "{ \"title\" : \"Stop Composition\", \"keywords\" : [ \"quit\", \"close\", \"shut down\", \"end\", "
                "\"halt\", \"terminate\" ], \"version\" : \"1.0.0\", \"dependencies\" : [ ], \"node\": { "
                "\"exampleCompositions\" : [ ] } }")

ZEL_NODE_CLASS(zel_app_stopComposition, "zel.app.stopComposition", ZelNodeFunction_nodeEvent, ZEL_IN_EVENT("stop"))

void zel_app_stopComposition__nodeEvent(bool stopEvent)
{
    if (stopEvent)
        ZelStopComposition();
}
