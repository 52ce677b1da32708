/*
 * Node class zel.event.fireOnStart, which fires its `started` trigger a single time per instance.
 * Init allocates a zeroed one-byte flag and registers it as the instance. Trigger start fires
 * `started` while the flag is 0 and then sets it to 1, so any later trigger start does nothing.
 * The event and fini functions do no work.
 */
#include "node/zel.event/zel.event.h"

ZEL_NODE_MODULE(zel_event_fireOnStart, "node/zel.event/zel.event.fireOnStart",
                "{ \"title\" : \"Fire on Start\", \"keywords\" : [ \"begin\", \"init\", \"launch\", \"first\", "
                "\"main\", \"pulse\", \"signal\" ], \"version\" : \"1.0.0\", \"node\" : { \"exampleCompositions\" : [ "
                "] } }")

ZEL_NODE_CLASS(zel_event_fireOnStart, "zel.event.fireOnStart",
               ZelNodeFunction_nodeInstanceInit | ZelNodeFunction_nodeInstanceEvent | ZelNodeFunction_nodeInstanceFini |
                   ZelNodeFunction_nodeInstanceTriggerStart,
               ZEL_TRIGGER("started", "void"))

uint8_t *zel_event_fireOnStart__nodeInstanceInit(void)
{
    auto *hasStarted = static_cast<uint8_t *>(calloc(1, sizeof(uint8_t)));
    ZelNodeRegisterInstance(hasStarted, "hasStarted");
    return hasStarted;
}

void zel_event_fireOnStart__nodeInstanceTriggerStart(uint8_t **instance, ZelNodeTrigger started)
{
    uint8_t *hasStarted = *instance;
    // A NULL cell, left by a failed allocation, means nothing fires.
    if (!hasStarted || *hasStarted)
        return;
    if (started)
        started();
    *hasStarted = 1;
}

void zel_event_fireOnStart__nodeInstanceEvent(uint8_t **, ZelNodeTrigger) {}

void zel_event_fireOnStart__nodeInstanceFini(uint8_t **) {}
