#pragma once
// ZelAnchor: one of the nine reference points of a box, a horizontal and a vertical
// alignment held as horizontal + 4 × vertical in a signed 64-bit integer.
#include <cstdint>

#include "type/ZelHorizontalAlignment.h"
#include "type/ZelVerticalAlignment.h"
#include "type/ZelPoint2d.h"
#include "type/list/ZelList.h"

struct json_object;

typedef int64_t ZelAnchor;
ZEL_LIST_TYPE(ZelAnchor)


ZelAnchor ZelAnchor_make(ZelHorizontalAlignment horizontalAlignment, ZelVerticalAlignment verticalAlignment);
ZelAnchor ZelAnchor_makeCentered(void);
ZelHorizontalAlignment ZelAnchor_getHorizontal(ZelAnchor anchor);
ZelVerticalAlignment ZelAnchor_getVertical(ZelAnchor anchor);
/// Where a box's centre lies relative to its anchor point, in box widths (x) and heights
/// (y, upward).
ZelPoint2d ZelAnchor_getOffset(ZelAnchor anchor);

/// Reads the text form ("right-bottom") or the object form
/// ({"horizontalAlignment":…, "verticalAlignment":…}).
ZelAnchor ZelAnchor_makeFromJson(struct json_object *js);
/// Always the text form.
struct json_object *ZelAnchor_getJson(ZelAnchor anchor);
char *ZelAnchor_getSummary(ZelAnchor anchor);
char *ZelAnchor_getString(ZelAnchor anchor);
ZelList_ZelAnchor ZelAnchor_getAllowedValues(void);
bool ZelAnchor_areEqual(ZelAnchor a, ZelAnchor b);
/// True when both parts of a are less than those of b: a partial order.
bool ZelAnchor_isLessThan(ZelAnchor a, ZelAnchor b);
inline void ZelAnchor_retain(ZelAnchor) {}
inline void ZelAnchor_release(ZelAnchor) {}
