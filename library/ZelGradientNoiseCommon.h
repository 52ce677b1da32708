#pragma once
// Gradient noise: Perlin's improved noise and simplex noise in one to four dimensions. Pure
// functions of their coordinates: no state, no allocation, any thread.
#include <cstdint>

#include "type/ZelReal.h"

/// The reference permutation of 0 to 255 of Perlin's improved noise, stored twice in a row
/// so that no lattice index needs wrapping.
extern const uint8_t ZelGradientNoise_perm[512];

ZelReal ZelGradientNoise_perlin_ZelReal_ZelReal(ZelReal x);
ZelReal ZelGradientNoise_simplex_ZelReal_ZelReal(ZelReal x);

// The noises of 2D, 3D and 4D points, over the points' components (a point's single-precision
// components widened to double; four-dimensional simplex noise works in single precision).
ZelReal ZelGradientNoise_perlin2(double x, double y);
ZelReal ZelGradientNoise_perlin3(double x, double y, double z);
ZelReal ZelGradientNoise_perlin4(double x, double y, double z, double w);
ZelReal ZelGradientNoise_simplex2(double x, double y);
ZelReal ZelGradientNoise_simplex3(double x, double y, double z);
ZelReal ZelGradientNoise_simplex4(float x, float y, float z, float w);
