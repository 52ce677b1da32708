/*
 * Implements the signed 64-bit integer type. Reading JSON saturates doubles and numeric text into
 * the int64 range. Writing turns the two extremes into minus and plus infinity, which read back as
 * the extremes. Random draws use arc4random with rejection sampling, or a caller-held jrand48
 * state that ZelInteger_setRandomState seeds. The traits give ZEL_NUMBER_FAMILY_DEFINE a 128-bit
 * sum type, the bounds and a truncating average.
 */
#include "type/ZelInteger.h"

#include <json-c/json.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "type/ZelNumberFamily.h"
#include "type/ZelNumberLocale.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelInteger.h"

ZEL_MODULE(ZelInteger,
           "{\"title\":\"Integer\",\"description\":\"A signed 64-bit integer.\",\"keywords\":[\"number\","
           "\"signed\"],\"version\":\"1.0.0\",\"dependencies\":[\"ZelList_ZelInteger\"]}")

template <>
struct ZelNumberTraits<ZelInteger>
{
    using Wide = __int128;  // 2^64 elements of 2^63 cannot overflow 127 bits
    static constexpr ZelInteger lowest = std::numeric_limits<ZelInteger>::min();
    static constexpr ZelInteger highest = std::numeric_limits<ZelInteger>::max();
    // Integer division truncates toward zero: a sum of -7 over 2 values gives -3, not -4.
    static ZelInteger average(Wide sum, uint64_t count) { return ZelInteger(sum / Wide(count)); }  // toward zero
};

namespace {

constexpr ZelInteger integerMin = std::numeric_limits<ZelInteger>::min();
constexpr ZelInteger integerMax = std::numeric_limits<ZelInteger>::max();

/// Truncates toward zero; values beyond the 64-bit range saturate and NaN gives 0.
ZelInteger truncateToInteger(long double value)
{
    if (std::isnan(value))
        return 0;
    // The bounds are compared before the cast, because converting a long double outside the int64
    // range is undefined.
    if (value >= 9223372036854775807.0L)
        return integerMax;
    if (value <= -9223372036854775808.0L)
        return integerMin;
    return ZelInteger(value);
}

/// A uniform draw from 0 to `range` - 1 for ranges beyond 32 bits.
uint64_t uniform64(unsigned __int128 range)
{
    // Only a range of 2^64, every int64 from lowest to highest, exceeds uint64_t; then any 64-bit
    // draw is already uniform.
    if (range > std::numeric_limits<uint64_t>::max())
    {
        uint64_t r;
        arc4random_buf(&r, sizeof r);
        return r;  // the full 64-bit range
    }
    uint64_t n = uint64_t(range);
    // 0 - n wraps to 2^64 - n, so threshold is 2^64 mod n; rejecting draws below it keeps r % n
    // uniform.
    uint64_t threshold = (0 - n) % n;
    for (;;)
    {
        uint64_t r;
        arc4random_buf(&r, sizeof r);
        if (r >= threshold)
            return r % n;
    }
}

}  // namespace

ZelInteger ZelInteger_makeFromJson(struct json_object *js)
{
    if (!js)
        return 0;
    if (json_object_is_type(js, json_type_int))
        return json_object_get_int64(js);
    if (json_object_is_type(js, json_type_double))
    {
        double d = json_object_get_double(js);
        if (std::isinf(d))
            return d < 0 ? integerMin : integerMax;
        return truncateToInteger(d);
    }
    // Any other type is parsed as text in the C locale: "1e30" saturates to the maximum, and text
    // with no number gives 0.
    const char *text = json_object_get_string(js);
    return text ? truncateToInteger(strtold_l(text, nullptr, ZelNumber_cLocale())) : 0;
}

struct json_object *ZelInteger_getJson(ZelInteger value)
{
    if (value == integerMin)
        return json_object_new_double(-INFINITY);
    if (value == integerMax)
        return json_object_new_double(INFINITY);
    return json_object_new_int64(value);
}

char *ZelInteger_getString(ZelInteger value)
{
    return ZEL_TYPE_GET_STRING(ZelInteger, value);
}

char *ZelInteger_getSummary(ZelInteger value)
{
    return ZelInteger_getString(value);
}

bool ZelInteger_areEqual(ZelInteger a, ZelInteger b)
{
    return a == b;
}

bool ZelInteger_isLessThan(ZelInteger a, ZelInteger b)
{
    return a < b;
}

ZelInteger ZelInteger_wrap(ZelInteger value, ZelInteger a, ZelInteger b)
{
    __int128 low = std::min(a, b), high = std::max(a, b);
    // The size is held in 128 bits because it reaches 2^64. With bounds 1 and 3, value 5 gives 1 +
    // (5 - 3 - 1) % 3 = 2.
    __int128 size = high - low + 1;
    __int128 v = value;
    if (v > high)
        return ZelInteger(low + (v - high - 1) % size);
    // % truncates toward zero, so the remainder here is zero or negative: value -1 with bounds 1
    // and 3 gives 3 + (-1) % 3 = 2.
    if (v < low)
        return ZelInteger(high + (v - low + 1) % size);
    return value;
}

uint32_t ZelInteger_arc4random_uniform(uint32_t n)
{
    if (n < 2)
        return 0;
    uint32_t threshold = (0u - n) % n;  // 2^32 mod n
    for (;;)
    {
        uint32_t r = arc4random();
        if (r >= threshold)
            return r % n;
    }
}

ZelInteger ZelInteger_random(ZelInteger a, ZelInteger b)
{
    if (a == b)
        return a;
    ZelInteger low = std::min(a, b), high = std::max(a, b);
    unsigned __int128 range = (unsigned __int128)((__int128)high - low) + 1;
    // A range of exactly 2^32 is past this limit and goes to uniform64.
    if (range <= 0xFFFFFFFFu)
        return low + ZelInteger(ZelInteger_arc4random_uniform(uint32_t(range)));
    return ZelInteger((__int128)low + uniform64(range));
}

void ZelInteger_setRandomState(unsigned short state[3], ZelInteger seed)
{
    // Only the low 48 bits of the seed reach the state, lowest word first: seed 0x100020003 gives
    // {3, 2, 1}.
    uint64_t s = uint64_t(seed);
    state[0] = (unsigned short)(s & 0xFFFF);
    state[1] = (unsigned short)((s >> 16) & 0xFFFF);
    state[2] = (unsigned short)((s >> 32) & 0xFFFF);
}

ZelInteger ZelInteger_randomWithState(unsigned short state[3], ZelInteger first, ZelInteger second)
{
    // Returns 0 when second is outside the 32-bit signed range or the bounds are more than 2^31 -
    // 1 apart.
    if (second < -2147483648LL || second > 2147483647LL)
        return 0;
    __int128 difference = (__int128)first - second;
    if (difference < 0)
        difference = -difference;
    if (difference > 2147483647)
        return 0;
    if (first == second)
        return first;
    ZelInteger low = std::min(first, second), high = std::max(first, second);
    int64_t span = high - low + 1;
    // jrand48 gives -2^31 to 2^31 - 1. Negatives and draws at or above the largest multiple of
    // span are redrawn, so with span 3 the limit is 2147483646.
    int64_t limit = (2147483648LL / span) * span;
    int64_t r;
    do
        r = jrand48(state);
    while (r < 0 || r >= limit);
    return low + (r % span);
}

ZEL_NUMBER_FAMILY_DEFINE(ZelInteger)

ZelInteger ZelInteger_makeFromHexByte(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}
