#pragma once
// ZelTransform: a placement in 3D space: translation · rotation · scale. The rotation comes
// from Euler angles, a quaternion, or a target seen from the translation with an up direction.
//
// 4x4 matrices are 16 floats in column-major order (element 4 * column + row, translation in
// elements 12 to 14), applied to column vectors. Rotations are right-handed, in radians.
#include <cstdint>

#include "type/ZelPoint2d.h"
#include "type/ZelPoint3d.h"
#include "type/ZelPoint4d.h"
#include "type/ZelRectangle.h"
#include "type/ZelTransform2d.h"

struct json_object;

/// Where a transform's rotation comes from.
enum ZelTransformType : int32_t
{
    ZelTransformTypeEuler = 0,
    ZelTransformTypeQuaternion = 1,
    ZelTransformTypeTargeted = 2,
};

struct ZelTransform
{
    ZelPoint3d translation;
    /// Floats 0-2: the image of the x axis, 3-5 of the y axis, 6-8 of the z axis.
    float rotation[9];
    ZelPoint3d scale;
    ZelTransformType type;
    /// Radians about x, then y, then z (fixed axes); Euler kind only.
    ZelPoint3d eulerRotation;
    /// Unit quaternion (x, y, z, w); quaternion kind only.
    ZelPoint4d quaternionRotation;
    /// Targeted kind only.
    ZelPoint3d target;
    ZelPoint3d upDirection;
};

// Makers and readers.
ZelTransform ZelTransform_makeIdentity(void);
ZelTransform ZelTransform_makeEuler(ZelPoint3d translation, ZelPoint3d eulerRotation, ZelPoint3d scale);
/// The quaternion is normalised first.
ZelTransform ZelTransform_makeQuaternion(ZelPoint3d translation, ZelPoint4d quaternionRotation, ZelPoint3d scale);
/// The object's -z axis points from the position to the target; scale (1, 1, 1).
ZelTransform ZelTransform_makeFromTarget(ZelPoint3d position, ZelPoint3d target, ZelPoint3d upDirection);
/// Quaternion kind, decomposed into translation, rotation and non-negative scale.
ZelTransform ZelTransform_makeFromMatrix4x4(const float *matrix);
ZelTransform ZelTransform_makeFrom2d(ZelTransform2d transform);
ZelTransform2d ZelTransform_get2d(ZelTransform transform);
void ZelTransform_getMatrix(ZelTransform transform, float *matrix);
ZelPoint3d ZelTransform_getEuler(ZelTransform transform);
ZelPoint4d ZelTransform_getQuaternion(ZelTransform transform);
/// The image of (1, 0, 0) under the rotation alone.
ZelPoint3d ZelTransform_getDirection(ZelTransform transform);
bool ZelTransform_isIdentity(ZelTransform transform);
/// Applies a, then b; always quaternion kind.
ZelTransform ZelTransform_composite(ZelTransform a, ZelTransform b);
ZelPoint3d ZelTransform_transform_ZelPoint3d(ZelTransform transform, ZelPoint3d point);
ZelPoint2d ZelTransform_transform_ZelPoint2d(ZelTransform transform, ZelPoint2d point);

// Rotation conversions.
void ZelTransform_rotationMatrixFromEuler(ZelPoint3d euler, float *rotation);
void ZelTransform_rotationMatrixFromQuaternion(ZelPoint4d quaternion, float *rotation);
ZelPoint4d ZelTransform_quaternionFromEuler(ZelPoint3d euler);
ZelPoint3d ZelTransform_eulerFromQuaternion(ZelPoint4d quaternion);
ZelPoint4d ZelTransform_quaternionFromMatrix(const float *rotation);
/// The basis is read as the rows of the rotation matrix.
ZelPoint4d ZelTransform_quaternionFromBasis(const ZelPoint3d *basis);

// 4x4 matrices.
/// out = b · a: applies a first, then b. `out` may be either input.
void ZelTransform_multiplyMatrices4x4(const float *a, const float *b, float *out);
/// The inverse of a translation · rotation · scale matrix; a zero column inverts to zeros.
void ZelTransform_invertMatrix4x4(const float *matrix, float *out);
void ZelTransform_copyMatrix4x4(const float *matrix, float *out);
ZelPoint3d ZelTransform_getMatrix4x4Scale(const float *matrix);
ZelPoint3d ZelTransform_getMatrix4x4Translation(const float *matrix);
ZelPoint3d ZelTransform_transformPoint(const float *matrix, ZelPoint3d point);
/// The axis-aligned bounds of the transformed rectangle.
ZelRectangle ZelTransform_transformRectangle(const float *matrix, ZelRectangle rectangle);
/// The model matrix that draws a mesh (normally the centred unit quad) at the image's real
/// pixel size with its edges on whole viewport pixels.
void ZelTransform_getBillboardMatrix(int64_t imageWidth, int64_t imageHeight, double imageScaleFactor,
                                     bool preservePhysicalSize, double translationX, double translationY,
                                     int64_t viewportWidth, int64_t viewportHeight, double backingScaleFactor,
                                     ZelPoint2d firstVertex, float *billboardMatrix);

// Type-module operations; there is no equality or order.
ZelTransform ZelTransform_makeFromJson(struct json_object *js);
struct json_object *ZelTransform_getJson(ZelTransform value);
char *ZelTransform_getSummary(ZelTransform value);
char *ZelTransform_getString(ZelTransform value);
inline void ZelTransform_retain(ZelTransform) {}
inline void ZelTransform_release(ZelTransform) {}
