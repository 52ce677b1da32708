#pragma once
// ZelBlendMode: how a layer or scene object is blended over what lies behind it.
#include <cstdint>

#include "type/list/ZelList.h"

struct json_object;

enum ZelBlendMode : uint32_t
{
    ZelBlendMode_Normal,
    ZelBlendMode_Multiply,
    ZelBlendMode_DarkerComponents,
    ZelBlendMode_DarkerColor,
    ZelBlendMode_LinearBurn,
    ZelBlendMode_ColorBurn,
    ZelBlendMode_Screen,
    ZelBlendMode_LighterComponents,
    ZelBlendMode_LighterColor,
    ZelBlendMode_LinearDodge,
    ZelBlendMode_ColorDodge,
    ZelBlendMode_Overlay,
    ZelBlendMode_SoftLight,
    ZelBlendMode_HardLight,
    ZelBlendMode_VividLight,
    ZelBlendMode_LinearLight,
    ZelBlendMode_PinLight,
    ZelBlendMode_HardMix,
    ZelBlendMode_Difference,
    ZelBlendMode_Exclusion,
    ZelBlendMode_Subtract,
    ZelBlendMode_Divide,
    ZelBlendMode_Hue,
    ZelBlendMode_Saturation,
    ZelBlendMode_Color,
    ZelBlendMode_Luminosity,
    ZelBlendMode_Power,
};
ZEL_LIST_TYPE(ZelBlendMode)

/// The mode whose text the JSON string is (exact; "darker-component" and
/// "lighter-component" are read too); anything else, and no JSON, is normal.
ZelBlendMode ZelBlendMode_makeFromJson(struct json_object *js);
/// The mode's text; "" outside the table.
struct json_object *ZelBlendMode_getJson(ZelBlendMode value);
/// The mode's name and formula; the empty text outside the table.
char *ZelBlendMode_getSummary(ZelBlendMode value);
char *ZelBlendMode_getString(ZelBlendMode value);
/// The 27 modes, in order.
ZelList_ZelBlendMode ZelBlendMode_getAllowedValues(void);
inline void ZelBlendMode_retain(ZelBlendMode) {}
inline void ZelBlendMode_release(ZelBlendMode) {}
