/*
 * Registers the screen node class. On each event it tries to resolve the input screen to a
 * display, then copies that screen's name, top-left corner, size and horizontal and vertical
 * resolution to the six outputs.
 */
#include "node/zel.screen/zel.screen.h"

// Module details as JSON: title, search keywords, version and an empty list of example
// compositions.
ZEL_NODE_MODULE(zel_screen_get, "node/zel.screen/zel.screen.get",
                "{ \"title\" : \"Get Screen Values\", \"keywords\" : [ \"display\", \"monitor\", \"device\", "
                "\"information\" ], \"version\" : \"1.2.0\", \"node\" : { \"exampleCompositions\" : [ ] } }")

ZEL_NODE_CLASS(zel_screen_get, "zel.screen.get", ZelNodeFunction_nodeEvent, ZEL_IN("screen", "ZelScreen"),
               ZEL_OUT("name", "ZelText"), ZEL_OUT("topLeft", "ZelPoint2d"), ZEL_OUT("width", "ZelInteger"),
               ZEL_OUT("height", "ZelInteger"), ZEL_OUT("dpiHorizontal", "ZelInteger"),
               ZEL_OUT("dpiVertical", "ZelInteger"))

void zel_screen_get__nodeEvent(ZelScreen screen, ZelText *name, ZelPoint2d *topLeft, ZelInteger *width,
                               ZelInteger *height, ZelInteger *dpiHorizontal, ZelInteger *dpiVertical)
{
    // A realized screen's name is a new text that the output's holder retains.
    ZelScreen realized;
    // The reference binds to `realized` only when realize returned true, otherwise to the input,
    // so the outputs below read from one source in either case.
    const ZelScreen &found = ZelScreen_realize(screen, &realized) ? realized : screen;
    *name = found.name;
    *topLeft = found.topLeft;
    *width = found.width;
    *height = found.height;
    *dpiHorizontal = found.dpiHorizontal;
    *dpiVertical = found.dpiVertical;
}
