/*
 * Declares the three vertical alignments as 32-bit codes, with their JSON, text, list and ordering
 * operations; as plain values they own nothing, so retain and release do nothing.
 */
#pragma once
// ZelVerticalAlignment: top, center or bottom. Ordered by code.
#include <cstdint>

#include "type/list/ZelList.h"

struct json_object;

// The codes are 0, 1 and 2 in declaration order, and isLessThan orders by them, so a new value
// belongs at the end to keep existing codes and orderings unchanged.
enum ZelVerticalAlignment : uint32_t
{
    ZelVerticalAlignment_Top,
    ZelVerticalAlignment_Center,
    ZelVerticalAlignment_Bottom,
};
ZEL_LIST_TYPE(ZelVerticalAlignment)

ZelVerticalAlignment ZelVerticalAlignment_makeFromJson(struct json_object *js);
struct json_object *ZelVerticalAlignment_getJson(ZelVerticalAlignment value);
char *ZelVerticalAlignment_getSummary(ZelVerticalAlignment value);
char *ZelVerticalAlignment_getString(ZelVerticalAlignment value);
ZelList_ZelVerticalAlignment ZelVerticalAlignment_getAllowedValues(void);
bool ZelVerticalAlignment_areEqual(ZelVerticalAlignment a, ZelVerticalAlignment b);
bool ZelVerticalAlignment_isLessThan(ZelVerticalAlignment a, ZelVerticalAlignment b);
// Empty because an alignment owns nothing; they let the type be used wherever retain and release
// are called.
inline void ZelVerticalAlignment_retain(ZelVerticalAlignment) {}
inline void ZelVerticalAlignment_release(ZelVerticalAlignment) {}
