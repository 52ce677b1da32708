#pragma once
// ZelPoint4d: four single-precision floats (x, y, z, w), passed and stored as one 16-byte
// value with the size and alignment of a four-float vector. Also the form of quaternions
// (w the scalar part). Value-initialised points are (0, 0, 0, 0).
#include <cmath>
#include <cstdint>

#include "type/list/ZelList.h"

struct json_object;

struct alignas(16) ZelPoint4d
{
    float x, y, z, w;
};
static_assert(sizeof(ZelPoint4d) == 16 && alignof(ZelPoint4d) == 16);

ZEL_LIST_TYPE(ZelPoint4d)

// Type-module operations.
ZelPoint4d ZelPoint4d_makeFromJson(struct json_object *js);
struct json_object *ZelPoint4d_getJson(ZelPoint4d value);
char *ZelPoint4d_getSummary(ZelPoint4d value);
char *ZelPoint4d_getString(ZelPoint4d value);
bool ZelPoint4d_areEqual(ZelPoint4d a, ZelPoint4d b);
bool ZelPoint4d_isLessThan(ZelPoint4d a, ZelPoint4d b);
inline void ZelPoint4d_retain(ZelPoint4d) {}
inline void ZelPoint4d_release(ZelPoint4d) {}

// Operations over points and lists of points.
bool ZelPoint4d_isWithinRange(ZelPoint4d value, ZelPoint4d minimum, ZelPoint4d maximum);
ZelPoint4d ZelPoint4d_min(ZelPoint4d a, ZelPoint4d b);
ZelPoint4d ZelPoint4d_max(ZelPoint4d a, ZelPoint4d b);
ZelPoint4d ZelPoint4d_minList(ZelList_ZelPoint4d values, uint64_t *selectedIndex);
ZelPoint4d ZelPoint4d_maxList(ZelList_ZelPoint4d values, uint64_t *selectedIndex);
ZelPoint4d ZelPoint4d_average(ZelList_ZelPoint4d values);
bool ZelPoint4d_areEqualListWithinTolerance(ZelList_ZelPoint4d values, ZelPoint4d tolerance);
ZelPoint4d ZelPoint4d_random(ZelPoint4d minimum, ZelPoint4d maximum);
ZelPoint4d ZelPoint4d_randomWithState(unsigned short state[3], ZelPoint4d minimum, ZelPoint4d maximum);

// Small inline operations, single precision throughout.
inline ZelPoint4d ZelPoint4d_make(float x, float y, float z, float w)
{
    return ZelPoint4d{x, y, z, w};
}
inline ZelPoint4d ZelPoint4d_multiply(ZelPoint4d p, float factor)
{
    return ZelPoint4d{p.x * factor, p.y * factor, p.z * factor, p.w * factor};
}
/// No guard: the zero point gives not-a-number in every component.
inline ZelPoint4d ZelPoint4d_normalize(ZelPoint4d p)
{
    float m = sqrtf(p.x * p.x + p.y * p.y + p.z * p.z + p.w * p.w);
    return ZelPoint4d{p.x / m, p.y / m, p.z / m, p.w / m};
}
