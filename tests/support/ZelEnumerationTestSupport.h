#pragma once
// Helpers for tests of the enumeration types and their lists.
#include <json-c/json.h>

#include <cstdint>
#include <vector>

#include "ZelTestSupport.h"

/// Parses JSON text ("" gives absent JSON), hands it to `read` and releases it.
template <class T>
T readJson(T (*read)(json_object *), const char *jsonText)
{
    json_object *js = *jsonText ? json_tokener_parse(jsonText) : nullptr;
    T value = read(js);
    json_object_put(js);
    return value;
}

/// The elements of a list as numbers; the list is released when nobody else holds it.
#define LIST_CODES(T, list)                                      \
    [](ZelList_##T l) {                                          \
        std::vector<int64_t> codes;                              \
        ZelTestHeld<ZelList_##T> held(l);                        \
        for (uint64_t i = 1; i <= ZelListGetCount_##T(l); ++i)   \
            codes.push_back(int64_t(ZelListGetValue_##T(l, i))); \
        return codes;                                            \
    }(list)
