#pragma once
// Recolouring an image through a gradient: each pixel's brightness picks a colour along a strip
// made of a list of colours, mixed with the pixel by an amount. Drawn on the GPU by the image
// renderer.
#include "type/ZelImage.h"
#include "type/ZelReal.h"
#include "type/list/ZelList_ZelColor.h"

/// A new image of the same size and colour depth: the brightness of each pixel (its colour
/// without alpha, Rec. 601 weights) from 0 to 1 maps onto the colours from the first to the last,
/// blending between neighbours; the result is mixed with the pixel by `amount` (0: the pixel as it
/// is, 1: the colour) and keeps the pixel's alpha. Transparent pixels stay transparent black.
/// The image itself (no new image) for a NULL image or an empty or NULL list.
ZelImage ZelImage_mapColors(ZelImage image, ZelList_ZelColor colors, ZelReal amount);
