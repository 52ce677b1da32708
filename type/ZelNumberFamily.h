#pragma once
// What the number types (ZelInteger, ZelReal) share, written once over the number type: the
// helpers over their lists (smallest and largest with their positions, average, spread) and
// the range test. A number module specialises ZelNumberTraits and emits its named functions
// with ZEL_NUMBER_FAMILY_DEFINE.
#include <cstdint>

template <class T>
struct ZelNumberTraits;
// A trait gives:
//   using Wide;                     a type that sums and subtracts any elements without overflow
//   static constexpr T lowest, highest;   the start of a search for the largest or smallest
//   static T average(Wide sum, uint64_t count);

namespace ZelNumberFamily {

/// The smallest element and its 1-based position (the first of equal ones); 0 and position 0
/// for an empty list.
template <class T>
T minimum(const T *data, uint64_t count, uint64_t *selectedIndex)
{
    uint64_t index = 0;
    T result = 0;
    if (count)
    {
        result = ZelNumberTraits<T>::highest;
        for (uint64_t i = 0; i < count; ++i)
            if (data[i] < result)
            {
                result = data[i];
                index = i + 1;
            }
    }
    if (selectedIndex)
        *selectedIndex = index;
    return result;
}

/// The largest element and its 1-based position, as `minimum`.
template <class T>
T maximum(const T *data, uint64_t count, uint64_t *selectedIndex)
{
    uint64_t index = 0;
    T result = 0;
    if (count)
    {
        result = ZelNumberTraits<T>::lowest;
        for (uint64_t i = 0; i < count; ++i)
            if (data[i] > result)
            {
                result = data[i];
                index = i + 1;
            }
    }
    if (selectedIndex)
        *selectedIndex = index;
    return result;
}

/// The average; 0 for an empty list.
template <class T>
T average(const T *data, uint64_t count)
{
    if (!count)
        return 0;
    typename ZelNumberTraits<T>::Wide sum = 0;
    for (uint64_t i = 0; i < count; ++i)
        sum += data[i];
    return ZelNumberTraits<T>::average(sum, count);
}

/// Whether the largest and the smallest element lie no more than `tolerance` apart (always for
/// fewer than two elements).
template <class T>
bool areEqualWithinTolerance(const T *data, uint64_t count, T tolerance)
{
    if (count < 2)
        return true;
    T low = data[0], high = data[0];
    for (uint64_t i = 1; i < count; ++i)
    {
        if (data[i] < low)
            low = data[i];
        if (data[i] > high)
            high = data[i];
    }
    using Wide = typename ZelNumberTraits<T>::Wide;
    return Wide(tolerance) >= Wide(high) - Wide(low);
}

}  // namespace ZelNumberFamily

/// Emits the list helpers and the range test of the number type T.
#define ZEL_NUMBER_FAMILY_DEFINE(T)                                                                            \
    T T##_minList(ZelList_##T values, uint64_t *selectedIndex)                                                 \
    {                                                                                                          \
        return ZelNumberFamily::minimum(ZelListGetData_##T(values), ZelListGetCount_##T(values), selectedIndex); \
    }                                                                                                          \
    T T##_maxList(ZelList_##T values, uint64_t *selectedIndex)                                                 \
    {                                                                                                          \
        return ZelNumberFamily::maximum(ZelListGetData_##T(values), ZelListGetCount_##T(values), selectedIndex); \
    }                                                                                                          \
    T T##_average(ZelList_##T values)                                                                          \
    {                                                                                                          \
        return ZelNumberFamily::average(ZelListGetData_##T(values), ZelListGetCount_##T(values));             \
    }                                                                                                          \
    bool T##_areEqualListWithinTolerance(ZelList_##T values, T tolerance)                                      \
    {                                                                                                          \
        return ZelNumberFamily::areEqualWithinTolerance(ZelListGetData_##T(values), ZelListGetCount_##T(values), \
                                                        tolerance);                                            \
    }                                                                                                          \
    bool T##_isWithinRange(T value, T minimum, T maximum)                                                      \
    {                                                                                                          \
        return minimum <= value && value <= maximum;                                                           \
    }
