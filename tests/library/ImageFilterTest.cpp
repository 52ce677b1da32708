// Colour mapping, blur and resize, checked against small CPU references.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "library/ZelImageBlur.h"
#include "library/ZelImageCopy.h"
#include "library/ZelImageMapColors.h"
#include "library/ZelImageRenderer.h"
#include "library/ZelImageResize.h"
#include "tests/framework/gl/GlTest.h"
#include "type/ZelShaderShaders.h"

using ImageFilter = GlTest;

namespace {

// Channels are ints so that a failed read can show as −1, and so that differences in EXPECT_NEAR
// don't wrap as bytes would.
struct Bgra
{
    int b, g, r, a;
};

/// A new retained image from BGRA bytes, rows bottom first.
ZelImage makeImage(uint64_t width, uint64_t height, const std::function<Bgra(uint64_t x, uint64_t y)> &pixel)
{
    // Packed at 4 bytes a pixel with no row padding, with row y = 0 first. The image frees this
    // buffer through the callback.
    auto *bytes = static_cast<uint8_t *>(malloc(width * height * 4));
    for (uint64_t y = 0; y < height; ++y)
        for (uint64_t x = 0; x < width; ++x)
        {
            Bgra p = pixel(x, y);
            uint8_t *at = bytes + 4 * (y * width + x);
            at[0] = uint8_t(p.b);
            at[1] = uint8_t(p.g);
            at[2] = uint8_t(p.r);
            at[3] = uint8_t(p.a);
        }
    ZelImage image = ZelImage_makeFromBuffer(bytes, GL_BGRA, width, height, ZelImageColorDepth_8,
                                             [](void *b) { free(b); });
    // Retained so the caller holds one reference and releases it when done.
    ZelImage_retain(image);
    return image;
}

/// A black opaque image with one white pixel.
ZelImage impulse(uint64_t width, uint64_t height, uint64_t x0, uint64_t y0)
{
    return makeImage(width, height, [=](uint64_t x, uint64_t y) {
        // Every other pixel is opaque black, so alpha is 255 throughout and only colour spreads
        // under a blur.
        return x == x0 && y == y0 ? Bgra{255, 255, 255, 255} : Bgra{0, 0, 0, 255};
    });
}

Bgra pixelAt(ZelImage image, uint64_t x, uint64_t y)
{
    // Reads back the whole image as BGRA on every call. If no buffer comes back, −1 in all four
    // channels makes every channel check fail.
    const unsigned char *p = ZelImage_getBuffer(image, GL_BGRA);
    if (!p)
        return {-1, -1, -1, -1};
    // Pixel (x, y) starts at byte 4 × (y × width + x), with y = 0 the bottom row.
    p += 4 * (y * image->pixelsWide + x);
    return {p[0], p[1], p[2], p[3]};
}

void expectNear(Bgra actual, Bgra expected, int tolerance, const char *what)
{
    EXPECT_NEAR(actual.b, expected.b, tolerance) << what;
    EXPECT_NEAR(actual.g, expected.g, tolerance) << what;
    EXPECT_NEAR(actual.r, expected.r, tolerance) << what;
    EXPECT_NEAR(actual.a, expected.a, tolerance) << what;
}

/// Holds a new image for the scope (NULL allowed).
struct Held
{
    // Takes its own reference to an image a call returned and drops it when the scope ends.
    // Copying is deleted so the release happens only once.
    explicit Held(ZelImage image) : image(image) { ZelImage_retain(image); }
    ~Held() { ZelImage_release(image); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    // The conversion lets a Held go wherever a ZelImage is expected, and operator-> reaches fields
    // such as pixelsWide.
    operator ZelImage() const { return image; }
    ZelImage operator->() const { return image; }
    ZelImage image;
};

/// The weights of a table, centre first.
std::vector<float> weightsOf(ZelImage table)
{
    // The table reads back as four floats a pixel, with the luminance weight in component 2, where
    // intensity reads back. There is one weight per pixel of width; an unreadable table gives an
    // empty list.
    const auto *p = reinterpret_cast<const float *>(ZelImage_getBuffer(table, GL_RGBA32F_ARB));
    std::vector<float> weights;
    for (uint64_t i = 0; p && i < table->pixelsWide; ++i)
        weights.push_back(p[4 * i + 2]);
    return weights;
}

/// One pass of a separable blur over 8-bit values, clamping at the edges and rounding as an
/// 8-bit texture stores.
std::vector<double> blurPass(const std::vector<double> &in, int width, int height, const std::vector<double> &weights,
                             bool horizontal)
{
    std::vector<double> out(in.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            double sum = 0, total = 0;
            // The table holds one side, centre first, and is mirrored: i runs from −(n − 1) to n −
            // 1 and takes weights[|i|].
            for (int i = -int(weights.size()) + 1; i < int(weights.size()); ++i)
            {
                // Samples past an edge repeat the edge pixel, so edge pixels still divide by the
                // full total.
                int sx = horizontal ? std::clamp(x + i, 0, width - 1) : x;
                int sy = horizontal ? y : std::clamp(y + i, 0, height - 1);
                sum += in[size_t(sy * width + sx)] * weights[size_t(std::abs(i))];
                total += weights[size_t(std::abs(i))];
            }
            // Dividing by the summed weights normalises the kernel, and rounding after each pass
            // matches an 8-bit intermediate image. Weights {1, 1, 0.5} sum to 4 over five taps, so
            // an impulse of 255 becomes 64 at the centre and at ±1, and 255 × 0.5 / 4 ≈ 32 at ±2.
            out[size_t(y * width + x)] = std::round(sum / total);
        }
    return out;
}

ZelList_ZelColor colorList(std::initializer_list<ZelColor> colors)
{
    // The caller owns the list; the tests hand it to ZelTestHeld.
    ZelList_ZelColor list = ZelListCreate_ZelColor();
    for (ZelColor c : colors)
        ZelListAppendValue_ZelColor(list, c);
    return list;
}

}  // namespace

// Colour mapping.

TEST_F(ImageFilter, MapColorsTakesBrightnessAlongTheGradientAndKeepsAlpha)
{
    // Opaque orange-ish, transparent, half-transparent grey (premultiplied), opaque white.
    const Bgra source[4] = {{50, 100, 200, 255}, {0, 0, 0, 0}, {64, 64, 64, 128}, {255, 255, 255, 255}};
    // Index y × 2 + x puts orange at (0, 0), transparent at (1, 0), the grey at (0, 1) and white
    // at (1, 1).
    ZelImage image = makeImage(2, 2, [&](uint64_t x, uint64_t y) { return source[y * 2 + x]; });

    ZelTestHeld<ZelList_ZelColor> green(colorList({ZelColor{0, 1, 0, 1}}));
    Held solid(ZelImage_mapColors(image, green, 1));
    ASSERT_NE(solid.image, nullptr);
    EXPECT_EQ(solid->pixelsWide, 2u);
    expectNear(pixelAt(solid, 0, 0), Bgra{0, 255, 0, 255}, 1, "opaque: the colour");
    expectNear(pixelAt(solid, 1, 0), Bgra{0, 0, 0, 0}, 0, "transparent: transparent black");
    // A translucent pixel takes the colour scaled by its alpha: green 255 × 128 / 255 = 128, with
    // A = 128.
    expectNear(pixelAt(solid, 0, 1), Bgra{0, 128, 0, 128}, 1, "translucent: the colour at its alpha");

    // Amount 0 leaves every pixel as it is, translucent ones too.
    Held unchanged(ZelImage_mapColors(image, green, 0));
    for (int i = 0; i < 4; ++i)
        expectNear(pixelAt(unchanged, uint64_t(i % 2), uint64_t(i / 2)), source[i], 1, "amount 0");

    // Black to white gives the brightness (Rec. 601 weights).
    ZelTestHeld<ZelList_ZelColor> blackWhite(colorList({ZelColor{0, 0, 0, 1}, ZelColor{1, 1, 1, 1}}));
    Held grey(ZelImage_mapColors(image, blackWhite, 1));
    // Red 200, green 100 and blue 50 give 59.8 + 58.7 + 5.7 = 124.2, rounded to 124, and 2 levels
    // of difference are allowed.
    int brightness = int(std::lround(0.299 * 200 + 0.587 * 100 + 0.114 * 50));
    expectNear(pixelAt(grey, 0, 0), Bgra{brightness, brightness, brightness, 255}, 2, "grey");
    expectNear(pixelAt(grey, 1, 1), Bgra{255, 255, 255, 255}, 1, "white");

    ZelTestHeld<ZelList_ZelColor> none(ZelListCreate_ZelColor());
    // With no colours, from NULL or from an empty list, the call returns the input image itself
    // rather than a copy. A NULL image gives NULL.
    EXPECT_EQ(ZelImage_mapColors(image, nullptr, 1), image);
    EXPECT_EQ(ZelImage_mapColors(image, none, 1), image);
    EXPECT_EQ(ZelImage_mapColors(nullptr, green, 1), nullptr);
    ZelImage_release(image);
}

// Blur.

TEST_F(ImageFilter, WeightTablesOfEachShape)
{
    struct Case
    {
        int64_t shape;
        double radius;
        std::vector<float> weights;
    };
    // In these cases each box and disc weight is min(1, r + 1 − d) at distance d, stopping before
    // it reaches 0. Radius 2.5 gives 1, 1, 1 and 0.5 at d = 3; radius 3 gives four 1s; radius 0.25
    // gives 1 and 0.25. The linear table falls by 1/3.8 per pixel and stops before it turns
    // negative.
    const Case cases[] = {
        {ZelImageBlur_Box, 2.5, {1, 1, 1, 0.5f}},
        {ZelImageBlur_Box, 3, {1, 1, 1, 1}},
        {ZelImageBlur_Disc, 0.25, {1, 0.25f}},
        {ZelImageBlur_Linear, 2, {1, float(1 - 1 / 3.8), float(1 - 2 / 3.8), float(1 - 3 / 3.8)}},
    };
    for (const Case &c : cases)
    {
        Held table(ZelImageBlur_calculateWeights(c.shape, c.radius));
        ASSERT_NE(table.image, nullptr);
        EXPECT_EQ(table->pixelsHigh, 1u);
        // Each table is a single row of 32-bit float luminance.
        EXPECT_EQ(table->glInternalFormat, GLuint(GL_LUMINANCE32F_ARB));
        EXPECT_EQ(weightsOf(table), c.weights) << "shape " << c.shape << " radius " << c.radius;
    }

    // Gaussian: the centre's share of a normal distribution, to the first weight at or below 1/2550.
    Held gaussian(ZelImageBlur_calculateWeights(ZelImageBlur_Gaussian, 1));
    std::vector<float> w = weightsOf(gaussian);
    ASSERT_GE(w.size(), 3u);
    EXPECT_LT(w.size(), 8u);
    // For radius 1 the centre weight is erf(1 / (0.6 × √2 × 2)) = erf(0.589) ≈ 0.595.
    EXPECT_NEAR(w[0], std::erf(1 / (0.6 * std::sqrt(2.) * 2)), 1e-6);
    EXPECT_LE(w.back(), 1 / 2550.f);
    EXPECT_GT(w[w.size() - 2], 1 / 2550.f);
    Held huge(ZelImageBlur_calculateWeights(ZelImageBlur_Gaussian, 1e6));
    // A radius of a million is capped at a table 16384 weights wide.
    EXPECT_EQ(huge->pixelsWide, 16384u);
}

TEST_F(ImageFilter, BoxBlurMatchesTheCpuReference)
{
    const int width = 7, height = 5;
    ZelImage image = impulse(width, height, 3, 2);
    ZelImageBlur blur = ZelImageBlur_make();
    ZelRetain(blur);
    // Radius 1.5: weights 1, 1, 0.5 on each side of the centre.
    Held blurred(ZelImageBlur_blur(blur, image, nullptr, ZelImageBlur_Box, false, 1.5, 1));
    // With false, the result keeps the input's size, which the width check confirms.
    ASSERT_NE(blurred.image, nullptr);
    ASSERT_EQ(blurred->pixelsWide, uint64_t(width));

    std::vector<double> reference(width * height, 0);
    reference[2 * width + 3] = 255;
    // Horizontal pass, then vertical pass. The centre goes 255 → 64 → 16 after rounding each pass,
    // and the tap at (±2, ±2) ends at 32 × 0.5 / 4 = 4.
    reference = blurPass(blurPass(reference, width, height, {1, 1, 0.5}, true), width, height, {1, 1, 0.5}, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            Bgra p = pixelAt(blurred, uint64_t(x), uint64_t(y));
            EXPECT_NEAR(p.r, reference[size_t(y * width + x)], 1) << x << ", " << y;
            // Alpha stays 255: every input pixel is opaque and no transparent border is added.
            EXPECT_EQ(p.a, 255);
        }

    // Radius 0 is the image itself.
    EXPECT_EQ(ZelImageBlur_blur(blur, image, nullptr, ZelImageBlur_Box, false, 0, 1), image);
    EXPECT_EQ(ZelImage_blur(image, 0), image);
    // NULL in gives NULL out.
    EXPECT_EQ(ZelImage_blur(nullptr, 2), nullptr);
    ZelRelease(blur);
    ZelImage_release(image);
}

TEST_F(ImageFilter, BlurGrowsByItsReachScaledByTheImageAndKeepsDepthAndWrapMode)
{
    ZelImageBlur blur = ZelImageBlur_make();
    ZelRetain(blur);
    ZelImage wide = makeImage(100, 50, [](uint64_t, uint64_t) { return Bgra{255, 255, 255, 255}; });
    // Box radius 2: 3 weights, so 2 pixels more on every side, transparent at the corner.
    Held grown(ZelImageBlur_blur(blur, wide, nullptr, ZelImageBlur_Box, true, 2, 1));
    ASSERT_NE(grown.image, nullptr);
    EXPECT_EQ(grown->pixelsWide, 104u);
    EXPECT_EQ(grown->pixelsHigh, 54u);
    // Horizontally, only one of the corner's five taps covers an image pixel, and vertically the
    // same, so alpha comes to about 255 / 25 ≈ 10.
    EXPECT_LT(pixelAt(grown, 0, 0).a, 16) << "the corner takes a 25th of the nearest pixel";
    // (52, 27) lies far enough inside that all its taps cover opaque pixels.
    EXPECT_EQ(pixelAt(grown, 52, 27).a, 255);

    // Scale factor 2: the radius in pixels doubles (5 weights, 4 more on every side).
    wide->scaleFactor = 2;
    Held scaled(ZelImageBlur_blur(blur, wide, nullptr, ZelImageBlur_Box, true, 2, 1));
    // 100 + 2 × 4 = 108 wide, and the scale factor carries over to the result.
    EXPECT_EQ(scaled->pixelsWide, 108u);
    EXPECT_EQ(scaled->scaleFactor, 2);
    ZelImage_release(wide);

    ZelShader color = ZelShader_makeUnlitColorShader(ZelColor{0.2f, 0.4f, 0.6f, 1});
    ZelShader_retain(color);
    // A 16-bit image rendered from a solid-colour shader. The shader is released right after,
    // while the Held keeps the image.
    Held deep(ZelImageRenderer_render(color, 8, 8, ZelImageColorDepth_16));
    ZelShader_release(color);
    ZelImage_setWrapMode(deep, ZelImageWrapMode_Repeat);
    // ZelImage_blur must carry the source's colour depth and wrap mode onto its result.
    Held result(ZelImage_blur(deep, 2));
    EXPECT_EQ(ZelImage_getColorDepth(result), ZelImageColorDepth_16);
    EXPECT_EQ(ZelImage_getWrapMode(result), ZelImageWrapMode_Repeat);
    ZelRelease(blur);
}

TEST_F(ImageFilter, DirectionalMaskedDiscAndRadialBlurs)
{
    ZelImageBlur blur = ZelImageBlur_make();
    ZelRetain(blur);
    ZelImage dot = impulse(7, 7, 3, 3);

    // Along x, or along y: a box of radius 1 spreads a third of the dot to each neighbour.
    Held across(ZelImageBlur_blurDirectionally(blur, dot, nullptr, ZelImageBlur_Box, true, false, 1, 1, 0));
    // Box radius 1 has weights {1, 1}, three taps in all, so the dot's 255 splits into 85 at
    // itself and at each neighbour. The last argument, 0 here and 90 below, picks the x or the y
    // direction.
    EXPECT_NEAR(pixelAt(across, 2, 3).r, 85, 1);
    EXPECT_NEAR(pixelAt(across, 4, 3).r, 85, 1);
    EXPECT_EQ(pixelAt(across, 3, 2).r, 0);
    Held up(ZelImageBlur_blurDirectionally(blur, dot, nullptr, ZelImageBlur_Box, true, false, 1, 1, 90));
    EXPECT_NEAR(pixelAt(up, 3, 4).r, 85, 1);
    // At 90 the spread runs along y, so (3, 4) gets a third and (4, 3) gets nothing.
    EXPECT_EQ(pixelAt(up, 4, 3).r, 0);

    // A black mask holds the blur back everywhere.
    Held black(ZelImage_makeColorImage(ZelColor{0, 0, 0, 1}, 7, 7));
    Held masked(ZelImageBlur_blur(blur, dot, black, ZelImageBlur_Gaussian, false, 2, 1));
    // Under an all-black mask the dot stays 255 and its neighbour stays 0, as if no blur had run.
    EXPECT_EQ(pixelAt(masked, 3, 3).r, 255);
    EXPECT_EQ(pixelAt(masked, 2, 3).r, 0);
    ZelImage_release(dot);

    // The disc reaches its radius and no further.
    ZelImage big = impulse(15, 15, 7, 7);
    Held disc(ZelImageBlur_blur(blur, big, nullptr, ZelImageBlur_Disc, false, 3, 1));
    EXPECT_GT(pixelAt(disc, 7, 7).r, 0);
    EXPECT_GT(pixelAt(disc, 9, 7).r, 0);
    // (9, 7) lies 2 from the centre, inside radius 3. (7, 12) lies 5 away and (11, 11) about 5.7,
    // both outside.
    EXPECT_EQ(pixelAt(disc, 7, 12).r, 0);
    EXPECT_EQ(pixelAt(disc, 11, 11).r, 0);
    ZelImage_release(big);

    // A single colour stays that colour under every blur: the weights used are normalised.
    ZelImage flat = makeImage(8, 8, [](uint64_t, uint64_t) { return Bgra{150, 100, 50, 255}; });
    Held radial(ZelImageBlur_blurRadially(blur, flat, nullptr, ZelImageBlur_Gaussian, ZelImageBlur_Radial, 2,
                                          ZelPoint2d{0, 0}, 2, 1, false));
    Held zoom(ZelImageBlur_blurRadially(blur, flat, nullptr, ZelImageBlur_Linear, ZelImageBlur_Zoom, 0,
                                        ZelPoint2d{0.5f, 0}, 2, 0.5, false));
    Held flatDisc(ZelImageBlur_blur(blur, flat, nullptr, ZelImageBlur_Disc, false, 2, 0.5));
    for (ZelImage result : {radial.image, zoom.image, flatDisc.image})
    {
        ASSERT_NE(result, nullptr);
        for (uint64_t i = 0; i < 8; ++i)
            expectNear(pixelAt(result, i, 7 - i), Bgra{150, 100, 50, 255}, 1, "flat");
    }
    ZelImage_release(flat);
    ZelRelease(blur);
}

// Resize.

TEST_F(ImageFilter, ResizeSizesOfEachMode)
{
    ZelImageResize resize = ZelImageResize_make();
    ZelRetain(resize);
    ZelImage image = makeImage(100, 50, [](uint64_t, uint64_t) { return Bgra{0, 0, 255, 255}; });
    struct Case
    {
        int64_t mode, width, height;
        uint64_t resultWidth, resultHeight;
    };
    // Proportional keeps the 2:1 aspect inside the box and doesn't enlarge. 40 × 40 gives 40 × 20,
    // 200 × 200 stays 100 × 50, 10 × 1 gives 2 × 1, and 1 × 1 gives 1 × 1 rather than a zero
    // height. Stretch, fit, fill and the unknown mode 42 return the box itself.
    const Case cases[] = {
        {ZelImageResize_Proportional, 40, 40, 40, 20}, {ZelImageResize_Proportional, 200, 200, 100, 50},
        {ZelImageResize_Proportional, 10, 1, 2, 1},    {ZelImageResize_Proportional, 1, 1, 1, 1},
        {ZelImageResize_Stretch, 30, 70, 30, 70},      {ZelImageResize_Fit, 100, 100, 100, 100},
        {ZelImageResize_Fill, 100, 100, 100, 100},     {42, 8, 9, 8, 9},
    };
    for (const Case &c : cases)
    {
        Held result(ZelImageResize_resize(image, resize, c.mode, c.width, c.height));
        ASSERT_NE(result.image, nullptr);
        EXPECT_EQ(result->pixelsWide, c.resultWidth) << c.mode << " " << c.width << "x" << c.height;
        EXPECT_EQ(result->pixelsHigh, c.resultHeight) << c.mode << " " << c.width << "x" << c.height;
    }
    // A zero or negative side, or a NULL image, gives no result.
    EXPECT_EQ(ZelImageResize_resize(image, resize, ZelImageResize_Stretch, 0, 10), nullptr);
    EXPECT_EQ(ZelImageResize_resize(image, resize, ZelImageResize_Stretch, 10, -1), nullptr);
    EXPECT_EQ(ZelImageResize_resize(nullptr, resize, ZelImageResize_Stretch, 10, 10), nullptr);
    ZelImage_release(image);
    ZelRelease(resize);
}

TEST_F(ImageFilter, FitLetterboxesAndFillCrops)
{
    ZelImageResize resize = ZelImageResize_make();
    ZelRetain(resize);
    // Red in the left quarter, green in the middle half, blue in the right quarter.
    ZelImage image = makeImage(100, 50, [](uint64_t x, uint64_t) {
        return x < 25 ? Bgra{0, 0, 255, 255} : x < 75 ? Bgra{0, 255, 0, 255} : Bgra{255, 0, 0, 255};
    });

    // Fit: 25 transparent rows above and below.
    Held fit(ZelImageResize_resize(image, resize, ZelImageResize_Fit, 100, 100));
    // The 100 × 50 image fitted into 100 × 100 keeps its scale and sits on rows 25–74. Rows 24 and
    // 75 are the nearest clear rows on either side.
    EXPECT_EQ(pixelAt(fit, 50, 24).a, 0);
    EXPECT_EQ(pixelAt(fit, 50, 75).a, 0);
    expectNear(pixelAt(fit, 50, 25), Bgra{0, 255, 0, 255}, 0, "first row of the image");
    expectNear(pixelAt(fit, 50, 74), Bgra{0, 255, 0, 255}, 0, "last row of the image");
    // x = 2 lies inside the red quarter, which the fit keeps at full width.
    expectNear(pixelAt(fit, 2, 50), Bgra{0, 0, 255, 255}, 0, "left edge");

    // Fill: a quarter of the width cropped on each side leaves the green middle.
    Held fill(ZelImageResize_resize(image, resize, ZelImageResize_Fill, 100, 100));
    // Fill scales to 200 × 100 and keeps the middle 100 columns. Sample x maps to source column (x
    // + 50) / 2, which lies between 26 and 74 and is green.
    for (uint64_t x = 2; x < 98; x += 5)
        expectNear(pixelAt(fill, x, 50), Bgra{0, 255, 0, 255}, 0, "cropped");

    // A rectangle image resizes as its 2D original does.
    Held rectangle(ZelImage_makeGlTextureRectangleCopy(image));
    Held fromRectangle(ZelImageResize_resize(rectangle, resize, ZelImageResize_Stretch, 50, 25));
    Held from2D(ZelImageResize_resize(image, resize, ZelImageResize_Stretch, 50, 25));
    // A tolerance of 1 allows for rounding differences between reading the two texture targets.
    EXPECT_TRUE(ZelImage_areEqualWithinTolerance(fromRectangle, from2D, 1));
    ZelImage_release(image);
    ZelRelease(resize);
}
