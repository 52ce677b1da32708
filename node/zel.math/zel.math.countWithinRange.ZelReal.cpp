/*
 * Registers the real-valued Count within Range node. It follows the same flow as the integer
 * version: on each event the stored count, the event-flagged inputs, the bounds and wrapMode go to
 * ZelCounting::countWithinRange, and the result is kept as both state and output. Both entry
 * points also collect an ignored flag from ZelCounting and, when it is set, log through
 * warnNotFiniteOnce from ZEL_COUNTING_DEFINE_WARNING, tagged with the entry point's name.
 */
#include "node/zel.math/ZelCounting.h"
#include "node/zel.math/zel.math.h"

ZEL_NODE_MODULE(zel_math_countWithinRange_ZelReal, "node/zel.math/zel.math.countWithinRange.ZelReal",
                "{ \"title\" : \"Count within Range\", \"keywords\" : [ \"count\", \"add\", \"sum\", \"total\", "
                "\"tally\", \"integrator\", \"increment\", \"decrement\", \"increase\", \"decrease\", \"wrap\", "
                "\"%\", \"saturate\", \"limit\", \"loop\", \"modulus\", \"clock\", \"clamp\" ], \"version\" : "
                "\"1.0.2\", \"genericTypes\" : { \"ZelReal\" : { \"defaultType\" : \"ZelInteger\", "
                "\"compatibleTypes\" : [ \"ZelInteger\", \"ZelReal\" ] } }, \"node\" : { \"exampleCompositions\" : "
                "[ ] } }")

ZEL_NODE_CLASS(zel_math_countWithinRange_ZelReal, "zel.math.countWithinRange.ZelReal",
               ZelNodeFunction_nodeInstanceInit | ZelNodeFunction_nodeInstanceEvent,
               ZEL_PORT("increment", InputData, "ZelReal", ZelNodePort_eventPassed, NonBlocking, "{}"),
               ZEL_PORT("decrement", InputData, "ZelReal", ZelNodePort_eventPassed, NonBlocking, "{}"),
               ZEL_PORT("setCount", InputData, "ZelReal", ZelNodePort_eventPassed | ZelNodePort_passedToInit,
                        NonBlocking, "{}"),
               ZEL_IN("minimum", "ZelReal"), ZEL_IN("maximum", "ZelReal"), ZEL_IN("wrapMode", "ZelWrapMode"),
               ZEL_OUT("count", "ZelReal"))

ZEL_COUNTING_DEFINE_WARNING()

ZelReal zel_math_countWithinRange_ZelReal__nodeInstanceInit(ZelReal setCount)
{
    // Cleared before the call, so a set flag can only come from this initialCount; init has no
    // bounds, so only setCount is judged here.
    bool ignored = false;
    ZelReal count = ZelCounting::initialCount(setCount, ignored);
    if (ignored)
        warnNotFiniteOnce("nodeInstanceInit");
    return count;
}

void zel_math_countWithinRange_ZelReal__nodeInstanceEvent(ZelReal *instance, ZelReal increment, bool incrementEvent,
                                                          ZelReal decrement, bool decrementEvent, ZelReal setCount,
                                                          bool setCountEvent, ZelReal minimum, ZelReal maximum,
                                                          ZelWrapMode wrapMode, ZelReal *count)
{
    // A fresh flag for each event; here the bounds go into the call along with the step inputs.
    bool ignored = false;
    *instance = ZelCounting::countWithinRange(
        *instance, {increment, incrementEvent, decrement, decrementEvent, setCount, setCountEvent}, minimum, maximum,
        wrapMode, ignored);
    if (ignored)
        warnNotFiniteOnce("nodeInstanceEvent");
    *count = *instance;
}
