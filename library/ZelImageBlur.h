#pragma once
// Blurring images on the GPU: separable two-pass blurs with a gaussian, linear or box profile, a
// one-pass disc (bokeh) blur, a one-pass directional blur and a one-pass radial or zoom blur. Each
// can be scaled locally by a mask image (its lightness) and can grow the image so that the blur
// spreads past its edges. The profile is a table of weights handed to the shader as an n × 1
// float image.
//
//     ZelImageBlur blur = ZelImageBlur_make();
//     ZelRetain(blur);
//     ZelImage soft = ZelImageBlur_blur(blur, image, nullptr, ZelImageBlur_Gaussian, false, 4, 1);
//     ZelRelease(blur);
//
// A blur object keeps the uniforms of the call in progress in its shaders: one object serves one
// call at a time (make one per call, or per thread).
#include <cstdint>

#include "floor/heap/ZelHeap.h"
#include "type/ZelImage.h"
#include "type/ZelPoint2d.h"
#include "type/ZelReal.h"

/// The blur's two shaders ("Blur Shader" and "Disc Blur Shader"); a heap value.
typedef struct _ZelImageBlur *ZelImageBlur;

/// Blur shapes.
enum ZelImageBlur_Shape : int64_t
{
    ZelImageBlur_Gaussian = 0,
    ZelImageBlur_Linear = 1,
    ZelImageBlur_Box = 2,
    ZelImageBlur_Disc = 3,
};

/// Radial-blur dispersion: around the centre, or (any other value) toward and away from it.
enum : int64_t
{
    ZelImageBlur_Radial = 1,
    ZelImageBlur_Zoom = 0,
};

/// A new blur object (no reference yet).
ZelImageBlur ZelImageBlur_make(void);

// For every blur: a NULL image gives NULL; a radius below 0.0001 gives the image itself; the
// radius is in points (times the image's scale factor in pixels); `quality` below 1 takes every
// (1 / quality)-th weight, adding per-pixel jitter below 0.75 to hide the gaps; with
// `expandBounds` the image grows by the blur's reach on every side and the result is transparent
// around it. The result has the image's colour depth and wrap mode.

/// Blurs in both directions (the disc in one pass).
ZelImage ZelImageBlur_blur(ZelImageBlur blur, ZelImage image, ZelImage mask, int64_t shape, bool expandBounds,
                           ZelReal radius, ZelReal quality);
/// Blurs along a direction, `angle` degrees counterclockwise from the x axis, to both sides when
/// `symmetric`, else to one.
ZelImage ZelImageBlur_blurDirectionally(ZelImageBlur blur, ZelImage image, ZelImage mask, int64_t shape,
                                        bool symmetric, bool expandBounds, ZelReal radius, ZelReal quality,
                                        ZelReal angle);
/// Blurs around a centre (Zel coordinates of the image; dispersion ZelImageBlur_Radial) or toward
/// and away from it (a zoom); symmetry 0 outward only, 1 inward only, 2 both.
ZelImage ZelImageBlur_blurRadially(ZelImageBlur blur, ZelImage image, ZelImage mask, int64_t shape,
                                   int64_t dispersion, int64_t symmetry, ZelPoint2d center, ZelReal radius,
                                   ZelReal quality, bool expandBounds);

/// The weight table of a shape for a radius in pixels: a new n × 1 GL_LUMINANCE image at 32 bits
/// per channel, weight 0 (the centre) first, n at most 16384. Gaussian: the share of a normal
/// distribution (sigma 0.6 × radius) over each pixel, up to and including the first at or below
/// 1/2550. Linear: 1 - i / (1.4 × radius + 1). Box and disc: 1, the last the fraction of the
/// radius past a whole pixel (1 when it is whole).
ZelImage ZelImageBlur_calculateWeights(int64_t shape, ZelReal radius);

/// A gaussian blur without mask, not expanding, at quality 1.
ZelImage ZelImage_blur(ZelImage image, ZelReal radius);
