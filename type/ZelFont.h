#pragma once
// ZelFont: how a text is drawn: the font's name, its size in points, underlining, colour, the
// alignment of lines within the text block, and character and line spacing (multipliers of the
// font's own, 1 being the font's own).
//
// A plain record passed by value. Its only heap member is the name, a `ZelText` (NULL: no font
// named). The name is kept exactly as given, whether or not a font of that name is installed:
// finding a face for it (or a fallback) is the text renderer's business. A holder that keeps a
// font calls `ZelFont_retain` when it takes it and `ZelFont_release` when it lets it go.
#include <cstdint>

#include "type/ZelBoolean.h"
#include "type/ZelColor.h"
#include "type/ZelHorizontalAlignment.h"
#include "type/ZelReal.h"
#include "type/ZelText.h"

struct json_object;

struct ZelFont
{
    ZelText fontName;  ///< as in "Avenir-Medium"; NULL when no font is named
    ZelReal pointSize;
    ZelBoolean underline;
    ZelColor color;  ///< not premultiplied
    ZelHorizontalAlignment alignment;
    ZelReal characterSpacing;
    ZelReal lineSpacing;
};

/// Copies the arguments into a font; the name is not retained.
ZelFont ZelFont_make(ZelText fontName, ZelReal pointSize, ZelBoolean underline, ZelColor color,
                     ZelHorizontalAlignment alignment, ZelReal characterSpacing, ZelReal lineSpacing);
/// No name, 18 points, not underlined, opaque white, centred, spacings 1.
ZelFont ZelFont_makeDefault(void);

// Type-module operations.

/// Each key read on its own; absent keys give: no name, 0 points, no underline, opaque white,
/// left alignment, spacings 1 (not the default font). The name is a new text not yet retained.
ZelFont ZelFont_makeFromJson(struct json_object *js);
/// All seven keys, always; a missing name is JSON null.
struct json_object *ZelFont_getJson(ZelFont font);
char *ZelFont_getString(ZelFont font);
/// "<name> <size>pt" and a list of the other fields, as HTML; "No font" for a missing name.
char *ZelFont_getSummary(ZelFont font);
/// Names as texts, sizes and spacings within 0.00001, the rest exactly.
bool ZelFont_areEqual(ZelFont a, ZelFont b);
/// Lexicographic over the fields in record order, numbers without tolerance.
bool ZelFont_isLessThan(ZelFont a, ZelFont b);
void ZelFont_retain(ZelFont font);
void ZelFont_release(ZelFont font);
