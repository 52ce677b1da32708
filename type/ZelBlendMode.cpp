/*
 * Gives each blend mode its JSON text and a summary that shows its name and, for many modes, its
 * formula. The getters are generated from the main table only, so a mode is always written in its
 * current spelling. Reading goes through the main table first and, when that yields normal,
 * through a second table of older spellings.
 */
#include "type/ZelBlendMode.h"

#include "type/ZelEnumeration.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelBlendMode.h"

ZEL_MODULE(ZelBlendMode,
           "{\"title\":\"Blend Mode\",\"description\":\"Blend Mode Enum.\",\"keywords\":[\"blend, mix\"],"
           "\"version\":\"1.0.0\",\"dependencies\":[\"ZelList_ZelBlendMode\"]}")

namespace {

// b is the background, f the foreground.
constexpr ZelEnumerationEntry entries[] = {
    {ZelBlendMode_Normal, "normal", "Normal \u2014 Alpha"},
    {ZelBlendMode_Multiply, "multiply", "Multiply \u2014 b\u2022f"},
    {ZelBlendMode_DarkerComponents, "darker-components", "Darker Components \u2014 min(b,f)"},
    {ZelBlendMode_DarkerColor, "darker-color", "Darker Color \u2014 min(b,f)"},
    {ZelBlendMode_LinearBurn, "linear-burn", "Linear Burn \u2014 b+f-1"},
    {ZelBlendMode_ColorBurn, "color-burn", "Color Burn \u2014 1-(1-b)/f"},
    {ZelBlendMode_Screen, "screen", "Screen \u2014 1-(1-b)\u2022(1-f)"},
    {ZelBlendMode_LighterComponents, "lighter-components", "Lighter Components \u2014 max(b,f)"},
    {ZelBlendMode_LighterColor, "lighter-color", "Lighter Color \u2014 max(b,f)"},
    {ZelBlendMode_LinearDodge, "linear-dodge", "Linear Dodge (Add) \u2014 b+f"},
    {ZelBlendMode_ColorDodge, "color-dodge", "Color Dodge \u2014 b/(1-f)"},
    {ZelBlendMode_Overlay, "overlay", "Overlay"},
    {ZelBlendMode_SoftLight, "soft-light", "Soft Light"},
    {ZelBlendMode_HardLight, "hard-light", "Hard Light"},
    {ZelBlendMode_VividLight, "vivid-light", "Vivid Light"},
    {ZelBlendMode_LinearLight, "linear-light", "Linear Light"},
    {ZelBlendMode_PinLight, "pin-light", "Pin Light"},
    {ZelBlendMode_HardMix, "hard-mix", "Hard Mix"},
    {ZelBlendMode_Difference, "difference", "Difference \u2014 abs(b-f)"},
    {ZelBlendMode_Exclusion, "exclusion", "Exclusion \u2014 b+f-2\u2022b\u2022f"},
    {ZelBlendMode_Subtract, "subtract", "Subtract \u2014 b-f"},
    {ZelBlendMode_Divide, "divide", "Divide \u2014 b/f"},
    {ZelBlendMode_Hue, "hue", "Hue"},
    {ZelBlendMode_Saturation, "saturation", "Saturation"},
    {ZelBlendMode_Color, "color", "Color"},
    {ZelBlendMode_Luminosity, "luminosity", "Luminosity"},
    {ZelBlendMode_Power, "power", "Power \u2014 b^f"},
};
// Normal is what reading falls back to; the two writesEmpty settings agree with the header, where
// a number outside the table writes and summarises as empty text.
constexpr ZelEnumeration table(entries, ZelBlendMode_Normal, ZelEnumerationOutside::writesEmpty,
                               ZelEnumerationOutside::writesEmpty);

// Older spellings that are still read.
constexpr ZelEnumerationEntry aliases[] = {
    {ZelBlendMode_DarkerComponents, "darker-component", ""},
    {ZelBlendMode_LighterComponents, "lighter-component", ""},
};
// This table also falls back to normal, so text that neither table knows still reads as normal.
constexpr ZelEnumeration aliasTable(aliases, ZelBlendMode_Normal);

}  // namespace

ZEL_ENUMERATION_DEFINE_GET_JSON(ZelBlendMode, table)
ZEL_ENUMERATION_DEFINE_GET_SUMMARY(ZelBlendMode, table)
ZEL_ENUMERATION_DEFINE_GET_STRING(ZelBlendMode)
ZEL_ENUMERATION_DEFINE_GET_ALLOWED_VALUES(ZelBlendMode, table)

ZelBlendMode ZelBlendMode_makeFromJson(struct json_object *js)
{
    // The main table answers normal both for "normal" and for text it does not know, so normal is
    // the only result that cannot be trusted as found.
    uint32_t mode = table.fromJson(js);
    // Only a normal result is looked up again among the aliases. For example, "darker-component"
    // misses the main table, gives normal, and then maps to DarkerComponents. Plain "normal"
    // misses the aliases and stays normal.
    return ZelBlendMode(mode != ZelBlendMode_Normal ? mode : aliasTable.fromJson(js));
}

