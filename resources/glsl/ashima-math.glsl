// Math helpers for "mainImage" sources: the pieces that gradient-noise and hashing code is
// built from, and a few conveniences. Every name begins with ZelMath_, so a source that brings
// its own helpers of the usual names compiles beside these.

float ZelMath_mod289(float x) { return x - floor(x * (1.0 / 289.0)) * 289.0; }
vec2 ZelMath_mod289(vec2 x) { return x - floor(x * (1.0 / 289.0)) * 289.0; }
vec3 ZelMath_mod289(vec3 x) { return x - floor(x * (1.0 / 289.0)) * 289.0; }
vec4 ZelMath_mod289(vec4 x) { return x - floor(x * (1.0 / 289.0)) * 289.0; }

// A permutation of 0 to 288: (34 x + 1) x mod 289.
float ZelMath_permute(float x) { return ZelMath_mod289(((x * 34.0) + 1.0) * x); }
vec3 ZelMath_permute(vec3 x) { return ZelMath_mod289(((x * 34.0) + 1.0) * x); }
vec4 ZelMath_permute(vec4 x) { return ZelMath_mod289(((x * 34.0) + 1.0) * x); }

// A first-order approximation of 1 / sqrt(r) near r = 0.7.
float ZelMath_taylorInvSqrt(float r) { return 1.79284291400159 - 0.85373472095314 * r; }
vec4 ZelMath_taylorInvSqrt(vec4 r) { return 1.79284291400159 - 0.85373472095314 * r; }

// The quintic fade curve 6t^5 - 15t^4 + 10t^3.
vec2 ZelMath_fade(vec2 t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }
vec3 ZelMath_fade(vec3 t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

float ZelMath_saturate(float x) { return clamp(x, 0.0, 1.0); }
vec3 ZelMath_saturate(vec3 x) { return clamp(x, 0.0, 1.0); }

// x taken from [a0, a1] to [b0, b1], linearly, not clamped.
float ZelMath_remap(float x, float a0, float a1, float b0, float b1) { return b0 + (x - a0) * (b1 - b0) / (a1 - a0); }

// A pseudo-random number in [0, 1) from a 2D position.
float ZelMath_hash(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453); }
