#pragma once
// Text rendering: turns a text and a font into an image. A text is laid out in lines (broken at a
// wrap width and after line-break characters), measured line by line and character by character,
// placed by the font's alignment and line spacing, scaled vertically, rotated, and drawn into a
// premultiplied RGBA image. Faces are found by the font's name through fontconfig; a name that is
// not installed falls back to the sans-serif face. Shaping is HarfBuzz's, glyphs are FreeType's,
// line-break opportunities are ICU's.
//
//     ZelPoint2d corners[4];
//     ZelImage image = ZelImage_makeText(text, font, 2, 1, 0, INFINITY, corners);  // owned by the cache
//     ZelImage_retain(image);  // to keep it beyond the current frame
//
// Layout space is in pixels of the image before rotation: x to the right, y downward, the origin
// at the left end of the first line's baseline (so the first line's top is at minus the ascent).
// The layout transform T scales by (1, vertical scale) and then rotates by the rotation
// (counter-clockwise on screen). A layout point q lands in the image, measured from its top-left
// corner as displayed, at T(q) − min(T(bounds)) + (|cos r|, |sin r|); the image is
// ceil(T(bounds)) + 2 pixels in each direction. The image's first row is the bottom row of the text
// as displayed, as a GL texture expects.
//
// Rendered images stay in a process-wide cache keyed by the text and everything that shapes it;
// a hit costs one map lookup. An entry not asked for during more than one second is dropped by a
// sweep that runs every second on a dispatch timer. Every function here may be called from any
// thread.
#include <cstdint>

#include "type/ZelAnchor.h"
#include "type/ZelFont.h"
#include "type/ZelHorizontalAlignment.h"
#include "type/ZelImage.h"
#include "type/ZelPoint2d.h"
#include "type/ZelRectangle.h"
#include "type/ZelText.h"

/// The measurements of one laid-out text: a reference-counted heap value. Lengths are pixels as
/// laid out, or Zel units after `ZelImageTextData_convertToZelCoordinates`.
struct _ZelImageTextData
{
    double pixelWidth;   ///< ceil(width of transformedBounds) + 2
    double pixelHeight;  ///< ceil(height of transformedBounds) + 2
    double lineHeight;   ///< ascent + descent + leading of the face at its pixel size
    ZelRectangle layoutBounds;       ///< the running bounds of the line rectangles, in layout space
    ZelRectangle transformedBounds;  ///< the bounding box of layoutBounds after T
    /// layoutBounds' corners (min x, min y), (max x, min y), (max x, max y), (min x, max y),
    /// each after T and made relative to the minimum corner of transformedBounds.
    ZelPoint2d corners[4];
    uint32_t lineCount;            ///< lines, plus one empty line when the text ends with a line feed
    int32_t *lineCharacterCounts;  ///< UTF-16 code units of each line, line-break characters included
    ZelRectangle *lineBounds;      ///< each line's rectangle after T (bounding box)
    double *lineInkWidths;         ///< width of each line's glyph ink, pixels
    double *lineInkOriginsX;       ///< left of each line's glyph ink, pixels
    double *characterAdvances;     ///< horizontal advance of each UTF-16 code unit
    uint32_t characterCount;       ///< the text's length in UTF-16 code units
    ZelHorizontalAlignment alignment;
    /// Where the text's owner anchors it; the nearest-character query reads it. Centre-centre
    /// until a caller sets it.
    ZelAnchor anchor;
};
typedef struct _ZelImageTextData *ZelImageTextData;

// Rendering.

/// The image of the text, owned by the cache (the caller gets no reference of its own), or NULL:
/// for an empty text, a point size or vertical scale below 0.00001, a size, scale, spacing or
/// colour that is not a number (or a size or scale that is infinite; logged once), an image
/// beyond 16384 pixels a side or 2^24 pixels in all (logged once), or a failed upload. The wrap width is in Zel units (the default window width is 2 units); infinity wraps
/// nothing. When `outCorners` is given it receives the layout's four corners (it is left as it
/// was when there is no image).
ZelImage ZelImage_makeText(ZelText text, ZelFont font, float backingScaleFactor, float verticalScale, float rotation,
                           float wrapWidth, ZelPoint2d *outCorners);

/// The size of the text's image content: a rectangle centred at (0, 0) spanning its four corners,
/// in pixels. Renders and caches the image, so a later draw finds it. The zero rectangle when no
/// image is made. Line widths never include trailing white space; the flag is accepted for
/// callers that pass it.
ZelRectangle ZelImage_getTextRectangle(ZelText text, ZelFont font, double backingScaleFactor, double verticalScale,
                                       double rotation, float wrapWidth, bool includeTrailingWhiteSpace);

/// viewportWidth / backingScaleFactor / ZelGraphicsWindowDefaultWidth.
double ZelImageText_getVerticalScale(double viewportWidth, double backingScaleFactor);

/// Drops every cached image now (tests and benchmarks start cold with it).
void ZelImageTextCache_removeAll(void);
/// How many images the cache holds.
uint64_t ZelImageTextCache_getCount(void);
/// Stops the sweep and empties the cache; for the process's shut-down (later calls do nothing).
void ZelImageTextCache_fini(void);

// Layout without drawing.

/// A new empty record (no reference yet), its arrays NULL.
ZelImageTextData ZelImageTextData_make(void);
/// The heap's destructor.
void ZelImageTextData_free(void *data);

/// The text laid out without wrapping and without drawing (the cache is not touched); NULL for
/// an empty text or a font that cannot be laid out. Not retained: the caller retains it while it
/// uses it.
ZelImageTextData ZelImage_getTextImageData(ZelText text, ZelFont font, double backingScaleFactor,
                                           double verticalScale, double rotation, bool includeTrailingWhiteSpace);

/// The text's size in Zel units (its rectangle at vertical scale 1, rotation 0, no wrapping).
ZelPoint2d ZelImageText_getTextSize(ZelText text, ZelFont font, float viewportWidth, double backingScaleFactor);
/// The face's ascent + descent + leading at the font's size, in Zel units (no line spacing).
double ZelImageText_getLineHeight(ZelFont font, double viewportWidth, double backingScaleFactor);

// Queries of a record. Positions are in a frame whose origin is the centre of the record's image,
// x to the right, y upward; line 0 is the top row. Indices are 0-based UTF-16 code units.

/// Converts pixel lengths to Zel units in place (transformedBounds, corners and the ink arrays
/// stay in pixels).
void ZelImageTextData_convertToZelCoordinates(ZelImageTextData data, double viewportWidth, double backingScaleFactor);
/// The left end of row `lineIndex` at the row's bottom edge.
ZelPoint2d ZelImageTextData_getPositionForLineIndex(ZelImageTextData data, uint32_t lineIndex);
/// The line holding the character (the last line for an index at or past the end); its first
/// character's index goes to `outLineStart` when given.
uint32_t ZelImageTextData_getLineWithCharIndex(ZelImageTextData data, uint32_t charIndex, uint32_t *outLineStart);
/// Where the character starts on its row (the index clamped to the text's length).
ZelPoint2d ZelImageTextData_getPositionForCharIndex(ZelImageTextData data, uint32_t charIndex,
                                                    uint32_t *outLineIndex);
/// One rectangle per row the range touches; a new array that the caller frees (NULL for none).
ZelRectangle *ZelImageTextData_getRectsForHighlight(ZelImageTextData data, uint32_t startIndex, uint32_t length,
                                                    uint32_t *outCount);
/// The index of the line's first character.
uint32_t ZelImageTextData_getCharIndexForLine(ZelImageTextData data, uint32_t lineIndex);
/// The rest of the row from the character on; the characters left in it go to `outCharsLeft`.
ZelRectangle ZelImageTextData_layoutRowAtIndex(ZelImageTextData data, uint32_t charIndex, uint32_t *outCharsLeft);
/// The character nearest to a point given relative to the text's anchor point.
uint32_t ZelImageTextData_getNearestCharToPoint(ZelImageTextData data, ZelPoint2d point);

void ZelImageTextData_retain(ZelImageTextData data);
void ZelImageTextData_release(ZelImageTextData data);
