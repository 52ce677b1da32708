#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "TextTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "library/ZelImageText.h"

using ImageText = TextTest;

namespace {

/// Ends the process when the scope it guards runs longer than its limit: a loop that runs for
/// hours cannot be stopped to fail politely.
class Watchdog
{
public:
    Watchdog(std::chrono::seconds limit, const char *what)
        : watcher([this, limit, what] {
              std::unique_lock<std::mutex> lock(mutex);
              if (!woken.wait_for(lock, limit, [this] { return done; }))
              {
                  std::fprintf(stderr, "%s: still running after %lld s\n", what, (long long)limit.count());
                  std::_Exit(1);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        woken.notify_one();
        watcher.join();
    }

private:
    std::mutex mutex;
    std::condition_variable woken;
    bool done = false;
    std::thread watcher;
};

/// The rows (from the top, as displayed) that hold any ink.
std::vector<bool> inkedRows(ZelImage image)
{
    std::vector<bool> rows(image->pixelsHigh, false);
    for (uint64_t y = 0; y < image->pixelsHigh; ++y)
        for (uint64_t x = 0; x < image->pixelsWide; ++x)
            if (alphaAt(image, x, y) > 0)
                rows[y] = true;
    return rows;
}

/// The columns that hold ink within rows [top, bottom).
std::pair<int64_t, int64_t> inkedColumns(ZelImage image, uint64_t top, uint64_t bottom)
{
    int64_t first = -1, last = -1;
    for (uint64_t y = top; y < bottom; ++y)
        for (uint64_t x = 0; x < image->pixelsWide; ++x)
            if (alphaAt(image, x, y) > 32)
            {
                if (first < 0 || int64_t(x) < first)
                    first = int64_t(x);
                last = std::max(last, int64_t(x));
            }
    return {first, last};
}

}  // namespace

TEST_F(ImageText, NothingToDrawGivesNoImageAndLeavesTheCornersAlone)
{
    HeldFont font("DejaVu Sans", 24);
    HeldFont zeroPoint("DejaVu Sans", 0);  // what a font read from "{}" has
    struct Case
    {
        const char *what;
        const char *string;
        ZelFont font;
        float verticalScale;
    } cases[] = {
        {"NULL text", nullptr, font, 1},
        {"empty text", "", font, 1},
        {"zero-point font", "Hello", zeroPoint, 1},
        {"zero vertical scale", "Hello", font, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        ZelPoint2d corners[4] = {{7, 7}, {7, 7}, {7, 7}, {7, 7}};
        EXPECT_EQ(ZelImage_makeText(c.string ? text(c.string) : nullptr, c.font, 1, c.verticalScale, 0, INFINITY,
                                    corners),
                  nullptr);
        for (const ZelPoint2d &p : corners)
            EXPECT_TRUE(p.x == 7 && p.y == 7);
    }
    EXPECT_EQ(ZelImageTextCache_getCount(), 0u);
}

TEST_F(ImageText, SizesScalesAndRotationsThatAreNotFiniteAreRefusedAndLoggedOnce)
{
    // A text scaled by scale.y / scale.x with scale.x 0 asks for an infinite or NaN vertical scale;
    // such keys would break the cache's order, so nothing is rendered or cached for them.
    HeldFont font("DejaVu Sans", 24);
    HeldFont nanSize("DejaVu Sans", NAN);
    ZelText scaled = text("Scaled");
    ZelLogCapture log;
    EXPECT_EQ(ZelImage_makeText(scaled, font, 1, 0.f / 0.f, 0, INFINITY, nullptr), nullptr);
    EXPECT_EQ(ZelImage_makeText(scaled, font, 1, 1.f / 0.f, 0, INFINITY, nullptr), nullptr);
    EXPECT_EQ(ZelImage_makeText(scaled, font, 1, 1, NAN, INFINITY, nullptr), nullptr);
    EXPECT_EQ(ZelImage_makeText(scaled, font, 1, 1, 0, NAN, nullptr), nullptr);
    EXPECT_EQ(ZelImage_makeText(scaled, nanSize, 1, 1, 0, INFINITY, nullptr), nullptr);
    EXPECT_EQ(ZelImageTextCache_getCount(), 0u);
    size_t refusals = 0;
    for (const std::string &m : log.messages())
        refusals += m.find("not a finite number") != std::string::npos;
    EXPECT_LE(refusals, 1u);

    // An infinite wrap width is no wrapping, and renders.
    EXPECT_NE(ZelImage_makeText(scaled, font, 1, 1, 0, INFINITY, nullptr), nullptr);
    EXPECT_EQ(ZelImageTextCache_getCount(), 1u);
}

TEST_F(ImageText, TheSameTextAndParametersGiveTheSameCachedImage)
{
    HeldFont font("DejaVu Sans", 24);
    ZelText cached = text("Cached");
    ZelImage first = ZelImage_makeText(cached, font, 1, 1, 0, INFINITY, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ZelImage_makeText(text("Cached"), font, 1, 1, 0, INFINITY, nullptr), first);
    EXPECT_EQ(ZelImageTextCache_getCount(), 1u);
    // Any change of rotation makes a new entry.
    EXPECT_NE(ZelImage_makeText(cached, font, 1, 1, 0.1f, INFINITY, nullptr), first);
    EXPECT_EQ(ZelImageTextCache_getCount(), 2u);
}

TEST_F(ImageText, ThreadsRenderingOneNewTextAllGetTheCachedImage)
{
    HeldFont font("DejaVu Sans", 30);
    ZelText raced = text("Raced");
    std::vector<ZelImage> got(6, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] { got[i] = ZelImage_makeText(raced, font, 1, 1, 0, INFINITY, nullptr); });
    for (std::thread &t : threads)
        t.join();
    ASSERT_NE(got[0], nullptr);
    for (ZelImage image : got)
        EXPECT_EQ(image, got[0]);
    EXPECT_EQ(ZelImageTextCache_getCount(), 1u);
    EXPECT_EQ(ZelHeap_getReferenceCount(got[0]), 1);  // the losers' images were freed
}

TEST_F(ImageText, AnEntryUnusedForMoreThanASecondIsSweptAndReleasedOnce)
{
    HeldFont font("DejaVu Sans", 24);
    ZelImage image = ZelImage_makeText(text("Fleeting"), font, 1, 1, 0, INFINITY, nullptr);
    ASSERT_NE(image, nullptr);
    ZelImage_retain(image);
    EXPECT_EQ(ZelHeap_getReferenceCount(image), 2);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ZelImageTextCache_getCount() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ZelImageTextCache_getCount(), 0u);
    EXPECT_EQ(ZelHeap_getReferenceCount(image), 1);
    ZelImage_release(image);
}

TEST_F(ImageText, SizesFollowTheTextItsLinesAndItsTransform)
{
    HeldFont font("DejaVu Sans", 24);
    auto size = [&](const char *string, ZelFont f, float backing = 1, float vertical = 1, float rotation = 0,
                    float wrap = INFINITY) {
        ZelImage image = ZelImage_makeText(text(string), f, backing, vertical, rotation, wrap, nullptr);
        EXPECT_NE(image, nullptr) << string;
        return image ? std::make_pair(int64_t(image->pixelsWide), int64_t(image->pixelsHigh))
                     : std::make_pair(int64_t(0), int64_t(0));
    };
    ZelImageTextData data = ZelImage_getTextImageData(text("Hello"), font, 1, 1, 0, false);
    ASSERT_NE(data, nullptr);
    ZelImageTextData_retain(data);
    const double lineHeight = data->lineHeight;
    ZelImageTextData_release(data);
    EXPECT_GT(lineHeight, 24);

    auto hello = size("Hello", font);
    auto longer = size("Hello, world", font);
    EXPECT_GT(longer.first, hello.first);
    EXPECT_EQ(longer.second, hello.second);
    // The bitmap is the layout's bounds rounded up, plus a pixel on each side.
    EXPECT_EQ(hello.second, int64_t(std::ceil(lineHeight)) + 2);

    auto twoLines = size("Hello\nworld", font);
    EXPECT_NEAR(double(twoLines.second - hello.second), lineHeight, 1.5);
    // A final line feed adds an empty line.
    EXPECT_NEAR(double(size("Hello\n", font).second - hello.second), lineHeight, 1.5);
    HeldFont doubleSpaced("DejaVu Sans", 24, ZelHorizontalAlignment_Left, 2);
    EXPECT_NEAR(double(size("Hello\nworld", doubleSpaced).second - twoLines.second), lineHeight, 1.5);

    // Twice the backing scale, twice the pixels; a vertical scale stretches only the height.
    auto retina = size("Hello", font, 2);
    EXPECT_NEAR(double(retina.first), 2. * double(hello.first - 2) + 2, 3);
    auto tall = size("Hello", font, 1, 2);
    EXPECT_EQ(tall.first, hello.first);
    EXPECT_NEAR(double(tall.second), 2. * double(hello.second - 2) + 2, 2);
    // A quarter turn swaps the sides.
    auto turned = size("Hello", font, 1, 1, float(M_PI / 2));
    EXPECT_NEAR(double(turned.first), double(hello.second), 2);
    EXPECT_NEAR(double(turned.second), double(hello.first), 2);

    // Wrapping at 0.2 units of a 1024-point window: lines within 102.4 pixels.
    const char *sentence = "The projector shines through a spherical mirror onto the dome";
    auto wrapped = size(sentence, font, 1, 1, 0, 0.2f);
    auto unwrapped = size(sentence, font);
    EXPECT_LE(wrapped.first, 102 + 2 + 2);
    EXPECT_GT(wrapped.second, 3 * hello.second);
    EXPECT_GT(unwrapped.first, 4 * wrapped.first / 2);
    // A word wider than the frame is cut inside.
    EXPECT_LE(size("Calibration", font, 1, 1, 0, 0.02f).first, 22 + 2 + 4);
}

TEST_F(ImageText, FontsAreFoundByNameAndUnknownNamesFallBackToSans)
{
    HeldFont unknown("Avenir-Medium", 24);
    HeldFont unnamed(nullptr, 24);
    HeldFont sans("DejaVu Sans", 24);
    HeldFont mono("DejaVuSansMono", 24);  // a PostScript name
    ZelText iiii = text("iiii");
    ZelImage a = ZelImage_makeText(iiii, unknown, 1, 1, 0, INFINITY, nullptr);
    ZelImage b = ZelImage_makeText(iiii, unnamed, 1, 1, 0, INFINITY, nullptr);
    ZelImage c = ZelImage_makeText(iiii, sans, 1, 1, 0, INFINITY, nullptr);
    ZelImage d = ZelImage_makeText(iiii, mono, 1, 1, 0, INFINITY, nullptr);
    ASSERT_TRUE(a && b && c && d);
    EXPECT_EQ(a->pixelsWide, c->pixelsWide);
    EXPECT_EQ(b->pixelsWide, c->pixelsWide);
    EXPECT_TRUE(ZelImage_areEqual(a, c));
    // Every character of the monospaced face is as wide as its widest, so its "iiii" is wider.
    EXPECT_GT(d->pixelsWide, c->pixelsWide + 4);
}

TEST_F(ImageText, ATwoLineTextIsDrawnPremultipliedInItsColourLineUnderLine)
{
    HeldFont red("DejaVu Sans", 24, ZelHorizontalAlignment_Left, 2, ZelColor{1, 0, 0, 1});
    ZelImage image = ZelImage_makeText(text("Hx\nHx"), red, 1, 1, 0, INFINITY, nullptr);
    ASSERT_NE(image, nullptr);
    const unsigned char *rgba = ZelImage_getBuffer(image, GL_RGBA);
    ASSERT_NE(rgba, nullptr);
    int inked = 0;
    for (uint64_t i = 0; i < image->pixelsWide * image->pixelsHigh; ++i)
    {
        const unsigned char *p = rgba + i * 4;
        ASSERT_EQ(p[1], 0);
        ASSERT_EQ(p[2], 0);
        ASSERT_NEAR(p[0], p[3], 1);  // premultiplied red
        inked += p[3] > 0;
    }
    EXPECT_GT(inked, 50);

    // Two bands of ink, the first line on top, with an empty gap (double line spacing) between.
    std::vector<bool> rows = inkedRows(image);
    std::vector<std::pair<size_t, size_t>> bands;
    for (size_t y = 0; y < rows.size(); ++y)
        if (rows[y] && (y == 0 || !rows[y - 1]))
            bands.push_back({y, y + 1});
        else if (rows[y])
            bands.back().second = y + 1;
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_GT(bands[1].first - bands[0].second, 20u);
    EXPECT_NEAR(double(bands[0].second - bands[0].first), double(bands[1].second - bands[1].first), 1);
    EXPECT_FALSE(rows.front());  // the ascent lies above the capitals
    // The margin: the first column is empty.
    for (uint64_t y = 0; y < image->pixelsHigh; ++y)
        EXPECT_EQ(alphaAt(image, 0, y), 0);
}

TEST_F(ImageText, LinesAreAlignedWithinTheTextBlock)
{
    auto shortLineColumns = [this](ZelHorizontalAlignment alignment) {
        HeldFont font("DejaVu Sans", 24, alignment);
        ZelImage image = ZelImage_makeText(text("WWWWWWWW\ni"), font, 1, 1, 0, INFINITY, nullptr);
        EXPECT_NE(image, nullptr);
        std::vector<bool> rows = inkedRows(image);
        uint64_t half = image->pixelsHigh / 2;
        auto columns = inkedColumns(image, half, image->pixelsHigh);
        return std::make_pair(double(columns.first + columns.second) / 2 / double(image->pixelsWide), rows.size());
    };
    EXPECT_LT(shortLineColumns(ZelHorizontalAlignment_Left).first, 0.2);
    EXPECT_NEAR(shortLineColumns(ZelHorizontalAlignment_Center).first, 0.5, 0.1);
    EXPECT_GT(shortLineColumns(ZelHorizontalAlignment_Right).first, 0.8);
}

TEST_F(ImageText, LayoutDataLocatesLinesAndCharacters)
{
    HeldFont font("DejaVu Sans", 24);
    ZelImageTextData data = ZelImage_getTextImageData(text("ab\ncd"), font, 1, 1, 0, false);
    ASSERT_NE(data, nullptr);
    ZelImageTextData_retain(data);
    EXPECT_EQ(data->lineCount, 2u);
    EXPECT_EQ(data->characterCount, 5u);
    EXPECT_EQ(data->lineCharacterCounts[0], 3);  // the line feed belongs to the first line
    EXPECT_EQ(data->lineCharacterCounts[1], 2);
    EXPECT_EQ(data->anchor, 5);  // centre-centre until a caller sets it

    struct
    {
        uint32_t index, line, start;
    } table[] = {{0, 0, 0}, {2, 0, 0}, {3, 1, 3}, {4, 1, 3}, {5, 1, 3}, {99, 1, 3}};
    for (auto row : table)
    {
        uint32_t start = 77;
        EXPECT_EQ(ZelImageTextData_getLineWithCharIndex(data, row.index, &start), row.line) << row.index;
        EXPECT_EQ(start, row.start) << row.index;
    }
    ZelPoint2d end = ZelImageTextData_getPositionForCharIndex(data, 5, nullptr);
    ZelPoint2d far = ZelImageTextData_getPositionForCharIndex(data, 1000, nullptr);
    EXPECT_EQ(end.x, far.x);
    EXPECT_EQ(end.y, far.y);
    ZelPoint2d row0 = ZelImageTextData_getPositionForLineIndex(data, 0);
    EXPECT_FLOAT_EQ(row0.x, float(-data->pixelWidth / 2));
    EXPECT_FLOAT_EQ(row0.y, float(data->lineHeight - data->pixelHeight / 2));
    EXPECT_GT(ZelImageTextData_getPositionForCharIndex(data, 1, nullptr).x, row0.x);
    EXPECT_EQ(ZelImageTextData_getCharIndexForLine(data, 1), 3u);

    uint32_t count = 9;
    ZelRectangle *rects = ZelImageTextData_getRectsForHighlight(data, 1, 3, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_GT(rects[0].center.y, rects[1].center.y);  // row 0 above row 1
    EXPECT_NEAR(rects[1].size.x, data->characterAdvances[3], 1e-4);
    free(rects);
    EXPECT_EQ(ZelImageTextData_getRectsForHighlight(data, 1, 0, &count), nullptr);
    EXPECT_EQ(count, 0u);

    // Ranges reaching far past the text: each row touched once, past the end a 0.01-wide
    // rectangle at the end of the text. A walk over the four billion indices each range asks
    // for takes seconds per range, hours for these hundred: the watchdog fails it long before.
    const float endX = ZelImageTextData_getPositionForCharIndex(data, 5, nullptr).x;
    const ZelPoint2d lastRow = ZelImageTextData_getPositionForLineIndex(data, 1);
    {
        Watchdog watchdog(std::chrono::seconds(20), "highlight rectangles of ranges far past the text");
        for (uint32_t start = 10; start < 110; ++start)
        {
            rects = ZelImageTextData_getRectsForHighlight(data, start, 0xFFFFFFF0u, &count);
            ASSERT_EQ(count, 1u) << start;
            EXPECT_FLOAT_EQ(rects[0].size.x, 0.01f);
            EXPECT_FLOAT_EQ(rects[0].center.x, endX + 0.005f);
            EXPECT_FLOAT_EQ(rects[0].center.y, float(lastRow.y + data->lineHeight / 2));
            free(rects);
        }
    }
    rects = ZelImageTextData_getRectsForHighlight(data, 1, UINT32_MAX, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_NEAR(rects[1].size.x, data->characterAdvances[3] + data->characterAdvances[4], 1e-4);
    EXPECT_NEAR(rects[1].center.x - rects[1].size.x / 2, lastRow.x, 1e-4);
    free(rects);

    // Left of the second row: its first character; right of the last row: the text's length.
    ZelPoint2d row1 = ZelImageTextData_getPositionForLineIndex(data, 1);
    EXPECT_EQ(ZelImageTextData_getNearestCharToPoint(data, ZelPoint2d{row1.x - 50, row1.y + 1}), 3u);
    EXPECT_EQ(ZelImageTextData_getNearestCharToPoint(data, ZelPoint2d{row1.x + 500, row1.y + 1}), 5u);
    ZelImageTextData_release(data);

    ZelImageTextData endsWithLineFeed = ZelImage_getTextImageData(text("a\n"), font, 1, 1, 0, false);
    ZelImageTextData_retain(endsWithLineFeed);
    EXPECT_EQ(endsWithLineFeed->lineCount, 2u);
    EXPECT_EQ(endsWithLineFeed->lineCharacterCounts[1], 0);
    ZelImageTextData_release(endsWithLineFeed);
    EXPECT_EQ(ZelImage_getTextImageData(text(""), font, 1, 1, 0, false), nullptr);
}

TEST_F(ImageText, ZelUnitsScaleWithTheBackingScaleAndTheDefaultWindowWidth)
{
    ZelImageTextData data = ZelImageTextData_make();
    ZelImageTextData_retain(data);
    data->lineHeight = 64;
    data->pixelWidth = 1024;
    // A 2x target whose viewport is 2048 pixels (1024 points) wide.
    ZelImageTextData_convertToZelCoordinates(data, 2048, 2);
    EXPECT_DOUBLE_EQ(data->lineHeight, 0.0625);
    EXPECT_DOUBLE_EQ(data->pixelWidth, 1);
    ZelImageTextData_release(data);

    HeldFont font("DejaVu Sans", 24);
    double lineHeight = ZelImageText_getLineHeight(font, 2048, 2);
    ZelPoint2d size = ZelImageText_getTextSize(text("Hello"), font, 2048, 2);
    EXPECT_GT(lineHeight, 0);
    EXPECT_NEAR(size.y, lineHeight, 1e-5);  // one line: the rectangle has no margin
    EXPECT_DOUBLE_EQ(ZelImageText_getVerticalScale(2048, 2), 1);
}

TEST_F(ImageText, OddTextsAndFramesRenderWithoutLosingCharacters)
{
    HeldFont font("DejaVu Sans", 18);
    struct
    {
        const char *string;
        float wrap;
        uint32_t lines;  // 0: not checked
    } table[] = {
        {"\n", INFINITY, 2},
        {" ", INFINITY, 1},
        {"\r\n\r\n", INFINITY, 3},  // two lines, and the empty one after the final line feed
        {"a\u2028b", INFINITY, 2},
        {"smile \xF0\x9F\x98\x80 and e\xCC\x81", INFINITY, 1},  // a surrogate pair, a combining mark
        {"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", INFINITY, 1},      // Arabic, right to left
        {"every cluster on a line of its own", 0, 0},
        {"negative frames are one pixel wide", -5, 0},
    };
    for (auto row : table)
    {
        SCOPED_TRACE(row.string);
        ZelText string = text(row.string);
        ZelImage image = ZelImage_makeText(string, font, 1, 1, 0, row.wrap, nullptr);
        EXPECT_NE(image, nullptr);
        ZelImageTextData data = ZelImage_getTextImageData(string, font, 1, 1, 0, false);
        ASSERT_NE(data, nullptr);
        ZelImageTextData_retain(data);
        uint32_t characters = 0;
        for (uint32_t i = 0; i < data->lineCount; ++i)
            characters += uint32_t(data->lineCharacterCounts[i]);
        EXPECT_EQ(characters, data->characterCount);  // every code unit sits on some line
        if (row.lines)
        {
            EXPECT_EQ(data->lineCount, row.lines);
        }
        ZelImageTextData_release(data);
    }
    // Framed at one pixel, a sentence stands one cluster per line.
    ZelImage narrow = ZelImage_makeText(text("abc def"), font, 1, 1, 0, 0, nullptr);
    ZelImage wide = ZelImage_makeText(text("abc def"), font, 1, 1, 0, INFINITY, nullptr);
    ASSERT_TRUE(narrow && wide);
    EXPECT_GT(narrow->pixelsHigh, 5 * wide->pixelsHigh);

    // A text too large for an image is refused, not allocated.
    HeldFont huge("DejaVu Sans", 4000);
    EXPECT_EQ(ZelImage_makeText(text("This line is far too wide for any texture"), huge, 1, 1, 0, INFINITY, nullptr),
              nullptr);
}
