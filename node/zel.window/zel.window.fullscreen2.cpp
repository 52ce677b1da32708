/*
 * Registers the Change Window Screen node, which builds a full-screen property holding the flag
 * and the screen and appends it to a copy of the incoming description through
 * ZelWindowPropertyNode_append.
 */
#include "node/zel.window/ZelWindowPropertyNode.h"
#include "node/zel.window/zel.window.h"

ZEL_NODE_MODULE(zel_window_fullscreen2, "node/zel.window/zel.window.fullscreen2",
                "{ \"title\" : \"Change Window Screen\", \"keywords\" : [ \"windowed\", \"fullscreen\", \"status\", "
                "\"move\", \"display\", \"properties\", \"settings\" ], \"version\" : \"2.0.0\", \"node\" : { "
                "\"exampleCompositions\" : [ \"ToggleFullscreen.zel\", \"ShowWindowsOn2Screens.zel\" ] } }")

ZEL_NODE_CLASS(zel_window_fullscreen2, "zel.window.fullscreen2", ZelNodeFunction_nodeEvent,
               ZEL_IN("windowDescription", "ZelWindowDescription"), ZEL_IN("fullscreen", "ZelBoolean"),
               ZEL_IN("screen", "ZelScreen"), ZEL_OUT("changedWindowDescription", "ZelWindowDescription"))

void zel_window_fullscreen2__nodeEvent(ZelWindowDescription windowDescription, ZelBoolean fullscreen,
                                       ZelScreen screen, ZelWindowDescription *changedWindowDescription)
{
    ZelWindowProperty property = ZelWindowPropertyNode_make(ZelWindowPropertyType_FullScreen);
    // The flag is stored without the != 0 conversion the text nodes use, so its raw value reaches
    // the property.
    property.fullScreen = fullscreen;
    property.screen = screen;
    // The received description is copied before the append, so other nodes holding it see no
    // change.
    ZelWindowPropertyNode_append(windowDescription, property, changedWindowDescription);
}
