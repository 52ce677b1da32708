#pragma once
// Helpers shared by every type module.
#include <json-c/json.h>

#include "floor/ZelModule.h"

extern "C" {
/// Renders a JSON value in compact form (json-c flags 0) into a new plain string that the
/// caller frees, and releases the JSON value. NULL JSON renders as "null".
char *ZelTypeModule_getStringFromJson(struct json_object *js);
}

// The pointer form of heap values that do not travel as data (meshes, shaders):
// {"pointer": address}, holding one reference to the value.

/// The pointer form of a heap value, with a reference retained for it; NULL for NULL.
struct json_object *ZelTypeModule_getPointerJson(const void *value);

/// The value a pointer form names, or NULL when `js` is no object with a "pointer" member or
/// the address is no live heap value. The reference the form held goes with the JSON: it is
/// released when the JSON object is freed, once however often the object is read.
void *ZelTypeModule_readPointerJson(struct json_object *js);

/// Makes `js` release `value` once when it is freed (json-c user data). Attaching the value the
/// object already releases does nothing and gives false: json-c would run the old release on
/// replacing it, so a JSON object read twice would release twice.
bool ZelTypeModule_attachRelease(struct json_object *js, const void *value);

/// `_getString` of any type: its `_getJson`, rendered compactly.
#define ZEL_TYPE_GET_STRING(Type, value) ZelTypeModule_getStringFromJson(Type##_getJson(value))
