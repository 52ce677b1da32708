/*
 * Renders text to images and keeps them in a process-wide map keyed by the text, the font and four
 * shaping numbers. A dispatch timer sweeps out entries not used for more than a second.
 * ZelImage_makeText looks the key up through a borrowed KeyView under the cache lock. On a miss it
 * lays out and draws outside that lock but under the shared face lock, converts the float canvas
 * to flipped 8-bit bytes, and inserts the image unless another thread inserted one meanwhile. The
 * measuring functions reuse this path or the layout alone, and fini cancels the timer before
 * emptying the map.
 */
#include "library/ZelImageText.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "floor/ZelModule.h"
#include "framework/app/ZelApp.h"
#include "floor/log/ZelRuntimeLog.h"
#include "library/ZelImageTextLayout.h"
#include "platform/dispatch/ZelDispatch.h"
#include "type/ZelReal.h"

ZEL_MODULE(ZelImageText, "{\"title\":\"ZelImageText\",\"dependencies\":[\"ZelImage\",\"ZelFont\",\"freetype\","
                         "\"harfbuzz\",\"fontconfig\"]}")

namespace {

/// The font half of a cache key: the font (its name retained) and the four numbers that shape
/// the image.
struct ZelFontClass
{
    ZelFont font;
    float backingScaleFactor;
    float verticalScale;
    float rotation;
    float wrapWidth;

    // Each constructor retains the font and the destructor releases it, so every key held by the
    // map owns one reference.
    ZelFontClass(ZelFont font, float b, float v, float r, float w)
        : font(font), backingScaleFactor(b), verticalScale(v), rotation(r), wrapWidth(w)
    {
        ZelFont_retain(font);
    }
    ZelFontClass(const ZelFontClass &other)
        : font(other.font), backingScaleFactor(other.backingScaleFactor), verticalScale(other.verticalScale),
          rotation(other.rotation), wrapWidth(other.wrapWidth)
    {
        ZelFont_retain(font);
    }
    // Assignment is deleted so that a copy can never overwrite a font without pairing its retain
    // and release.
    ZelFontClass &operator=(const ZelFontClass &) = delete;
    ~ZelFontClass() { ZelFont_release(font); }
};

/// The text's bytes (compared as unsigned bytes, a prefix first) and then the font class.
using Key = std::pair<std::string, ZelFontClass>;

/// What a lookup compares against the keys: the same parts, borrowed, so that a hit copies no
/// text and retains no font.
struct KeyView
{
    // Borrowed: the view and the reference must outlive the lookup; in ZelImage_makeText they
    // point at the caller's own arguments.
    std::string_view text;
    const ZelFont &font;
    float numbers[4];
};

// Compares the first differing number. With NaN refused earlier, this gives the map a consistent
// order.
int compareNumbers(const float *a, const float *b)
{
    for (int i = 0; i < 4; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

/// Fonts field by field, as the font's own order goes, but with the names compared byte by byte
/// (a lookup runs every frame for every text; equal names are mostly the same text object). The
/// numbers are never NaN here: such keys are refused before they reach the map.
int compareFonts(const ZelFont &a, const ZelFont &b)
{
    // The pointer check skips strcmp when both keys share one name string. A NULL name sorts
    // before any non-NULL name.
    if (a.fontName != b.fontName)
    {
        if (!a.fontName || !b.fontName)
            return a.fontName ? 1 : -1;
        if (int c = strcmp(a.fontName, b.fontName))
            return c;
    }
    // The font fields are widened to double so one loop compares them all; the array order decides
    // precedence, point size first.
    const double an[] = {a.pointSize, double(a.underline), a.color.r, a.color.g, a.color.b, a.color.a,
                         double(a.alignment), a.characterSpacing, a.lineSpacing};
    const double bn[] = {b.pointSize, double(b.underline), b.color.r, b.color.g, b.color.b, b.color.a,
                         double(b.alignment), b.characterSpacing, b.lineSpacing};
    for (size_t i = 0; i < sizeof an / sizeof an[0]; ++i)
        if (an[i] != bn[i])
            return an[i] < bn[i] ? -1 : 1;
    return 0;
}

// Text decides first, then the font, then the four numbers. A text that is a prefix of another
// sorts before it.
int compare(std::string_view aText, const ZelFont &aFont, const float *aNumbers, std::string_view bText,
            const ZelFont &bFont, const float *bNumbers)
{
    if (int c = aText.compare(bText))
        return c;
    if (int c = compareFonts(aFont, bFont))
        return c;
    return compareNumbers(aNumbers, bNumbers);
}

// is_transparent lets std::map::find take a KeyView directly, so a lookup builds no Key. All three
// overloads must order keys the same way, because the map compares in both directions.
struct KeyLess
{
    using is_transparent = void;
    static void numbersOf(const ZelFontClass &k, float *out)
    {
        out[0] = k.backingScaleFactor;
        out[1] = k.verticalScale;
        out[2] = k.rotation;
        out[3] = k.wrapWidth;
    }
    bool operator()(const Key &a, const Key &b) const
    {
        float an[4], bn[4];
        numbersOf(a.second, an);
        numbersOf(b.second, bn);
        return compare(a.first, a.second.font, an, b.first, b.second.font, bn) < 0;
    }
    bool operator()(const Key &a, const KeyView &b) const
    {
        float an[4];
        numbersOf(a.second, an);
        return compare(a.first, a.second.font, an, b.text, b.font, b.numbers) < 0;
    }
    bool operator()(const KeyView &a, const Key &b) const
    {
        float bn[4];
        numbersOf(b.second, bn);
        return compare(a.text, a.font, a.numbers, b.first, b.second.font, bn) < 0;
    }
};

struct Entry
{
    // The cache's own reference, released when sweep or removeAll drops the entry.
    ZelImage image;  ///< one reference held
    std::array<ZelPoint2d, 4> corners;
    // A ZelLogGetTime reading, refreshed on every hit and compared by sweep.
    double lastUsed;
};

struct Cache
{
    std::mutex lock;
    std::map<Key, Entry, KeyLess> entries;
    zel_dispatch_source_t timer = nullptr;
    // Signalled by the timer's cancel handler, so fini can wait until the timer has stopped.
    zel_dispatch_semaphore_t canceledAndCompleted = nullptr;
};

// Created on the first ZelImage_makeText and never deleted. Functions that may run before that
// check for NULL.
Cache *cache = nullptr;
zel_dispatch_once_t cacheOnce = 0;
zel_dispatch_once_t finiOnce = 0;
// exchange returns the previous value, so only the first refused or oversized text is logged.
std::atomic<bool> refusedOnce{false};
std::atomic<bool> tooLargeOnce{false};

/// Drops every entry not asked for during more than a second; the images are released after
/// the lock is let go.
void sweep()
{
    // Images are gathered and released after the lock is let go, so no release runs while other
    // threads wait on the cache.
    std::vector<ZelImage> dropped;
    {
        std::lock_guard<std::mutex> guard(cache->lock);
        double now = ZelLogGetTime();
        for (auto i = cache->entries.begin(); i != cache->entries.end();)
        {
            // Example: an entry last used at 10.0 is kept by a sweep at 10.9 and dropped by one at
            // 11.5. With a one-second sweep, an idle entry lasts between one and about two
            // seconds.
            if (now - i->second.lastUsed > 1)
            {
                dropped.push_back(i->second.image);
                i = cache->entries.erase(i);
            }
            else
                ++i;
        }
    }
    for (ZelImage image : dropped)
        ZelImage_release(image);
}

void initCache()
{
    zel_dispatch_once(&cacheOnce, [] {
        cache = new Cache;
        cache->canceledAndCompleted = zel_dispatch_semaphore_create(0);
        cache->timer = zel_dispatch_source_create(ZEL_DISPATCH_SOURCE_TYPE_TIMER, 0, 0,
                                                  zel_dispatch_get_global_queue(0, 0));
        // Starts now and repeats every 10^9 ns (one second), allowing up to one second of leeway.
        zel_dispatch_source_set_timer(cache->timer, zel_dispatch_walltime(nullptr, 0), 1000000000ull,
                                      1000000000ull);
        zel_dispatch_source_set_event_handler(cache->timer, [] { sweep(); });
        // The semaphore is captured by value, so the cancel handler does not have to read the
        // cache.
        zel_dispatch_semaphore_t done = cache->canceledAndCompleted;
        zel_dispatch_source_set_cancel_handler(cache->timer, [done] { zel_dispatch_semaphore_signal(done); });
        zel_dispatch_resume(cache->timer);
    });
}

/// Whether the key's numbers can be ordered and rendered: NaN anywhere in them, or an infinite
/// size or scale, would break the map's order (NaN is neither less nor greater than anything).
bool isRenderable(const ZelFont &font, float b, float v, float r, float w)
{
    // The wrap width alone may be infinite, since INFINITY means no wrapping, but it may not be
    // NaN.
    const double finite[] = {font.pointSize, font.characterSpacing, font.lineSpacing, b, v, r,
                             font.color.r,  font.color.g,          font.color.b,     font.color.a};
    for (double x : finite)
        if (!std::isfinite(x))
            return false;
    return !std::isnan(w);
}

// Matches the malloc in ZelImage_makeText; the image calls it on the buffer it was given.
void freeBytes(void *bytes)
{
    free(bytes);
}

}  // namespace

ZelImage ZelImage_makeText(ZelText text, ZelFont font, float backingScaleFactor, float verticalScale, float rotation,
                           float wrapWidth, ZelPoint2d *outCorners)
{
    if (!text || !*text)
        return nullptr;
    if (!isRenderable(font, backingScaleFactor, verticalScale, rotation, wrapWidth))
    {
        if (!refusedOnce.exchange(true))
            ZelLogHere("Error: can't render a text whose size, scale, rotation, spacing or colour is not a finite "
                       "number (point size %g, backing scale %g, vertical scale %g, rotation %g, wrap width %g).",
                       font.pointSize, backingScaleFactor, verticalScale, rotation, wrapWidth);
        return nullptr;
    }
    // Also refuses negative sizes and scales, which pass the finite check.
    if (font.pointSize < 0.00001 || verticalScale < 0.00001)
        return nullptr;

    initCache();
    const KeyView view{std::string_view(text), font, {backingScaleFactor, verticalScale, rotation, wrapWidth}};
    {
        std::lock_guard<std::mutex> guard(cache->lock);
        // A hit hands back the cache's image without a new reference; the sweep may drop it once
        // it has been idle for more than a second.
        auto found = cache->entries.find(view);
        if (found != cache->entries.end())
        {
            if (outCorners)
                std::copy(found->second.corners.begin(), found->second.corners.end(), outCorners);
            found->second.lastUsed = ZelLogGetTime();
            return found->second.image;
        }
    }

    // Rendered without the cache's lock: two callers may render one key at once.
    ZelImageTextData data = ZelImageTextData_make();
    ZelImageTextData_retain(data);
    ZelImage image = nullptr;
    std::array<ZelPoint2d, 4> corners{};
    {
        std::vector<float> rgba;
        uint64_t width = 0, height = 0;
        {
            // Layout and drawing share the face lock with ZelImage_getTextImageData and
            // ZelImage_getLineHeight.
            std::lock_guard<std::mutex> faceGuard(ZelTextFace_lock());
            ZelTextLayout layout;
            if (ZelTextLayout_layOut(text, font, backingScaleFactor, verticalScale, rotation, wrapWidth, false, data,
                                     layout))
            {
                width = uint64_t(data->pixelWidth);
                height = uint64_t(data->pixelHeight);
                // Within what a texture can be, and what the canvas (16 bytes a pixel) may take.
                if (width > 16384 || height > 16384 || width * height > (uint64_t(1) << 24))
                {
                    if (!tooLargeOnce.exchange(true))
                        ZelLogHere("Error: a text's image of %llux%llu pixels is larger than an image can be.",
                                   (unsigned long long)width, (unsigned long long)height);
                    // Zero width and height skip both the drawing and the upload, so no image is
                    // made and outCorners stays untouched.
                    width = height = 0;
                }
                else
                {
                    std::copy(data->corners, data->corners + 4, corners.begin());
                    if (outCorners)
                        std::copy(corners.begin(), corners.end(), outCorners);
                    // The canvas starts transparent, four floats a pixel.
                    rgba.assign(width * height * 4, 0.f);
                    ZelTextLayout_draw(layout, data, font.color, rgba.data());
                }
            }
        }
        if (width && height)
        {
            // Bytes with the bottom row as displayed first, as a texture wants them.
            unsigned char *bytes = static_cast<unsigned char *>(malloc(width * height * 4));
            // Example for a height of 3: output row 0 takes canvas row 2 and row 2 takes row 0.
            for (uint64_t y = 0; y < height; ++y)
            {
                const float *from = rgba.data() + (height - 1 - y) * width * 4;
                unsigned char *to = bytes + y * width * 4;
                for (uint64_t i = 0; i < width * 4; ++i)
                    to[i] = (unsigned char)std::lround(std::clamp(from[i], 0.f, 1.f) * 255.f);
            }
            // The buffer passes to the image along with freeBytes to free it.
            image = ZelImage_makeFromBuffer(bytes, GL_RGBA, width, height, ZelImageColorDepth_8, freeBytes);
        }
    }

    if (image)
    {
        // The key is built before taking the lock, so the string copy and the font retain happen
        // outside it.
        Key key(std::string(text), ZelFontClass(font, backingScaleFactor, verticalScale, rotation, wrapWidth));
        std::lock_guard<std::mutex> guard(cache->lock);
        // Searched again because another thread may have inserted the same key while this one
        // rendered without the lock.
        auto found = cache->entries.find(view);
        if (found == cache->entries.end())
        {
            // This is the cache's reference; the caller still gets none of its own.
            ZelImage_retain(image);
            cache->entries.emplace(std::move(key), Entry{image, corners, ZelLogGetTime()});
        }
        else
        {
            // Another caller rendered the same text meanwhile: keep theirs.
            ZelImage_retain(image);
            // The retain and release pair discards the image rendered here, the same way an unused
            // record is discarded in ZelImage_getTextImageData.
            ZelImage_release(image);
            image = found->second.image;
            if (outCorners)
                std::copy(found->second.corners.begin(), found->second.corners.end(), outCorners);
            found->second.lastUsed = ZelLogGetTime();
        }
    }
    // Drops the record's only reference, freeing its arrays through ZelImageTextData_free.
    ZelImageTextData_release(data);
    return image;
}

ZelRectangle ZelImage_getTextRectangle(ZelText text, ZelFont font, double backingScaleFactor, double verticalScale,
                                       double rotation, float wrapWidth, [[maybe_unused]] bool includeTrailingWhiteSpace)
{
    ZelPoint2d corners[4];
    // The corners are written only when an image exists; otherwise the zero rectangle is returned.
    if (!ZelImage_makeText(text, font, float(backingScaleFactor), float(verticalScale), float(rotation), wrapWidth,
                           corners))
        return ZelRectangle_make(0, 0, 0, 0);
    // Only the span of the four corners is returned. Example: (0,0), (100,0), (100,20), (0,20)
    // give 100×20.
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const ZelPoint2d &c : corners)
    {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return ZelRectangle_make(0, 0, maxX - minX, maxY - minY);
}

double ZelImageText_getVerticalScale(double viewportWidth, double backingScaleFactor)
{
    return viewportWidth / backingScaleFactor / ZelGraphicsWindowDefaultWidth;
}

void ZelImageTextCache_removeAll(void)
{
    // A NULL cache means nothing has ever been cached.
    if (!cache)
        return;
    std::vector<ZelImage> dropped;
    {
        std::lock_guard<std::mutex> guard(cache->lock);
        for (auto &entry : cache->entries)
            dropped.push_back(entry.second.image);
        cache->entries.clear();
    }
    for (ZelImage image : dropped)
        ZelImage_release(image);
}

uint64_t ZelImageTextCache_getCount(void)
{
    if (!cache)
        return 0;
    std::lock_guard<std::mutex> guard(cache->lock);
    return cache->entries.size();
}

void ZelImageTextCache_fini(void)
{
    if (!cache)
        return;
    // The once guard means repeated calls neither cancel the timer again nor wait again.
    zel_dispatch_once(&finiOnce, [] {
        zel_dispatch_source_cancel(cache->timer);
        // The cancel handler runs on the pool; at a late shut-down the pool may be gone, so the
        // wait is bounded rather than a possible hang on quit.
        zel_dispatch_semaphore_wait(cache->canceledAndCompleted, zel_dispatch_time(ZEL_DISPATCH_TIME_NOW, 2000000000));
        // Emptied after the cancel has completed or the wait has timed out; the cache record
        // itself stays allocated.
        ZelImageTextCache_removeAll();
        zel_dispatch_release(cache->timer);
        cache->timer = nullptr;
    });
}

// Layout without drawing. -----------------------------------------------------------------------

ZelImageTextData ZelImageTextData_make(void)
{
    // calloc leaves every array NULL and every count 0, so the free function works on a record
    // that was never laid out.
    ZelImageTextData data = static_cast<ZelImageTextData>(calloc(1, sizeof(_ZelImageTextData)));
    data->anchor = 5;  // centre-centre until the text's owner says otherwise
    ZelRegister(data, ZelImageTextData_free, "ZelImageTextData");
    return data;
}

void ZelImageTextData_free(void *d)
{
    ZelImageTextData data = static_cast<ZelImageTextData>(d);
    // These are the arrays layout may fill; free on a NULL one does nothing.
    free(data->lineCharacterCounts);
    free(data->lineBounds);
    free(data->lineInkWidths);
    free(data->lineInkOriginsX);
    free(data->characterAdvances);
    free(data);
}

void ZelImageTextData_retain(ZelImageTextData data)
{
    ZelRetain(data);
}

void ZelImageTextData_release(ZelImageTextData data)
{
    ZelRelease(data);
}

ZelImageTextData ZelImage_getTextImageData(ZelText text, ZelFont font, double backingScaleFactor,
                                           double verticalScale, double rotation, bool includeTrailingWhiteSpace)
{
    if (ZelText_length(text) == 0)
        return nullptr;
    // INFINITY stands in for the wrap width: it passes isRenderable and lays out without wrapping.
    if (!isRenderable(font, float(backingScaleFactor), float(verticalScale), float(rotation), INFINITY))
        return nullptr;
    ZelImageTextData data = ZelImageTextData_make();
    bool laidOut;
    {
        std::lock_guard<std::mutex> faceGuard(ZelTextFace_lock());
        ZelTextLayout layout;
        laidOut = ZelTextLayout_layOut(text, font, backingScaleFactor, verticalScale, rotation, INFINITY,
                                       includeTrailingWhiteSpace, data, layout);
    }
    if (!laidOut)
    {
        // The record has no reference yet, so this pair frees it.
        ZelImageTextData_retain(data);
        ZelImageTextData_release(data);
        return nullptr;
    }
    // Returned without a reference; the caller retains it while using it.
    return data;
}

ZelPoint2d ZelImageText_getTextSize(ZelText text, ZelFont font, float viewportWidth, double backingScaleFactor)
{
    ZelRectangle r = ZelImage_getTextRectangle(text, font, backingScaleFactor, 1, 0, INFINITY, false);
    double s = ZelImageText_getVerticalScale(viewportWidth, backingScaleFactor);
    // Converts pixels to units: pixels × s / viewportWidth × 2. Example: with s = 1 and a viewport
    // 1000 wide, 250 pixels become 0.5 units.
    return ZelPoint2d{float(s * r.size.x / viewportWidth * 2), float(s * r.size.y / viewportWidth * 2)};
}

double ZelImageText_getLineHeight(ZelFont font, double viewportWidth, double backingScaleFactor)
{
    double pixels;
    {
        std::lock_guard<std::mutex> faceGuard(ZelTextFace_lock());
        // Measured at the backing pixel size, then converted to units below the same way as
        // ZelImageText_getTextSize.
        pixels = ZelTextLayout_getLineHeight(font.fontName, font.pointSize * backingScaleFactor);
    }
    double s = ZelImageText_getVerticalScale(viewportWidth, backingScaleFactor);
    return s * pixels / viewportWidth * 2;
}
