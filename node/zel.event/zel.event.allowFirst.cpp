/*
 * A stateful class that passes on only the first event since it was created or last reset. Its
 * instance is one calloc'd counter registered with free, where 0 means no event has passed yet and
 * 1 means one has. "event" is a door, so firstEvent carries the event only when the class sets its
 * flag. "reset" is a wall and never reaches the output.
 */
#include "node/zel.event/zel.event.h"

ZEL_NODE_MODULE(zel_event_allowFirst, "node/zel.event/zel.event.allowFirst",
                "{ \"title\" : \"Allow First Event\", \"keywords\" : [ \"filter\", \"hold\", \"block\", \"prevent\", "
                "\"pass\", \"once\", \"single\", \"start\", \"initialize\" ], \"version\" : \"1.0.0\", \"node\" : { "
                "\"exampleCompositions\" : [ \"SpinKaleidoscope.zel\" ] } }")

ZEL_NODE_CLASS(zel_event_allowFirst, "zel.event.allowFirst",
               ZelNodeFunction_nodeInstanceInit | ZelNodeFunction_nodeInstanceEvent | ZelNodeFunction_nodeInstanceFini,
               ZEL_PORT("event", InputEvent, nullptr, 0, Door, "{\"eventBlocking\":\"door\"}"),
               ZEL_PORT("reset", InputEvent, nullptr, 0, Wall, "{\"eventBlocking\":\"wall\"}"),
               ZEL_OUT_EVENT("firstEvent"))

uint64_t *zel_event_allowFirst__nodeInstanceInit(void)
{
    // calloc gives a zeroed counter, so the first event after creation passes.
    auto *receivedEvent = static_cast<uint64_t *>(calloc(1, sizeof(uint64_t)));
    ZelNodeRegisterInstance(receivedEvent, "receivedEvent");
    return receivedEvent;
}

void zel_event_allowFirst__nodeInstanceEvent(uint64_t **instance, bool eventEvent, bool resetEvent, bool *firstEvent)
{
    uint64_t *receivedEvent = *instance;
    // Without an instance, nothing passes and the flag stays false.
    if (!receivedEvent)
        return;
    // Reset is handled before the event, so when both arrive in one call the counter goes to 0 and
    // the event then passes and sets it to 1.
    if (resetEvent)
        *receivedEvent = 0;
    if (eventEvent && *receivedEvent == 0)
    {
        *firstEvent = true;
        *receivedEvent = 1;
    }
}

void zel_event_allowFirst__nodeInstanceFini(uint64_t **)
{
    // The caller's release frees the cell.
}
