/*
 * Builds, serialises, summarises, compares and ref-counts font records. JSON holds one key per
 * field, each read through its field type's own reader, so missing keys keep the fallback values;
 * writing always emits every field. Ordering compares fields in record order and stops at the
 * first that differs. Retain and release touch only the name, the one heap member.
 */
#include "type/ZelFont.h"

#include <json-c/json.h>

#include <cstdlib>

#include "type/ZelTypeModule.h"

ZEL_MODULE(ZelFont,
           "{\"title\":\"Font\",\"description\":\"A font description: family, style, point size, underline.\","
           "\"keywords\":[\"text\",\"style\",\"bold\",\"italic\",\"sans\",\"serif\",\"monospace\",\"kerning\","
           "\"spacing\",\"double-space\",\"alignment\",\"left\",\"center\",\"right\"],\"version\":\"1.0.0\","
           "\"dependencies\":[\"ZelBoolean\",\"ZelColor\",\"ZelHorizontalAlignment\",\"ZelReal\",\"ZelText\"]}")

ZelFont ZelFont_make(ZelText fontName, ZelReal pointSize, ZelBoolean underline, ZelColor color,
                     ZelHorizontalAlignment alignment, ZelReal characterSpacing, ZelReal lineSpacing)
{
    return ZelFont{fontName, pointSize, underline, color, alignment, characterSpacing, lineSpacing};
}

ZelFont ZelFont_makeDefault(void)
{
    return ZelFont{nullptr, 18, false, ZelColor{1, 1, 1, 1}, ZelHorizontalAlignment_Center, 1, 1};
}

ZelFont ZelFont_makeFromJson(struct json_object *js)
{
    ZelFont font{nullptr, 0, false, ZelColor{1, 1, 1, 1}, ZelHorizontalAlignment_Left, 1, 1};
    // A non-object, such as a JSON array or string, returns the fallback font unchanged.
    if (!json_object_is_type(js, json_type_object))
        return font;
    json_object *member = nullptr;
    if (json_object_object_get_ex(js, "fontName", &member))
        font.fontName = ZelText_makeFromJson(member);
    if (json_object_object_get_ex(js, "pointSize", &member))
        font.pointSize = ZelReal_makeFromJson(member);
    if (json_object_object_get_ex(js, "underline", &member))
        font.underline = ZelBoolean_makeFromJson(member);
    if (json_object_object_get_ex(js, "color", &member))
        font.color = ZelColor_makeFromJson(member);
    if (json_object_object_get_ex(js, "alignment", &member))
        font.alignment = ZelHorizontalAlignment_makeFromJson(member);
    if (json_object_object_get_ex(js, "characterSpacing", &member))
        font.characterSpacing = ZelReal_makeFromJson(member);
    if (json_object_object_get_ex(js, "lineSpacing", &member))
        font.lineSpacing = ZelReal_makeFromJson(member);
    return font;
}

struct json_object *ZelFont_getJson(ZelFont font)
{
    json_object *js = json_object_new_object();
    json_object_object_add(js, "fontName", ZelText_getJson(font.fontName));
    json_object_object_add(js, "pointSize", ZelReal_getJson(font.pointSize));
    json_object_object_add(js, "underline", ZelBoolean_getJson(font.underline));
    json_object_object_add(js, "color", ZelColor_getJson(font.color));
    json_object_object_add(js, "alignment", ZelHorizontalAlignment_getJson(font.alignment));
    json_object_object_add(js, "characterSpacing", ZelReal_getJson(font.characterSpacing));
    json_object_object_add(js, "lineSpacing", ZelReal_getJson(font.lineSpacing));
    return js;
}

char *ZelFont_getString(ZelFont font)
{
    return ZEL_TYPE_GET_STRING(ZelFont, font);
}

char *ZelFont_getSummary(ZelFont font)
{
    char *color = ZelColor_getShortSummary(font.color);
    char *alignment = ZelHorizontalAlignment_getSummary(font.alignment);
    // The underline item appears only for underlined fonts; the other items are always listed. The
    // colour appears in its short summary form, and the alignment label gives items such as
    // "Center-aligned". A default font named "Avenir" starts "Avenir 18pt<ul>".
    char *summary = ZelText_format(
        "%s %gpt<ul><li>color %s</li>%s<li>%s-aligned</li><li>character spacing: %g</li><li>line spacing: "
        "%g</li></ul>",
        font.fontName ? font.fontName : "No font", font.pointSize, color, font.underline ? "<li>underlined</li>" : "",
        alignment, font.characterSpacing, font.lineSpacing);
    // Both helper strings are allocations owned here, freed once they have been formatted into the
    // summary.
    free(color);
    free(alignment);
    return summary;
}

bool ZelFont_areEqual(ZelFont a, ZelFont b)
{
    return ZelText_areEqual(a.fontName, b.fontName) && ZelReal_areEqual(a.pointSize, b.pointSize) &&
           a.underline == b.underline && ZelColor_areEqual(a.color, b.color) && a.alignment == b.alignment &&
           ZelReal_areEqual(a.characterSpacing, b.characterSpacing) && ZelReal_areEqual(a.lineSpacing, b.lineSpacing);
}

namespace {

/// 1 when a orders before b, -1 when after, 0 when neither.
template <class T, class Less>
int order(T a, T b, Less less)
{
    // The field comparers only answer less-than, so asking both ways separates before, after and
    // tied, and a tie falls through to the next field.
    return less(a, b) ? 1 : less(b, a) ? -1 : 0;
}

bool alignmentIsLessThan(ZelHorizontalAlignment a, ZelHorizontalAlignment b)
{
    // Compares enumeration codes: left before center before right.
    return a < b;
}

}  // namespace

bool ZelFont_isLessThan(ZelFont a, ZelFont b)
{
    // The first field that orders the two decides.
    int d = order(a.fontName, b.fontName, ZelText_isLessThan);
    if (!d)
        d = order(a.pointSize, b.pointSize, ZelReal_isLessThan);
    if (!d)
        d = order(a.underline, b.underline, ZelBoolean_isLessThan);
    if (!d)
        d = order(a.color, b.color, ZelColor_isLessThan);
    if (!d)
        d = order(a.alignment, b.alignment, alignmentIsLessThan);
    if (!d)
        d = order(a.characterSpacing, b.characterSpacing, ZelReal_isLessThan);
    if (!d)
        d = order(a.lineSpacing, b.lineSpacing, ZelReal_isLessThan);
    // d is 1 only when the deciding field ordered a first; equal fonts leave d at 0 and so give
    // false.
    return d > 0;
}

void ZelFont_retain(ZelFont font)
{
    ZelRetain(font.fontName);
}

void ZelFont_release(ZelFont font)
{
    ZelRelease(font.fontName);
}
