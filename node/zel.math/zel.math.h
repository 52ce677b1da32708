#pragma once
// Counting, rounding and calculating node classes.
#include "node/ZelNodeClass.h"
#include "type/ZelDictionary_ZelText_ZelReal.h"
#include "type/ZelInteger.h"
#include "type/ZelMathExpressionList.h"
#include "type/ZelReal.h"
#include "type/ZelWrapMode.h"

// Counters. The instance is the count itself, made from setCount at init (not clamped). On an
// event: add increment when it has an event, subtract decrement when it has one, take
// setCount when it has one, in that order; the output is the count.
//
// Integer counts wrap in 64-bit two's complement. A real counter ignores an increment,
// decrement, setCount or bound that is not a finite number, and keeps its count when a step
// would leave it not finite (logged once per process): a "nan" read from a file cannot stick.
ZEL_NODE_FUNCTION ZelInteger zel_math_count_ZelInteger__nodeInstanceInit(ZelInteger setCount);
ZEL_NODE_FUNCTION void zel_math_count_ZelInteger__nodeInstanceEvent(ZelInteger *instance, ZelInteger increment,
                                                                    bool incrementEvent, ZelInteger decrement,
                                                                    bool decrementEvent, ZelInteger setCount,
                                                                    bool setCountEvent, ZelInteger *count);
ZEL_NODE_FUNCTION ZelReal zel_math_count_ZelReal__nodeInstanceInit(ZelReal setCount);
ZEL_NODE_FUNCTION void zel_math_count_ZelReal__nodeInstanceEvent(ZelReal *instance, ZelReal increment,
                                                                 bool incrementEvent, ZelReal decrement,
                                                                 bool decrementEvent, ZelReal setCount,
                                                                 bool setCountEvent, ZelReal *count);

// Counters within a range: the stored count is first brought into [minimum, maximum] (lowered
// to maximum, then raised to minimum), then stepped as above, then saturated (wrapMode 1) or
// wrapped (any other value): integers into the inclusive range between the two bounds,
// reals into the half-open range from minimum to maximum. Integer steps are computed wide
// enough that they never overflow before the range takes them in.
ZEL_NODE_FUNCTION ZelInteger zel_math_countWithinRange_ZelInteger__nodeInstanceInit(ZelInteger setCount);
ZEL_NODE_FUNCTION void zel_math_countWithinRange_ZelInteger__nodeInstanceEvent(
    ZelInteger *instance, ZelInteger increment, bool incrementEvent, ZelInteger decrement, bool decrementEvent,
    ZelInteger setCount, bool setCountEvent, ZelInteger minimum, ZelInteger maximum, ZelWrapMode wrapMode,
    ZelInteger *count);
ZEL_NODE_FUNCTION ZelReal zel_math_countWithinRange_ZelReal__nodeInstanceInit(ZelReal setCount);
ZEL_NODE_FUNCTION void zel_math_countWithinRange_ZelReal__nodeInstanceEvent(
    ZelReal *instance, ZelReal increment, bool incrementEvent, ZelReal decrement, bool decrementEvent, ZelReal setCount,
    bool setCountEvent, ZelReal minimum, ZelReal maximum, ZelWrapMode wrapMode, ZelReal *count);

/// rounded = the nearest integer, halves away from zero (2.5 gives 3, -2.5 gives -3). NaN gives
/// 0; reals beyond the integer range give the nearest extreme.
ZEL_NODE_FUNCTION void zel_math_round__nodeEvent(ZelReal real, ZelInteger *rounded);

/// result = the value of the expressions' first output for the given variables (others 0);
/// 0 when there is none (no expressions, or ones that did not parse).
ZEL_NODE_FUNCTION void zel_math_calculate__nodeEvent(ZelMathExpressionList expression,
                                                     ZelDictionary_ZelText_ZelReal values, ZelReal *result);
