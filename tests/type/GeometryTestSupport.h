#pragma once
// Helpers for the geometry and colour tests.
#include <json-c/json.h>

#include <string>

#include "ZelTestSupport.h"

/// Reads `json` (NULL for absent JSON) with `read` and releases the parsed JSON.
template <class F>
auto readJsonText(const char *json, F read)
{
    json_object *js = json ? json_tokener_parse(json) : nullptr;
    auto value = read(js);
    json_object_put(js);
    return value;
}
