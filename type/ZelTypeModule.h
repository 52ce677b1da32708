#pragma once
// Helpers shared by every type module.
#include <json-c/json.h>

#include "framework/ZelModule.h"

extern "C" {
/// Renders a JSON value in compact form (json-c flags 0) into a new plain string that the
/// caller frees, and releases the JSON value. NULL JSON renders as "null".
char *ZelTypeModule_getStringFromJson(struct json_object *js);
}

/// `_getString` of any type: its `_getJson`, rendered compactly.
#define ZEL_TYPE_GET_STRING(Type, value) ZelTypeModule_getStringFromJson(Type##_getJson(value))
