/*
 * Registers the real-valued Count node. It differs from the integer one in that init and event
 * both pass an ignored flag to ZelCounting. When the flag comes back set, a warning is logged
 * through warnNotFiniteOnce, which ZEL_COUNTING_DEFINE_WARNING defines, naming the entry point
 * that saw it. The instance state is the count, and the output mirrors it after every event.
 */
#include "node/zel.math/ZelCounting.h"
#include "node/zel.math/zel.math.h"

ZEL_NODE_MODULE(zel_math_count_ZelReal, "node/zel.math/zel.math.count.ZelReal",
                "{ \"title\" : \"Count\", \"keywords\" : [ \"count\", \"add\", \"sum\", \"total\", \"tally\", "
                "\"integrator\", \"increment\", \"decrement\", \"increase\", \"decrease\", \"number\" ], "
                "\"version\" : \"1.0.1\", \"genericTypes\" : { \"ZelReal\" : { \"defaultType\" : \"ZelReal\", "
                "\"compatibleTypes\" : [ \"ZelInteger\", \"ZelReal\" ] } }, \"node\" : { \"exampleCompositions\" : "
                "[ ] } }")

ZEL_NODE_CLASS(zel_math_count_ZelReal, "zel.math.count.ZelReal",
               ZelNodeFunction_nodeInstanceInit | ZelNodeFunction_nodeInstanceEvent,
               ZEL_PORT("increment", InputData, "ZelReal", ZelNodePort_eventPassed, NonBlocking, "{}"),
               ZEL_PORT("decrement", InputData, "ZelReal", ZelNodePort_eventPassed, NonBlocking, "{}"),
               ZEL_PORT("setCount", InputData, "ZelReal", ZelNodePort_eventPassed | ZelNodePort_passedToInit,
                        NonBlocking, "{}"),
               ZEL_OUT("count", "ZelReal"))

ZEL_COUNTING_DEFINE_WARNING()

ZelReal zel_math_count_ZelReal__nodeInstanceInit(ZelReal setCount)
{
    // Must start false: the warning below depends only on whether initialCount turned it on.
    bool ignored = false;
    ZelReal count = ZelCounting::initialCount(setCount, ignored);
    if (ignored)
        warnNotFiniteOnce("nodeInstanceInit");
    return count;
}

void zel_math_count_ZelReal__nodeInstanceEvent(ZelReal *instance, ZelReal increment, bool incrementEvent,
                                               ZelReal decrement, bool decrementEvent, ZelReal setCount,
                                               bool setCountEvent, ZelReal *count)
{
    // Reset on each event, so an input rejected on an earlier event does not log again here.
    bool ignored = false;
    *instance = ZelCounting::count(
        *instance, {increment, incrementEvent, decrement, decrementEvent, setCount, setCountEvent}, ignored);
    if (ignored)
        warnNotFiniteOnce("nodeInstanceEvent");
    *count = *instance;
}
