/*
 * Registers the Lock Window Aspect Ratio node, which divides width by height and appends an
 * aspect-ratio property holding that quotient to a copy of the incoming window description. A NaN
 * quotient is logged, and the copy goes out without the property, so the output is set on every
 * path.
 */
#include <cmath>

#include "node/zel.window/ZelWindowPropertyNode.h"
#include "node/zel.window/zel.window.h"

ZEL_NODE_MODULE(zel_window_aspectRatio2, "node/zel.window/zel.window.aspectRatio2",
                "{ \"title\" : \"Lock Window Aspect Ratio\", \"keywords\" : [ \"width\", \"height\", \"dimensions\", "
                "\"lock\", \"fixed\", \"size\", \"properties\", \"settings\" ], \"version\" : \"2.0.0\", \"node\" : "
                "{ \"exampleCompositions\" : [ \"ToggleAspectRatio.zel\" ] } }")

ZEL_NODE_CLASS(zel_window_aspectRatio2, "zel.window.aspectRatio2", ZelNodeFunction_nodeEvent,
               ZEL_IN("windowDescription", "ZelWindowDescription"), ZEL_IN("width", "ZelReal"),
               ZEL_IN("height", "ZelReal"), ZEL_OUT("changedWindowDescription", "ZelWindowDescription"))

void zel_window_aspectRatio2__nodeEvent(ZelWindowDescription windowDescription, ZelReal width, ZelReal height,
                                        ZelWindowDescription *changedWindowDescription)
{
    // For example 16 / 9 gives about 1.778, while 4 / 0 gives infinity, which is not NaN and goes
    // on to be appended.
    double ratio = width / height;
    if (std::isnan(ratio))
    {
        // 0 / 0 (or a NaN side) names no ratio; the window's own bounds check would let it pass.
        ZelNodeLog("nodeEvent", "Error: Couldn't lock the window's aspect ratio to %g:%g.", width, height);
        *changedWindowDescription = ZelWindowDescription_copy(windowDescription);
        return;
    }
    // Starts from a blank property, so every field except the type and the ratio keeps its empty
    // value.
    ZelWindowProperty property = ZelWindowPropertyNode_make(ZelWindowPropertyType_AspectRatio);
    property.aspectRatio = ratio;
    // The incoming description is copied first, so other holders of it see no change.
    ZelWindowPropertyNode_append(windowDescription, property, changedWindowDescription);
}
