// The control window's 25 texts (a 36 pt heading, 24 pt help lines and parameter rows, an 18 pt
// screen line) rendered into images cold (the cache emptied first: layout, shaping, drawing and
// upload of each) and warm (each found in the cache, as every frame after the first finds them).
// Beside them, bare baselines in the same run: FreeType rasterising the same glyphs into a
// buffer without shaping, layout or upload, for the cold figure; and 25 lookups of the texts in
// a plain std::map, for the warm one. GL runs on the surfaceless platform, as the tests do.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "bench/ZelBenchGl.h"
#include "framework/gl/ZelGlContext.h"
#include "library/ZelImageText.h"
#include "tests/support/ZelFontTestSupport.h"

namespace {

struct Line
{
    std::string text;
    double pointSize;
};

// Built once on first use and shared by every benchmark here. There are 1 heading, 7 help lines,
// 16 parameter rows and 1 screen line: 25 texts in all.
const std::vector<Line> &controlWindowTexts()
{
    static const std::vector<Line> lines = [] {
        std::vector<Line> l;
        l.push_back({"Fisheye calibration for a dome with a spherical mirror", 36});
        const char *help[] = {"Shift+key steps a parameter up, the key alone steps it down",
                              "Tab: coarse or fine steps", "S: save parameters and the warped image",
                              "N: reload the saved parameters", "P / Shift+P: previous or next preset",
                              "Up / Down: test pattern, Left / Right: rotate it", "Q: quit"};
        for (const char *h : help)
            l.push_back({h, 24});
        const char *rows[] = {"X  projector position x      0.000", "Z  projector position z     -0.250",
                              "A  projector tilt             12.500", "D  projector direction         1",
                              "V  lens shift                  0.150", "F  throw ratio                 1.250",
                              "R  dome radius                 2.500", "T  dome tilt                  21.000",
                              "B  dome flip                     -1", "Y  mirror position y          0.600",
                              "W  mirror radius               0.150", "E  mirror position z         -0.300",
                              "M  back-fade type                 3", "Step: coarse (0.1)",
                              "Parameters: parameters.data", "Pattern: grid.png"};
        for (const char *r : rows)
            l.push_back({r, 24});
        l.push_back({"Projector screen: 1920 x 1080 at (1024, 0)", 18});
        return l;
    }();
    return lines;
}

// Parallel vectors: fonts[i] renders texts[i]. Each entry is retained once and kept for as long as
// the fixture lives.
struct Fonts
{
    std::vector<ZelFont> fonts;
    std::vector<ZelText> texts;
    Fonts()
    {
        // Pins the font setup before any font is made, so lookups and fallbacks are the same on
        // each run.
        ZelTest_pinFonts();
        ZelText name = ZelText_make("Avenir-Medium");  // not installed: falls back to DejaVu Sans
        for (const Line &line : controlWindowTexts())
        {
            ZelFont font = ZelFont_make(name, line.pointSize, false, ZelColor{1, 1, 1, 1}, ZelHorizontalAlignment_Left,
                                        1, 1);
            ZelFont_retain(font);
            fonts.push_back(font);
            ZelText text = ZelText_make(line.text.c_str());
            ZelText_retain(text);
            texts.push_back(text);
        }
    }
};

// Created on first use and kept for the rest of the process, so the font and text objects are not
// rebuilt inside timed loops.
Fonts &fonts()
{
    static Fonts f;
    return f;
}

// Pins fonts before the context check, so every GL benchmark here starts from the same font setup.
bool haveContext()
{
    ZelTest_pinFonts();
    return ZelBench::haveContext();
}

// Renders each text with its own font and reports a skip if any call returns no image. Whether
// this is cold or warm depends only on the cache's state.
void renderAll(benchmark::State &state)
{
    Fonts &f = fonts();
    for (size_t i = 0; i < f.texts.size(); ++i)
        if (!ZelImage_makeText(f.texts[i], f.fonts[i], 1, 1, 0, INFINITY, nullptr))
            state.SkipWithError("a text made no image");
}

void BM_ControlWindowTextsCold(benchmark::State &state)
{
    if (!haveContext())
        return state.SkipWithError("no OpenGL context");
    for (auto _ : state)
    {
        // Emptying the cache is paused out of the timing, so each iteration measures 25 full
        // renders from an empty cache.
        state.PauseTiming();
        ZelImageTextCache_removeAll();
        state.ResumeTiming();
        renderAll(state);
    }
    // Leaves the cache empty so the next benchmark does not inherit these images.
    ZelImageTextCache_removeAll();
}
BENCHMARK(BM_ControlWindowTextsCold)->Unit(benchmark::kMillisecond);

void BM_ControlWindowTextsWarm(benchmark::State &state)
{
    if (!haveContext())
        return state.SkipWithError("no OpenGL context");
    // One untimed pass fills the cache, so every timed pass finds all 25 texts there.
    renderAll(state);
    for (auto _ : state)
        renderAll(state);
    ZelImageTextCache_removeAll();
}
BENCHMARK(BM_ControlWindowTextsWarm)->Unit(benchmark::kMicrosecond);

// Baselines.

void BM_BareFreeTypeRaster(benchmark::State &state)
{
    ZelTest_pinFonts();
    // Resolves "DejaVu Sans" to a file through fontconfig's usual substitution steps. This is the
    // family the renderer falls back to.
    FcInit();
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>("DejaVu Sans"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    FcChar8 *file = nullptr;
    FcPatternGetString(match, FC_FILE, 0, &file);
    FT_Library library;
    FT_Face face;
    FT_Init_FreeType(&library);
    // Skips the benchmark when no font file was found or FreeType cannot open the one that was.
    if (!file || FT_New_Face(library, reinterpret_cast<const char *>(file), 0, &face) != 0)
        return state.SkipWithError("no DejaVu Sans");
    // A single 1024 × 64 coverage buffer. Every glyph of every line is OR-ed into it, starting
    // from the same origin.
    std::vector<unsigned char> canvas(1024 * 64);
    for (auto _ : state)
    {
        for (const Line &line : controlWindowTexts())
        {
            // The size is in 26.6 fixed point at 72 dpi, so one point equals one pixel; 24 pt
            // becomes 24 × 64 = 1536.
            FT_Set_Char_Size(face, 0, FT_F26Dot6(line.pointSize * 64), 72, 72);
            int pen = 0;
            // Each byte is used directly as a character code: no shaping, kerning or line layout.
            for (char c : line.text)
            {
                if (FT_Load_Char(face, FT_ULong(c), FT_LOAD_RENDER) != 0)
                    continue;
                const FT_Bitmap &b = face->glyph->bitmap;
                // Bitmaps are clipped to 64 rows and 1024 columns and placed at their top row,
                // with no baseline offset.
                for (unsigned r = 0; r < b.rows && r < 64; ++r)
                    for (unsigned x = 0; x < b.width && pen + int(x) < 1024; ++x)
                        canvas[r * 1024 + size_t(pen) + x] |= b.buffer[r * unsigned(b.pitch) + x];
                // The advance is in 26.6 units, so shifting by 6 gives whole pixels; for example,
                // 832 becomes 13.
                pen += int(face->glyph->advance.x >> 6);
            }
        }
        benchmark::DoNotOptimize(canvas.data());
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    FcPatternDestroy(match);
    FcPatternDestroy(pattern);
}
BENCHMARK(BM_BareFreeTypeRaster)->Unit(benchmark::kMillisecond);

// The warm baseline: the same 25 strings found by key in an ordered map filled before timing.
void BM_BareMapLookup(benchmark::State &state)
{
    std::map<std::string, int> map;
    int i = 0;
    for (const Line &line : controlWindowTexts())
        map[line.text] = i++;
    for (auto _ : state)
        for (const Line &line : controlWindowTexts())
            benchmark::DoNotOptimize(map.find(line.text));
}
BENCHMARK(BM_BareMapLookup)->Unit(benchmark::kMicrosecond);

}  // namespace
