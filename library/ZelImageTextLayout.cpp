#include "library/ZelImageTextLayout.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <fontconfig/fontconfig.h>
#include <hb-ft.h>
#include <hb.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "floor/ZelModule.h"
#include "framework/app/ZelApp.h"

ZEL_MODULE_LOG_NAME()

struct ZelTextFace
{
    FT_Face ft = nullptr;
    hb_font_t *hb = nullptr;
    // -1 matches no real size, so the first setSize always applies.
    double sizedTo = -1;  ///< the pixel size the face is set to now
};

namespace {

struct FaceRegistry
{
    FT_Library library = nullptr;
    // Set when FreeType fails to start, so that startup is not attempted again.
    bool libraryFailed = false;
    /// Faces by font file and index, and the face each asked-for name resolved to. Both live as
    /// long as the process: a face is opened once.
    std::map<std::pair<std::string, int>, std::unique_ptr<ZelTextFace>> faces;
    // Failed names are stored as nullptr, so later lookups return null without searching or
    // logging again.
    std::map<std::string, ZelTextFace *> byName;
};

FaceRegistry &registry()
{
    static FaceRegistry *r = new FaceRegistry;  // never destroyed: images may be drawn at exit
    return *r;
}

/// The font file of the first face that `pattern` lists, when it lists any.
bool listFirst(FcPattern *pattern, std::string &file, int &index)
{
    // Asks fontconfig only for the file path and the face index of each match.
    FcObjectSet *objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
    FcFontSet *set = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    bool found = false;
    if (set)
    {
        // Prefer the upright regular style when several faces share the name.
        for (int i = 0; i < set->nfont && !found; ++i)
        {
            FcChar8 *path = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &path) == FcResultMatch && path)
            {
                file = reinterpret_cast<const char *>(path);
                index = 0;
                // The index stays 0 when the pattern has none.
                FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
                found = true;
            }
        }
        FcFontSetDestroy(set);
    }
    return found;
}

/// The font file for a name: its PostScript name, its full name or its family, in that order;
/// else the best sans-serif face.
bool resolveName(const std::string &name, std::string &file, int &index)
{
    if (!name.empty())
    {
        // Exact matches come first, trying the PostScript name and then the full name.
        for (const char *key : {FC_POSTSCRIPT_NAME, FC_FULLNAME})
        {
            FcPattern *pattern = FcPatternCreate();
            FcPatternAddString(pattern, key, reinterpret_cast<const FcChar8 *>(name.c_str()));
            bool found = listFirst(pattern, file, index);
            FcPatternDestroy(pattern);
            if (found)
                return true;
        }
        // A family name: the best match, when it belongs to that family.
        FcPattern *pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.c_str()));
        // Applies configuration and default substitutions, so FcFontMatch ranks against a complete
        // pattern.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern *match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        if (match)
        {
            FcChar8 *family = nullptr, *path = nullptr;
            // The best match is accepted only when its family equals the name, ignoring case.
            // Otherwise the search falls through to sans-serif.
            bool same = FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family &&
                        FcStrCmpIgnoreCase(family, reinterpret_cast<const FcChar8 *>(name.c_str())) == 0;
            if (same && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
            {
                file = reinterpret_cast<const char *>(path);
                index = 0;
                FcPatternGetInteger(match, FC_INDEX, 0, &index);
                FcPatternDestroy(match);
                return true;
            }
            FcPatternDestroy(match);
        }
    }
    // Not FcNameParse: it would read "-serif" as a size.
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>("sans-serif"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    bool found = false;
    if (match)
    {
        FcChar8 *path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
        {
            file = reinterpret_cast<const char *>(path);
            index = 0;
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            found = true;
        }
        FcPatternDestroy(match);
    }
    return found;
}

ZelTextFace *findFace(ZelText fontName)
{
    FaceRegistry &r = registry();
    // A null name is looked up under the empty string and so resolves to the sans-serif fallback.
    std::string name = fontName ? fontName : "";
    auto known = r.byName.find(name);
    if (known != r.byName.end())
        return known->second;

    if (!r.library && !r.libraryFailed && FT_Init_FreeType(&r.library) != 0)
    {
        r.libraryFailed = true;
        ZelLogHere("Error: couldn't start FreeType.");
    }
    if (!r.library)
        return nullptr;

    std::string file;
    int index = 0;
    if (!FcInit() || !resolveName(name, file, index))
    {
        ZelLogHere("Error: no font for \"%s\", and no sans-serif font to fall back on.", name.c_str());
        r.byName[name] = nullptr;
        return nullptr;
    }
    // Keyed by file and index, so different names that resolve to the same face share one FT_Face
    // and one HarfBuzz font.
    auto key = std::make_pair(file, index);
    auto open = r.faces.find(key);
    if (open == r.faces.end())
    {
        auto face = std::make_unique<ZelTextFace>();
        if (FT_New_Face(r.library, file.c_str(), index, &face->ft) != 0)
        {
            ZelLogHere("Error: couldn't open the font file \"%s\".", file.c_str());
            r.byName[name] = nullptr;
            return nullptr;
        }
        // The HarfBuzz font reads from this FT_Face, so a size set on the FreeType face reaches
        // shaping only after hb_ft_font_changed.
        face->hb = hb_ft_font_create_referenced(face->ft);
        open = r.faces.emplace(key, std::move(face)).first;
    }
    r.byName[name] = open->second.get();
    return open->second.get();
}

bool setSize(ZelTextFace *face, double pixelSize)
{
    // The face keeps only one size, so a call with a new size changes it for every user of the
    // face.
    if (face->sizedTo == pixelSize)
        return true;
    // FreeType takes 26.6 fixed point, where 12.5 px becomes 800. Sizes that round below 1/64 px,
    // or that exceed 1e5 px, are rejected, and sizedTo is then left unchanged.
    FT_F26Dot6 size = FT_F26Dot6(std::lround(pixelSize * 64));
    if (size < 1 || pixelSize > 1e5 || FT_Set_Char_Size(face->ft, 0, size, 72, 72) != 0)
        return false;
    hb_ft_font_changed(face->hb);
    face->sizedTo = pixelSize;
    return true;
}

struct Metrics
{
    double ascent, descent, leading;
};

Metrics faceMetrics(ZelTextFace *face, double pixelSize)
{
    FT_Face ft = face->ft;
    // For scalable faces the metrics are scaled from design units. With 2048 units per em, 16 px
    // and an ascender of 1900, the ascent is about 14.84. Leading is what the face's line height
    // adds beyond ascent + descent, floored at 0.
    if (FT_IS_SCALABLE(ft) && ft->units_per_EM)
    {
        double scale = pixelSize / ft->units_per_EM;
        double ascent = ft->ascender * scale, descent = -ft->descender * scale;
        double leading = std::max(0., ft->height * scale - ascent - descent);
        return {ascent, descent, leading};
    }
    // Fixed-size faces use the current size's 26.6 metrics instead.
    double ascent = ft->size->metrics.ascender / 64., descent = -ft->size->metrics.descender / 64.;
    return {ascent, descent, std::max(0., ft->size->metrics.height / 64. - ascent - descent)};
}

bool isLineBreak(UChar c)
{
    // These UTF-16 units end a paragraph; the caller also treats CR LF as a single break.
    return c == '\n' || c == '\r' || c == 0x0b || c == 0x0c || c == 0x85 || c == 0x2028 || c == 0x2029;
}

struct Rect
{
    double x, y, w, h;
};

/// The bounding box of a rectangle after T.
Rect transformRect(const double *t, Rect r)
{
    // Applies the 2 × 2 matrix, which has no translation, to all four corners and returns their
    // axis-aligned bounds.
    double xs[4] = {r.x, r.x + r.w, r.x + r.w, r.x};
    double ys[4] = {r.y, r.y, r.y + r.h, r.y + r.h};
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (int i = 0; i < 4; ++i)
    {
        double x = t[0] * xs[i] + t[1] * ys[i], y = t[2] * xs[i] + t[3] * ys[i];
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

ZelRectangle toRectangle(Rect r)
{
    return ZelRectangle_make(float(r.x + r.w / 2), float(r.y + r.h / 2), float(r.w), float(r.h));
}

/// Shapes one paragraph and breaks it into lines no wider than `frameWidth` (white space at a
/// line's end does not count), appending them to `lines`. `advances` receives each code unit's
/// advance (a cluster's whole advance goes to its first code unit).
void layOutParagraph(ZelTextFace *face, const icu::UnicodeString &text, int32_t start, int32_t end,
                     int32_t breakLength, double extraSpacing, double frameWidth, std::vector<double> &advances,
                     std::vector<ZelTextLine> &lines)
{
    struct Glyph
    {
        uint32_t index;
        uint32_t cluster;
        double advance, xOffset, yOffset;
    };
    std::vector<Glyph> glyphs;
    if (end > start)
    {
        hb_buffer_t *buffer = hb_buffer_create();
        // The whole text is handed over with start..end as the item, so each glyph's cluster is a
        // UTF-16 offset into the full text. That offset indexes advances.
        hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t *>(text.getBuffer()), text.length(),
                            unsigned(start), end - start);
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(face->hb, buffer, nullptr, 0);
        unsigned count = 0;
        hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buffer, &count);
        hb_glyph_position_t *position = hb_buffer_get_glyph_positions(buffer, &count);
        glyphs.reserve(count);
        for (unsigned i = 0; i < count; ++i)
        {
            // characterSpacing's extra is added to every glyph's advance.
            Glyph g{info[i].codepoint, info[i].cluster, position[i].x_advance / 64. + extraSpacing,
                    position[i].x_offset / 64., position[i].y_offset / 64.};
            glyphs.push_back(g);
            if (g.cluster < advances.size())
                advances[g.cluster] += g.advance;
        }
        hb_buffer_destroy(buffer);
    }

    // Prefix sums of the advances, and where a line may be cut inside a word.
    std::vector<double> before(size_t(end - start) + 1, 0);
    // Marks the code units at which a glyph's cluster begins; these are the only places where an
    // overlong word may be cut.
    std::vector<bool> clusterStart(size_t(end - start) + 1, false);
    for (int32_t i = start; i < end; ++i)
        before[size_t(i - start) + 1] = before[size_t(i - start)] + advances[size_t(i)];
    for (const Glyph &g : glyphs)
        if (g.cluster >= uint32_t(start) && g.cluster < uint32_t(end))
            clusterStart[g.cluster - uint32_t(start)] = true;
    auto width = [&](int32_t from, int32_t to) {
        // White space at the end of a span is left out of its width.
        while (to > from && u_isUWhiteSpace(text.charAt(to - 1)))
            --to;
        return before[size_t(to - start)] - before[size_t(from - start)];
    };

    auto emit = [&](int32_t from, int32_t to, bool last) {
        ZelTextLine line;
        line.start = uint32_t(from);
        // The paragraph's final line also owns the line-break code units, so the per-line counts
        // sum to the length of the text.
        line.length = uint32_t(to - from + (last ? breakLength : 0));
        // The pen restarts at 0 on each line, so glyph x values are relative to the line's start.
        double pen = 0, inkMin = INFINITY, inkMax = -INFINITY;
        for (const Glyph &g : glyphs)
        {
            if (g.cluster < uint32_t(from) || g.cluster >= uint32_t(to))
                continue;
            ZelTextGlyph placed{g.index, pen + g.xOffset, -g.yOffset};
            // Lays out UTF-8 text with fontconfig, FreeType, HarfBuzz and ICU, then rasterises the
            // layout into a float RGBA image. A font name resolves through fontconfig to a face
            // that is cached for the life of the process. ZelTextLayout_layOut splits the text
            // into paragraphs, shapes each one, wraps it greedily at ICU line-break opportunities,
            // and fills the layout's glyph lines together with the arrays of ZelImageTextData.
            // ZelTextLayout_draw then paints those glyphs and underlines through the same rotation
            // and vertical-scale matrix. Each face keeps only its most recent pixel size, so draw
            // relies on the size that layOut set still being in effect.
            if (FT_Load_Glyph(face->ft, g.index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0)
            {
                const FT_Glyph_Metrics &m = face->ft->glyph->metrics;
                if (m.width > 0)
                {
                    inkMin = std::min(inkMin, placed.x + m.horiBearingX / 64.);
                    inkMax = std::max(inkMax, placed.x + (m.horiBearingX + m.width) / 64.);
                }
            }
            line.glyphs.push_back(placed);
            pen += g.advance;
        }
        // A line with no visible ink gets an ink origin and width of 0.
        line.inkX = inkMin <= inkMax ? inkMin : 0;
        line.inkWidth = inkMin <= inkMax ? inkMax - inkMin : 0;
        line.advance = width(from, to);
        lines.push_back(std::move(line));
    };

    // An infinite wrap width, or an empty paragraph, makes exactly one line.
    if (!(frameWidth < INFINITY) || end == start)
    {
        emit(start, end, true);
        return;
    }

    std::unique_ptr<icu::BreakIterator> breaks;
    UErrorCode status = U_ZERO_ERROR;
    breaks.reset(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks)
    {
        emit(start, end, true);
        return;
    }
    // The break iterator sees only this paragraph, so its positions are shifted back by start.
    icu::UnicodeString paragraph(text, start, end - start);
    breaks->setText(paragraph);
    std::vector<int32_t> opportunities;
    for (int32_t b = breaks->following(0); b != icu::BreakIterator::DONE; b = breaks->next())
        opportunities.push_back(start + b);
    // end is always the last opportunity, so the loop reaches the paragraph's end.
    if (opportunities.empty() || opportunities.back() != end)
        opportunities.push_back(end);

    int32_t lineStart = start, lastFit = -1;
    size_t k = 0;
    while (k < opportunities.size())
    {
        int32_t b = opportunities[k];
        // Greedy fitting: the line keeps extending to later break opportunities while it fits.
        // When one overflows, the line is cut at the last one that fitted, and the same
        // opportunity is then tested again against the new line.
        if (width(lineStart, b) <= frameWidth)
        {
            lastFit = b;
            ++k;
            continue;
        }
        if (lastFit > lineStart)
        {
            emit(lineStart, lastFit, false);
            lineStart = lastFit;
            lastFit = -1;
            continue;
        }
        // One word wider than the frame: cut it after the last cluster that fits, keeping at
        // least one.
        int32_t cut = lineStart + 1;
        for (int32_t i = lineStart + 1; i < b; ++i)
        {
            if (U16_IS_TRAIL(text.charAt(i)) || !clusterStart[size_t(i - start)])
                continue;
            if (width(lineStart, i) > frameWidth)
                break;
            cut = i;
        }
        // A cut never leaves a low surrogate at the start of the next line.
        while (cut < b && U16_IS_TRAIL(text.charAt(cut)))
            ++cut;
        emit(lineStart, cut, false);
        lineStart = cut;
        lastFit = -1;
    }
    emit(lineStart, end, true);
}

}  // namespace

std::mutex &ZelTextFace_lock(void)
{
    // Lives as long as the process, like the face registry. The functions in this file do not lock
    // it themselves.
    static std::mutex *lock = new std::mutex;
    return *lock;
}

// Returns false, leaving data and layout untouched, when no face is found or the size is rejected.
bool ZelTextLayout_layOut(const char *utf8, ZelFont font, double backingScaleFactor, double verticalScale,
                          double rotation, double wrapWidth, bool includeTrailingWhiteSpace, ZelImageTextData data,
                          ZelTextLayout &layout)
{
    ZelTextFace *face = findFace(font.fontName);
    double pixelSize = font.pointSize * backingScaleFactor;
    if (!face || !setSize(face, pixelSize))
        return false;

    icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    int32_t n = text.length();
    Metrics metrics = faceMetrics(face, pixelSize);
    double lineHeight = metrics.ascent + metrics.descent + metrics.leading;
    // A characterSpacing of 1 adds nothing. At 12 pt, 1.1 and scale 2, every glyph gains 2.4 px.
    double extraSpacing = font.pointSize * (font.characterSpacing - 1) * backingScaleFactor;
    // wrapWidth counts in halves of the default window width, scaled to pixels and floored at 1
    // px. An infinite wrapWidth disables wrapping.
    double frameWidth = std::max(double(ZelGraphicsWindowDefaultWidth) * wrapWidth * 0.5 * backingScaleFactor, 1.);

    layout.face = face;
    layout.pixelSize = pixelSize;
    layout.ascent = metrics.ascent;
    layout.lineHeight = lineHeight;
    layout.lineSpacing = font.lineSpacing;
    layout.rotation = rotation;
    layout.verticalScale = verticalScale;
    double c = cos(rotation), s = sin(rotation);
    // Scale by (1, v), then turn counter-clockwise on screen (y points down here).
    layout.t[0] = c;
    layout.t[1] = s * verticalScale;
    layout.t[2] = -s;
    layout.t[3] = c * verticalScale;
    layout.underline = font.underline;
    // FreeType's underline position is negative below the baseline, so negating it gives a
    // downward offset in this y-down space.
    if (face->ft->units_per_EM)
    {
        double scale = pixelSize / face->ft->units_per_EM;
        layout.underlinePosition = -face->ft->underline_position * scale;
        layout.underlineThickness = std::max(1., face->ft->underline_thickness * scale);
    }

    std::vector<double> advances(size_t(n), 0.);
    layout.lines.clear();
    for (int32_t start = 0; start < n;)
    {
        int32_t end = start;
        while (end < n && !isLineBreak(text.charAt(end)))
            ++end;
        // CR LF counts as a two-unit break and any other break as one unit. The last paragraph has
        // none.
        int32_t breakLength = end < n ? (text.charAt(end) == '\r' && end + 1 < n && text.charAt(end + 1) == '\n' ? 2 : 1)
                                      : 0;
        layOutParagraph(face, text, start, end, breakLength, extraSpacing, frameWidth, advances, layout.lines);
        start = end + breakLength;
    }

    size_t drawnLines = layout.lines.size();
    size_t bytes = strlen(utf8);
    // A trailing '\n' starts no further paragraph, so the empty line after it is added here with
    // zeroed counts and bounds.
    bool extraLine = bytes > 0 && utf8[bytes - 1] == '\n';
    uint32_t lineCount = uint32_t(drawnLines + (extraLine ? 1 : 0));

    data->lineCount = lineCount;
    data->characterCount = uint32_t(n);
    data->lineHeight = lineHeight;
    data->alignment = font.alignment;
    // Each array gets at least one element, so the pointers exist even for empty text.
    data->lineCharacterCounts = static_cast<int32_t *>(calloc(std::max<size_t>(lineCount, 1), sizeof(int32_t)));
    data->lineBounds = static_cast<ZelRectangle *>(calloc(std::max<size_t>(lineCount, 1), sizeof(ZelRectangle)));
    data->lineInkWidths = static_cast<double *>(calloc(std::max<size_t>(lineCount, 1), sizeof(double)));
    data->lineInkOriginsX = static_cast<double *>(calloc(std::max<size_t>(lineCount, 1), sizeof(double)));
    data->characterAdvances = static_cast<double *>(calloc(std::max<size_t>(size_t(n), 1), sizeof(double)));
    std::copy(advances.begin(), advances.end(), data->characterAdvances);

    Rect u{0, 0, 0, 0};
    for (uint32_t i = 0; i < lineCount; ++i)
    {
        double inkX = 0, inkWidth = 0, lineWidth = 0;
        if (i < drawnLines)
        {
            const ZelTextLine &line = layout.lines[i];
            data->lineCharacterCounts[i] = int32_t(line.length);
            inkX = line.inkX;
            inkWidth = line.inkWidth;
            lineWidth = inkWidth;
            if (includeTrailingWhiteSpace)
            {
                double trailing = 0;
                // Walks back from the line's end, skipping the break characters, and adds the
                // advances of trailing white space to the ink width.
                for (uint32_t j = line.start + line.length; j > line.start; --j)
                {
                    UChar ch = text.charAt(int32_t(j - 1));
                    if (isLineBreak(ch))
                        continue;
                    if (!u_isUWhiteSpace(ch))
                        break;
                    trailing += advances[j - 1];
                }
                lineWidth += trailing;
            }
        }
        data->lineInkWidths[i] = inkWidth;
        data->lineInkOriginsX[i] = inkX;
        // The rectangle's top sits one ascent above the baseline at lineHeight × i. Line spacing
        // is not applied here.
        Rect l{inkX, lineHeight * i - metrics.ascent, lineWidth, lineHeight};
        // The running bounds grow as they always have: x, then y, then the width against the
        // moved x, then the height by one line (spaced after the first).
        u.x = std::min(u.x, l.x);
        u.y = std::min(u.y, l.y);
        if (l.x + l.w > u.x + u.w)
            u.w += (l.x + l.w) - (u.x + u.w);
        // With 3 lines of height 20 and a spacing of 1.5, the height becomes 20 + 30 + 30 = 80.
        u.h += i == 0 ? lineHeight : lineHeight * font.lineSpacing;
        data->lineBounds[i] = toRectangle(transformRect(layout.t, l));
    }

    Rect tb = transformRect(layout.t, u);
    double cx[4] = {u.x, u.x + u.w, u.x + u.w, u.x};
    double cy[4] = {u.y, u.y, u.y + u.h, u.y + u.h};
    for (int i = 0; i < 4; ++i)
    {
        double x = layout.t[0] * cx[i] + layout.t[1] * cy[i], y = layout.t[2] * cx[i] + layout.t[3] * cy[i];
        // The corners of the turned text box, relative to the top-left of its transformed bounds.
        data->corners[i] = ZelPoint2d{float(x - tb.x), float(y - tb.y)};
    }
    // Rounded up with 2 px to spare, so a transformed width of 99.2 gives 102.
    data->pixelWidth = double(uint32_t(ceil(tb.w) + 2));
    data->pixelHeight = double(uint32_t(ceil(tb.h) + 2));
    data->layoutBounds = toRectangle(u);
    data->transformedBounds = toRectangle(tb);
    return true;
}

namespace {

/// Paints `coverage` (0 … 1) of the colour over one pixel.
inline void paint(float *rgba, int width, int height, int x, int y, float coverage, const float *premultiplied)
{
    // Pixels outside the image, and zero coverage, are skipped.
    if (x < 0 || y < 0 || x >= width || y >= height || coverage <= 0)
        return;
    float *p = rgba + (size_t(y) * size_t(width) + size_t(x)) * 4;
    // Source-over with a premultiplied colour. At alpha 1 and coverage 0.5, the pixel becomes half
    // colour and half its old value.
    float keep = 1 - premultiplied[3] * coverage;
    for (int c = 0; c < 4; ++c)
        p[c] = premultiplied[c] * coverage + p[c] * keep;
}

}  // namespace

void ZelTextLayout_draw(const ZelTextLayout &layout, ZelImageTextData data, ZelColor color, float *rgba)
{
    FT_Face ft = layout.face->ft;
    // rgba must hold pixelWidth × pixelHeight × 4 floats, as set by ZelTextLayout_layOut for this
    // same data.
    int width = int(data->pixelWidth), height = int(data->pixelHeight);
    float premultiplied[4] = {color.r * color.a, color.g * color.a, color.b * color.a, color.a};
    double minX = data->transformedBounds.center.x - data->transformedBounds.size.x / 2.;
    double minY = data->transformedBounds.center.y - data->transformedBounds.size.y / 2.;
    // A margin of at most 1 px keeps the turned glyphs within the 2 px padding.
    double marginX = fabs(cos(layout.rotation)), marginY = fabs(sin(layout.rotation));
    const double *t = layout.t;
    auto toImage = [&](double x, double y, double &outX, double &outY) {
        outX = t[0] * x + t[1] * y - minX + marginX;
        outY = t[2] * x + t[3] * y - minY + marginY;
    };

    // The glyph outlines are y-up; layout space is y-down, so flip, scale and turn them.
    double c = cos(layout.rotation), s = sin(layout.rotation), v = layout.verticalScale;
    FT_Matrix matrix;
    // FT_Matrix is 16.16 fixed point, so 1.0 becomes 65536.
    matrix.xx = FT_Fixed(std::lround(c * 65536));
    matrix.xy = FT_Fixed(std::lround(-v * s * 65536));
    matrix.yx = FT_Fixed(std::lround(s * 65536));
    matrix.yy = FT_Fixed(std::lround(v * c * 65536));
    bool upright = layout.rotation == 0 && v == 1;
    // Hinting is used only when the text is neither turned nor stretched; otherwise glyphs are
    // drawn unhinted.
    FT_Int32 loadFlags = FT_LOAD_RENDER | FT_LOAD_NO_BITMAP | (upright ? FT_LOAD_TARGET_LIGHT : FT_LOAD_NO_HINTING);

    double layoutWidth = data->layoutBounds.size.x;
    for (size_t i = 0; i < layout.lines.size(); ++i)
    {
        const ZelTextLine &line = layout.lines[i];
        float inkWidth = float(data->lineInkWidths[i]), inkX = float(data->lineInkOriginsX[i]);
        double offset = 0;
        if (data->alignment == ZelHorizontalAlignment_Center)
            offset = (float(layoutWidth) - inkWidth - inkX) * 0.5f;
        else if (data->alignment == ZelHorizontalAlignment_Right)
            offset = float(layoutWidth) - inkWidth - inkX;
        // Unlike lineBounds in ZelTextLayout_layOut, the baseline here includes line spacing.
        double baseline = layout.lineHeight * double(i) * layout.lineSpacing;

        for (const ZelTextGlyph &glyph : line.glyphs)
        {
            double ox, oy;
            toImage(offset + glyph.x, baseline + glyph.y, ox, oy);
            double ix = floor(ox), iy = floor(oy);
            // The whole-pixel part places the bitmap and the fraction goes to FreeType in 26.6. y
            // is negated because FreeType counts upward.
            FT_Vector delta{FT_Pos(std::lround((ox - ix) * 64)), FT_Pos(-std::lround((oy - iy) * 64))};
            FT_Set_Transform(ft, &matrix, &delta);
            if (FT_Load_Glyph(ft, glyph.index, loadFlags) != 0)
                continue;
            FT_GlyphSlot slot = ft->glyph;
            // Only 8-bit grey bitmaps are painted, and glyphs that fail to render are skipped.
            if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
                continue;
            const FT_Bitmap &bitmap = slot->bitmap;
            if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
                continue;
            // bitmap_top counts upward from the pen, so it is subtracted in the downward image.
            int left = int(ix) + slot->bitmap_left, top = int(iy) - slot->bitmap_top;
            for (unsigned row = 0; row < bitmap.rows; ++row)
            {
                const unsigned char *source = bitmap.buffer + ptrdiff_t(row) * bitmap.pitch;
                for (unsigned column = 0; column < bitmap.width; ++column)
                    if (source[column])
                        paint(rgba, width, height, left + int(column), top + int(row), source[column] / 255.f,
                              premultiplied);
            }
        }

        // Lines whose advance, without trailing white space, is zero get no underline.
        if (layout.underline && line.advance > 0)
        {
            // The underline's rectangle in layout space, sampled 4 × 4 per pixel.
            double x0 = offset, x1 = offset + line.advance;
            double y0 = baseline + layout.underlinePosition - layout.underlineThickness / 2;
            double y1 = y0 + layout.underlineThickness;
            double corners[4][2];
            double xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
            double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
            for (int k = 0; k < 4; ++k)
            {
                toImage(xs[k], ys[k], corners[k][0], corners[k][1]);
                for (int d = 0; d < 2; ++d)
                {
                    lo[d] = std::min(lo[d], corners[k][d]);
                    hi[d] = std::max(hi[d], corners[k][d]);
                }
            }
            // Back from the image to layout space: the inverse of T (its determinant is v).
            double det = t[0] * t[3] - t[1] * t[2];
            if (det == 0)
                continue;
            // Each pixel in the underline's clipped bounding box is sampled at 4 × 4 points, each
            // taken back into layout space. The share that falls inside gives the coverage, so 8
            // of 16 samples means 0.5.
            for (int py = std::max(0, int(floor(lo[1]))); py < std::min(height, int(ceil(hi[1]))); ++py)
                for (int px = std::max(0, int(floor(lo[0]))); px < std::min(width, int(ceil(hi[0]))); ++px)
                {
                    int inside = 0;
                    for (int sy = 0; sy < 4; ++sy)
                        for (int sx = 0; sx < 4; ++sx)
                        {
                            double qx = px + (sx + 0.5) / 4 + minX - marginX, qy = py + (sy + 0.5) / 4 + minY - marginY;
                            double lx = (t[3] * qx - t[1] * qy) / det, ly = (-t[2] * qx + t[0] * qy) / det;
                            inside += lx >= x0 && lx < x1 && ly >= y0 && ly < y1;
                        }
                    paint(rgba, width, height, px, py, inside / 16.f, premultiplied);
                }
        }
    }
    // Clears the transform so later glyph loads on this shared face, such as the ink measuring in
    // layOutParagraph, are untransformed.
    FT_Set_Transform(ft, nullptr, nullptr);
}

double ZelTextLayout_getLineHeight(ZelText fontName, double pixelSize)
{
    // Returns 0 when no face is found or the size is rejected. On success it leaves the shared
    // face set to pixelSize.
    ZelTextFace *face = findFace(fontName);
    if (!face || !setSize(face, pixelSize))
        return 0;
    Metrics m = faceMetrics(face, pixelSize);
    return m.ascent + m.descent + m.leading;
}
