// The vocabulary that every math expression sees beyond muParser's own. Angles are in
// degrees: functions that take an angle read degrees and inverse functions give degrees.
#include <muParser.h>

#include <cmath>

#include "library/ZelGradientNoiseCommon.h"
#include "library/ZelMathExpressionParser.h"

namespace {

// Degrees to radians and back, as these decimal constants (not quotients of pi).
constexpr double D = 0.0174532925;
// D and R are rounded decimals, so a round trip is only close: 90 * D is 1.570796325, and that
// times R is about 89.9999998, not exactly 90.
constexpr double R = 57.2957795;

double deg2rad(double x) { return x * D; }
double rad2deg(double x) { return x * R; }
double sinInDegrees(double x) { return std::sin(x * D); }
double cosInDegrees(double x) { return std::cos(x * D); }
double tanInDegrees(double x) { return std::tan(x * D); }
double asinInDegrees(double x) { return std::asin(x) * R; }
double acosInDegrees(double x) { return std::acos(x) * R; }
double atanInDegrees(double x) { return std::atan(x) * R; }
double atan2InDegrees(double y, double x) { return std::atan2(y, x) * R; }
double sinhInDegrees(double x) { return std::sinh(x * D); }
double coshInDegrees(double x) { return std::cosh(x * D); }
double tanhInDegrees(double x) { return std::tanh(x * D); }
double asinhInDegrees(double x) { return std::asinh(x) * R; }
double acoshInDegrees(double x) { return std::acosh(x) * R; }
double atanhInDegrees(double x) { return std::atanh(x) * R; }
// Halves go up, not away from zero: 2.5 gives 3 but -2.5 gives floor(-2.0) = -2.
double muparser_rint(double x) { return std::floor(x + 0.5); }
// Measured from the floor, so the result stays in [0, 1) for negatives too: fract(-1.25) = -1.25 -
// (-2) = 0.75.
double fract(double x) { return x - std::floor(x); }
// std::fmod keeps the sign of the dividend, so -7 % 3 gives -1 rather than 2.
double remainderOf(double a, double b) { return std::fmod(a, b); }
double floorOf(double x) { return std::floor(x); }
double ceilOf(double x) { return std::ceil(x); }
double truncOf(double x) { return std::trunc(x); }

// Raises x to low first, then lowers it to high, so high wins when the bounds are crossed:
// clamp(5, 10, 2) takes t = 10, then gives 2.
double clamp(double x, double low, double high)
{
    double t = low < x ? x : low;
    return t < high ? t : high;
}

double step(double edge, double x)
{
    // Exactly at the edge counts as reached: step(1, 1) is 1.
    return x < edge ? 0 : 1;
}

// The cubic 3t^2 - 2t^3 of x's clamped position between the edges: edges 0 and 2 with x = 1 give t
// = 0.5 and a result of 0.5. With equal edges and x on them, t is NaN; both clamps then settle it
// to 0.
double smoothstep(double edge0, double edge1, double x)
{
    double t = (x - edge0) / (edge1 - edge0);
    t = 0 < t ? t : 0;
    t = t < 1 ? t : 1;
    return t * t * (3 - 2 * t);
}

// Outside [0, 1], t extrapolates instead of clamping: mix(2, 4, 1.5) = 6 + (-0.5) * 2 = 5.
double mix(double a, double b, double t)
{
    return b * t + (1 - t) * a;
}

double randomBetween(double low, double high)
{
    return ZelReal_random(low, high);
}

// The noises of points made from the arguments, each taken to single precision.
double perlin2d(double x, double y) { return ZelGradientNoise_perlin_ZelPoint2d_ZelReal(ZelPoint2d_make(float(x), float(y))); }
double perlin3d(double x, double y, double z)
{
    return ZelGradientNoise_perlin_ZelPoint3d_ZelReal(ZelPoint3d_make(float(x), float(y), float(z)));
}
double perlin4d(double x, double y, double z, double w)
{
    return ZelGradientNoise_perlin_ZelPoint4d_ZelReal(ZelPoint4d_make(float(x), float(y), float(z), float(w)));
}
double simplex2d(double x, double y) { return ZelGradientNoise_simplex_ZelPoint2d_ZelReal(ZelPoint2d_make(float(x), float(y))); }
double simplex3d(double x, double y, double z)
{
    return ZelGradientNoise_simplex_ZelPoint3d_ZelReal(ZelPoint3d_make(float(x), float(y), float(z)));
}
double simplex4d(double x, double y, double z, double w)
{
    return ZelGradientNoise_simplex_ZelPoint4d_ZelReal(ZelPoint4d_make(float(x), float(y), float(z), float(w)));
}

}  // namespace

void ZelMathExpressionParser_defineStandardLibrary(mu::ParserBase &parser)
{
    // The same decimal value under both spellings, so expressions may write either.
    parser.DefineConst("pi", 3.14159265359);
    parser.DefineConst("PI", 3.14159265359);
    // Left-associative, so 7 % 4 % 2 is (7 % 4) % 2 = 1.
    parser.DefineOprt("%", remainderOf, 6, mu::oaLEFT, true);
    parser.DefineFun("deg2rad", deg2rad);
    parser.DefineFun("rad2deg", rad2deg);
    // Degree-based under the usual names: sin(90) is 1 and asin(1) is about 90.
    parser.DefineFun("sin", sinInDegrees);
    parser.DefineFun("cos", cosInDegrees);
    parser.DefineFun("tan", tanInDegrees);
    parser.DefineFun("asin", asinInDegrees);
    parser.DefineFun("acos", acosInDegrees);
    parser.DefineFun("atan", atanInDegrees);
    parser.DefineFun("atan2", atan2InDegrees);
    parser.DefineFun("sinh", sinhInDegrees);
    parser.DefineFun("cosh", coshInDegrees);
    parser.DefineFun("tanh", tanhInDegrees);
    parser.DefineFun("asinh", asinhInDegrees);
    parser.DefineFun("acosh", acoshInDegrees);
    parser.DefineFun("atanh", atanhInDegrees);
    parser.DefineFun("round", muparser_rint);
    parser.DefineFun("floor", floorOf);
    parser.DefineFun("ceil", ceilOf);
    parser.DefineFun("trunc", truncOf);
    parser.DefineFun("fract", fract);
    parser.DefineFun("clamp", clamp);
    parser.DefineFun("step", step);
    parser.DefineFun("smoothstep", smoothstep);
    parser.DefineFun("mix", mix);
    // Passing false tells muParser not to fold the call as a constant, so each evaluation draws a
    // new number.
    parser.DefineFun("random", randomBetween, false);
    // The one-dimensional noises are registered directly and get the argument in double precision;
    // the 2d to 4d wrappers above first narrow each argument to float.
    parser.DefineFun("perlin1d", ZelGradientNoise_perlin_ZelReal_ZelReal);
    parser.DefineFun("perlin2d", perlin2d);
    parser.DefineFun("perlin3d", perlin3d);
    parser.DefineFun("perlin4d", perlin4d);
    parser.DefineFun("simplex1d", ZelGradientNoise_simplex_ZelReal_ZelReal);
    parser.DefineFun("simplex2d", simplex2d);
    parser.DefineFun("simplex3d", simplex3d);
    parser.DefineFun("simplex4d", simplex4d);
}
