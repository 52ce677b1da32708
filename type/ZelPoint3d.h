#pragma once
// ZelPoint3d: three single-precision floats (x, y, z), passed and stored as one 16-byte value
// with the size and alignment of a four-float vector. The fourth float is padding and means
// nothing: an array of 3D points (a list's data) has one four-float slot per point, so code
// that hands such an array to graphics interfaces uses a stride of 16 bytes.
// Value-initialised points are (0, 0, 0).
#include <cmath>
#include <cstdint>

#include "type/list/ZelList.h"

struct json_object;

struct alignas(16) ZelPoint3d
{
    float x, y, z;
};
static_assert(sizeof(ZelPoint3d) == 16 && alignof(ZelPoint3d) == 16);

ZEL_LIST_TYPE(ZelPoint3d)

// Type-module operations.
ZelPoint3d ZelPoint3d_makeFromJson(struct json_object *js);
struct json_object *ZelPoint3d_getJson(ZelPoint3d value);
char *ZelPoint3d_getSummary(ZelPoint3d value);
char *ZelPoint3d_getString(ZelPoint3d value);
bool ZelPoint3d_areEqual(ZelPoint3d a, ZelPoint3d b);
bool ZelPoint3d_isLessThan(ZelPoint3d a, ZelPoint3d b);
inline void ZelPoint3d_retain(ZelPoint3d) {}
inline void ZelPoint3d_release(ZelPoint3d) {}

// Operations over points and lists of points.
bool ZelPoint3d_isWithinRange(ZelPoint3d value, ZelPoint3d minimum, ZelPoint3d maximum);
ZelPoint3d ZelPoint3d_min(ZelPoint3d a, ZelPoint3d b);
ZelPoint3d ZelPoint3d_max(ZelPoint3d a, ZelPoint3d b);
ZelPoint3d ZelPoint3d_minList(ZelList_ZelPoint3d values, uint64_t *selectedIndex);
ZelPoint3d ZelPoint3d_maxList(ZelList_ZelPoint3d values, uint64_t *selectedIndex);
ZelPoint3d ZelPoint3d_average(ZelList_ZelPoint3d values);
bool ZelPoint3d_areEqualListWithinTolerance(ZelList_ZelPoint3d values, ZelPoint3d tolerance);
ZelPoint3d ZelPoint3d_random(ZelPoint3d minimum, ZelPoint3d maximum);
ZelPoint3d ZelPoint3d_randomWithState(unsigned short state[3], ZelPoint3d minimum, ZelPoint3d maximum);

// Small inline operations, single precision throughout.
inline ZelPoint3d ZelPoint3d_make(float x, float y, float z)
{
    return ZelPoint3d{x, y, z};
}
inline ZelPoint3d ZelPoint3d_makeFromArray(const float *array)
{
    return ZelPoint3d{array[0], array[1], array[2]};
}
inline void ZelPoint3d_setArray(float *array, ZelPoint3d p)
{
    array[0] = p.x;
    array[1] = p.y;
    array[2] = p.z;
}
inline ZelPoint3d ZelPoint3d_multiply(ZelPoint3d p, float factor)
{
    return ZelPoint3d{p.x * factor, p.y * factor, p.z * factor};
}
inline ZelPoint3d ZelPoint3d_subtract(ZelPoint3d a, ZelPoint3d b)
{
    return ZelPoint3d{a.x - b.x, a.y - b.y, a.z - b.z};
}
inline float ZelPoint3d_distance(ZelPoint3d a, ZelPoint3d b)
{
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return sqrtf(dx * dx + dy * dy + dz * dz);
}
inline float ZelPoint3d_magnitude(ZelPoint3d p)
{
    return sqrtf(p.x * p.x + p.y * p.y + p.z * p.z);
}
/// No guard: the zero point gives not-a-number in every component.
inline ZelPoint3d ZelPoint3d_normalize(ZelPoint3d p)
{
    float m = ZelPoint3d_magnitude(p);
    return ZelPoint3d{p.x / m, p.y / m, p.z / m};
}
inline ZelPoint3d ZelPoint3d_crossProduct(ZelPoint3d a, ZelPoint3d b)
{
    return ZelPoint3d{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float ZelPoint3d_dotProduct(ZelPoint3d a, ZelPoint3d b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
