#pragma once
// ZelRectangle: an axis-aligned box held as its centre and its size. Sizes are not forced to
// be positive; the all-zero record is the empty rectangle that a failed intersection gives.
#include "type/ZelPoint2d.h"

struct json_object;

struct ZelRectangle
{
    ZelPoint2d center;
    ZelPoint2d size;
};

inline ZelRectangle ZelRectangle_make(float centerX, float centerY, float width, float height)
{
    return ZelRectangle{ZelPoint2d{centerX, centerY}, ZelPoint2d{width, height}};
}

ZelRectangle ZelRectangle_makeFromJson(struct json_object *js);
struct json_object *ZelRectangle_getJson(ZelRectangle value);
char *ZelRectangle_getSummary(ZelRectangle value);
char *ZelRectangle_getString(ZelRectangle value);
bool ZelRectangle_areEqual(ZelRectangle a, ZelRectangle b);
bool ZelRectangle_isLessThan(ZelRectangle a, ZelRectangle b);
inline void ZelRectangle_retain(ZelRectangle) {}
inline void ZelRectangle_release(ZelRectangle) {}

/// All four edges belong to the rectangle.
bool ZelRectangle_isPointInside(ZelRectangle rectangle, ZelPoint2d point);
/// The overlap, or the all-zero rectangle when the boxes overlap by less than 0.00001 on an axis.
ZelRectangle ZelRectangle_intersection(ZelRectangle a, ZelRectangle b);
/// The smallest box that holds both.
ZelRectangle ZelRectangle_union(ZelRectangle a, ZelRectangle b);
