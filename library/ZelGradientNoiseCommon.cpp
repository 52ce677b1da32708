/*
 * Computes Perlin and simplex gradient noise in one to four dimensions from one 512-entry
 * permutation table, and exposes it as functions from a real or a 2D, 3D or 4D point to a real or
 * a point. Perlin noise hashes the corners of the input's unit lattice cell through the table,
 * takes each corner gradient's dot product with the offset to that corner, and blends them with a
 * fade curve. Simplex noise skews the input onto a simplex grid, picks the simplex's corners by
 * ordering the offset's components, and sums a falloff to the fourth power times each corner's
 * gradient, then scales the sum. The overloads perlinOf, simplexOf, plus and partner feed one
 * macro that writes all 32 exported functions.
 */
#include "library/ZelGradientNoiseCommon.h"

#include <cmath>

#include "floor/ZelModule.h"

ZEL_MODULE(ZelGradientNoiseCommon,
           "{\"title\":\"ZelGradientNoiseCommon\",\"dependencies\":[\"ZelReal\",\"ZelPoint2d\",\"ZelPoint3d\","
           "\"ZelPoint4d\"]}")

#define ZEL_PERMUTATION                                                                                              \
    151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, 140, 36, 103, 30, 69, 142, 8, 99, 37, 240, \
        21, 10, 23, 190, 6, 148, 247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32, 57, 177, 33,  \
        88, 237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175, 74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158, \
        231, 83, 111, 229, 122, 60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, 40, 244, 102, 143, 54, 65, 25, 63,  \
        161, 1, 216, 80, 73, 209, 76, 132, 187, 208, 89, 18, 169, 200, 196, 135, 130, 116, 188, 159, 86, 164, 100,    \
        109, 198, 173, 186, 3, 64, 52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, 212, 207, 206, \
        59, 227, 47, 16, 58, 17, 182, 189, 28, 42, 223, 183, 170, 213, 119, 248, 152, 2, 44, 154, 163, 70, 221, 153,  \
        101, 155, 167, 43, 172, 9, 129, 22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104, 218,    \
        246, 97, 228, 251, 34, 242, 193, 238, 210, 144, 12, 191, 179, 162, 241, 81, 51, 145, 235, 249, 14, 239, 107,  \
        49, 192, 214, 31, 181, 199, 106, 157, 184, 84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205,   \
        93, 222, 114, 67, 29, 24, 72, 243, 141, 128, 195, 78, 66, 215, 61, 156, 180

const uint8_t ZelGradientNoise_perm[512] = {ZEL_PERMUTATION, ZEL_PERMUTATION};

namespace {

// The 256 entries appear twice, so index sums up to 511 (a cell of 255 plus a table value of up to
// 255, plus 1) need no further wrapping.
const uint8_t *const perm = ZelGradientNoise_perm;

/// floor(v) as a 32-bit integer; values beyond its range saturate and NaN gives 0.
int32_t floorToInt(double v)
{
    double f = std::floor(v);
    // Only NaN compares unequal to itself; it maps to cell 0.
    if (!(f == f))
        return 0;
    if (f <= -2147483648.0)
        return INT32_MIN;
    if (f >= 2147483647.0)
        return INT32_MAX;
    return int32_t(f);
}

/// The lattice cell of a coordinate: the low 8 bits of its floor.
int cell(double v)
{
    // The mask works on two's complement, so −1.5 floors to −2 and gives cell 254; the noise
    // repeats every 256 units.
    return floorToInt(v) & 255;
}

double fade(double t)
{
    // 6t⁵ − 15t⁴ + 10t³: 0 at t = 0, 1 at t = 1, with zero first and second derivatives at both
    // ends, so blends meet smoothly at cell edges.
    return t * t * t * (t * (t * 6 - 15) + 10);
}

double lerp(double a, double b, double f)
{
    return a + f * (b - a);
}

double grad1d(int h, double x)
{
    // The low 3 bits give a magnitude of 1 to 8 and bit 8 the sign: h = 11 gives 4, negated to −4.
    float g = float((h & 7) + 1);
    if (h & 8)
        g = -g;
    return g * x;
}

double grad2dPerlin(int h, double x, double y)
{
    int hh = h & 15;
    double u = hh < 8 ? x : y;
    // For hh from 8 to 15 other than 12 and 14, v is 0 and only y counts.
    double v = hh < 4 ? y : (hh == 12 || hh == 14 ? x : 0);
    return ((h & 1) ? -u : u) + ((h & 2) ? -v : v);
}

double grad3d(int h, double x, double y, double z)
{
    int hh = h & 15;
    double u = hh < 8 ? x : y;
    // Each hh picks two of the three axes, and bits 1 and 2 flip their signs.
    double v = hh < 4 ? y : (hh == 12 || hh == 14 ? x : z);
    return ((h & 1) ? -u : u) + ((h & 2) ? -v : v);
}

double grad4dPerlin(int h, double x, double y, double z, double w)
{
    int hh = h & 31;
    double a = y, b = z, c = w;
    // Bits 3 and 4 pick which three components enter; values 0 and 3 both keep y, z, w, so x only
    // enters for 1 and 2.
    switch (hh >> 3)
    {
    case 1: a = w; b = x; c = y; break;
    case 2: a = z; b = w; c = x; break;
    default: break;
    }
    // Here a set bit gives the positive term.
    return ((h & 4) ? a : -a) + ((h & 2) ? b : -b) + ((h & 1) ? c : -c);
}

double grad2dSimplex(int h, double x, double y)
{
    int hh = h & 7;
    double u = hh < 4 ? x : y;
    double v = hh < 4 ? y : x;
    // The second chosen axis is weighted by 2, with bit 2 giving its sign.
    return ((h & 1) ? -u : u) + ((h & 2) ? -2.0 : 2.0) * v;
}

float grad4dSimplex(int h, float x, float y, float z, float t)
{
    int hh = h & 31;
    // The thresholds 24, 16 and 8 slide which three of the four components enter: hh below 8 uses
    // x, y, z; 24 and up uses y, z, t.
    float u = hh < 24 ? x : y;
    float v = hh < 16 ? y : z;
    float w = hh < 8 ? z : t;
    return ((h & 1) ? -u : u) + ((h & 2) ? -v : v) + ((h & 4) ? -w : w);
}

/// t⁴ × gradient for a simplex corner, 0 when t is negative.
double contribution(double t, double gradient)
{
    // A negative t means the corner lies outside the falloff radius and adds nothing.
    if (t < 0)
        return 0;
    t *= t;
    return t * t * gradient;
}

double perlin1(double x)
{
    int X = cell(x);
    double f = x - std::floor(x);
    double g0 = grad1d(perm[perm[X]], f);
    double g1 = grad1d(perm[perm[X + 1]], f - 1);
    // The dot products for 1D are bounded by 8 in magnitude at the cell's ends, and the result is
    // scaled by a quarter.
    return 0.25 * lerp(g0, g1, fade(f));
}

double perlin2(double x, double y)
{
    int X = cell(x), Y = cell(y);
    double fx = x - std::floor(x), fy = y - std::floor(y);
    double u = fade(fx), v = fade(fy);
    // A and B are at most 255 + 255 = 510, so A + 1 and B + 1 stay inside the 512-entry table.
    int A = perm[X] + Y, AA = perm[A], AB = perm[A + 1];
    int B = perm[X + 1] + Y, BA = perm[B], BB = perm[B + 1];
    return lerp(lerp(grad2dPerlin(perm[AA], fx, fy), grad2dPerlin(perm[BA], fx - 1, fy), u),
                lerp(grad2dPerlin(perm[AB], fx, fy - 1), grad2dPerlin(perm[BB], fx - 1, fy - 1), u), v);
}

double perlin3(double x, double y, double z)
{
    int X = cell(x), Y = cell(y), Z = cell(z);
    double fx = x - std::floor(x), fy = y - std::floor(y), fz = z - std::floor(z);
    double u = fade(fx), v = fade(fy), w = fade(fz);
    // Z is added to each second-level hash, so AA + 1 through BB + 1 index the far z face of the
    // cube, and every index stays at most 511.
    int A = perm[X] + Y, AA = perm[A] + Z, AB = perm[A + 1] + Z;
    int B = perm[X + 1] + Y, BA = perm[B] + Z, BB = perm[B + 1] + Z;
    return lerp(lerp(lerp(grad3d(perm[AA], fx, fy, fz), grad3d(perm[BA], fx - 1, fy, fz), u),
                     lerp(grad3d(perm[AB], fx, fy - 1, fz), grad3d(perm[BB], fx - 1, fy - 1, fz), u), v),
                lerp(lerp(grad3d(perm[AA + 1], fx, fy, fz - 1), grad3d(perm[BA + 1], fx - 1, fy, fz - 1), u),
                     lerp(grad3d(perm[AB + 1], fx, fy - 1, fz - 1), grad3d(perm[BB + 1], fx - 1, fy - 1, fz - 1), u), v),
                w);
}

double perlin4(double x, double y, double z, double w)
{
    int X = cell(x), Y = cell(y), Z = cell(z), W = cell(w);
    double fx = x - std::floor(x), fy = y - std::floor(y), fz = z - std::floor(z), fw = w - std::floor(w);
    int A = perm[X] + Y, AA = perm[A] + Z, AB = perm[A + 1] + Z;
    int B = perm[X + 1] + Y, BA = perm[B] + Z, BB = perm[B + 1] + Z;
    // The hash of corner (i, j, k) of the 3D cube, extended by W.
    int hash[2][2][2] = {{{perm[AA] + W, perm[AA + 1] + W}, {perm[AB] + W, perm[AB + 1] + W}},
                         {{perm[BA] + W, perm[BA + 1] + W}, {perm[BB] + W, perm[BB + 1] + W}}};
    // All 16 corners of the 4D cell are evaluated first, then folded along x, y, z and w in that
    // order.
    double corner[2][2][2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k)
                for (int l = 0; l < 2; ++l)
                    corner[i][j][k][l] = grad4dPerlin(perm[hash[i][j][k] + l], fx - i, fy - j, fz - k, fw - l);
    double u = fade(fx), v = fade(fy), s = fade(fz), t = fade(fw);
    double alongW[2];
    for (int l = 0; l < 2; ++l)
    {
        double alongZ[2];
        for (int k = 0; k < 2; ++k)
            alongZ[k] = lerp(lerp(corner[0][0][k][l], corner[1][0][k][l], u), lerp(corner[0][1][k][l], corner[1][1][k][l], u), v);
        alongW[l] = lerp(alongZ[0], alongZ[1], s);
    }
    return lerp(alongW[0], alongW[1], t);
}

double simplex1(double x)
{
    int32_t i0 = floorToInt(x);
    // Adds through unsigned, so a floor saturated at INT32_MAX wraps to INT32_MIN instead of
    // overflowing a signed int; the & 255 mask below then gives cell 0.
    int32_t i1 = int32_t(uint32_t(i0) + 1);
    double x0 = x - i0;
    double x1 = x0 - 1;
    float t0 = float(1 - x0 * x0);
    float t1 = float(1 - x1 * x1);
    // The comma expression squares t twice, giving t⁴, the same falloff contribution computes, in
    // single precision.
    double n0 = t0 < 0 ? 0 : (t0 *= t0, t0 * t0) * grad1d(perm[i0 & 255], x0);
    double n1 = t1 < 0 ? 0 : (t1 *= t1, t1 * t1) * grad1d(perm[i1 & 255], x1);
    return 0.395f * (n0 + n1);
}

double simplex2(double x, double y)
{
    const double F2 = 0.366025403, G2 = 0.211324865;
    double s = (x + y) * F2;
    int32_t i = floorToInt(x + s), j = floorToInt(y + s);
    // Adding s to both coordinates skews the input; t, computed from the cell indices, is
    // subtracted back to unskew the cell's origin.
    double t = (double(i) + j) * G2;
    double x0 = x - (i - t), y0 = y - (j - t);
    // x0 > y0 places the point in the lower triangle of the cell, whose middle corner is one step
    // along x; otherwise the step is along y.
    int i1 = x0 > y0 ? 1 : 0, j1 = 1 - i1;
    double x1 = x0 - i1 + G2, y1 = y0 - j1 + G2;
    // 0.42264973 is 2 × G2 to the digits shown, the unskew offset of the far corner (1, 1).
    double x2 = x0 - 1 + 0.42264973, y2 = y0 - 1 + 0.42264973;
    int ii = i & 255, jj = j & 255;
    double n = contribution(0.5 - x0 * x0 - y0 * y0, grad2dSimplex(perm[ii + perm[jj]], x0, y0)) +
               contribution(0.5 - x1 * x1 - y1 * y1, grad2dSimplex(perm[ii + i1 + perm[jj + j1]], x1, y1)) +
               contribution(0.5 - x2 * x2 - y2 * y2, grad2dSimplex(perm[ii + 1 + perm[jj + 1]], x2, y2));
    return 46 * n;
}

double simplex3(double x, double y, double z)
{
    const double F3 = 0.333333333, G3 = 0.166666667;
    const double radius = 0.6f;
    double s = (x + y + z) * F3;
    int32_t i = floorToInt(x + s), j = floorToInt(y + s), k = floorToInt(z + s);
    double t = (double(i) + j + k) * G3;
    double x0 = x - (i - t), y0 = y - (j - t), z0 = z - (k - t);
    int i1, j1, k1, i2, j2, k2;
    // The order of x0, y0, z0 picks the middle two corners: for x0 ≥ y0 ≥ z0 the path steps along
    // x, then y, giving (1, 0, 0) and (1, 1, 0).
    if (x0 >= y0)
    {
        if (y0 >= z0)
            i1 = 1, j1 = 0, k1 = 0, i2 = 1, j2 = 1, k2 = 0;
        else if (x0 >= z0)
            i1 = 1, j1 = 0, k1 = 0, i2 = 1, j2 = 0, k2 = 1;
        else
            i1 = 0, j1 = 0, k1 = 1, i2 = 1, j2 = 0, k2 = 1;
    }
    else
    {
        if (y0 < z0)
            i1 = 0, j1 = 0, k1 = 1, i2 = 0, j2 = 1, k2 = 1;
        else if (x0 < z0)
            i1 = 0, j1 = 1, k1 = 0, i2 = 0, j2 = 1, k2 = 1;
        else
            i1 = 0, j1 = 1, k1 = 0, i2 = 1, j2 = 1, k2 = 0;
    }
    // The added constants are G3, 2 × G3 and 3 × G3 to the digits shown, unskewing the second,
    // third and far corners.
    double x1 = x0 - i1 + 0.166666667, y1 = y0 - j1 + 0.166666667, z1 = z0 - k1 + 0.166666667;
    double x2 = x0 - i2 + 0.333333334, y2 = y0 - j2 + 0.333333334, z2 = z0 - k2 + 0.333333334;
    double x3 = x0 - 1 + 0.500000001, y3 = y0 - 1 + 0.500000001, z3 = z0 - 1 + 0.500000001;
    int ii = i & 255, jj = j & 255, kk = k & 255;
    // Nested lookups stay at most 255 + 1 + 255 = 511.
    auto hash = [&](int a, int b, int c) { return perm[ii + a + perm[jj + b + perm[kk + c]]]; };
    double n = contribution(radius - x0 * x0 - y0 * y0 - z0 * z0, grad3d(hash(0, 0, 0), x0, y0, z0)) +
               contribution(radius - x1 * x1 - y1 * y1 - z1 * z1, grad3d(hash(i1, j1, k1), x1, y1, z1)) +
               contribution(radius - x2 * x2 - y2 * y2 - z2 * z2, grad3d(hash(i2, j2, k2), x2, y2, z2)) +
               contribution(radius - x3 * x3 - y3 * y3 - z3 * z3, grad3d(hash(1, 1, 1), x3, y3, z3));
    return 32 * n;
}

double simplex4(float x, float y, float z, float w)
{
    const float F4 = 0.309016994f, G4 = 0.138196601f;
    float s = (x + y + z + w) * F4;
    int32_t i = floorToInt(x + s), j = floorToInt(y + s), k = floorToInt(z + s), l = floorToInt(w + s);
    // Summed in 64 bits, so four indices near the int32 limits add without overflow.
    float t = float(int64_t(i) + j + k + l) * G4;
    float p0[4] = {x - (float(i) - t), y - (float(j) - t), z - (float(k) - t), w - (float(l) - t)};

    int rank[4] = {0, 0, 0, 0};
    // Each pair raises the rank of its larger component, ties going to the later one, so the ranks
    // are 0 to 3 once each. For p0 = (0.4, 0.1, 0.3, 0.2) they are (3, 0, 2, 1).
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
            ++rank[p0[a] > p0[b] ? a : b];

    int ii = i & 255, jj = j & 255, kk = k & 255, ll = l & 255;
    float sum = 0;
    for (int m = 0; m <= 4; ++m)
    {
        int offset[4];
        for (int c = 0; c < 4; ++c)
            offset[c] = m == 0 ? 0 : (m == 4 ? 1 : (rank[c] >= 4 - m ? 1 : 0));
        float shift = float(m) * G4;
        float p[4];
        for (int c = 0; c < 4; ++c)
            p[c] = p0[c] - float(offset[c]) + shift;
        float tk = 0.6f - p[0] * p[0] - p[1] * p[1] - p[2] * p[2] - p[3] * p[3];
        if (tk < 0)
            continue;
        int h = perm[ii + offset[0] + perm[jj + offset[1] + perm[kk + offset[2] + perm[ll + offset[3]]]]];
        tk *= tk;
        sum += tk * tk * grad4dSimplex(h, p[0], p[1], p[2], p[3]);
    }
    return 27 * sum;
}

// The noise of a real or a point: 2D and 3D points are widened to double; 4D simplex noise
// stays in single precision.
double perlinOf(double x) { return perlin1(x); }
double perlinOf(ZelPoint2d p) { return perlin2(p.x, p.y); }
double perlinOf(ZelPoint3d p) { return perlin3(p.x, p.y, p.z); }
double perlinOf(ZelPoint4d p) { return perlin4(p.x, p.y, p.z, p.w); }
double simplexOf(double x) { return simplex1(x); }
double simplexOf(ZelPoint2d p) { return simplex2(p.x, p.y); }
double simplexOf(ZelPoint3d p) { return simplex3(p.x, p.y, p.z); }
double simplexOf(ZelPoint4d p) { return simplex4(p.x, p.y, p.z, p.w); }

/// The input with k added to every component.
double plus(double x, double k) { return x + k; }
ZelPoint2d plus(ZelPoint2d p, float k) { return ZelPoint2d{p.x + k, p.y + k}; }
ZelPoint3d plus(ZelPoint3d p, float k) { return ZelPoint3d_make(p.x + k, p.y + k, p.z + k); }
ZelPoint4d plus(ZelPoint4d p, float k) { return ZelPoint4d{p.x + k, p.y + k, p.z + k, p.w + k}; }

/// Where the second component of a 2-component result is taken: x + 1 for a real, -p for a
/// point.
double partner(double x) { return x + 1; }
ZelPoint2d partner(ZelPoint2d p) { return ZelPoint2d{-p.x, -p.y}; }
ZelPoint3d partner(ZelPoint3d p) { return ZelPoint3d_make(-p.x, -p.y, -p.z); }
ZelPoint4d partner(ZelPoint4d p) { return ZelPoint4d{-p.x, -p.y, -p.z, -p.w}; }

}  // namespace

#define ZEL_GRADIENT_NOISE_DEFINE(kind, Input)                                                            \
    ZelReal ZelGradientNoise_##kind##_##Input##_ZelReal(Input v) { return kind##Of(v); }                  \
    ZelPoint2d ZelGradientNoise_##kind##_##Input##_ZelPoint2d(Input v)                                    \
    {                                                                                                     \
        return ZelPoint2d{float(kind##Of(v)), float(kind##Of(partner(v)))};                               \
    }                                                                                                     \
    ZelPoint3d ZelGradientNoise_##kind##_##Input##_ZelPoint3d(Input v)                                    \
    {                                                                                                     \
        return ZelPoint3d_make(float(kind##Of(plus(v, -1))), float(kind##Of(v)), float(kind##Of(plus(v, 1)))); \
    }                                                                                                     \
    ZelPoint4d ZelGradientNoise_##kind##_##Input##_ZelPoint4d(Input v)                                    \
    {                                                                                                     \
        return ZelPoint4d{float(kind##Of(plus(v, -1))), float(kind##Of(v)), float(kind##Of(plus(v, 1))),  \
                          float(kind##Of(plus(v, 2)))};                                                   \
    }

// Eight uses of the macro, two kinds by four inputs, give 32 functions.
ZEL_GRADIENT_NOISE_DEFINE(perlin, ZelReal)
ZEL_GRADIENT_NOISE_DEFINE(perlin, ZelPoint2d)
ZEL_GRADIENT_NOISE_DEFINE(perlin, ZelPoint3d)
ZEL_GRADIENT_NOISE_DEFINE(perlin, ZelPoint4d)
ZEL_GRADIENT_NOISE_DEFINE(simplex, ZelReal)
ZEL_GRADIENT_NOISE_DEFINE(simplex, ZelPoint2d)
ZEL_GRADIENT_NOISE_DEFINE(simplex, ZelPoint3d)
ZEL_GRADIENT_NOISE_DEFINE(simplex, ZelPoint4d)
