/*
 * Declares the 2D point with its module operations, list operations and small inline arithmetic;
 * ZelPoint2d.cpp defines the out-of-line ones through ZelPointFamily.
 */
#pragma once
// ZelPoint2d: two single-precision floats (x, y), passed and stored as one 8-byte value with
// the size and alignment of a two-float vector. Value-initialised points are (0, 0).
#include <cmath>
#include <cstdint>

#include "type/list/ZelList.h"

struct json_object;

struct alignas(8) ZelPoint2d
{
    float x, y;
};
// The build stops here if padding or alignment ever changes the 8-byte layout that arrays of
// points rely on.
static_assert(sizeof(ZelPoint2d) == 8 && alignof(ZelPoint2d) == 8);

ZEL_LIST_TYPE(ZelPoint2d)

// Type-module operations.
ZelPoint2d ZelPoint2d_makeFromJson(struct json_object *js);
struct json_object *ZelPoint2d_getJson(ZelPoint2d value);
char *ZelPoint2d_getSummary(ZelPoint2d value);
char *ZelPoint2d_getString(ZelPoint2d value);
bool ZelPoint2d_areEqual(ZelPoint2d a, ZelPoint2d b);
bool ZelPoint2d_isLessThan(ZelPoint2d a, ZelPoint2d b);
// Retain and release do nothing because a point owns no memory.
inline void ZelPoint2d_retain(ZelPoint2d) {}
inline void ZelPoint2d_release(ZelPoint2d) {}

// Operations over points and lists of points.
bool ZelPoint2d_isWithinRange(ZelPoint2d value, ZelPoint2d minimum, ZelPoint2d maximum);
ZelPoint2d ZelPoint2d_min(ZelPoint2d a, ZelPoint2d b);
ZelPoint2d ZelPoint2d_max(ZelPoint2d a, ZelPoint2d b);
// selectedIndex may be null; when given, it receives the chosen element's one-based position, or 0
// for an empty list.
ZelPoint2d ZelPoint2d_minList(ZelList_ZelPoint2d values, uint64_t *selectedIndex);
ZelPoint2d ZelPoint2d_maxList(ZelList_ZelPoint2d values, uint64_t *selectedIndex);
ZelPoint2d ZelPoint2d_average(ZelList_ZelPoint2d values);
bool ZelPoint2d_areEqualListWithinTolerance(ZelList_ZelPoint2d values, ZelPoint2d tolerance);
ZelPoint2d ZelPoint2d_random(ZelPoint2d minimum, ZelPoint2d maximum);
// state is the three-word generator state handed to ZelReal_randomWithState once per component, x
// first.
ZelPoint2d ZelPoint2d_randomWithState(unsigned short state[3], ZelPoint2d minimum, ZelPoint2d maximum);

// Small inline operations, single precision throughout.
inline ZelPoint2d ZelPoint2d_make(float x, float y)
{
    return ZelPoint2d{x, y};
}
inline ZelPoint2d ZelPoint2d_makeFromArray(const float *array)
{
    // The caller must supply at least two floats.
    return ZelPoint2d{array[0], array[1]};
}
inline void ZelPoint2d_setArray(float *array, ZelPoint2d p)
{
    array[0] = p.x;
    array[1] = p.y;
}
inline ZelPoint2d ZelPoint2d_multiply(ZelPoint2d p, float factor)
{
    return ZelPoint2d{p.x * factor, p.y * factor};
}
inline ZelPoint2d ZelPoint2d_scale(ZelPoint2d a, ZelPoint2d b)
{
    // Multiplies component by component: (2, 3) scaled by (4, 0.5) is (8, 1.5).
    return ZelPoint2d{a.x * b.x, a.y * b.y};
}
inline float ZelPoint2d_distance(ZelPoint2d a, ZelPoint2d b)
{
    // (0, 0) and (3, 4) are 5 apart.
    float dx = a.x - b.x, dy = a.y - b.y;
    return sqrtf(dx * dx + dy * dy);
}
