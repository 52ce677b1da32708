#pragma once
// Loading images from URLs: the bytes are fetched (a "data:" URL or a local file), decoded with
// FreeImage in whatever format it reads, brought into one of six pixel layouts (8-bit intensity,
// BGR or premultiplied BGRA; float intensity, RGB or premultiplied RGBA), and uploaded as a
// texture. A file name whose stem ends in "@2x" ... "@9x" sets the image's scale factor.
#include "type/ZelImage.h"
#include "type/ZelText.h"

/// A new image, or NULL: at once for a NULL or empty url, and with a logged reason when the URL
/// cannot be fetched or decoded.
ZelImage ZelImage_get(ZelText url);

/// The scale factor that the URL's file name carries: the digit N of a stem ending in "@Nx" with N
/// from 1 to 9, else 1.
float ZelImage_getScaleFactor(ZelText url);
