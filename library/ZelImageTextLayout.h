#pragma once
// The text renderer's own layout: faces found through fontconfig and opened with FreeType, text
// shaped with HarfBuzz and broken into lines with ICU. Only library/ZelImageText*.cpp use it.
//
// FreeType faces are not safe to use from two threads at once: everything that touches a face
// (lookup, layout, drawing) runs under `ZelTextFace_lock()`.
#include <cstdint>
#include <mutex>
#include <vector>

#include "library/ZelImageText.h"

struct ZelTextFace;

/// The lock that guards every face.
std::mutex &ZelTextFace_lock(void);

/// One glyph of a line: its face index and its pen position relative to the line's origin (the
/// left end of its baseline), layout space (y downward).
struct ZelTextGlyph
{
    uint32_t index;
    double x;
    double y;
};

struct ZelTextLine
{
    uint32_t start;   ///< first UTF-16 code unit
    uint32_t length;  ///< code units, the line-break characters that end it included
    std::vector<ZelTextGlyph> glyphs;
    double inkX;
    double inkWidth;
    double advance;  ///< pen advance of the line without its trailing white space
};

/// What drawing needs beside the record.
struct ZelTextLayout
{
    ZelTextFace *face = nullptr;
    double pixelSize = 0;
    double ascent = 0;
    double lineHeight = 0;
    double lineSpacing = 1;
    double rotation = 0;
    double verticalScale = 1;
    /// T as a 2 × 2 matrix on layout space: x' = t[0] x + t[1] y, y' = t[2] x + t[3] y.
    double t[4] = {1, 0, 0, 1};
    bool underline = false;
    double underlinePosition = 0;  ///< below the baseline, pixels
    double underlineThickness = 0;
    std::vector<ZelTextLine> lines;  ///< the lines that are drawn (the empty line after a final line feed is not here)
};

/// Lays `utf8` (not empty) out into `data` (a new record) and `layout`. False when no face could
/// be had or sized. The caller holds `ZelTextFace_lock()`.
bool ZelTextLayout_layOut(const char *utf8, ZelFont font, double backingScaleFactor, double verticalScale,
                          double rotation, double wrapWidth, bool includeTrailingWhiteSpace, ZelImageTextData data,
                          ZelTextLayout &layout);

/// Draws the laid-out lines into `rgba` (data->pixelWidth × data->pixelHeight premultiplied RGBA
/// floats, rows top first as displayed). The caller holds `ZelTextFace_lock()`.
void ZelTextLayout_draw(const ZelTextLayout &layout, ZelImageTextData data, ZelColor color, float *rgba);

/// The face's ascent + descent + leading at `pixelSize`, pixels; 0 when no face could be had.
/// The caller holds `ZelTextFace_lock()`.
double ZelTextLayout_getLineHeight(ZelText fontName, double pixelSize);
