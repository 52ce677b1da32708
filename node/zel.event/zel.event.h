#pragma once
// Node classes that shape the flow of events.
#include <cstdint>

#include "node/ZelNodeClass.h"

// zel.event.allowFirst: lets the first event at `event` through, then no other until an event
// at `reset`. `event` is a door, `reset` a wall. The instance is a heap-registered 8-byte cell,
// 0 until an event has passed.
ZEL_NODE_FUNCTION uint64_t *zel_event_allowFirst__nodeInstanceInit(void);
ZEL_NODE_FUNCTION void zel_event_allowFirst__nodeInstanceEvent(uint64_t **instance, bool eventEvent, bool resetEvent,
                                                               bool *firstEvent);
ZEL_NODE_FUNCTION void zel_event_allowFirst__nodeInstanceFini(uint64_t **instance);

// zel.event.fireOnStart: fires `started` once per instance, from the first trigger start. The
// instance is a heap-registered 1-byte cell, 1 once it has fired.
ZEL_NODE_FUNCTION uint8_t *zel_event_fireOnStart__nodeInstanceInit(void);
ZEL_NODE_FUNCTION void zel_event_fireOnStart__nodeInstanceTriggerStart(uint8_t **instance, ZelNodeTrigger started);
ZEL_NODE_FUNCTION void zel_event_fireOnStart__nodeInstanceEvent(uint8_t **instance, ZelNodeTrigger started);
ZEL_NODE_FUNCTION void zel_event_fireOnStart__nodeInstanceFini(uint8_t **instance);

// zel.event.spinOffEvent2: fires `spunOff` each time it runs (the event continues on the
// trigger's own queue).
ZEL_NODE_FUNCTION void zel_event_spinOffEvent2__nodeEvent(bool fireEvent, ZelNodeTrigger spunOff);
