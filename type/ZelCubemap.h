#pragma once
// ZelCubemap: a collection of images for the 6 sides of a cube (front, left, right, back, top,
// bottom), each an image or NULL. A reference-counted record, immutable once made, holding one
// reference to each of its images.
//
//     ZelCubemap sky = ZelCubemap_makeFromImages(front, left, right, back, top, bottom);
//     ZelCubemap_retain(sky);
//     ZelSceneObject cube = ZelSceneObject_makeCube_ZelCubemap(transform, sky);
//     ZelCubemap_release(sky);
#include <json-c/json.h>

#include "type/ZelImage.h"

typedef struct _ZelCubemap *ZelCubemap;

/// A new cubemap (no reference yet) holding the six images; any may be NULL.
ZelCubemap ZelCubemap_makeFromImages(ZelImage front, ZelImage left, ZelImage right, ZelImage back, ZelImage top,
                                     ZelImage bottom);

/// The image of a side, not retained; NULL for a NULL cubemap.
ZelImage ZelCubemap_getFront(ZelCubemap cubemap);
ZelImage ZelCubemap_getLeft(ZelCubemap cubemap);
ZelImage ZelCubemap_getRight(ZelCubemap cubemap);
ZelImage ZelCubemap_getBack(ZelCubemap cubemap);
ZelImage ZelCubemap_getTop(ZelCubemap cubemap);
ZelImage ZelCubemap_getBottom(ZelCubemap cubemap);

/// A cubemap from an object with the keys "front", "left", "right", "back", "top" and "bottom",
/// each an image's JSON; a missing key gives a NULL side. Always a cubemap, also for NULL JSON.
ZelCubemap ZelCubemap_makeFromJson(struct json_object *js);
/// An object with the six keys in that order, each side's image JSON (taking a reference to it),
/// a NULL side as JSON null. NULL for a NULL cubemap.
struct json_object *ZelCubemap_getJson(ZelCubemap cubemap);
char *ZelCubemap_getString(ZelCubemap cubemap);
/// A table of the six sides' sizes (0×0 for a NULL side); "No cubemap" for NULL.
char *ZelCubemap_getSummary(ZelCubemap cubemap);

void ZelCubemap_retain(ZelCubemap cubemap);
void ZelCubemap_release(ZelCubemap cubemap);
/// The heap destructor: lets go of the six images.
void ZelCubemap_free(ZelCubemap cubemap);
