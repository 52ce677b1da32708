#pragma once
// ZelImageColorDepth: an image's bits per colour channel: 8, 16 (half float) or 32 (float).
#include <cstdint>

#include "type/list/ZelList.h"

struct json_object;

enum ZelImageColorDepth : uint32_t
{
    ZelImageColorDepth_8,
    ZelImageColorDepth_16,
    ZelImageColorDepth_32,
};
ZEL_LIST_TYPE(ZelImageColorDepth)

/// "16bpc" and "32bpc" (exact); anything else, "8bpc" included, is 8 bits.
ZelImageColorDepth ZelImageColorDepth_makeFromJson(struct json_object *js);
/// "8bpc", "16bpc" or "32bpc"; "" outside the table.
struct json_object *ZelImageColorDepth_getJson(ZelImageColorDepth value);
/// "<n> bits per channel", with 0 bits outside the table.
char *ZelImageColorDepth_getSummary(ZelImageColorDepth value);
char *ZelImageColorDepth_getString(ZelImageColorDepth value);
/// 8, 16 and 32 bits.
ZelList_ZelImageColorDepth ZelImageColorDepth_getAllowedValues(void);
inline void ZelImageColorDepth_retain(ZelImageColorDepth) {}
inline void ZelImageColorDepth_release(ZelImageColorDepth) {}
