/*
 * Registers the integer Count node, whose per-instance state is the running count itself. Init
 * seeds that state from setCount, which reaches init as well as events. Each event hands the
 * stored count and the three event-flagged inputs to ZelCounting::count, stores the result back,
 * then copies it to the count output.
 */
#include "node/zel.math/ZelCounting.h"
#include "node/zel.math/zel.math.h"

ZEL_NODE_MODULE(zel_math_count_ZelInteger, "node/zel.math/zel.math.count.ZelInteger",
                "{ \"title\" : \"Count\", \"keywords\" : [ \"count\", \"add\", \"sum\", \"total\", \"tally\", "
                "\"integrator\", \"increment\", \"decrement\", \"increase\", \"decrease\", \"number\" ], "
                "\"version\" : \"1.0.1\", \"genericTypes\" : { \"ZelInteger\" : { \"defaultType\" : \"ZelReal\", "
                "\"compatibleTypes\" : [ \"ZelInteger\", \"ZelReal\" ] } }, \"node\" : { \"exampleCompositions\" : "
                "[ ] } }")

ZEL_NODE_CLASS(zel_math_count_ZelInteger, "zel.math.count.ZelInteger",
               ZelNodeFunction_nodeInstanceInit | ZelNodeFunction_nodeInstanceEvent,
               ZEL_PORT("increment", InputData, "ZelInteger", ZelNodePort_eventPassed, NonBlocking, "{}"),
               ZEL_PORT("decrement", InputData, "ZelInteger", ZelNodePort_eventPassed, NonBlocking, "{}"),
               ZEL_PORT("setCount", InputData, "ZelInteger", ZelNodePort_eventPassed | ZelNodePort_passedToInit,
                        NonBlocking, "{}"),
               ZEL_OUT("count", "ZelInteger"))

ZelInteger zel_math_count_ZelInteger__nodeInstanceInit(ZelInteger setCount)
{
    // Returned unchanged: any integer, the extremes included, is a valid starting count.
    return setCount;
}

// The state is written before the output, so the next event starts from exactly the value emitted
// now.
void zel_math_count_ZelInteger__nodeInstanceEvent(ZelInteger *instance, ZelInteger increment, bool incrementEvent,
                                                  ZelInteger decrement, bool decrementEvent, ZelInteger setCount,
                                                  bool setCountEvent, ZelInteger *count)
{
    *instance =
        ZelCounting::count(*instance, {increment, incrementEvent, decrement, decrementEvent, setCount, setCountEvent});
    *count = *instance;
}
