/*
 * Registers the integer Count within Range node. Its state is the count, seeded at init from
 * setCount alone. Each event passes the stored count, the event-flagged increment, decrement and
 * setCount, and the current minimum, maximum and wrapMode to ZelCounting::countWithinRange, then
 * stores what it returns and copies it to the output. Bounds and mode are plain data inputs, so
 * they can change between events and take effect on the next one.
 */
#include "node/zel.math/ZelCounting.h"
#include "node/zel.math/zel.math.h"

ZEL_NODE_MODULE(zel_math_countWithinRange_ZelInteger, "node/zel.math/zel.math.countWithinRange.ZelInteger",
                "{ \"title\" : \"Count within Range\", \"keywords\" : [ \"count\", \"add\", \"sum\", \"total\", "
                "\"tally\", \"integrator\", \"increment\", \"decrement\", \"increase\", \"decrease\", \"wrap\", "
                "\"%\", \"saturate\", \"limit\", \"loop\", \"modulus\", \"clock\", \"clamp\" ], \"version\" : "
                "\"1.0.2\", \"genericTypes\" : { \"ZelInteger\" : { \"defaultType\" : \"ZelInteger\", "
                "\"compatibleTypes\" : [ \"ZelInteger\", \"ZelReal\" ] } }, \"node\" : { \"exampleCompositions\" : "
                "[ ] } }")

ZEL_NODE_CLASS(zel_math_countWithinRange_ZelInteger, "zel.math.countWithinRange.ZelInteger",
               ZelNodeFunction_nodeInstanceInit | ZelNodeFunction_nodeInstanceEvent,
               ZEL_PORT("increment", InputData, "ZelInteger", ZelNodePort_eventPassed, NonBlocking, "{}"),
               ZEL_PORT("decrement", InputData, "ZelInteger", ZelNodePort_eventPassed, NonBlocking, "{}"),
               ZEL_PORT("setCount", InputData, "ZelInteger", ZelNodePort_eventPassed | ZelNodePort_passedToInit,
                        NonBlocking, "{}"),
               ZEL_IN("minimum", "ZelInteger"), ZEL_IN("maximum", "ZelInteger"), ZEL_IN("wrapMode", "ZelWrapMode"),
               ZEL_OUT("count", "ZelInteger"))

ZelInteger zel_math_countWithinRange_ZelInteger__nodeInstanceInit(ZelInteger setCount)
{
    // Init sees no bounds, so the starting count is not brought into the range here; only an event
    // can do that.
    return setCount;
}

// Writing the state before the output keeps the two equal after every event.
void zel_math_countWithinRange_ZelInteger__nodeInstanceEvent(ZelInteger *instance, ZelInteger increment,
                                                             bool incrementEvent, ZelInteger decrement,
                                                             bool decrementEvent, ZelInteger setCount,
                                                             bool setCountEvent, ZelInteger minimum, ZelInteger maximum,
                                                             ZelWrapMode wrapMode, ZelInteger *count)
{
    *instance = ZelCounting::countWithinRange(
        *instance, {increment, incrementEvent, decrement, decrementEvent, setCount, setCountEvent}, minimum, maximum,
        wrapMode);
    *count = *instance;
}
