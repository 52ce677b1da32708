#pragma once
// ZelImageColorDepth: an image's bits per colour channel: 8, 16 (half float) or 32 (float).
#include <cstdint>

#include "framework/gl/ZelGl.h"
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

/// The GL internal format that stores pixels of a base format (GL_RGB, GL_BGR, GL_RGBA, GL_BGRA,
/// GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_YCBCR_422_APPLE) at a depth: 8 bits unsigned, 16-bit
/// float or 32-bit float channels; any depth but 16 and 32 bits counts as 8. An unknown base
/// format is logged and gives GL_RGB.
GLuint ZelImageColorDepth_getGlInternalFormat(GLuint baseFormat, ZelImageColorDepth depth);
