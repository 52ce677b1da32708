#pragma once
// Layer geometry that needs text measuring: the bounding rectangle of a layer tree and anchoring
// a layer by a point of its bounds.
#include <cstdint>

#include "type/ZelAnchor.h"
#include "type/ZelLayer.h"
#include "type/ZelRectangle.h"

/// The rectangle around the layer and its descendants, in the layer's parent's coordinates (Zel
/// units), for a viewport of that size in pixels at that backing scale. Texts are measured (and
/// so rendered into the text cache). Centre (NaN, NaN) and size 0 when nothing has extent.
ZelRectangle ZelLayer_getBoundingRectangle(ZelLayer layer, int64_t viewportWidth, uint64_t viewportHeight,
                                           float backingScaleFactor);

/// A new group, placed where the layer was, holding a copy of the layer moved so that the anchor
/// point of its bounds sits at the group's origin. The group takes the layer's name and the copy
/// is named "<name> (Child)" (" (Child)" for an unnamed layer). The layer itself is left as it
/// was. The layer itself for the centre-centre anchor; NULL for NULL.
ZelLayer ZelLayer_setAnchor(ZelLayer layer, ZelAnchor anchor, int64_t viewportWidth, uint64_t viewportHeight,
                            float backingScaleFactor);
