/*
 * Checks the gradient noise functions: the shared permutation table, exact zeros on integer
 * lattice points, Perlin's period of 256 on each axis, continuity and bounds along long walks and
 * across cell boundaries, and how vector-valued results are built from scalar calls. Each scalar
 * function is wrapped in a Kind that reads its coordinates from a double array, so one loop can
 * run over all eight Perlin and simplex variants. Tests choose variants by the first letter of the
 * name and by the dimension count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <vector>

#include "library/ZelGradientNoiseCommon.h"

namespace {

using Noise = std::function<double(const double *)>;

// One function under test. dimensions is how many leading entries of the point array it reads. The
// first letter of name ('p' or 's') is what the tests filter on.
struct Kind
{
    const char *name;
    int dimensions;
    Noise noise;
};

// Each narrows the leading coordinates to float, so every noise function sees single-precision
// points.
ZelPoint2d p2(const double *p) { return ZelPoint2d_make(float(p[0]), float(p[1])); }
ZelPoint3d p3(const double *p) { return ZelPoint3d_make(float(p[0]), float(p[1]), float(p[2])); }
ZelPoint4d p4(const double *p) { return ZelPoint4d_make(float(p[0]), float(p[1]), float(p[2]), float(p[3])); }

const std::vector<Kind> &kinds()
{
    // Built once on the first call and shared by every test. The four-entry arrays the tests pass
    // cover the largest dimension.
    static const std::vector<Kind> all = {
        {"perlin1", 1, [](const double *p) { return ZelGradientNoise_perlin_ZelReal_ZelReal(p[0]); }},
        {"perlin2", 2, [](const double *p) { return ZelGradientNoise_perlin_ZelPoint2d_ZelReal(p2(p)); }},
        {"perlin3", 3, [](const double *p) { return ZelGradientNoise_perlin_ZelPoint3d_ZelReal(p3(p)); }},
        {"perlin4", 4, [](const double *p) { return ZelGradientNoise_perlin_ZelPoint4d_ZelReal(p4(p)); }},
        {"simplex1", 1, [](const double *p) { return ZelGradientNoise_simplex_ZelReal_ZelReal(p[0]); }},
        {"simplex2", 2, [](const double *p) { return ZelGradientNoise_simplex_ZelPoint2d_ZelReal(p2(p)); }},
        {"simplex3", 3, [](const double *p) { return ZelGradientNoise_simplex_ZelPoint3d_ZelReal(p3(p)); }},
        {"simplex4", 4, [](const double *p) { return ZelGradientNoise_simplex_ZelPoint4d_ZelReal(p4(p)); }},
    };
    return all;
}

/// Reproducible sample coordinates, negative and beyond one period included.
std::vector<double> samples(int count)
{
    std::vector<double> v;
    // A fixed seed and a 32-bit linear congruential step, wrapping mod 2^32, repeat the same
    // sequence on every run. The first state is 12345 × 1664525 + 1013904223 mod 2^32 = 87628868,
    // and (87628868 / 2^32 − 0.5) × 1100 ≈ −527.6; all values fall in [−550, 550).
    uint32_t state = 12345;
    for (int i = 0; i < count; ++i)
    {
        state = state * 1664525u + 1013904223u;
        v.push_back((double(state) / 4294967296.0 - 0.5) * 1100);
    }
    return v;
}

}  // namespace

TEST(GradientNoise, PermutationTable)
{
    const uint8_t *perm = ZelGradientNoise_perm;
    EXPECT_EQ(std::vector<int>(perm, perm + 6), (std::vector<int>{151, 160, 137, 91, 90, 15}));
    // Sorting the first 256 entries must give exactly 0…255, so each byte value appears once. The
    // last check requires the next 256 entries to repeat them.
    std::vector<int> sorted(perm, perm + 256);
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> identity(256);
    std::iota(identity.begin(), identity.end(), 0);
    EXPECT_EQ(sorted, identity);
    EXPECT_TRUE(std::equal(perm, perm + 256, perm + 256));
}

TEST(GradientNoise, ZeroOnTheLattice)
{
    for (const Kind &kind : kinds())
    {
        if (kind.name[0] == 's' && kind.dimensions > 1)
            continue;  // simplex lattices are skewed
        for (double p : {-300.0, -1.0, 0.0, 3.0, 255.0, 256.0, 1000.0})
        {
            // All four coordinates are integers, and p reaches past ±256, so negative cells and
            // wrapped lattice indices are covered. Lower-dimensional kinds ignore the trailing
            // entries.
            double point[4] = {p, p + 1, p + 2, p - 7};
            // Exact equality: at a lattice point every gradient contribution must vanish, not just
            // be small.
            EXPECT_EQ(kind.noise(point), 0) << kind.name << " at " << p;
        }
    }
}

TEST(GradientNoise, PerlinRepeatsEvery256)
{
    std::vector<double> s = samples(64);
    for (const Kind &kind : kinds())
    {
        if (kind.name[0] != 'p')
            continue;
        for (int axis = 0; axis < kind.dimensions; ++axis)
            for (size_t i = 0; i + 4 <= s.size(); i += 4)
            {
                // Multiples of 1/64 stay exact in single precision after adding 256.
                double p[4] = {std::round(s[i]) / 64, std::round(s[i + 1]) / 64, std::round(s[i + 2]) / 64, std::round(s[i + 3]) / 64};
                double q[4] = {p[0], p[1], p[2], p[3]};
                // Shifting one axis at a time checks each coordinate's wrap on its own. The 64
                // samples give 16 points per axis.
                q[axis] += 256;
                // For example, 300/64 = 4.6875 becomes 260.6875, still exact in float, so any
                // difference comes from the noise and not from rounding.
                EXPECT_NEAR(kind.noise(p), kind.noise(q), 1e-9) << kind.name << " axis " << axis;
            }
    }
}

// A wrong corner, hash or blend shows as a jump somewhere along a long walk through many
// cells; a lattice index outside the table shows under the address sanitizer.
TEST(GradientNoise, ContinuousAndBoundedAlongLines)
{
    const double step = 1e-3;
    // Two directions times two starts give four walks per kind. The second start sits near or past
    // ±256, so its walks also cross the wrap of the lattice indices.
    const double directions[][4] = {{0.5773, 0.4142, -0.7071, 0.3183}, {-0.2718, 0.8660, 0.1414, -0.6931}};
    const double starts[][4] = {{-3.3, 1.7, 5.1, -8.9}, {250.1, -260.7, 120.3, 7.7}};
    for (const Kind &kind : kinds())
    {
        double largestStep = 0, largest = 0;
        for (const double *direction : directions)
            for (const double *start : starts)
            {
                double p[4] = {start[0], start[1], start[2], start[3]};
                double previous = kind.noise(p);
                // 40000 steps of 1e-3 move a coordinate up to about 0.8660 × 40 ≈ 35 units, across
                // many cells.
                for (int i = 0; i < 40000; ++i)
                {
                    for (int c = 0; c < 4; ++c)
                        p[c] += step * direction[c];
                    double v = kind.noise(p);
                    // ASSERT stops at the first non-finite value instead of reporting thousands of
                    // failures.
                    ASSERT_TRUE(std::isfinite(v)) << kind.name;
                    largestStep = std::max(largestStep, std::fabs(v - previous));
                    largest = std::max(largest, std::fabs(v));
                    previous = v;
                }
            }
        // A jump between neighbouring samples of 0.01 or more, ten times the per-coordinate step,
        // counts as a discontinuity. The lower bound on largest catches a function that stays near
        // zero everywhere.
        EXPECT_LT(largestStep, 10 * step) << kind.name;
        EXPECT_LT(largest, 1.5) << kind.name;
        EXPECT_GT(largest, 0.1) << kind.name;
    }
}

TEST(GradientNoise, ContinuousAcrossCellBoundaries)
{
    for (const Kind &kind : kinds())
        for (int axis = 0; axis < kind.dimensions; ++axis)
            for (double boundary : {-1.0, 1.0, 17.0})
            {
                double below[4] = {0.3, 0.6, 0.2, 0.7}, above[4] = {0.3, 0.6, 0.2, 0.7};
                // The two points straddle the integer boundary by 1e-6 on each side (1e-4 for
                // simplex4) and may differ by at most 1e-2.
                below[axis] = boundary - (kind.name == std::string("simplex4") ? 1e-4 : 1e-6);
                above[axis] = boundary + (kind.name == std::string("simplex4") ? 1e-4 : 1e-6);
                EXPECT_NEAR(kind.noise(below), kind.noise(above), 1e-2) << kind.name << " axis " << axis;
            }
}

TEST(GradientNoise, VectorResults)
{
    const double x = 0.37;
    // Vector components are floats, so each scalar double result is cast to float before the exact
    // comparison.
    ZelPoint2d fromReal = ZelGradientNoise_perlin_ZelReal_ZelPoint2d(x);
    EXPECT_EQ(fromReal.x, float(ZelGradientNoise_perlin_ZelReal_ZelReal(x)));
    EXPECT_EQ(fromReal.y, float(ZelGradientNoise_perlin_ZelReal_ZelReal(x + 1)));
    ZelPoint4d fourFromReal = ZelGradientNoise_simplex_ZelReal_ZelPoint4d(x);
    // The 4-D simplex result from a real starts one below x: its x component is noise(x − 1) and w
    // is noise(x + 2).
    EXPECT_EQ(fourFromReal.x, float(ZelGradientNoise_simplex_ZelReal_ZelReal(x - 1)));
    EXPECT_EQ(fourFromReal.w, float(ZelGradientNoise_simplex_ZelReal_ZelReal(x + 2)));

    ZelPoint3d p = ZelPoint3d_make(0.25f, 1.5f, -2.75f);
    ZelPoint2d fromPoint = ZelGradientNoise_simplex_ZelPoint3d_ZelPoint2d(p);
    EXPECT_EQ(fromPoint.x, float(ZelGradientNoise_simplex_ZelPoint3d_ZelReal(p)));
    EXPECT_EQ(fromPoint.y, float(ZelGradientNoise_simplex_ZelPoint3d_ZelReal(ZelPoint3d_make(-0.25f, -1.5f, 2.75f))));
    ZelPoint3d threeFromPoint = ZelGradientNoise_perlin_ZelPoint3d_ZelPoint3d(p);
    // Component x is noise at p − (1, 1, 1): (0.25, 1.5, −2.75) gives (−0.75, 0.5, −3.75).
    // Component z is noise at p + (1, 1, 1).
    EXPECT_EQ(threeFromPoint.x, float(ZelGradientNoise_perlin_ZelPoint3d_ZelReal(ZelPoint3d_make(-0.75f, 0.5f, -3.75f))));
    EXPECT_EQ(threeFromPoint.z, float(ZelGradientNoise_perlin_ZelPoint3d_ZelReal(ZelPoint3d_make(1.25f, 2.5f, -1.75f))));

    ZelPoint4d q = ZelPoint4d_make(0.5f, 0.25f, 0.75f, 0.125f);
    EXPECT_EQ(ZelGradientNoise_perlin_ZelPoint4d_ZelPoint4d(q).y, float(ZelGradientNoise_perlin_ZelPoint4d_ZelReal(q)));
}
