#pragma once
// The counting rules that the four counter classes share (private to node/zel.math).
#include <atomic>
#include <cmath>

#include "type/ZelInteger.h"
#include "type/ZelReal.h"
#include "type/ZelWrapMode.h"

namespace ZelCounting {

/// The inputs of one event of a counter.
template <class T>
struct Steps
{
    T increment;
    bool incrementEvent;
    T decrement;
    bool decrementEvent;
    T setCount;
    bool setCountEvent;
};

/// Adds, subtracts and sets in 64-bit two's complement (wrapping, never undefined).
inline ZelInteger count(ZelInteger value, const Steps<ZelInteger> &s)
{
    if (s.incrementEvent)
        value = ZelInteger(uint64_t(value) + uint64_t(s.increment));
    if (s.decrementEvent)
        value = ZelInteger(uint64_t(value) - uint64_t(s.decrement));
    if (s.setCountEvent)
        value = s.setCount;
    return value;
}

/// Brings a value into [minimum, maximum]: lowered to maximum, then raised to minimum (so with
/// minimum above maximum it ends at minimum).
template <class T>
T clamp(T value, T minimum, T maximum)
{
    if (value > maximum)
        value = maximum;
    if (value < minimum)
        value = minimum;
    return value;
}

/// The integer range counter. The steps run in 128 bits, where two 64-bit steps cannot
/// overflow; the range then brings the count back into 64 bits.
inline ZelInteger countWithinRange(ZelInteger stored, const Steps<ZelInteger> &s, ZelInteger minimum,
                                   ZelInteger maximum, ZelWrapMode wrapMode)
{
    __int128 value = clamp(stored, minimum, maximum);
    if (s.incrementEvent)
        value += s.increment;
    if (s.decrementEvent)
        value -= s.decrement;
    if (s.setCountEvent)
        value = s.setCount;
    if (wrapMode == ZelWrapMode_Saturate)
        return ZelInteger(clamp<__int128>(value, minimum, maximum));

    // As ZelInteger_wrap, on the wide value: into the inclusive range between the bounds.
    __int128 low = minimum < maximum ? minimum : maximum, high = minimum < maximum ? maximum : minimum;
    __int128 size = high - low + 1;
    if (value > high)
        value = low + (value - high - 1) % size;
    else if (value < low)
        value = high + (value - low + 1) % size;
    return ZelInteger(value);
}

/// A real counter's step: the input is ignored when it is not a finite number.
struct RealCounter
{
    ZelReal value;
    bool ignoredSomething = false;

    void add(ZelReal amount, bool event, int sign)
    {
        if (!event)
            return;
        if (!std::isfinite(amount))
            ignoredSomething = true;
        else
            value += sign * amount;
    }
    void set(ZelReal amount, bool event)
    {
        if (!event)
            return;
        if (!std::isfinite(amount))
            ignoredSomething = true;
        else
            value = amount;
    }
    /// The new count, or `stored` when the result is not finite.
    ZelReal finish(ZelReal stored)
    {
        if (std::isfinite(value))
            return value;
        ignoredSomething = true;
        return stored;
    }
};

inline ZelReal count(ZelReal stored, const Steps<ZelReal> &s, bool &ignoredSomething)
{
    RealCounter counter{stored};
    counter.add(s.increment, s.incrementEvent, 1);
    counter.add(s.decrement, s.decrementEvent, -1);
    counter.set(s.setCount, s.setCountEvent);
    ZelReal result = counter.finish(stored);
    ignoredSomething = counter.ignoredSomething;
    return result;
}

inline ZelReal countWithinRange(ZelReal stored, const Steps<ZelReal> &s, ZelReal minimum, ZelReal maximum,
                                ZelWrapMode wrapMode, bool &ignoredSomething)
{
    if (std::isnan(minimum) || std::isnan(maximum))
    {
        ignoredSomething = true;
        return stored;
    }
    RealCounter counter{clamp(stored, minimum, maximum)};
    counter.add(s.increment, s.incrementEvent, 1);
    counter.add(s.decrement, s.decrementEvent, -1);
    counter.set(s.setCount, s.setCountEvent);
    counter.value = wrapMode == ZelWrapMode_Saturate ? clamp(counter.value, minimum, maximum)
                                                     : ZelReal_wrap(counter.value, minimum, maximum);
    ZelReal result = counter.finish(stored);
    ignoredSomething = counter.ignoredSomething;
    return result;
}

/// The value a real counter starts from: setCount, or 0 when that is not a finite number.
inline ZelReal initialCount(ZelReal setCount, bool &ignoredSomething)
{
    ignoredSomething = !std::isfinite(setCount);
    return ignoredSomething ? 0 : setCount;
}

}  // namespace ZelCounting

/// Defines the module's `warnNotFiniteOnce(function)`: logs, once per process and class, that
/// a real counter ignored a value that is not a finite number.
#define ZEL_COUNTING_DEFINE_WARNING()                                                                   \
    namespace {                                                                                         \
    std::atomic<bool> warnedNotFinite{false};                                                           \
    void warnNotFiniteOnce(const char *function)                                                        \
    {                                                                                                   \
        if (!warnedNotFinite.exchange(true))                                                            \
            ZelNodeLog(function, "Warning: A value that is not a finite number was ignored; the count " \
                                 "keeps its value.");                                                   \
    }                                                                                                   \
    }
