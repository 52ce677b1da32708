/*
 * Builds, converts and serialises 3D placements made of a translation, a cached 3x3 rotation
 * matrix and a per-axis scale. Each maker fills the rotation matrix from whatever its kind
 * carries: Euler angles, a normalised quaternion, or a target and up direction. The 4x4 matrices,
 * point mapping and composition then read only that matrix together with translation and scale.
 * getEuler and getQuaternion derive the other representations on demand from the stored kind.
 * Composition multiplies 4x4 matrices and decomposes the product back into a quaternion transform.
 * JSON and summaries use the kind to choose which rotation members appear.
 */
#include "type/ZelTransform.h"

#include <json-c/json.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "type/ZelReal.h"
#include "type/ZelText.h"
#include "type/ZelTypeModule.h"

ZEL_MODULE(ZelTransform,
           "{\"title\":\"3D Transform\",\"description\":\"A 3D transformation (scale, rotation, translation).\","
           "\"keywords\":[],\"version\":\"1.0.0\",\"dependencies\":[\"ZelInteger\",\"ZelPoint3d\",\"ZelPoint4d\","
           "\"ZelText\",\"ZelTransform2d\"]}")

namespace {

// The identity reads the same row- or column-major, so the targeted identity test can compare it
// element by element.
const float identityRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

/// 0.00001 as a float, widened: the tolerance of the identity tests.
const double identityTolerance = double(0.00001f);

// The comparison is strict, so a difference of exactly the tolerance does not count as near.
bool near(float value, double reference)
{
    return std::fabs(double(value) - reference) < identityTolerance;
}

/// Components below the float epsilon in magnitude are written as 0.
double cook(float value)
{
    return std::fabs(value) < FLT_EPSILON ? 0 : double(value);
}

json_object *arrayOf(std::initializer_list<float> values)
{
    json_object *array = json_object_new_array_ext(int(values.size()));
    for (float v : values)
        json_object_array_add(array, json_object_new_double(cook(v)));
    return array;
}

/// Elements 0 to n-1 of an array member; missing elements (or a member that is not an array)
/// read as 0.
void readArray(json_object *member, float *out, size_t n)
{
    bool isArray = json_object_is_type(member, json_type_array);
    size_t length = isArray ? json_object_array_length(member) : 0;
    for (size_t i = 0; i < n; ++i)
        out[i] = i < length ? float(json_object_get_double(json_object_array_get_idx(member, i))) : 0;
}

ZelPoint3d readPoint3d(json_object *member)
{
    float c[3];
    readArray(member, c, 3);
    return ZelPoint3d{c[0], c[1], c[2]};
}

/// Truncates toward zero; values that no 64-bit integer holds (and not-a-number) give 0.
int64_t truncateToInteger(double value)
{
    // The test is written as !(x < limit) so that not-a-number, which fails every comparison, also
    // returns 0. The limit 9.2e18 is below 2^63 (about 9.22e18), so the cast cannot overflow.
    if (!(std::fabs(value) < 9.2e18))
        return 0;
    return int64_t(value);
}

/// Adds in double to a float element and rounds back.
void adjust(float &element, double amount)
{
    // The sum is rounded to float once, so a small step of one pixel's fraction is rounded only at
    // the end.
    element = float(double(element) + amount);
}

}  // namespace

// Makers and readers.

ZelTransform ZelTransform_makeIdentity(void)
{
    // This yields the Euler kind with zero angles. Since cos 0 = 1 and sin 0 = 0,
    // rotationMatrixFromEuler produces the identity matrix.
    return ZelTransform_makeEuler(ZelPoint3d{0, 0, 0}, ZelPoint3d{0, 0, 0}, ZelPoint3d{1, 1, 1});
}

ZelTransform ZelTransform_makeEuler(ZelPoint3d translation, ZelPoint3d eulerRotation, ZelPoint3d scale)
{
    ZelTransform t{};
    t.translation = translation;
    t.scale = scale;
    t.type = ZelTransformTypeEuler;
    t.eulerRotation = eulerRotation;
    // getMatrix and the point transforms read only this cached matrix, never eulerRotation.
    // Editing the angles afterwards therefore changes nothing until the matrix is rebuilt.
    ZelTransform_rotationMatrixFromEuler(eulerRotation, t.rotation);
    return t;
}

ZelTransform ZelTransform_makeQuaternion(ZelPoint3d translation, ZelPoint4d quaternionRotation, ZelPoint3d scale)
{
    ZelTransform t{};
    t.translation = translation;
    t.scale = scale;
    t.type = ZelTransformTypeQuaternion;
    // The quaternion is normalised before the matrix is built, because the matrix formula assumes
    // a unit quaternion. The stored quaternion is the normalised one.
    t.quaternionRotation = ZelPoint4d_normalize(quaternionRotation);
    ZelTransform_rotationMatrixFromQuaternion(t.quaternionRotation, t.rotation);
    return t;
}

ZelTransform ZelTransform_makeFromTarget(ZelPoint3d position, ZelPoint3d target, ZelPoint3d upDirection)
{
    ZelTransform t{};
    t.translation = position;
    t.scale = ZelPoint3d{1, 1, 1};
    t.type = ZelTransformTypeTargeted;
    t.target = target;
    t.upDirection = upDirection;
    // n points from the target back to the position, so the object's -z axis faces the target. u =
    // up × n is the right axis and v = n × u is the corrected up. For example, position 0, target
    // (0, 0, -1) and up (0, 1, 0) give n = (0, 0, 1), u = (1, 0, 0) and v = (0, 1, 0): the
    // identity.
    ZelPoint3d n = ZelPoint3d_normalize(ZelPoint3d_subtract(position, target));
    ZelPoint3d u = ZelPoint3d_normalize(ZelPoint3d_crossProduct(upDirection, n));
    ZelPoint3d v = ZelPoint3d_crossProduct(n, u);
    // u, v and n become the images of the x, y and z axes, in the rotation layout the struct uses.
    ZelPoint3d_setArray(t.rotation, u);
    ZelPoint3d_setArray(t.rotation + 3, v);
    ZelPoint3d_setArray(t.rotation + 6, n);
    return t;
}

ZelTransform ZelTransform_makeFromMatrix4x4(const float *matrix)
{
    ZelTransform t{};
    t.type = ZelTransformTypeQuaternion;
    // Each column of the upper 3x3 is divided by its length, which strips the scale and leaves the
    // rotation.
    t.scale = ZelTransform_getMatrix4x4Scale(matrix);
    const float s[3] = {t.scale.x, t.scale.y, t.scale.z};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            t.rotation[3 * c + r] = matrix[4 * c + r] / s[c];
    // The quaternion is stored next to the matrix that was read, so getQuaternion and the JSON
    // output report the same rotation.
    t.quaternionRotation = ZelTransform_quaternionFromMatrix(t.rotation);
    t.translation = ZelTransform_getMatrix4x4Translation(matrix);
    return t;
}

ZelTransform ZelTransform_makeFrom2d(ZelTransform2d transform)
{
    // The 2D angle becomes a turn about z. A z translation of 0 and a z scale of 1 leave the third
    // axis untouched.
    return ZelTransform_makeEuler(ZelPoint3d{transform.translation.x, transform.translation.y, 0},
                                  ZelPoint3d{0, 0, float(transform.rotation)},
                                  ZelPoint3d{transform.scale.x, transform.scale.y, 1});
}

ZelTransform2d ZelTransform_get2d(ZelTransform transform)
{
    // For the Euler kind, the z angle comes back exactly as stored. For the quaternion and
    // targeted kinds it is recomputed through atan2, so it lies within [-π, π].
    return ZelTransform2d_make(ZelPoint2d{transform.translation.x, transform.translation.y},
                               double(ZelTransform_getEuler(transform).z),
                               ZelPoint2d{transform.scale.x, transform.scale.y});
}

void ZelTransform_getMatrix(ZelTransform transform, float *matrix)
{
    // Column c of the upper 3x3 is the rotated axis c times scale c, so the matrix is T·R·S: a
    // point is scaled, then rotated, then translated. For example, scale (2, 1, 1) with no
    // rotation gives matrix[0] = 2.
    const float s[3] = {transform.scale.x, transform.scale.y, transform.scale.z};
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
            matrix[4 * c + r] = transform.rotation[3 * c + r] * s[c];
        matrix[4 * c + 3] = 0;
    }
    matrix[12] = transform.translation.x;
    matrix[13] = transform.translation.y;
    matrix[14] = transform.translation.z;
    matrix[15] = 1;
}

namespace {

/// The unit quaternion of a targeted transform's rotation matrix, the only rotation it holds.
ZelPoint4d quaternionOfRotation(const ZelTransform &transform)
{
    // The targeted kind leaves quaternionRotation zero, so its rotation is recovered from the
    // matrix and renormalised against float rounding.
    return ZelPoint4d_normalize(ZelTransform_quaternionFromMatrix(transform.rotation));
}

}  // namespace

ZelPoint3d ZelTransform_getEuler(ZelTransform transform)
{
    switch (transform.type)
    {
        case ZelTransformTypeEuler:
            return transform.eulerRotation;
        case ZelTransformTypeTargeted:
            return ZelTransform_eulerFromQuaternion(quaternionOfRotation(transform));
        default:
            return ZelTransform_eulerFromQuaternion(transform.quaternionRotation);
    }
}

ZelPoint4d ZelTransform_getQuaternion(ZelTransform transform)
{
    switch (transform.type)
    {
        case ZelTransformTypeQuaternion:
            return transform.quaternionRotation;
        case ZelTransformTypeTargeted:
            return quaternionOfRotation(transform);
        default:
            // This branch serves the Euler kind and any type value outside the enum.
            return ZelTransform_quaternionFromEuler(transform.eulerRotation);
    }
}

ZelPoint3d ZelTransform_getDirection(ZelTransform transform)
{
    // A rotation-only transform is used so that translation and scale neither move nor stretch (1,
    // 0, 0).
    ZelTransform rotationOnly;
    switch (transform.type)
    {
        case ZelTransformTypeEuler:
            rotationOnly = ZelTransform_makeEuler(ZelPoint3d{0, 0, 0}, transform.eulerRotation, ZelPoint3d{1, 1, 1});
            break;
        case ZelTransformTypeTargeted:
            // The image of the x axis is the rotation's first column.
            return ZelPoint3d_makeFromArray(transform.rotation);
        default:
            rotationOnly =
                ZelTransform_makeQuaternion(ZelPoint3d{0, 0, 0}, transform.quaternionRotation, ZelPoint3d{1, 1, 1});
            break;
    }
    return ZelTransform_transform_ZelPoint3d(rotationOnly, ZelPoint3d{1, 0, 0});
}

bool ZelTransform_isIdentity(ZelTransform t)
{
    // Translation and scale are checked first. The rotation is then tested only in the
    // representation its kind stores.
    if (!near(t.translation.x, 0) || !near(t.translation.y, 0) || !near(t.translation.z, 0) ||
        !near(t.scale.x, 1) || !near(t.scale.y, 1) || !near(t.scale.z, 1))
        return false;
    switch (t.type)
    {
        case ZelTransformTypeEuler:
            return near(t.eulerRotation.x, 0) && near(t.eulerRotation.y, 0) && near(t.eulerRotation.z, 0);
        case ZelTransformTypeQuaternion:
        {
            ZelPoint4d q = t.quaternionRotation;
            // Both w = 1 and w = -1 pass, because q and -q give the same rotation.
            return near(q.x, 0) && near(q.y, 0) && near(q.z, 0) && (near(q.w, 1) || near(q.w, -1));
        }
        case ZelTransformTypeTargeted:
            // A targeted transform turns nothing when its rotation is the identity matrix: the
            // target lies straight down -z from the position, with an up direction that keeps y up.
            for (int i = 0; i < 9; ++i)
                if (!near(t.rotation[i], identityRotation[i]))
                    return false;
            return true;
        default:
            return false;
    }
}

ZelTransform ZelTransform_composite(ZelTransform a, ZelTransform b)
{
    // By way of illustration, take a that translates by (1, 0, 0) and b that scales by 2. The
    // product b·a maps the origin to (2, 0, 0). The decomposition then makes the result quaternion
    // kind.
    float ma[16], mb[16], product[16];
    ZelTransform_getMatrix(a, ma);
    ZelTransform_getMatrix(b, mb);
    ZelTransform_multiplyMatrices4x4(ma, mb, product);
    return ZelTransform_makeFromMatrix4x4(product);
}

ZelPoint3d ZelTransform_transform_ZelPoint3d(ZelTransform transform, ZelPoint3d point)
{
    float matrix[16];
    ZelTransform_getMatrix(transform, matrix);
    return ZelTransform_transformPoint(matrix, point);
}

ZelPoint2d ZelTransform_transform_ZelPoint2d(ZelTransform transform, ZelPoint2d point)
{
    // The point is lifted to z = 0, and the z of the result is dropped.
    ZelPoint3d p = ZelTransform_transform_ZelPoint3d(transform, ZelPoint3d{point.x, point.y, 0});
    return ZelPoint2d{p.x, p.y};
}

// Rotation conversions.

void ZelTransform_rotationMatrixFromEuler(ZelPoint3d euler, float *r)
{
    // This builds Rz·Ry·Rx, with each column the image of an axis, computed in double and rounded
    // once per element. For example, angles (0, 0, π/2) give r[0..2] = (0, 1, 0): the x axis turns
    // onto y.
    double cx = cos(double(euler.x)), sx = sin(double(euler.x));
    double cy = cos(double(euler.y)), sy = sin(double(euler.y));
    double cz = cos(double(euler.z)), sz = sin(double(euler.z));
    r[0] = float(cy * cz);
    r[1] = float(cy * sz);
    r[2] = float(-sy);
    r[3] = float(sx * sy * cz - cx * sz);
    r[4] = float(sx * sy * sz + cx * cz);
    r[5] = float(sx * cy);
    r[6] = float(cx * sy * cz + sx * sz);
    r[7] = float(cx * sy * sz - sx * cz);
    r[8] = float(cx * cy);
}

void ZelTransform_rotationMatrixFromQuaternion(ZelPoint4d q, float *r)
{
    float x = q.x, y = q.y, z = q.z, w = q.w;
    // This is the unit-quaternion matrix, written column by column. For example, q = (0, 0,
    // 0.7071, 0.7071) gives r[0] = 0 and r[1] = 1, the same quarter turn about z.
    r[0] = float(1.0 - 2.0 * double(y * y + z * z));
    r[1] = float(2.0 * double(x * y + w * z));
    r[2] = float(2.0 * double(x * z - w * y));
    r[3] = float(2.0 * double(x * y - w * z));
    r[4] = float(1.0 - 2.0 * double(x * x + z * z));
    r[5] = float(2.0 * double(y * z + w * x));
    r[6] = float(2.0 * double(x * z + w * y));
    r[7] = float(2.0 * double(y * z - w * x));
    r[8] = float(1.0 - 2.0 * double(x * x + y * y));
}

ZelPoint4d ZelTransform_quaternionFromEuler(ZelPoint3d euler)
{
    // It uses half angles, in the same x-then-y-then-z order as the matrix. For example, angles
    // (0, 0, π/2) give (0, 0, 0.7071, 0.7071). The result is normalised, and its sign is not
    // adjusted.
    double cx = cos(double(euler.x) / 2), sx = sin(double(euler.x) / 2);
    double cy = cos(double(euler.y) / 2), sy = sin(double(euler.y) / 2);
    double cz = cos(double(euler.z) / 2), sz = sin(double(euler.z) / 2);
    ZelPoint4d q{float(sx * cy * cz - cx * sy * sz), float(cx * sy * cz + sx * cy * sz),
                 float(cx * cy * sz - sx * sy * cz), float(cx * cy * cz + sx * sy * sz)};
    return ZelPoint4d_normalize(q);
}

ZelPoint3d ZelTransform_eulerFromQuaternion(ZelPoint4d q)
{
    float x = q.x, y = q.y, z = q.z, w = q.w;
    // sinY is clamped because float rounding can push 2(wy - xz) slightly past ±1, where asin
    // would return not-a-number.
    double sinY = 2.0 * double(w * y - x * z);
    if (sinY > 1)
        sinY = 1;
    else if (sinY < -1)
        sinY = -1;
    return ZelPoint3d{float(atan2(2.0 * double(y * z + w * x), 1.0 - 2.0 * double(x * x + y * y))), float(asin(sinY)),
                      float(atan2(2.0 * double(x * y + w * z), 1.0 - 2.0 * double(y * y + z * z)))};
}

ZelPoint4d ZelTransform_quaternionFromMatrix(const float *r)
{
    float t;
    ZelPoint4d q;
    // The branch is chosen from the diagonal signs so that t, which is four times the square of
    // one component, is not small. For the identity, r[8] = 1 and r[0] is not below -1, so the
    // last branch gives t = 4 and q = (0, 0, 0, 4) · 0.25 = (0, 0, 0, 1). Unlike
    // quaternionFromBasis, w may come out negative.
    if (r[8] < 0)
    {
        if (r[0] > r[4])
        {
            t = 1 + r[0] - r[4] - r[8];
            q = ZelPoint4d{t, r[1] + r[3], r[6] + r[2], r[5] - r[7]};
        }
        else
        {
            t = 1 - r[0] + r[4] - r[8];
            q = ZelPoint4d{r[1] + r[3], t, r[5] + r[7], r[6] - r[2]};
        }
    }
    else if (r[0] < -r[4])
    {
        t = 1 - r[0] - r[4] + r[8];
        q = ZelPoint4d{r[6] + r[2], r[5] + r[7], t, r[1] - r[3]};
    }
    else
    {
        t = 1 + r[0] + r[4] + r[8];
        q = ZelPoint4d{r[5] - r[7], r[6] - r[2], r[1] - r[3], t};
    }
    return ZelPoint4d_multiply(q, float(0.5 / sqrt(double(t))));
}

ZelPoint4d ZelTransform_quaternionFromBasis(const ZelPoint3d *basis)
{
    const ZelPoint3d &b0 = basis[0], &b1 = basis[1], &b2 = basis[2];
    // The basis vectors are rows, so the off-diagonal pairs are read transposed compared with
    // quaternionFromMatrix. The identity basis gives t = 4, w = 1 and q = (0, 0, 0, 1). The t > 1
    // test means the trace is positive.
    float t = 1 + b0.x + b1.y + b2.z;
    if (t > 1)
    {
        float w = float(sqrt(double(t)) / 2);
        float w4 = 4 * w;
        return ZelPoint4d{(b2.y - b1.z) / w4, (b0.z - b2.x) / w4, (b1.x - b0.y) / w4, w};
    }
    // Near and at a half turn the scalar part vanishes and the formula above divides by
    // (almost) zero: start instead from the largest diagonal element. The sign is chosen
    // so that w stays non-negative, as above.
    ZelPoint4d q;
    if (b0.x >= b1.y && b0.x >= b2.z)
    {
        float s = float(sqrt(double(1 + b0.x - b1.y - b2.z)) * 2);  // 4x
        q = ZelPoint4d{s / 4, (b0.y + b1.x) / s, (b0.z + b2.x) / s, (b2.y - b1.z) / s};
    }
    else if (b1.y >= b2.z)
    {
        float s = float(sqrt(double(1 + b1.y - b0.x - b2.z)) * 2);  // 4y
        q = ZelPoint4d{(b0.y + b1.x) / s, s / 4, (b1.z + b2.y) / s, (b0.z - b2.x) / s};
    }
    else
    {
        float s = float(sqrt(double(1 + b2.z - b0.x - b1.y)) * 2);  // 4z
        q = ZelPoint4d{(b0.z + b2.x) / s, (b1.z + b2.y) / s, s / 4, (b1.x - b0.y) / s};
    }
    // Negating all four components gives the same rotation, so only the sign changes.
    return q.w < 0 ? ZelPoint4d_multiply(q, -1) : q;
}

// 4x4 matrices.

void ZelTransform_multiplyMatrices4x4(const float *a, const float *b, float *out)
{
    // The result is built in a local array and copied at the end, so out may alias a or b. Writing
    // into out directly would overwrite inputs that are still needed.
    float result[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            result[4 * i + j] = a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j] + a[4 * i + 2] * b[8 + j] + a[4 * i + 3] * b[12 + j];
    memcpy(out, result, sizeof result);
}

void ZelTransform_invertMatrix4x4(const float *m, float *out)
{
    // The three products give out = S·S·Q·T: translate by the negated translation, then apply Q,
    // then the inverse scale twice. For an input R·S, Q is its transposed 3x3, S·Rᵀ, so the whole
    // is S⁻¹·Rᵀ·T(-t).
    float T[16];
    ZelTransform_getMatrix(ZelTransform_makeEuler(ZelPoint3d{-m[12], -m[13], -m[14]}, ZelPoint3d{0, 0, 0},
                                                  ZelPoint3d{1, 1, 1}),
                           T);
    float Q[16] = {m[0], m[4], m[8], 0, m[1], m[5], m[9], 0, m[2], m[6], m[10], 0, 0, 0, 0, 1};
    ZelPoint3d length = ZelTransform_getMatrix4x4Scale(m);
    // A zero-length column gives 1/0 = infinity, which the next loop turns into 0.
    float s[3] = {1 / length.x, 1 / length.y, 1 / length.z};
    for (float &v : s)
        if (!std::isfinite(v))
            v = 0;
    float S[16];
    ZelTransform_getMatrix(ZelTransform_makeEuler(ZelPoint3d{0, 0, 0}, ZelPoint3d{0, 0, 0}, ZelPoint3d{s[0], s[1], s[2]}),
                           S);
    // Q still carries the scale once, so the inverse scale enters twice.
    ZelTransform_multiplyMatrices4x4(T, Q, out);
    ZelTransform_multiplyMatrices4x4(out, S, out);
    ZelTransform_multiplyMatrices4x4(out, S, out);
}

void ZelTransform_copyMatrix4x4(const float *matrix, float *out)
{
    // memmove is used, so out may overlap matrix.
    memmove(out, matrix, 16 * sizeof(float));
}

ZelPoint3d ZelTransform_getMatrix4x4Scale(const float *m)
{
    float lengths[3];
    for (int c = 0; c < 3; ++c)
    {
        const float *column = m + 4 * c;
        // Each scale is the length of a column, so it is never negative. A column (0, -2, 0) gives
        // 2.
        lengths[c] = float(sqrt(double(column[0] * column[0] + column[1] * column[1] + column[2] * column[2])));
    }
    return ZelPoint3d{lengths[0], lengths[1], lengths[2]};
}

ZelPoint3d ZelTransform_getMatrix4x4Translation(const float *m)
{
    return ZelPoint3d{m[12], m[13], m[14]};
}

ZelPoint3d ZelTransform_transformPoint(const float *m, ZelPoint3d p)
{
    // The point's w is taken as 1 and the bottom row is ignored, so the matrix is treated as
    // affine.
    return ZelPoint3d{m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                      m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

ZelRectangle ZelTransform_transformRectangle(const float *matrix, ZelRectangle rectangle)
{
    // All four corners are transformed because a rotation can make any of them the extreme. For
    // example, a 2 by 2 square at the origin turned 45° has bounds of about 2.83 by 2.83.
    double cx = rectangle.center.x, cy = rectangle.center.y;
    double halfW = double(rectangle.size.x) / 2, halfH = double(rectangle.size.y) / 2;
    const ZelPoint3d corners[4] = {
        {float(cx - halfW), float(cy + halfH), 0},
        {float(cx + halfW), float(cy + halfH), 0},
        {float(cx - halfW), float(cy - halfH), 0},
        {float(cx + halfW), float(cy - halfH), 0},
    };
    float minX = FLT_MAX, maxX = -FLT_MAX, minY = FLT_MAX, maxY = -FLT_MAX;
    for (int i = 0; i < 4; ++i)
    {
        ZelPoint3d p = ZelTransform_transformPoint(matrix, corners[i]);
        // The i == 0 tests seed every bound from the first corner, so the FLT_MAX starting values
        // never remain.
        if (i == 0 || p.x < minX)
            minX = p.x;
        if (i == 0 || p.x > maxX)
            maxX = p.x;
        if (i == 0 || p.y < minY)
            minY = p.y;
        if (i == 0 || p.y > maxY)
            maxY = p.y;
    }
    // Centre and size are computed in double, so adding or subtracting extreme floats cannot
    // overflow before rounding back.
    return ZelRectangle_make(float((double(minX) + maxX) / 2), float((double(minY) + maxY) / 2),
                             float(double(maxX) - minX), float(double(maxY) - minY));
}

void ZelTransform_getBillboardMatrix(int64_t imageWidth, int64_t imageHeight, double imageScaleFactor,
                                     bool preservePhysicalSize, double translationX, double translationY,
                                     int64_t viewportWidth, int64_t viewportHeight, double backingScaleFactor,
                                     ZelPoint2d firstVertex, float *billboardMatrix)
{
    float *m = billboardMatrix;
    // With preservePhysicalSize set, a 200-pixel image with scale factor 2 on a backing scale of 1
    // gives factor 0.5, so the image is drawn 100 pixels wide.
    double factor = preservePhysicalSize ? backingScaleFactor / imageScaleFactor : 1;
    int64_t width = truncateToInteger(double(imageWidth) * factor);
    int64_t height = truncateToInteger(double(imageHeight) * factor);

    ZelTransform_getMatrix(ZelTransform_makeIdentity(), m);
    // A non-positive viewport width leaves nothing to divide by. The mesh gets zero x and y scale,
    // and only the translation is set.
    if (viewportWidth <= 0)
    {
        m[0] = 0;
        m[5] = 0;
        m[12] = float(translationX);
        m[13] = float(translationY);
        return;
    }

    double W = double(viewportWidth);
    double divisor = double(float(viewportWidth));
    // Clip space spans 2 across the viewport, so an image 100 wide in a 400-wide viewport gives
    // m[0] = 0.5. m[5] scales that by height over width, which works out to 2·height /
    // viewportWidth.
    m[0] = float(2.0 * double(width) / W);
    m[5] = float(height) * m[0] / float(width);
    // The translation is mapped from -1..1 to pixels, floored to a whole pixel and mapped back.
    // For example, translationX 0 in a 401-wide viewport gives floor(200.5) = 200, and 2·200/401 -
    // 1 ≈ -0.0025.
    m[12] = float(2.0 * floor(W * (translationX + 1) / 2) / divisor - 1);
    m[13] = float(2.0 * floor(W * (translationY + 1) / 2) / divisor - 1);

    // A pixel spans 2/W in clip units, so pixel is half a pixel. When the first vertex sits at
    // -0.5 and the size is odd, the edges fall on half pixels, and this shift moves them onto
    // whole ones.
    double pixel = 1.0 / W;
    if (ZelReal_areEqual(firstVertex.x, -0.5) && width % 2 != 0)
        adjust(m[12], pixel);
    if (ZelReal_areEqual(firstVertex.y, -0.5) && height % 2 != 0)
        adjust(m[13], -pixel);
    // Each odd viewport dimension nudges the y translation half a pixel, in opposite directions,
    // so a viewport odd in both cancels out.
    if (viewportWidth % 2 != 0)
        adjust(m[13], pixel);
    if (viewportHeight % 2 != 0)
        adjust(m[13], -pixel);
}

// Type-module operations.

ZelTransform ZelTransform_makeFromJson(struct json_object *js)
{
    // Starting from identity means a non-object input, including the "identity" string that
    // getJson writes, reads back as the identity.
    ZelTransform t = ZelTransform_makeIdentity();
    if (!json_object_is_type(js, json_type_object))
        return t;
    json_object *member = nullptr;
    // A target member takes precedence and returns early. translation becomes the position, up
    // defaults to +y, and the scale and rotation members are ignored.
    if (json_object_object_get_ex(js, "target", &member))
    {
        ZelPoint3d target = readPoint3d(member);
        ZelPoint3d position{0, 0, 0}, up{0, 1, 0};
        if (json_object_object_get_ex(js, "translation", &member))
            position = readPoint3d(member);
        if (json_object_object_get_ex(js, "upDirection", &member))
            up = readPoint3d(member);
        return ZelTransform_makeFromTarget(position, target, up);
    }
    // A rotation without "scale" keeps the unit scale, as a transform without rotation does.
    const ZelPoint3d zero{0, 0, 0}, unit{1, 1, 1};
    // quaternionRotation wins when both rotation members appear. translation and scale are applied
    // afterwards and replace the zero and unit defaults.
    if (json_object_object_get_ex(js, "quaternionRotation", &member))
    {
        float q[4];
        readArray(member, q, 4);
        t = ZelTransform_makeQuaternion(zero, ZelPoint4d{q[0], q[1], q[2], q[3]}, unit);
    }
    else if (json_object_object_get_ex(js, "eulerRotation", &member))
        t = ZelTransform_makeEuler(zero, readPoint3d(member), unit);
    if (json_object_object_get_ex(js, "translation", &member))
        t.translation = readPoint3d(member);
    if (json_object_object_get_ex(js, "scale", &member))
        t.scale = readPoint3d(member);
    return t;
}

struct json_object *ZelTransform_getJson(ZelTransform t)
{
    if (ZelTransform_isIdentity(t))
        return json_object_new_string("identity");
    json_object *js = json_object_new_object();
    json_object_object_add(js, "translation", arrayOf({t.translation.x, t.translation.y, t.translation.z}));
    // Only the kind's own rotation members are written, matching what makeFromJson reads. A
    // targeted transform omits scale because makeFromTarget always uses unit scale.
    if (t.type == ZelTransformTypeQuaternion)
        json_object_object_add(js, "quaternionRotation",
                               arrayOf({t.quaternionRotation.x, t.quaternionRotation.y, t.quaternionRotation.z,
                                        t.quaternionRotation.w}));
    else if (t.type == ZelTransformTypeEuler)
        json_object_object_add(js, "eulerRotation", arrayOf({t.eulerRotation.x, t.eulerRotation.y, t.eulerRotation.z}));
    else
    {
        json_object_object_add(js, "target", arrayOf({t.target.x, t.target.y, t.target.z}));
        json_object_object_add(js, "upDirection", arrayOf({t.upDirection.x, t.upDirection.y, t.upDirection.z}));
    }
    if (t.type != ZelTransformTypeTargeted)
        json_object_object_add(js, "scale", arrayOf({t.scale.x, t.scale.y, t.scale.z}));
    return js;
}

char *ZelTransform_getSummary(ZelTransform t)
{
    if (ZelTransform_isIdentity(t))
        return ZelText_format("Identity transform (no change)");
    if (t.type == ZelTransformTypeTargeted)
        return ZelText_format("<div>Position (%g, %g, %g)</div>\n<div>Target (%g, %g, %g)</div>\n<div>Up (%g, %g, %g)</div>",
                              double(t.translation.x), double(t.translation.y), double(t.translation.z),
                              double(t.target.x), double(t.target.y), double(t.target.z), double(t.upDirection.x),
                              double(t.upDirection.y), double(t.upDirection.z));
    char *rotation;
    if (t.type == ZelTransformTypeQuaternion)
        rotation = ZelText_format("(%g, %g, %g, %g) Quaternion", double(t.quaternionRotation.x),
                                  double(t.quaternionRotation.y), double(t.quaternionRotation.z),
                                  double(t.quaternionRotation.w));
    else
    {
        // This is 180/π rounded to a float, used to show the Euler angles in degrees.
        const float degreesPerRadian = 57.29578f;
        rotation = ZelText_format("(%g\u00b0, %g\u00b0, %g\u00b0) Euler", double(t.eulerRotation.x * degreesPerRadian),
                                  double(t.eulerRotation.y * degreesPerRadian), double(t.eulerRotation.z * degreesPerRadian));
    }
    char *summary = ZelText_format(
        "<div>Translation (%g, %g, %g)</div>\n<div>Rotation %s</div>\n<div>Scale (%g, %g, %g)</div>",
        double(t.translation.x), double(t.translation.y), double(t.translation.z), rotation, double(t.scale.x),
        double(t.scale.y), double(t.scale.z));
    // The rotation text has already been copied into the summary, so it is freed here. The
    // returned summary belongs to the caller.
    free(rotation);
    return summary;
}

char *ZelTransform_getString(ZelTransform value)
{
    return ZEL_TYPE_GET_STRING(ZelTransform, value);
}
