#pragma once
// ZelLayer: the 2D face of the scene-object tree. A layer is the same reference-counted record
// as a ZelSceneObject; its identity, JSON, summary and references are the scene object's.
#include <cstdint>

#include "type/ZelSceneObject.h"
#include "type/list/ZelList.h"

struct json_object;

typedef ZelSceneObject ZelLayer;

ZEL_LIST_TYPE(ZelLayer)

// Type-module operations.
ZelLayer ZelLayer_makeFromJson(struct json_object *js);
struct json_object *ZelLayer_getJson(ZelLayer layer);
char *ZelLayer_getSummary(ZelLayer layer);
char *ZelLayer_getString(ZelLayer layer);
void ZelLayer_retain(ZelLayer layer);
void ZelLayer_release(ZelLayer layer);

/// The scene object's id (0 for NULL); setting it does nothing for NULL.
uint64_t ZelLayer_getId(ZelLayer layer);
void ZelLayer_setId(ZelLayer layer, uint64_t id);
