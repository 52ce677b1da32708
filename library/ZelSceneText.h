#pragma once
// Scene text: a text scene object drawn as a textured unit quad whose texture is the rendered
// text. The quad is placed so that the point of the text that an anchor names (a corner, an edge's
// midpoint or the centre) sits at the object's origin. The anchor is not stored: it is read back
// from where the quad lies, from the mesh's first position.
//
//     ZelSceneObject label = ZelSceneText_make(ZelText_make("Dome radius"), font, false, INFINITY, 0);
//     ZelSceneText_getAnchor(label);  // 0: left-top, the text's top-left corner at the origin
#include <cstdint>

#include "type/ZelAnchor.h"
#include "type/ZelBoolean.h"
#include "type/ZelFont.h"
#include "type/ZelPoint2d.h"
#include "type/ZelReal.h"
#include "type/ZelSceneObject.h"
#include "type/ZelText.h"

/// A new text object (no reference yet) with its quad for the anchor. The wrap width is in Zel
/// units (infinity: no wrapping). An anchor part outside left/center/right (or top/center/bottom)
/// counts as center.
ZelSceneObject ZelSceneText_make(ZelText text, ZelFont font, ZelBoolean scaleWithScene, ZelReal wrapWidth,
                                 ZelAnchor anchor);

/// The anchor that the object's quad encodes; center-center (5) without a mesh.
ZelAnchor ZelSceneText_getAnchor(ZelSceneObject object);

/// What to add to the object's position, in Zel coordinates, so that the anchor point stays put
/// when the text is drawn with a vertical scale and a rotation (radians). (0, 0) for a
/// center-center object or a text that lays out to nothing. The wrap width is not used.
ZelPoint2d ZelSceneText_getAnchorOffset(ZelSceneObject object, int32_t viewportWidth, int32_t backingScaleFactor,
                                        float verticalScale, float rotation, float wrapWidth);
