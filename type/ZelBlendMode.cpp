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
constexpr ZelEnumeration table(entries, ZelBlendMode_Normal);

// Older spellings that are still read.
constexpr ZelEnumerationEntry aliases[] = {
    {ZelBlendMode_DarkerComponents, "darker-component", ""},
    {ZelBlendMode_LighterComponents, "lighter-component", ""},
};
constexpr ZelEnumeration aliasTable(aliases, ZelBlendMode_Normal);

}  // namespace

ZelBlendMode ZelBlendMode_makeFromJson(struct json_object *js)
{
    uint32_t mode = table.fromJson(js);
    return ZelBlendMode(mode != ZelBlendMode_Normal ? mode : aliasTable.fromJson(js));
}

struct json_object *ZelBlendMode_getJson(ZelBlendMode value)
{
    const ZelEnumerationEntry *e = table.find(value);
    return json_object_new_string(e ? e->key : "");
}

char *ZelBlendMode_getSummary(ZelBlendMode value)
{
    const ZelEnumerationEntry *e = table.find(value);
    return strdup(e ? e->label : "");
}

char *ZelBlendMode_getString(ZelBlendMode value)
{
    return ZEL_TYPE_GET_STRING(ZelBlendMode, value);
}

ZelList_ZelBlendMode ZelBlendMode_getAllowedValues(void)
{
    ZelList_ZelBlendMode list = ZelListCreate_ZelBlendMode();
    for (const ZelEnumerationEntry &e : entries)
        ZelListAppendValue_ZelBlendMode(list, ZelBlendMode(e.code));
    return list;
}
