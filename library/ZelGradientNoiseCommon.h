#pragma once
// Gradient noise: Perlin's improved noise and simplex noise in one to four dimensions, of a
// real or a point, with a real or a 2-, 3- or 4-component result:
// ZelGradientNoise_<perlin|simplex>_<input>_<result>. Pure functions: no state, no
// allocation, any thread.
#include <cstdint>

#include "type/ZelPoint2d.h"
#include "type/ZelPoint3d.h"
#include "type/ZelPoint4d.h"
#include "type/ZelReal.h"

/// The reference permutation of 0 to 255 of Perlin's improved noise, stored twice in a row
/// so that no lattice index needs wrapping.
extern const uint8_t ZelGradientNoise_perm[512];

#define ZEL_GRADIENT_NOISE_DECLARE(kind, Input)                                 \
    ZelReal ZelGradientNoise_##kind##_##Input##_ZelReal(Input value);           \
    ZelPoint2d ZelGradientNoise_##kind##_##Input##_ZelPoint2d(Input value);     \
    ZelPoint3d ZelGradientNoise_##kind##_##Input##_ZelPoint3d(Input value);     \
    ZelPoint4d ZelGradientNoise_##kind##_##Input##_ZelPoint4d(Input value);

ZEL_GRADIENT_NOISE_DECLARE(perlin, ZelReal)
ZEL_GRADIENT_NOISE_DECLARE(perlin, ZelPoint2d)
ZEL_GRADIENT_NOISE_DECLARE(perlin, ZelPoint3d)
ZEL_GRADIENT_NOISE_DECLARE(perlin, ZelPoint4d)
ZEL_GRADIENT_NOISE_DECLARE(simplex, ZelReal)
ZEL_GRADIENT_NOISE_DECLARE(simplex, ZelPoint2d)
ZEL_GRADIENT_NOISE_DECLARE(simplex, ZelPoint3d)
ZEL_GRADIENT_NOISE_DECLARE(simplex, ZelPoint4d)

#undef ZEL_GRADIENT_NOISE_DECLARE
