#pragma once
// Layers with a drop shadow: a group of a blurred, recoloured copy of the image (drawn first)
// and the image layer itself. The shadow's offset is measured in units of the layer's width and
// turns with the layer.
#include "type/ZelLayer.h"

/// A group of shadow and image, NULL for a NULL image. Rotations and the shadow's angle are in
/// degrees; the blur radius is in points of the image.
ZelLayer ZelLayer_makeWithShadow(ZelText name, ZelImage image, ZelPoint2d center, ZelReal rotation, ZelReal width,
                                 ZelReal alpha, ZelColor shadowColor, ZelReal shadowBlur, ZelReal shadowAngle,
                                 ZelReal shadowDistance);
/// The same with both layers drawn at their pixel size.
ZelLayer ZelLayer_makeRealSizeWithShadow(ZelText name, ZelImage image, ZelPoint2d center, ZelReal alpha,
                                         ZelBoolean preservePhysicalSize, ZelColor shadowColor, ZelReal shadowBlur,
                                         ZelReal shadowAngle, ZelReal shadowDistance);
