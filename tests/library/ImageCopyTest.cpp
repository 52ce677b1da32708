/*
 * Checks GPU image copies: solid colour images, 2D and rectangle-texture copies kept upright or
 * flipped, copies to a new size, forced alpha and kept colour depth, rectangle copies of each
 * format, and NULL results for NULL input or an unknown texture target. Helpers build images over
 * a malloc'd buffer that each image frees through its callback, and they retain every image they
 * return, so each test releases what it made. Pixels are compared by reading images back as BGRA,
 * one row at a time.
 */
#include <cstdlib>
#include <cstring>
#include <vector>

#include "library/ZelImageCopy.h"
#include "tests/framework/gl/GlTest.h"
#include "type/ZelImage.h"

using ImageCopy = GlTest;

namespace {

/// A retained image over a malloc copy of `bytes` (rows bottom first).
template <class T>
ZelImage makeImage(const std::vector<T> &values, GLuint format, uint64_t width, uint64_t height,
                   ZelImageColorDepth depth = ZelImageColorDepth_8)
{
    // The byte size comes from the element type, so the same helper serves 8-bit bytes and 32-bit
    // floats.
    size_t size = values.size() * sizeof(T);
    void *pixels = malloc(size);
    memcpy(pixels, values.data(), size);
    // The image owns the copy and the callback frees it with the matching allocator, so the
    // caller's vector may go out of scope.
    ZelImage image = ZelImage_makeFromBuffer(pixels, format, width, height, depth, [](void *b) { free(b); });
    // Retained here so the caller holds one reference and releases it once.
    ZelImage_retain(image);
    return image;
}

/// A 3 × 4 BGRA image whose every pixel differs, some translucent (premultiplied).
ZelImage makeDistinctImage()
{
    std::vector<uint8_t> bgra;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x)
        {
            // The middle column is translucent, with red 100 under alpha 128, which are valid
            // premultiplied values. Blue varies with x and green with y, so no two pixels match;
            // pixel (1, 2) is BGRA {10, 80, 100, 128}.
            uint8_t a = uint8_t(x == 1 ? 128 : 255);
            bgra.insert(bgra.end(), {uint8_t(10 * x), uint8_t(40 * y), uint8_t(x == 1 ? 100 : 200), a});
        }
    return makeImage(bgra, GL_BGRA, 3, 4);
}

/// Row `y` of the image's BGRA copy.
std::vector<uint8_t> row(ZelImage image, uint64_t y)
{
    const unsigned char *bgra = ZelImage_getBuffer(image, GL_BGRA);
    if (!bgra)
        return {};
    // Assumes four packed bytes a pixel with no row padding. Returning an empty row when no buffer
    // comes back makes the comparison fail instead of crashing.
    const unsigned char *start = bgra + y * image->pixelsWide * 4;
    return std::vector<uint8_t>(start, start + image->pixelsWide * 4);
}

ZelImage retained(ZelImage image)
{
    // Lets a make call's result be held and released in the same way as the images the helpers
    // build.
    ZelImage_retain(image);
    return image;
}

/// A retained rectangle-texture copy of `source`.
ZelImage rectangleOf(ZelImage source)
{
    return retained(ZelImage_makeGlTextureRectangleCopy(source));
}

}  // namespace

TEST_F(ImageCopy, ColorImageHoldsItsColourEverywhere)
{
    struct Case
    {
        ZelColor color;
        GLuint internalFormat;
        std::vector<uint8_t> bgra;  // premultiplied
    };
    // Opaque {1, 0.5, 0.25, 1} becomes B = 0.25 × 255 ≈ 64, G = 0.5 × 255 ≈ 128, R = 255. The
    // translucent red is premultiplied, R = 0.5 × 255 ≈ 128 with A = 128, and it alone needs an
    // RGBA texture.
    const Case cases[] = {
        {{1, 0.5f, 0.25f, 1}, GL_RGB, {64, 128, 255, 255}},
        {{1, 0, 0, 0.5f}, GL_RGBA, {0, 0, 128, 128}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "alpha " << c.color.a);
        ZelImage image = retained(ZelImage_makeColorImage(c.color, 4, 3));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->pixelsWide, 4u);
        EXPECT_EQ(image->pixelsHigh, 3u);
        EXPECT_EQ(image->glTextureTarget, uint64_t(GL_TEXTURE_2D));
        EXPECT_EQ(image->glInternalFormat, c.internalFormat);
        std::vector<uint8_t> expected;
        for (int i = 0; i < 4; ++i)
            expected.insert(expected.end(), c.bgra.begin(), c.bgra.end());
        // Rows 0 and 2 are the first and last of the three rows.
        for (uint64_t y : {0, 2})
            EXPECT_EQ(row(image, y), expected) << "row " << y;
        ZelImage_release(image);
    }
    // A zero width or height gives no image.
    EXPECT_EQ(ZelImage_makeColorImage(ZelColor{1, 1, 1, 1}, 0, 3), nullptr);
    EXPECT_EQ(ZelImage_makeColorImage(ZelColor{1, 1, 1, 1}, 4, 0), nullptr);
}

TEST_F(ImageCopy, CopiesTwoDAndRectangleImagesUprightOrFlipped)
{
    ZelImage source = makeDistinctImage();
    ZelImage rectangle = rectangleOf(source);
    ASSERT_NE(rectangle, nullptr);

    for (ZelImage input : {source, rectangle})
    {
        SCOPED_TRACE(input == rectangle ? "rectangle" : "2D");
        ZelImage copy = retained(ZelImage_makeCopy(input, false, 0, 0, false));
        ASSERT_NE(copy, nullptr);
        // The copy gets a texture of its own and is always 2D, even when the input is a rectangle
        // texture.
        EXPECT_NE(copy->glTextureName, source->glTextureName);
        EXPECT_EQ(copy->glTextureTarget, uint64_t(GL_TEXTURE_2D));
        EXPECT_EQ(copy->glInternalFormat, source->glInternalFormat);
        EXPECT_TRUE(ZelImage_areEqual(copy, source));

        ZelImage flipped = retained(ZelImage_makeCopy(input, true, 0, 0, false));
        ASSERT_NE(flipped, nullptr);
        EXPECT_FALSE(ZelImage_areEqual(flipped, source));
        // Flipping reverses the row order: row y of the copy is row 3 − y of the source.
        EXPECT_EQ(row(flipped, 0), row(source, 3));
        EXPECT_EQ(row(flipped, 3), row(source, 0));
        EXPECT_EQ(row(flipped, 1), row(source, 2));

        ZelImage_release(flipped);
        ZelImage_release(copy);
    }
    ZelImage_release(rectangle);
    ZelImage_release(source);
}

TEST_F(ImageCopy, CopyTakesANewSize)
{
    // Left half blue, right half red; halving the size samples exactly between equal texels.
    std::vector<uint8_t> bgra;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            bgra.insert(bgra.end(), {uint8_t(x < 2 ? 255 : 0), 0, uint8_t(x < 2 ? 0 : 255), 255});
    ZelImage source = makeImage(bgra, GL_BGRA, 4, 2);
    ZelImage rectangle = rectangleOf(source);

    for (ZelImage input : {source, rectangle})
    {
        SCOPED_TRACE(input == rectangle ? "rectangle" : "2D");
        // The 2 × 1 result holds one blue pixel taken from columns 0–1, then one red pixel from
        // columns 2–3, in BGRA order.
        ZelImage small = retained(ZelImage_makeCopy(input, false, 2, 1, false));
        ASSERT_NE(small, nullptr);
        EXPECT_EQ(small->pixelsWide, 2u);
        EXPECT_EQ(small->pixelsHigh, 1u);
        EXPECT_EQ(row(small, 0), (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));
        ZelImage_release(small);

        // Either size 0 means the image's own.
        ZelImage own = retained(ZelImage_makeCopy(input, false, 7, 0, false));
        // The nonzero width is dropped as well, so the result is 4 × 2, not 7 × 2.
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->pixelsWide, 4u);
        EXPECT_EQ(own->pixelsHigh, 2u);
        ZelImage_release(own);
    }
    ZelImage_release(rectangle);
    ZelImage_release(source);
}

TEST_F(ImageCopy, CopyKeepsAlphaWhenForcedAndTheColourDepth)
{
    ZelImage opaque = makeImage(std::vector<uint8_t>{10, 20, 30, 40, 50, 60}, GL_BGR, 2, 1);
    ASSERT_NE(opaque, nullptr);
    ZelImage plain = retained(ZelImage_makeCopy(opaque, false, 0, 0, false));
    ZelImage forced = retained(ZelImage_makeCopy(opaque, false, 0, 0, true));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(forced, nullptr);
    // Without forcing, a BGR source keeps an RGB texture. Forcing adds an alpha channel.
    EXPECT_EQ(plain->glInternalFormat, GLuint(GL_RGB));
    EXPECT_EQ(forced->glInternalFormat, GLuint(GL_RGBA));
    // The BGR bytes come back in the same order, with an opaque alpha of 255 after each pixel.
    EXPECT_EQ(row(forced, 0), (std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 255}));
    ZelImage_release(forced);
    ZelImage_release(plain);
    ZelImage_release(opaque);

    ZelImage deep = makeImage(std::vector<float>{0.25f, 0.5f, 0.75f, 1}, GL_BGRA, 1, 1, ZelImageColorDepth_32);
    ZelImage deepCopy = retained(ZelImage_makeCopy(deep, false, 0, 0, false));
    ASSERT_NE(deepCopy, nullptr);
    // A 32-bit float source stays 32-bit, and its four floats come back unchanged.
    EXPECT_EQ(ZelImage_getColorDepth(deepCopy), ZelImageColorDepth_32);
    auto *floats = reinterpret_cast<const float *>(ZelImage_getBuffer(deepCopy, GL_RGBA32F_ARB));
    ASSERT_NE(floats, nullptr);
    EXPECT_EQ(std::vector<float>(floats, floats + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));
    ZelImage_release(deepCopy);
    ZelImage_release(deep);
}

TEST_F(ImageCopy, RectangleCopyKeepsFormatAndPixels)
{
    ZelImage source = makeDistinctImage();
    ZelImage opaque = makeImage(std::vector<uint8_t>{10, 20, 30, 40, 50, 60}, GL_BGR, 2, 1);
    for (ZelImage input : {source, opaque})
    {
        // One translucent BGRA input and one opaque BGR input, so both internal formats must carry
        // over.
        SCOPED_TRACE(testing::Message() << "internal format " << input->glInternalFormat);
        ZelImage rectangle = rectangleOf(input);
        ASSERT_NE(rectangle, nullptr);
        EXPECT_EQ(rectangle->glTextureTarget, uint64_t(GL_TEXTURE_RECTANGLE));
        EXPECT_EQ(rectangle->glInternalFormat, input->glInternalFormat);
        EXPECT_EQ(rectangle->pixelsWide, input->pixelsWide);
        EXPECT_EQ(rectangle->pixelsHigh, input->pixelsHigh);
        EXPECT_TRUE(ZelImage_areEqual(rectangle, input));

        // A rectangle copy of a rectangle image reads it through a rectangle sampler.
        ZelImage again = rectangleOf(rectangle);
        ASSERT_NE(again, nullptr);
        // Rectangle in, rectangle out, and the result still equals the first input.
        EXPECT_EQ(again->glTextureTarget, uint64_t(GL_TEXTURE_RECTANGLE));
        EXPECT_TRUE(ZelImage_areEqual(again, input));
        ZelImage_release(again);
        ZelImage_release(rectangle);
    }
    ZelImage_release(opaque);
    ZelImage_release(source);
}

TEST_F(ImageCopy, NothingIsCopiedFromNullOrAnUnknownTarget)
{
    EXPECT_EQ(ZelImage_makeCopy(nullptr, false, 0, 0, false), nullptr);
    EXPECT_EQ(ZelImage_makeGlTextureRectangleCopy(nullptr), nullptr);

    ZelImage source = makeDistinctImage();
    // GL_TEXTURE_3D is a target the copy doesn't handle, so it returns NULL and logs the target by
    // name.
    source->glTextureTarget = GL_TEXTURE_3D;
    ZelLogCapture log;
    EXPECT_EQ(ZelImage_makeCopy(source, false, 0, 0, false), nullptr);
    EXPECT_TRUE(log.contains("Error: Unknown glTextureTarget GL_TEXTURE_3D"));
    // The target goes back to 2D before the release, leaving the image as it was made.
    source->glTextureTarget = GL_TEXTURE_2D;
    ZelImage_release(source);
}
