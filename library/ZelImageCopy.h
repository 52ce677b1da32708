#pragma once
// Images drawn by the image renderer: colour images and copies. They live beside the renderer
// and image loading, above the image type itself.
#include "type/ZelColor.h"
#include "type/ZelImage.h"

/// A new image of one colour, drawn at 8 bits per channel (with an alpha channel when the colour
/// is translucent). NULL for a zero size.
ZelImage ZelImage_makeColorImage(ZelColor color, unsigned int pixelsWide, unsigned int pixelsHigh);

/// A new 2D copy of a 2D or rectangle image at the image's colour depth, upside down when `flip`
/// is true, at `pixelsWide` × `pixelsHigh` (0 for either: the image's own size). The copy has an
/// alpha channel when the image has one or when `forceAlpha` is true. NULL for NULL, or for an
/// image of another texture target (logged).
ZelImage ZelImage_makeCopy(ZelImage image, bool flip, unsigned int pixelsWide, unsigned int pixelsHigh,
                           bool forceAlpha);

/// A new rectangle-texture copy of the same size and colour depth; its record keeps the image's
/// internal format. NULL for NULL or a failed draw.
ZelImage ZelImage_makeGlTextureRectangleCopy(ZelImage image);
