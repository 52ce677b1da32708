/*
 * Declares a three-value horizontal alignment with a list type, JSON and text conversions, and
 * equality and ordering tests.
 */
#pragma once
// ZelHorizontalAlignment: left, center or right. Ordered by code.
#include <cstdint>

#include "type/list/ZelList.h"

// The forward declaration lets this header name json_object without including the JSON library.
struct json_object;

enum ZelHorizontalAlignment : uint32_t
{
    // Left is 0, Center 1, Right 2.
    ZelHorizontalAlignment_Left,
    ZelHorizontalAlignment_Center,
    ZelHorizontalAlignment_Right,
};
ZEL_LIST_TYPE(ZelHorizontalAlignment)

ZelHorizontalAlignment ZelHorizontalAlignment_makeFromJson(struct json_object *js);
struct json_object *ZelHorizontalAlignment_getJson(ZelHorizontalAlignment value);
char *ZelHorizontalAlignment_getSummary(ZelHorizontalAlignment value);
char *ZelHorizontalAlignment_getString(ZelHorizontalAlignment value);
ZelList_ZelHorizontalAlignment ZelHorizontalAlignment_getAllowedValues(void);
bool ZelHorizontalAlignment_areEqual(ZelHorizontalAlignment a, ZelHorizontalAlignment b);
bool ZelHorizontalAlignment_isLessThan(ZelHorizontalAlignment a, ZelHorizontalAlignment b);
// Retain and release do nothing, since a plain enum value owns nothing to count.
inline void ZelHorizontalAlignment_retain(ZelHorizontalAlignment) {}
inline void ZelHorizontalAlignment_release(ZelHorizontalAlignment) {}
