/*
 * Google Test checks for the 3D and 2D transform types. They cover reading JSON with a fallback to
 * identity, writing JSON that reads back, identity tests with tolerances, targeted transforms and
 * their rotation readers, Euler and quaternion conversions, composition, 4x4 matrix inversion,
 * rectangle bounds, billboard matrices and summary text. The anonymous-namespace helpers build
 * points, compare points and 4x4 matrices within a tolerance, and turn returned strings into
 * std::string through ZelTest_take. Each TEST stands alone: a transform is built from a maker or
 * from JSON, then read back through getters or getMatrix and compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GeometryTestSupport.h"
#include "type/ZelTransform.h"
#include "type/ZelTransform2d.h"

namespace {

// Kept as a float so angle checks such as EXPECT_FLOAT_EQ(angles.y, -pi / 2) compare at the
// library's single precision.
const float pi = float(M_PI);

ZelPoint3d p3(float x, float y, float z)
{
    return ZelPoint3d_make(x, y, z);
}

::testing::AssertionResult nearPoint(ZelPoint3d p, float x, float y, float z, float tolerance = 1e-5f)
{
    // Every coordinate must be within the tolerance; a tolerance of 0 demands exact equality, used
    // where a reader should store values unchanged.
    if (std::fabs(p.x - x) <= tolerance && std::fabs(p.y - y) <= tolerance && std::fabs(p.z - z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << p.x << ", " << p.y << ", " << p.z << ") is not near (" << x << ", " << y
                                         << ", " << z << ")";
}

::testing::AssertionResult nearMatrix(const float *a, const float *b, float tolerance = 1e-5f)
{
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tolerance))
            return ::testing::AssertionFailure() << "element " << i << ": " << a[i] << " != " << b[i];
    return ::testing::AssertionSuccess();
}

// Column-major 4x4 identity; being symmetric, it reads the same in either order.
const float identityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

std::string stringOf(ZelTransform t)
{
    return ZelTest_take(ZelTransform_getString(t));
}

ZelTransform read(const char *json)
{
    // Callers pass nullptr to stand for absent JSON, as the identity loops do.
    return readJsonText(json, ZelTransform_makeFromJson);
}

}  // namespace

TEST(Transform, ReadsJson)
{
    // A null input, the string "identity", an empty object, a bare number and an array all fall
    // back to identity and write back as "identity".
    for (const char *json : {(const char *)nullptr, "\"identity\"", "{}", "3", "[1, 2]"})
        EXPECT_EQ(stringOf(read(json)), "\"identity\"") << (json ? json : "(absent)");

    // A rotation without "scale" keeps the unit scale.
    ZelTransform t = read("{\"eulerRotation\": [0, 0, 1.5707964]}");
    EXPECT_EQ(t.type, ZelTransformTypeEuler);
    EXPECT_TRUE(nearPoint(t.scale, 1, 1, 1, 0));
    // About 1.5707964 radians about z is a quarter turn, so +x lands on +y.
    EXPECT_TRUE(nearPoint(ZelTransform_transform_ZelPoint3d(t, p3(1, 0, 0)), 0, 1, 0));
    t = read("{\"quaternionRotation\": [0, 0, 0.70710677, 0.70710677], \"translation\": [1, 2, 3]}");
    EXPECT_TRUE(nearPoint(t.scale, 1, 1, 1, 0));
    // The quaternion is a quarter turn about z: (1, 0, 0) turns to (0, 1, 0), then the translation
    // adds (1, 2, 3) to give (1, 3, 3), so rotation applies before translation.
    EXPECT_TRUE(nearPoint(ZelTransform_transform_ZelPoint3d(t, p3(1, 0, 0)), 1, 3, 3));

    // A translation alone still reads as an Euler transform, with zero angles and unit scale.
    t = read("{\"translation\": [1, 2, 3]}");
    EXPECT_EQ(t.type, ZelTransformTypeEuler);
    EXPECT_TRUE(nearPoint(t.translation, 1, 2, 3, 0));
    EXPECT_TRUE(nearPoint(t.scale, 1, 1, 1, 0));
    EXPECT_TRUE(nearPoint(t.eulerRotation, 0, 0, 0, 0));

    // The targeted form ignores "scale", defaults the position to the origin and up to +y; a
    // target straight down -z leaves the 3x3 rotation at identity (entries 0, 4, 8 are the
    // diagonal).
    t = read("{\"target\": [0, 0, -5], \"scale\": [2, 2, 2]}");
    EXPECT_EQ(t.type, ZelTransformTypeTargeted);
    EXPECT_TRUE(nearPoint(t.scale, 1, 1, 1, 0));
    EXPECT_TRUE(nearPoint(t.translation, 0, 0, 0, 0));
    EXPECT_TRUE(nearPoint(t.upDirection, 0, 1, 0, 0));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(t.rotation[i], i % 4 == 0 ? 1 : 0) << i;

    // With both rotations given, the quaternion wins; (0, 0, 0, 2) is stored normalized, so w is
    // exactly 1.
    t = read("{\"quaternionRotation\": [0, 0, 0, 2], \"eulerRotation\": [1, 1, 1]}");
    EXPECT_EQ(t.type, ZelTransformTypeQuaternion);
    EXPECT_EQ(t.quaternionRotation.w, 1);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(t.rotation[i], i % 4 == 0 ? 1 : 0) << i;

    // A translation that is not an array falls back to zero, while a short scale array keeps its
    // one value and leaves the missing components at 0 rather than 1.
    t = read("{\"translation\": 7, \"scale\": [2]}");
    EXPECT_TRUE(nearPoint(t.translation, 0, 0, 0, 0));
    EXPECT_TRUE(nearPoint(t.scale, 2, 0, 0, 0));
}

TEST(Transform, WritesJsonThatReadsBack)
{
    EXPECT_EQ(stringOf(ZelTransform_makeIdentity()), "\"identity\"");

    // The y component 1e-8 is written as 0.0, while z keeps the full double expansion of the float
    // 2e-7.
    ZelTransform euler = ZelTransform_makeEuler(p3(1, 1e-8f, 2e-7f), p3(0.5, 0, 0), p3(2, 2, 2));
    std::string text = stringOf(euler);
    EXPECT_EQ(text, "{\"translation\":[1.0,0.0,2.0000000233721948e-07],\"eulerRotation\":[0.5,0.0,0.0],\"scale\":[2.0,2.0,2.0]}");
    ZelTransform back = read(text.c_str());
    EXPECT_EQ(back.type, ZelTransformTypeEuler);
    EXPECT_TRUE(nearPoint(back.eulerRotation, 0.5, 0, 0, 0));
    EXPECT_TRUE(nearPoint(back.scale, 2, 2, 2, 0));

    // The quaternion (0, 1, 0, 1) is written normalized, so y starts 0.7071067; the read-back is
    // compared through matrices because components may differ by rounding.
    ZelTransform quaternion = ZelTransform_makeQuaternion(p3(0, 0, 1), ZelPoint4d_make(0, 1, 0, 1), p3(1, 1, 1));
    text = stringOf(quaternion);
    EXPECT_EQ(text.find("{\"translation\":[0.0,0.0,1.0],\"quaternionRotation\":[0.0,0.7071067"), 0u) << text;
    back = read(text.c_str());
    EXPECT_EQ(back.type, ZelTransformTypeQuaternion);
    float a[16], b[16];
    ZelTransform_getMatrix(quaternion, a);
    ZelTransform_getMatrix(back, b);
    EXPECT_TRUE(nearMatrix(a, b));

    ZelTransform targeted = ZelTransform_makeFromTarget(p3(0, 0, 5), p3(1, 0, 0), p3(0, 1, 0));
    text = stringOf(targeted);
    EXPECT_EQ(text, "{\"translation\":[0.0,0.0,5.0],\"target\":[1.0,0.0,0.0],\"upDirection\":[0.0,1.0,0.0]}");
    back = read(text.c_str());
    ZelTransform_getMatrix(targeted, a);
    ZelTransform_getMatrix(back, b);
    // Zero tolerance: a targeted transform stores position, target and up, so the matrix rebuilt
    // after reading is identical.
    EXPECT_TRUE(nearMatrix(a, b, 0));
}

TEST(Transform, IdentityTests)
{
    struct Case
    {
        const char *what;
        ZelTransform transform;
        bool identity;
    } cases[] = {
        {"translation 0.000005", ZelTransform_makeEuler(p3(0.000005f, 0, 0), p3(0, 0, 0), p3(1, 1, 1)), true},
        {"translation 0.00001", ZelTransform_makeEuler(p3(0, 0.00001f, 0), p3(0, 0, 0), p3(1, 1, 1)), false},
        {"scale 1.00002", ZelTransform_makeEuler(p3(0, 0, 0), p3(0, 0, 0), p3(1, 1, 1.00002f)), false},
        {"a full turn", ZelTransform_makeEuler(p3(0, 0, 0), p3(0, 0, 2 * pi), p3(1, 1, 1)), false},
        {"quaternion (0, 0, 0, -1)", ZelTransform_makeQuaternion(p3(0, 0, 0), ZelPoint4d_make(0, 0, 0, -1), p3(1, 1, 1)),
         true},
        {"quaternion about x", ZelTransform_makeQuaternion(p3(0, 0, 0), ZelPoint4d_make(1, 0, 0, 1), p3(1, 1, 1)), false},
        {"looking down -z", ZelTransform_makeFromTarget(p3(0, 0, 0), p3(0, 0, -5), p3(0, 1, 0)), true},
        {"looking down -z from above", ZelTransform_makeFromTarget(p3(0, 0, 0), p3(0, 0, -5), p3(0, 3, 0.5)), true},
        // Looking along +x is a quarter turn about y, whatever the up direction.
        {"looking along +x", ZelTransform_makeFromTarget(p3(0, 0, 0), p3(1, 0, 0), p3(0, 1, 0)), false},
        {"looking along +x, z up", ZelTransform_makeFromTarget(p3(0, 0, 0), p3(1, 0, 0), p3(0, 0, 1)), false},
        {"looking down -z, upside down", ZelTransform_makeFromTarget(p3(0, 0, 0), p3(0, 0, -1), p3(0, -1, 0)), false},
        {"target at the position", ZelTransform_makeFromTarget(p3(0, 0, 0), p3(0, 0, 0), p3(0, 1, 0)), false},
    };
    for (const auto &c : cases)
    {
        // The identity sentence must appear as the summary exactly when isIdentity is true.
        EXPECT_EQ(ZelTransform_isIdentity(c.transform), c.identity) << c.what;
        std::string summary = ZelTest_take(ZelTransform_getSummary(c.transform));
        EXPECT_EQ(summary == "Identity transform (no change)", c.identity) << c.what << ": " << summary;
    }
}

TEST(Transform, TargetedTransformsKeepTheirRotationThroughJson)
{
    // Seen from the origin, a target on +x turns the object a quarter turn about y.
    ZelTransform t = ZelTransform_makeFromTarget(p3(0, 0, 0), p3(1, 0, 0), p3(0, 1, 0));
    ZelTransform back = read(stringOf(t).c_str());
    EXPECT_EQ(back.type, ZelTransformTypeTargeted);
    // The default view direction -z is carried onto +x, toward the target, after the round trip.
    EXPECT_TRUE(nearPoint(ZelTransform_transform_ZelPoint3d(back, p3(0, 0, -1)), 1, 0, 0));
    EXPECT_EQ(ZelTest_take(ZelTransform_getSummary(t)),
              "<div>Position (0, 0, 0)</div>\n<div>Target (1, 0, 0)</div>\n<div>Up (0, 1, 0)</div>");
}

TEST(Transform, ReadersOfATargetedTransformFollowItsRotation)
{
    // Looking down -z with -x up is a quarter turn about z.
    ZelTransform t = ZelTransform_makeFromTarget(p3(0, 0, 0), p3(0, 0, -1), p3(-1, 0, 0));
    // The direction reader gives the image of +x (identity gives exactly +x); a quarter turn about
    // z sends it to +y.
    EXPECT_TRUE(nearPoint(ZelTransform_getDirection(t), 0, 1, 0));
    EXPECT_TRUE(nearPoint(ZelTransform_getEuler(t), 0, 0, pi / 2));
    ZelPoint4d q = ZelTransform_getQuaternion(t);
    // For a quarter turn about z, z and w are sin and cos of pi/4, both sqrt(0.5).
    EXPECT_NEAR(q.z, std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(q.w, std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(ZelTransform_get2d(t).rotation, M_PI / 2, 1e-6);

    // Seen from the origin, a target on +x: the x axis turns to +z.
    t = ZelTransform_makeFromTarget(p3(0, 0, 0), p3(1, 0, 0), p3(0, 1, 0));
    // The rotation is -pi/2 about y: R_y(θ) sends +x to (cos θ, 0, -sin θ), which is (0, 0, 1) for
    // θ = -pi/2.
    EXPECT_TRUE(nearPoint(ZelTransform_getDirection(t), 0, 0, 1));
    ZelPoint3d angles = ZelTransform_getEuler(t);
    EXPECT_FLOAT_EQ(angles.y, -pi / 2);
    // Rebuilding from the Euler reader, and from the quaternion reader below, must reproduce the
    // same 3x3 rotation.
    ZelTransform fromEuler = ZelTransform_makeEuler(p3(0, 0, 0), angles, p3(1, 1, 1));
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(fromEuler.rotation[i], t.rotation[i], 1e-6) << i;
    ZelTransform fromQuaternion = ZelTransform_makeQuaternion(p3(0, 0, 0), ZelTransform_getQuaternion(t), p3(1, 1, 1));
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(fromQuaternion.rotation[i], t.rotation[i], 1e-6) << i;

    // A half turn: looking along +z.
    t = ZelTransform_makeFromTarget(p3(0, 0, 0), p3(0, 0, 1), p3(0, 1, 0));
    // Looking along +z is a half turn about y, which sends +x to -x.
    EXPECT_TRUE(nearPoint(ZelTransform_getDirection(t), -1, 0, 0));
    fromEuler = ZelTransform_makeEuler(p3(0, 0, 0), ZelTransform_getEuler(t), p3(1, 1, 1));
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(fromEuler.rotation[i], t.rotation[i], 1e-6) << i;
}

TEST(Transform, DirectionAndEulerReaders)
{
    EXPECT_TRUE(nearPoint(ZelTransform_getDirection(ZelTransform_makeIdentity()), 1, 0, 0, 0));
    // Translation and a scale of 3 do not affect the direction, which stays unit length.
    EXPECT_TRUE(nearPoint(ZelTransform_getDirection(ZelTransform_makeEuler(p3(5, 5, 5), p3(0, 0, pi / 2), p3(3, 3, 3))), 0, 1, 0));
    EXPECT_TRUE(nearPoint(ZelTransform_getDirection(ZelTransform_makeEuler(p3(0, 0, 0), p3(0, pi / 2, 0), p3(1, 1, 1))), 0, 0, -1));

    ZelPoint3d angles = p3(0.3f, -0.4f, 1.2f);
    // quaternionFromEuler and makeEuler must agree on the rotation, and getEuler must recover
    // angles inside its range.
    ZelTransform q = ZelTransform_makeQuaternion(p3(0, 0, 0), ZelTransform_quaternionFromEuler(angles), p3(1, 1, 1));
    ZelTransform e = ZelTransform_makeEuler(p3(0, 0, 0), angles, p3(1, 1, 1));
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(q.rotation[i], e.rotation[i], 1e-6) << i;
    EXPECT_TRUE(nearPoint(ZelTransform_getEuler(q), 0.3f, -0.4f, 1.2f));

    // 2(wy - xz) slightly above 1 in single precision: clamped, not not-a-number.
    ZelPoint3d pole = ZelTransform_eulerFromQuaternion(ZelPoint4d_make(0, 0.70710683f, 0, 0.70710683f));
    EXPECT_FLOAT_EQ(pole.y, pi / 2);

    // get2d keeps x and y of translation and scale and takes the angle about z as the rotation,
    // here exactly 0.5.
    ZelTransform2d flat = ZelTransform_get2d(ZelTransform_makeEuler(p3(1, 2, 3), p3(0, 0, 0.5), p3(4, 5, 6)));
    EXPECT_EQ(flat.translation.x, 1);
    EXPECT_EQ(flat.scale.y, 5);
    EXPECT_EQ(flat.rotation, 0.5);
}

TEST(Transform, QuaternionFromBasisHandlesHalfTurns)
{
    // Half turns about an axis give a quaternion with w = cos(pi/2) = 0, and the angles near pi
    // give w near 0; the basis conversion must stay finite and exact there.
    const ZelPoint3d cases[] = {
        p3(0, 0, 0),       p3(0.3f, -0.4f, 1.2f), p3(0, 0, pi),      p3(pi, 0, 0),           p3(0, pi, 0),
        p3(pi, 0, pi / 2), p3(0, 3.1f, 0),        p3(2.9f, 0.1f, 3), p3(pi / 2, pi / 2, pi), p3(3, -3, 3),
    };
    for (ZelPoint3d angles : cases)
    {
        float r[9];
        ZelTransform_rotationMatrixFromEuler(angles, r);
        // The basis is the rows of the rotation matrix.
        const ZelPoint3d rows[3] = {p3(r[0], r[3], r[6]), p3(r[1], r[4], r[7]), p3(r[2], r[5], r[8])};
        ZelPoint4d q = ZelTransform_quaternionFromBasis(rows);
        // ASSERT ends the whole test on the first NaN, so later cases are not run after it.
        ASSERT_FALSE(std::isnan(q.x) || std::isnan(q.y) || std::isnan(q.z) || std::isnan(q.w))
            << angles.x << ", " << angles.y << ", " << angles.z;
        float fromQuaternion[9];
        ZelTransform_rotationMatrixFromQuaternion(q, fromQuaternion);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(fromQuaternion[i], r[i], 2e-6) << angles.x << ", " << angles.y << ", " << angles.z << " @" << i;
    }
}

TEST(Transform, CompositeAndDecomposition)
{
    ZelTransform a = ZelTransform_makeEuler(p3(1, -2, 3), p3(0.3f, 0.2f, -1), p3(2, 0.5, 1));
    ZelTransform b = ZelTransform_makeEuler(p3(0, 1, 0), p3(0, 0, pi / 2), p3(1, 1, 1));
    // Compositing two Euler transforms yields a quaternion transform.
    ZelTransform ab = ZelTransform_composite(a, b);
    EXPECT_EQ(ab.type, ZelTransformTypeQuaternion);
    // composite(a, b) applies a first and then b; 1e-4 allows for float error with translations up
    // to 3 and scale 2.
    ZelPoint3d viaBoth = ZelTransform_transform_ZelPoint3d(b, ZelTransform_transform_ZelPoint3d(a, p3(1, 2, 3)));
    ZelPoint3d viaComposite = ZelTransform_transform_ZelPoint3d(ab, p3(1, 2, 3));
    EXPECT_TRUE(nearPoint(viaComposite, viaBoth.x, viaBoth.y, viaBoth.z, 1e-4f));

    float ma[16], m[16];
    ZelTransform_getMatrix(a, ma);
    // Compositing with identity, and rebuilding from a's matrix with its uneven scale (2, 0.5, 1),
    // must both leave the matrix unchanged.
    ZelTransform_getMatrix(ZelTransform_composite(a, ZelTransform_makeIdentity()), m);
    EXPECT_TRUE(nearMatrix(m, ma));
    ZelTransform_getMatrix(ZelTransform_makeFromMatrix4x4(ma), m);
    EXPECT_TRUE(nearMatrix(m, ma));

    // The matrix is translation · rotation · scale, column-major.
    ZelTransform_getMatrix(ZelTransform_makeEuler(p3(7, 8, 9), p3(0, 0, 0), p3(2, 3, 4)), m);
    // Scale sits on the diagonal and the translation (7, 8, 9) in elements 12 to 14.
    const float expected[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 7, 8, 9, 1};
    EXPECT_TRUE(nearMatrix(m, expected, 0));

    // a applies first: scale by 2, then move by (1, 0, 0); also in place.
    float scale[16], move[16], out[16];
    ZelTransform_getMatrix(ZelTransform_makeEuler(p3(0, 0, 0), p3(0, 0, 0), p3(2, 2, 2)), scale);
    ZelTransform_getMatrix(ZelTransform_makeEuler(p3(1, 0, 0), p3(0, 0, 0), p3(1, 1, 1)), move);
    // multiplyMatrices4x4(scale, move, out) applies scale first: (1, 0, 0) becomes (2, 0, 0) and
    // then (3, 0, 0).
    ZelTransform_multiplyMatrices4x4(scale, move, out);
    EXPECT_TRUE(nearPoint(ZelTransform_transformPoint(out, p3(1, 0, 0)), 3, 0, 0, 0));
    // The output may alias the second input and still give the same product.
    ZelTransform_multiplyMatrices4x4(scale, move, move);
    EXPECT_TRUE(nearMatrix(move, out, 0));
}

TEST(Transform, InverseTimesMatrixIsTheIdentity)
{
    const ZelTransform cases[] = {
        ZelTransform_makeEuler(p3(1, -2, 3), p3(0.3f, 0.2f, -1), p3(2, 0.5, 1)),
        ZelTransform_makeEuler(p3(0, 0, 0), p3(pi, 0, 0), p3(1, 1, 1)),
        ZelTransform_makeQuaternion(p3(-4, 0, 9), ZelPoint4d_make(1, 2, 3, 4), p3(0.1f, 10, 3)),
        ZelTransform_makeFromTarget(p3(1, 2, 3), p3(-1, 0, 4), p3(0, 1, 0)),
    };
    for (const ZelTransform &t : cases)
    {
        float m[16], inverse[16], product[16];
        ZelTransform_getMatrix(t, m);
        ZelTransform_invertMatrix4x4(m, inverse);
        ZelTransform_multiplyMatrices4x4(m, inverse, product);
        EXPECT_TRUE(nearMatrix(product, identityMatrix, 2e-5f));
    }

    // A zero scale inverts to a zero row, not to not-a-number.
    float m[16], inverse[16];
    // In column-major order the y row is elements 1, 5, 9, 13, all expected exactly 0; the x row
    // inverts scale 2 to 0.5 and translation 1 to -1/2 = -0.5.
    ZelTransform_getMatrix(ZelTransform_makeEuler(p3(1, 2, 3), p3(0, 0, 0), p3(2, 0, 1)), m);
    ZelTransform_invertMatrix4x4(m, inverse);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(inverse[4 * c + 1], 0) << c;
    EXPECT_FLOAT_EQ(inverse[0], 0.5);
    EXPECT_FLOAT_EQ(inverse[12], -0.5);
}

TEST(Transform, RectangleBounds)
{
    float m[16];
    // A 2x2 square centred at the origin, turned 45 degrees, has bounds 2·sqrt(2) ≈ 2.828427 on
    // each side.
    ZelTransform_getMatrix(ZelTransform_makeEuler(p3(0, 0, 0), p3(0, 0, pi / 4), p3(1, 1, 1)), m);
    ZelRectangle r = ZelTransform_transformRectangle(m, ZelRectangle_make(0, 0, 2, 2));
    EXPECT_NEAR(r.center.x, 0, 1e-6);
    EXPECT_NEAR(r.center.y, 0, 1e-6);
    EXPECT_NEAR(r.size.x, 2.828427, 1e-5);
    EXPECT_NEAR(r.size.y, 2.828427, 1e-5);

    // Centre (1, 1) scaled by (2, -1) is (2, -1), then moved by (1, 2) to (3, 1); sizes are 2·2 =
    // 4 and |-1·4| = 4, so a negative scale still gives a positive size.
    ZelTransform_getMatrix(ZelTransform_makeEuler(p3(1, 2, 0), p3(0, 0, 0), p3(2, -1, 1)), m);
    r = ZelTransform_transformRectangle(m, ZelRectangle_make(1, 1, 2, 4));
    EXPECT_EQ(r.center.x, 3);
    EXPECT_EQ(r.center.y, 1);
    EXPECT_EQ(r.size.x, 4);
    EXPECT_EQ(r.size.y, 4);
}

TEST(Transform, BillboardMatrix)
{
    struct Case
    {
        const char *what;
        int64_t imageWidth, imageHeight;
        double imageScale;
        bool preserve;
        double x, y;
        int64_t viewportWidth, viewportHeight;
        double backingScale;
        ZelPoint2d first;
        float e0, e5, e12, e13;
    } cases[] = {
        {"100 x 50 in 200 x 100", 100, 50, 1, false, 0, 0, 200, 100, 1, {-0.5, -0.5}, 1, 0.5, 0, 0},
        {"an odd width", 101, 50, 1, false, 0, 0, 200, 100, 1, {-0.5, -0.5}, 1.01f, 0.5, 0.005f, 0},
        {"an odd width, not centred", 101, 50, 1, false, 0, 0, 200, 100, 1, {0, 0}, 1.01f, 0.5, 0, 0},
        {"an odd height", 100, 51, 1, false, 0, 0, 200, 100, 1, {-0.5, -0.5}, 1, 0.51f, 0, -0.005f},
        {"physical size (25 pixels high, odd)", 100, 50, 2, true, 0, 0, 200, 100, 1, {-0.5, -0.5}, 0.5, 0.25, 0, -0.005f},
        {"snapped to a pixel", 100, 50, 1, false, 0.0123, -0.5, 200, 100, 1, {-0.5, -0.5}, 1, 0.5, 0.01f, -0.5},
        {"an odd viewport", 100, 50, 1, false, 0, 0, 201, 101, 1, {-0.5, -0.5}, 200 / 201.f, 0.5f * 200 / 201.f,
         float(2 * 100 / 201. - 1), float(2 * 100 / 201. - 1)},
        {"no viewport", 100, 50, 1, false, 0.25, -0.75, 0, 100, 1, {-0.5, -0.5}, 0, 0, 0.25, -0.75},
    };
    for (const auto &c : cases)
    {
        float m[16];
        ZelTransform_getBillboardMatrix(c.imageWidth, c.imageHeight, c.imageScale, c.preserve, c.x, c.y, c.viewportWidth,
                                        c.viewportHeight, c.backingScale, c.first, m);
        EXPECT_FLOAT_EQ(m[0], c.e0) << c.what;
        EXPECT_FLOAT_EQ(m[5], c.e5) << c.what;
        EXPECT_NEAR(m[12], c.e12, 1e-7) << c.what;
        EXPECT_NEAR(m[13], c.e13, 1e-7) << c.what;
        // Depth and w stay 1 and there is no shear.
        EXPECT_EQ(m[10], 1) << c.what;
        EXPECT_EQ(m[15], 1) << c.what;
        EXPECT_EQ(m[1], 0) << c.what;
    }
}

TEST(Transform, Summaries)
{
    EXPECT_EQ(ZelTest_take(ZelTransform_getSummary(ZelTransform_makeIdentity())), "Identity transform (no change)");
    // Euler angles are shown in degrees (pi/2 gives 90°), quaternions as raw components.
    EXPECT_EQ(ZelTest_take(ZelTransform_getSummary(ZelTransform_makeEuler(p3(1, 2, 3), p3(0, 0, pi / 2), p3(1, 1, 2)))),
              "<div>Translation (1, 2, 3)</div>\n<div>Rotation (0\u00b0, 0\u00b0, 90\u00b0) Euler</div>\n<div>Scale (1, 1, 2)</div>");
    EXPECT_EQ(ZelTest_take(ZelTransform_getSummary(
                  ZelTransform_makeQuaternion(p3(0, 0, 0), ZelPoint4d_make(0, 0, 1, 0), p3(1, 1, 1)))),
              "<div>Translation (0, 0, 0)</div>\n<div>Rotation (0, 0, 1, 0) Quaternion</div>\n<div>Scale (1, 1, 1)</div>");
}

TEST(Transform2d, IdentityJsonAndSummary)
{
    // The 2D reader falls back to identity on the same inputs; its summary is lower-case.
    for (const char *json : {(const char *)nullptr, "\"identity\"", "{}"})
    {
        ZelTransform2d t = readJsonText(json, ZelTransform2d_makeFromJson);
        EXPECT_TRUE(ZelTransform2d_isIdentity(t)) << (json ? json : "(absent)");
        EXPECT_EQ(ZelTest_take(ZelTransform2d_getString(t)), "\"identity\"");
        EXPECT_EQ(ZelTest_take(ZelTransform2d_getSummary(t)), "identity transform (no change)");
    }
    // As in 3D, a full turn is not identity but a rotation of 0.000005 is.
    EXPECT_FALSE(ZelTransform2d_isIdentity(ZelTransform2d_make(ZelPoint2d_make(0, 0), 2 * M_PI, ZelPoint2d_make(1, 1))));
    EXPECT_TRUE(ZelTransform2d_isIdentity(ZelTransform2d_make(ZelPoint2d_make(0, 0), 0.000005, ZelPoint2d_make(1, 1))));

    // Rotation alone keeps its exact double value, unit scale and zero translation.
    ZelTransform2d t = readJsonText("{\"rotation\": 1.5707963267948966}", ZelTransform2d_makeFromJson);
    EXPECT_EQ(t.rotation, 1.5707963267948966);
    EXPECT_EQ(t.scale.x, 1);
    EXPECT_EQ(t.scale.y, 1);
    EXPECT_EQ(t.translation.x, 0);

    ZelTransform2d turned = ZelTransform2d_make(ZelPoint2d_make(1, 2), 1.5707963267948966, ZelPoint2d_make(1, 1));
    EXPECT_EQ(ZelTest_take(ZelTransform2d_getSummary(turned)),
              "<div>translation (1, 2)</div>\n<div>rotation 90\u00b0</div>\n<div>scale (1, 1)</div>");

    // Unlike the 3D case, 2D writes the tiny 1e-8f in full, and it reads back exactly equal.
    ZelTransform2d tiny = ZelTransform2d_make(ZelPoint2d_make(1e-8f, 0), 0, ZelPoint2d_make(2, 1));
    std::string text = ZelTest_take(ZelTransform2d_getString(tiny));
    EXPECT_EQ(text, "{\"translation\":[9.9999999392252903e-09,0.0],\"rotation\":0.0,\"scale\":[2.0,1.0]}");
    ZelTransform2d back = readJsonText(text.c_str(), ZelTransform2d_makeFromJson);
    EXPECT_EQ(back.translation.x, 1e-8f);
    EXPECT_EQ(back.scale.x, 2);
}

TEST(Transform2d, TransformsPoints)
{
    ZelTransform2d t = ZelTransform2d_make(ZelPoint2d_make(1, 0), M_PI / 2, ZelPoint2d_make(1, 1));
    // A quarter turn sends (1, 0) to (0, 1), then the translation (1, 0) gives (1, 1).
    ZelPoint2d p = ZelTransform2d_transform_ZelPoint2d(t, ZelPoint2d_make(1, 0));
    EXPECT_NEAR(p.x, 1, 1e-6);
    EXPECT_NEAR(p.y, 1, 1e-6);
    ZelTransform2d scaled = ZelTransform2d_make(ZelPoint2d_make(0, 0), M_PI / 2, ZelPoint2d_make(2, 3));
    // Scale comes before rotation: (1, 1) scaled by (2, 3) is (2, 3), and the quarter turn (x, y)
    // → (-y, x) gives (-3, 2); z passes through unchanged.
    ZelPoint3d q = ZelTransform2d_transform_ZelPoint3d(scaled, ZelPoint3d_make(1, 1, 7));
    EXPECT_NEAR(q.x, -3, 1e-6);
    EXPECT_NEAR(q.y, 2, 1e-6);
    EXPECT_EQ(q.z, 7);
}
