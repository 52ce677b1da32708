/*
 * Builds one text layer per event. The font's color alpha is scaled by opacity, and the scene text
 * is made with the wrap width and anchor. The layer is moved to center, rotated by rotation
 * degrees about the z axis, and given the id this instance drew at init, so every layer the
 * instance outputs carries the same id.
 */
#include <cmath>

#include "library/ZelSceneText.h"
#include "node/zel.layer/zel.layer.h"
#include "type/ZelPoint3d.h"
#include "type/ZelTransform.h"

ZEL_NODE_MODULE(zel_layer_make_text2, "node/zel.layer/zel.layer.make.text2",
                "{ \"title\" : \"Make Text Layer\", \"keywords\" : [ \"font\", \"glyph\", \"line\", \"string\", "
                "\"typeface\", \"instructions\" ], \"version\" : \"2.0.0\", \"dependencies\" : [ \"ZelSceneText\" ], "
                "\"node\" : { \"exampleCompositions\" : [ \"RenderTextLayer.zel\", \"ShowTextAnchor.zel\" ] } }")

ZEL_NODE_CLASS(zel_layer_make_text2, "zel.layer.make.text2",
               ZelNodeFunction_nodeInstanceInit | ZelNodeFunction_nodeInstanceEvent, ZEL_IN("text", "ZelText"),
               ZEL_IN("font", "ZelFont"), ZEL_IN("anchor", "ZelAnchor"), ZEL_IN("center", "ZelPoint2d"),
               ZEL_IN("rotation", "ZelReal"), ZEL_IN("wrapWidth", "ZelReal"), ZEL_IN("opacity", "ZelReal"),
               ZEL_OUT("layer", "ZelLayer"))

uint64_t zel_layer_make_text2__nodeInstanceInit(void)
{
    // Drawn once per instance and kept as instance data; each event reuses it rather than drawing
    // a new one.
    return ZelSceneObject_getNextId();
}

void zel_layer_make_text2__nodeInstanceEvent(uint64_t *instance, ZelText text, ZelFont font, ZelAnchor anchor,
                                             ZelPoint2d center, ZelReal rotation, ZelReal wrapWidth, ZelReal opacity,
                                             ZelLayer *layer)
{
    ZelFont faded = font;  // the name stays the caller's: the text object retains its own font
    // Opacity scales the alpha, so alpha 0.8 with opacity 0.5 becomes 0.4.
    faded.color.a = float(faded.color.a * opacity);
    ZelLayer made = ZelSceneText_make(text, faded, true, float(wrapWidth), anchor);
    // Degrees become radians about z only, so 90 gives about 1.5708; z position stays 0 and scale
    // stays 1.
    ZelSceneObject_setTransform(made, ZelTransform_makeEuler(ZelPoint3d_make(float(center.x), float(center.y), 0),
                                                             ZelPoint3d_make(0, 0, float(rotation * M_PI / 180)),
                                                             ZelPoint3d_make(1, 1, 1)));
    ZelLayer_setId(made, *instance);
    *layer = made;
}
