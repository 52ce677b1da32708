#pragma once
// A reference of the calibration warp, in double precision on the processor: where a pixel's
// light goes from the projector through the mirror to the dome, and the fisheye point of the
// test pattern it shows there, for comparing whole renderings with what the application draws.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "ZelWarpShaderTestSupport.h"

namespace ZelWarpReference {

struct Vec
{
    double x, y, z;
};
inline Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec operator*(Vec a, double k) { return {a.x * k, a.y * k, a.z * k}; }
inline double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec normalize(Vec a) { return a * (1 / std::sqrt(dot(a, a))); }

inline Vec rotateY(Vec p, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    return {p.x * c + p.z * s, p.y, -p.x * s + p.z * c};
}

inline double raySphere(Vec p1, Vec p2, Vec centre, double r, int mode)
{
    const Vec dp = p2 - p1;
    const double a = dot(dp, dp), b = 2 * dot(dp, p1 - centre);
    const double c = dot(centre, centre) + dot(p1, p1) - 2 * dot(centre, p1) - r * r;
    const double bb4ac = b * b - 4 * a * c;
    if ((a > -0.0001 && a < 0.0001) || bb4ac < 0)
        return -1000;
    const double mu1 = (-b + std::sqrt(bb4ac)) / (2 * a), mu2 = (-b - std::sqrt(bb4ac)) / (2 * a);
    return mode == 2 ? std::max(mu1, mu2) : std::min(mu1, mu2);
}

/// The back fade's brightness at x on a dome of radius R.
inline double backFade(int type, double R, double x)
{
    static const double f[] = {1.0, 0.95, 0.9}, d[] = {16.0, 8.0, 4.0};
    if (type < 1 || type > 9)
        return 1;
    return std::clamp((x - f[(type - 1) % 3] * R) / (-R / d[(type - 1) / 3]), 0.0, 1.0);
}

/// Where a pixel's light goes: the mirror and dome points, the fisheye point and the fade.
struct Trace
{
    Vec mirror, reflected, dome;
    double u, v, brightness;
};

/// The pixel whose centre is (fx, fy) in a w x h image, the origin at the bottom left; none
/// where the pixel is black.
inline std::optional<Trace> trace(const ZelWarpShaderParameters &p, double fx, double fy, double w, double h)
{
    const double pi = 3.141592653589793;
    const double tilt = p.projectorTilt * pi / 180, domeTilt = p.domeTilt * pi / 180;
    const double dh = 0.5 / p.throwRatio, dv = h * dh / w;
    const double ux = 2 * fx / w - 1, uy = 2 * fy / h - 1;
    const Vec p0 = normalize(rotateY({double(p.projectorDirection), ux * dh, (uy + p.lensShift) * dv}, tilt));
    const Vec projector{p.projectorX, 0, p.projectorZ}, mirrorCentre{p.mirrorX, 0, p.mirrorZ};
    double mu = raySphere(projector, projector + p0, mirrorCentre, p.mirrorRadius, 1);
    if (mu < 0)
        return std::nullopt;
    Trace t;
    t.mirror = projector + p0 * mu;
    const Vec normal = normalize(t.mirror - mirrorCentre);
    t.reflected = p0 - normal * (2 * dot(p0, normal));
    mu = raySphere(t.mirror, t.mirror + t.reflected, {0, 0, 0}, p.domeRadius, 2);
    if (mu < 0)
        return std::nullopt;
    Vec dome = rotateY(t.mirror + t.reflected * mu, -domeTilt);
    dome.x *= p.domeflip;
    t.dome = dome;
    if (dome.z < p.xycut || dome.x > p.yzcut)
        return std::nullopt;
    const double r = 2 * std::atan2(std::sqrt(dome.x * dome.x + dome.y * dome.y), dome.z) / pi;
    if (r > 1)
        return std::nullopt;
    const double theta = std::atan2(dome.x, dome.y);
    t.u = 0.5 * (1 + r * std::cos(theta));
    t.v = 0.5 * (1 + r * std::sin(theta));
    if (t.u < 0 || t.u > 1 || t.v < 0 || t.v > 1)
        return std::nullopt;
    t.brightness = backFade(p.backfade, p.domeRadius, dome.x);
    return t;
}

/// The parameters in the slot order of the parameter file: projector x, z, tilt, direction,
/// lens shift, throw; dome radius, tilt, back fade, flip; mirror x, z, radius; the two cuts.
inline ZelWarpShaderParameters parametersOfFile(const std::vector<double> &v)
{
    ZelWarpShaderParameters p;
    if (v.size() != 15)
        return p;
    p.projectorX = v[0], p.projectorZ = v[1], p.projectorTilt = v[2], p.projectorDirection = int(v[3]);
    p.lensShift = v[4], p.throwRatio = v[5], p.domeRadius = v[6], p.domeTilt = v[7];
    p.backfade = int(v[8]), p.domeflip = int(v[9]);
    p.mirrorX = v[10], p.mirrorZ = v[11], p.mirrorRadius = v[12], p.xycut = v[13], p.yzcut = v[14];
    return p;
}

/// 8-bit RGBA pixels, top row first.
struct Pixels
{
    int width = 0, height = 0;
    const uint8_t *rgba = nullptr;
};

/// The pattern at (u, v) as a texture with linear filtering reads it, clamped at the edges:
/// v = 0 is the pattern's bottom row.
inline void sample(const Pixels &pattern, double u, double v, double out[4])
{
    const double x = u * pattern.width - 0.5, y = (1 - v) * pattern.height - 0.5;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    for (int c = 0; c < 4; ++c)
        out[c] = 0;
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx)
        {
            const int px = std::clamp(x0 + dx, 0, pattern.width - 1), py = std::clamp(y0 + dy, 0, pattern.height - 1);
            const double weight = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy);
            const uint8_t *texel = pattern.rgba + (size_t(py) * pattern.width + px) * 4;
            for (int c = 0; c < 4; ++c)
                out[c] += weight * texel[c];
        }
}

/// The warped image of `pattern` for `p`, width x height pixels, 8-bit RGBA, top row first.
inline std::vector<uint8_t> render(const ZelWarpShaderParameters &p, const Pixels &pattern, int width, int height)
{
    std::vector<uint8_t> image(size_t(width) * height * 4, 0);
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x)
        {
            uint8_t *out = &image[(size_t(row) * width + x) * 4];
            out[3] = 255;
            std::optional<Trace> t = trace(p, x + 0.5, height - row - 0.5, width, height);
            if (!t)
                continue;
            double colour[4];
            sample(pattern, t->u, t->v, colour);
            for (int c = 0; c < 3; ++c)
                out[c] = uint8_t(std::lround(std::clamp(colour[c] * t->brightness, 0.0, 255.0)));
            out[3] = uint8_t(std::lround(colour[3]));
        }
    return image;
}

}  // namespace ZelWarpReference
