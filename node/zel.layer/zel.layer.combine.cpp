/*
 * Implements Combine Layers. Init takes one scene-object id per instance, and each event groups
 * the layers under the transform and stamps that id on the group, so every event's output reads as
 * the same layer.
 */
#include "node/zel.layer/zel.layer.h"

ZEL_NODE_MODULE(zel_layer_combine, "node/zel.layer/zel.layer.combine",
                "{ \"title\" : \"Combine Layers (Transform)\", \"keywords\" : [ \"group\", \"join\", \"together\", "
                "\"merge\" ], \"version\" : \"1.0.0\", \"node\" : { \"exampleCompositions\" : [ ] } }")

ZEL_NODE_CLASS(zel_layer_combine, "zel.layer.combine", ZelNodeFunction_nodeInstanceInit | ZelNodeFunction_nodeInstanceEvent,
               ZEL_IN("transform", "ZelTransform2d"), ZEL_IN("layers", "ZelList_ZelLayer"),
               ZEL_OUT("layer", "ZelLayer"))

uint64_t zel_layer_combine__nodeInstanceInit(void)
{
    return ZelSceneObject_getNextId();
}

void zel_layer_combine__nodeInstanceEvent(uint64_t *instance, ZelTransform2d transform, ZelList_ZelLayer layers,
                                          ZelLayer *layer)
{
    ZelLayer group = ZelLayer_makeGroup(layers, transform);
    ZelLayer_setId(group, *instance);
    *layer = group;
}
