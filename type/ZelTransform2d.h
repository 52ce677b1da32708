#pragma once
// ZelTransform2d: a placement in the plane: scale first, then rotate about the origin
// (radians, counter-clockwise), then translate.
#include "type/ZelPoint2d.h"
#include "type/ZelPoint3d.h"

struct json_object;

struct ZelTransform2d
{
    ZelPoint2d translation;
    double rotation;
    ZelPoint2d scale;
};

ZelTransform2d ZelTransform2d_make(ZelPoint2d translation, double rotation, ZelPoint2d scale);
ZelTransform2d ZelTransform2d_makeIdentity(void);
bool ZelTransform2d_isIdentity(ZelTransform2d transform);
ZelPoint2d ZelTransform2d_transform_ZelPoint2d(ZelTransform2d transform, ZelPoint2d point);
/// z passes unchanged.
ZelPoint3d ZelTransform2d_transform_ZelPoint3d(ZelTransform2d transform, ZelPoint3d point);

// Type-module operations; there is no equality or order.
ZelTransform2d ZelTransform2d_makeFromJson(struct json_object *js);
struct json_object *ZelTransform2d_getJson(ZelTransform2d value);
char *ZelTransform2d_getSummary(ZelTransform2d value);
char *ZelTransform2d_getString(ZelTransform2d value);
inline void ZelTransform2d_retain(ZelTransform2d) {}
inline void ZelTransform2d_release(ZelTransform2d) {}
