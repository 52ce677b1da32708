/*
 * Checks how ZelImage is built from GL textures and from CPU buffers, the CPU copies that
 * ZelImage_getBuffer hands out per pixel format, stride handling, texture read-back, equality,
 * order, content tests and color depth. The helpers copy bytes into malloc'd buffers whose free
 * blocks can count their calls, and retain each image they make, so every test owns one reference
 * that it gives back with ZelImage_release. Textures come from the GL texture pool inside
 * ZelGlContext_perform. ZelLogCapture records log lines for the length of its scope, so the tests
 * can check which messages were logged.
 */
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "floor/log/ZelRuntimeLog.h"
#include "tests/framework/gl/GlTest.h"
#include "type/ZelImage.h"

using Image = GlTest;

namespace {

/// A malloc copy of `bytes` that an image takes over, counting how often it is freed.
struct Upload
{
    // A malloc'd copy of the bytes, for an image to take over.
    void *pixels;
    // Frees `pixels`, counting the call when a counter was given.
    ZelImage_FreeBlock freeBlock;
};

Upload upload(const std::vector<uint8_t> &bytes, int *freeCount = nullptr)
{
    void *pixels = malloc(bytes.size());
    memcpy(pixels, bytes.data(), bytes.size());
    // The counter pointer is captured by value, so the int it points at must outlive every image
    // that may call the block.
    return {pixels, [freeCount](void *buffer) {
                if (freeCount)
                    ++*freeCount;
                free(buffer);
            }};
}

ZelImage makeImage(const std::vector<uint8_t> &bytes, GLuint format, uint64_t width, uint64_t height,
                   uint64_t bytesPerRow = 0, ZelImageColorDepth depth = ZelImageColorDepth_8)
{
    // bytesPerRow is passed through unchanged; callers with tight rows leave it at 0.
    Upload u = upload(bytes);
    ZelImage image = ZelImage_makeFromBufferWithStride(u.pixels, format, width, height, bytesPerRow, depth, u.freeBlock);
    ZelImage_retain(image);
    return image;
}

/// A solid BGRA image.
ZelImage makeSolid(uint64_t width, uint64_t height, std::vector<uint8_t> bgra)
{
    std::vector<uint8_t> bytes;
    // Repeats the one pixel width*height times: 3x2 of 4 bytes gives 24 bytes.
    for (uint64_t i = 0; i < width * height; ++i)
        bytes.insert(bytes.end(), bgra.begin(), bgra.end());
    return makeImage(bytes, GL_BGRA, width, height);
}

// The caller gives the byte count for the format asked for. A NULL buffer becomes an empty vector,
// so a failed read compares unequal to any expected bytes.
std::vector<uint8_t> copyOf(ZelImage image, GLuint format, size_t bytes)
{
    const unsigned char *buffer = ZelImage_getBuffer(image, format);
    return buffer ? std::vector<uint8_t>(buffer, buffer + bytes) : std::vector<uint8_t>();
}

GLuint poolTexture(GLenum internalFormat, uint16_t width, uint16_t height)
{
    GLuint name = 0;
    // The pool is used inside a perform block; `name` is captured by reference, and the tests
    // assert that it is nonzero.
    ZelGlContext_perform([&](ZelGlContext c) {
        name = ZelGlTexturePool_use(c, ZelGlTexture_kindAllocated, GL_TEXTURE_2D, internalFormat, width, height,
                                    GL_BGRA, nullptr);
    });
    return name;
}

// Counts how often the client free callback runs and keeps a copy of the last record it was given.
struct FreeCallbackLog
{
    int calls = 0;
    ZelGlTextureRecord record{};
};

void logFreeCallback(ZelGlTextureRecord *texture, void *context)
{
    auto *log = static_cast<FreeCallbackLog *>(context);
    ++log->calls;
    // The record is copied by value, so the test can still read it after the callback has
    // returned.
    log->record = *texture;
}

}  // namespace

TEST_F(Image, MakersRefuseZeroNamesAndSizes)
{
    GLuint texture = poolTexture(GL_RGBA, 4, 4);
    ASSERT_NE(texture, 0u);
    // A texture name of 0, a width of 0 and a height of 0 each give NULL.
    EXPECT_EQ(ZelImage_make(0, GL_RGBA, 4, 4), nullptr);
    EXPECT_EQ(ZelImage_make(texture, GL_RGBA, 0, 4), nullptr);
    EXPECT_EQ(ZelImage_make(texture, GL_RGBA, 4, 0), nullptr);

    int freed = 0;
    Upload u = upload({1, 2, 3, 4}, &freed);
    EXPECT_EQ(ZelImage_makeFromBuffer(u.pixels, GL_BGRA, 0, 1, ZelImageColorDepth_8, u.freeBlock), nullptr);
    // The block is called at once when the maker refuses the buffer, so `freed` goes from 0 to 1.
    EXPECT_EQ(freed, 1);  // a buffer that no image took is given back
    u = upload({1, 2, 3, 4}, &freed);
    {
        ZelLogCapture log;
        // A width of 70000 is refused with a log line, and this second buffer is freed as well,
        // which brings `freed` to 2.
        EXPECT_EQ(ZelImage_makeFromBuffer(u.pixels, GL_BGRA, 70000, 1, ZelImageColorDepth_8, u.freeBlock), nullptr);
        EXPECT_TRUE(log.contains("larger than a texture can be"));
    }
    EXPECT_EQ(freed, 2);

    ZelImage image = ZelImage_make(texture, GL_RGBA, 4, 4);
    ASSERT_NE(image, nullptr);
    ZelImage_retain(image);
    EXPECT_EQ(image->glTextureTarget, uint64_t(GL_TEXTURE_2D));
    EXPECT_EQ(image->scaleFactor, 1.f);
    // An image made on a texture has no CPU copy until one is asked for.
    EXPECT_EQ(image->cpuData, nullptr);
    ZelImage_release(image);
}

TEST_F(Image, ClientOwnedTexturesGoToTheirCallback)
{
    GLuint texture = poolTexture(GL_RGBA, 6, 3);
    ASSERT_NE(texture, 0u);
    FreeCallbackLog log;
    // The pool texture was made as GL_TEXTURE_2D, yet this maker marks the image as a rectangle
    // texture and keeps the callback context.
    ZelImage image = ZelImage_makeClientOwnedGlTextureRectangle(texture, GL_RGBA, 6, 3, logFreeCallback, &log);
    ASSERT_NE(image, nullptr);
    ZelImage_retain(image);
    EXPECT_EQ(image->glTextureTarget, uint64_t(GL_TEXTURE_RECTANGLE));
    EXPECT_EQ(image->freeCallbackContext, &log);
    ZelImage_release(image);
    // The last release calls the client callback exactly once, with the texture's name and width.
    ASSERT_EQ(log.calls, 1);
    EXPECT_EQ(log.record.glTextureName, texture);
    EXPECT_EQ(log.record.pixelsWide, 6u);
    // The callback only logged, so the test gives the texture back to the pool itself, with the
    // same kind, target, format and size it was taken with.
    ZelGlTexturePool_disuse(ZelGlTexture_kindAllocated, GL_TEXTURE_2D, GL_RGBA, 6, 3, texture);
}

TEST_F(Image, CpuCopiesAreMadeOncePerFormat)
{
    int freed = 0;
    // Bottom row blue, top row red; blue = (255, 0, 0) in BGR order.
    std::vector<uint8_t> bgra = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 128, 0, 0, 255, 128};
    Upload u = upload(bgra, &freed);
    ZelImage image = ZelImage_makeFromBuffer(u.pixels, GL_BGRA, 2, 2, ZelImageColorDepth_8, u.freeBlock);
    ASSERT_NE(image, nullptr);
    ZelImage_retain(image);
    // An 8-bit BGRA upload is held with internal format GL_RGBA.
    EXPECT_EQ(image->glInternalFormat, GLuint(GL_RGBA));
    EXPECT_EQ(ZelImage_getBuffer(image, GL_BGRA), u.pixels);  // the uploaded buffer itself

    const unsigned char *rgba = ZelImage_getBuffer(image, GL_RGBA);
    ASSERT_NE(rgba, nullptr);
    // The RGBA copy is made once: asking again returns the same pointer.
    EXPECT_EQ(ZelImage_getBuffer(image, GL_RGBA), rgba);
    // B and R change places in each pixel: the first pixel 255,0,0,255 becomes 0,0,255,255.
    EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 16),
              (std::vector<uint8_t>{0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 128, 255, 0, 0, 128}));
    // Two bytes per pixel, with luminance taken from red: the blue pixels give 0,255 and the red
    // pixels 255,128.
    EXPECT_EQ(copyOf(image, GL_LUMINANCE_ALPHA, 8), (std::vector<uint8_t>{0, 255, 0, 255, 255, 128, 255, 128}));
    // Alpha is dropped: 3 bytes per pixel, 12 bytes for the four pixels.
    EXPECT_EQ(copyOf(image, GL_BGR, 12), (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255}));

    const auto *floats = reinterpret_cast<const float *>(ZelImage_getBuffer(image, GL_RGBA32F_ARB));
    ASSERT_NE(floats, nullptr);
    EXPECT_FLOAT_EQ(floats[0], 1.f);  // blue first
    EXPECT_FLOAT_EQ(floats[3], 1.f);
    // floats[15] is the last float of the fourth pixel, the alpha of 128, scaled to 128/255 or
    // about 0.50196.
    EXPECT_NEAR(floats[15], 128 / 255.f, 1e-6);
    const auto *shorts = reinterpret_cast<const uint16_t *>(ZelImage_getBuffer(image, GL_R16));
    ASSERT_NE(shorts, nullptr);
    EXPECT_EQ(shorts[0], 0);
    // One 16-bit value per pixel, 0 to 65535: pixel 0 is blue with a red of 0, and pixel 2 is red
    // with a red of 255.
    EXPECT_EQ(shorts[2], 65535);

    ZelLogCapture log;
    // A format with no conversion gives NULL and logs it; a NULL image gives NULL.
    EXPECT_EQ(ZelImage_getBuffer(image, GL_RED), nullptr);
    EXPECT_TRUE(log.contains("Error: Unknown format GL_RED."));
    EXPECT_EQ(ZelImage_getBuffer(nullptr, GL_BGRA), nullptr);

    ZelImage_release(image);
    // The uploaded buffer is freed once, at the last release, however many copies were made.
    EXPECT_EQ(freed, 1);
}

TEST_F(Image, ConcurrentRequestsShareOneCopy)
{
    ZelImage image = makeSolid(32, 32, {1, 2, 3, 4});
    constexpr int threads = 6;
    std::vector<const unsigned char *> got(threads);
    std::atomic<int> ready{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back([&, i] {
            // Each thread counts itself in and spins until all six have started, so the requests
            // overlap.
            ++ready;
            while (ready < threads)
            {
            }
            // Half of them ask from inside a perform block.
            if (i % 2)
                ZelGlContext_perform([&](ZelGlContext) { got[size_t(i)] = ZelImage_getBuffer(image, GL_RGB); });
            else
                got[size_t(i)] = ZelImage_getBuffer(image, GL_RGB);
        });
    for (std::thread &t : workers)
        t.join();
    ASSERT_NE(got[0], nullptr);
    for (const unsigned char *buffer : got)
        EXPECT_EQ(buffer, got[0]);
    // The first RGB byte is the red of the BGRA pixel {1,2,3,4}, which is 3.
    EXPECT_EQ(got[0][0], 3);
    ZelImage_release(image);
}

// Rows that are longer than the tight row must be read with their real length, whatever the
// padding, or every row after the first is shifted.
TEST_F(Image, PaddedRowsUploadWithoutShearing)
{
    struct Case
    {
        GLuint format;
        uint64_t width, bytesPerRow;
        unsigned bytesPerPixel;
    } cases[] = {
        {GL_BGRA, 3, 16, 4},      // one pixel of padding: alignment 4 alone would shear
        {GL_BGRA, 2, 24, 4},      // a row length of 6
        {GL_BGR, 3, 12, 3},       // the 4-byte pitch of decoded bitmaps
        {GL_BGR, 2, 8, 3},        // that pitch again, where it is not a whole number of pixels
        {GL_LUMINANCE, 3, 4, 1},  // an 8-bit grey image 3 pixels wide
        {GL_LUMINANCE, 5, 7, 1},
    };
    for (const Case &c : cases)
    {
        const uint64_t height = 3;
        // The padding is filled with 0xEE, so bytes read from outside the rows differ from every
        // pixel value.
        std::vector<uint8_t> padded(c.bytesPerRow * height, 0xEE), tight;
        for (uint64_t y = 0; y < height; ++y)
            for (uint64_t x = 0; x < c.width * c.bytesPerPixel; ++x)
            {
                // Each byte records its place: row 1, byte 2 holds 13. The largest is 10*2+11+1 =
                // 32, which fits a byte.
                uint8_t value = uint8_t(10 * y + x + 1);
                padded[y * c.bytesPerRow + x] = value;
                tight.push_back(value);
            }
        ZelImage image = makeImage(padded, c.format, c.width, height, c.bytesPerRow);
        ASSERT_NE(image, nullptr);
        // Reading back in the upload format must give the tight rows; on failure the format, width
        // and stride are printed.
        EXPECT_EQ(copyOf(image, c.format, tight.size()), tight) << c.format << " " << c.width << " " << c.bytesPerRow;
        ZelImage_release(image);
    }
}

TEST_F(Image, UnusableStridesAreLoggedAndTheImageStillMade)
{
    ZelLogCapture log;
    // Three BGR pixels use 9 of the 13 bytes in a row, leaving 4, as the log lines show; the image
    // is made all the same.
    ZelImage image = makeImage(std::vector<uint8_t>(13 * 2), GL_BGR, 3, 2, 13);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"Not sure how to handle this stride:", "\t3x2",
                                                        "\tbytesPerRow   = 13", "\tbytesPerPixel = 3",
                                                        "\tleftoverBytes = 4"}));
    ZelImage_release(image);
}

// The read-back tells a failed read by a marker written over the buffer's start; pixels that
// happen to begin with the marker's bytes are still a good read.
TEST_F(Image, PixelsThatBeginWithTheMarkerAreReadBack)
{
    // Swapping B and R turns these bytes into the RGBA bytes below.
    ZelImage image = makeSolid(2, 1, {'l', 'e', 'Z', 0});  // RGBA "Zel\0"
    ZelLogCapture log;
    EXPECT_EQ(copyOf(image, GL_RGBA, 8), (std::vector<uint8_t>{'Z', 'e', 'l', 0, 'Z', 'e', 'l', 0}));
    // No log line means the read was taken as good.
    EXPECT_TRUE(log.messages().empty());
    ZelImage_release(image);

    // Two bytes are too few to carry the marker: the read is taken as it is. An image made on a
    // texture has no copy of its pixels, so its bytes come from the texture.
    image = makeImage({7, 9}, GL_LUMINANCE, 2, 1);
    // Each luminance byte goes to red, with green and blue 0.
    EXPECT_EQ(copyOf(image, GL_RGB, 6), (std::vector<uint8_t>{7, 0, 0, 9, 0, 0}));
    // The internal format is saved before the release, so the texture below can be made to match.
    const GLuint internalFormat = image->glInternalFormat;
    ZelImage_release(image);
    GLuint texture = poolTexture(internalFormat, 2, 1);
    ZelGlContext_perform([&](ZelGlContext) {
        const uint8_t pixels[2] = {7, 9};
        glBindTexture(GL_TEXTURE_2D, texture);
        // The rows are 2 bytes long, so unpack alignment is set to 1 for this upload and set back
        // to 4 afterwards.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, pixels);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glBindTexture(GL_TEXTURE_2D, 0);
    });
    image = ZelImage_make(texture, internalFormat, 2, 1);
    ZelImage_retain(image);
    // This image has no CPU copy, so the two bytes are read back from the texture.
    EXPECT_EQ(copyOf(image, GL_LUMINANCE, 2), (std::vector<uint8_t>{7, 9}));
    EXPECT_TRUE(log.messages().empty());
    ZelImage_release(image);
}

TEST_F(Image, ReadBackFailures)
{
    // A record that claims less than its texture holds: the read would overflow, so nothing is read.
    GLuint texture = poolTexture(GL_RGBA, 16, 16);
    ZelImage image = ZelImage_make(texture, GL_RGBA, 4, 4);
    ZelImage_retain(image);
    {
        ZelLogCapture log;
        // The texture is 16x16 but the image claims 4x4, so the read is refused and logged.
        EXPECT_EQ(ZelImage_getBuffer(image, GL_BGRA), nullptr);
        // On failure the first log line, if there is one, is printed.
        EXPECT_TRUE(log.contains("nothing was read")) << (log.messages().empty() ? "" : log.messages()[0]);
    }
    ZelImage_release(image);

    // A depth image is read only as 16-bit depth.
    texture = poolTexture(GL_DEPTH_COMPONENT, 2, 2);
    image = ZelImage_make(texture, GL_DEPTH_COMPONENT, 2, 2);
    ZelImage_retain(image);
    {
        ZelLogCapture log;
        EXPECT_EQ(ZelImage_getBuffer(image, GL_BGRA), nullptr);
        EXPECT_TRUE(log.contains(
            "Error: Image has format GL_DEPTH_COMPONENT, which must be fetched as GL_DEPTH_COMPONENT16."));
        // The same depth image reads fine when it is asked for as GL_DEPTH_COMPONENT16.
        EXPECT_NE(ZelImage_getBuffer(image, GL_DEPTH_COMPONENT16), nullptr);
    }
    ZelImage_release(image);
}

// A float upload is no 8-bit copy: asking for 8-bit intensity reads the texture back.
TEST_F(Image, FloatUploadsAreNotHandedOutAsBytes)
{
    std::vector<float> values = {0.f, 0.5f, 1.f, 2.f};
    std::vector<uint8_t> bytes(sizeof(float) * values.size());
    memcpy(bytes.data(), values.data(), bytes.size());
    ZelImage image = makeImage(bytes, GL_LUMINANCE, 4, 1, 0, ZelImageColorDepth_32);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->glInternalFormat, GLuint(GL_LUMINANCE32F_ARB));
    EXPECT_EQ(ZelImage_getColorDepth(image), ZelImageColorDepth_32);
    // The floats 0, 0.5, 1 and 2 become bytes: 0.5*255 = 127.5 rounds to 128, and 2 is clamped to
    // 255.
    EXPECT_EQ(copyOf(image, GL_LUMINANCE, 4), (std::vector<uint8_t>{0, 128, 255, 255}));
    ZelImage_release(image);
}

TEST_F(Image, Equality)
{
    ZelImage grey = makeSolid(3, 2, {90, 90, 90, 255});
    ZelImage sameGrey = makeSolid(3, 2, {90, 90, 90, 255});
    ZelImage nearGrey = makeSolid(3, 2, {90, 93, 90, 255});
    ZelImage luminance = makeImage(std::vector<uint8_t>(6, 90), GL_LUMINANCE, 3, 2);
    ZelImage wide = makeSolid(6, 1, {90, 90, 90, 255});

    EXPECT_TRUE(ZelImage_areEqual(nullptr, nullptr));
    EXPECT_FALSE(ZelImage_areEqual(grey, nullptr));
    EXPECT_TRUE(ZelImage_areEqual(grey, grey));
    EXPECT_TRUE(ZelImage_areEqual(grey, sameGrey));
    EXPECT_FALSE(ZelImage_areEqual(grey, nearGrey));
    // Green differs by 3: a tolerance of 2 fails and 3 passes, so the bound is inclusive.
    EXPECT_FALSE(ZelImage_areEqualWithinTolerance(grey, nearGrey, 2));
    EXPECT_TRUE(ZelImage_areEqualWithinTolerance(grey, nearGrey, 3));
    // Luminance of 90 equals grey both ways round.
    EXPECT_TRUE(ZelImage_areEqual(grey, luminance));
    EXPECT_TRUE(ZelImage_areEqual(luminance, grey));
    EXPECT_FALSE(ZelImage_areEqual(luminance, nearGrey));
    // The same pixel count in another shape, 6x1 against 3x2, is not equal.
    EXPECT_FALSE(ZelImage_areEqual(grey, wide));

    // With debugging on, the first difference is told.
    ZelSetDebugEnabled(true);
    {
        ZelLogCapture log;
        EXPECT_FALSE(ZelImage_areEqual(grey, nearGrey));
        EXPECT_FALSE(ZelImage_areEqual(luminance, nearGrey));
        EXPECT_EQ(log.messages(),
                  (std::vector<std::string>{
                      "Difference found at pixel coordinate (0,0): abs(90 - 93) > 0 (RGBA 90,90,90,255 vs 90,93,90,255)",
                      "Difference found at pixel coordinate (0,0): RGBA 90,0,0,255 vs 90,93,90,255"}));
    }
    // Debugging is switched back off so that later comparisons log nothing.
    ZelSetDebugEnabled(false);

    // Any image sorts before NULL, and NULL is not less than NULL.
    EXPECT_TRUE(ZelImage_isLessThan(grey, nullptr));
    EXPECT_FALSE(ZelImage_isLessThan(nullptr, grey));
    EXPECT_FALSE(ZelImage_isLessThan(nullptr, nullptr));
    // grey is 3 wide and wide is 6 wide, so grey comes first.
    EXPECT_TRUE(ZelImage_isLessThan(grey, wide));
    EXPECT_FALSE(ZelImage_isLessThan(wide, grey));

    for (ZelImage image : {grey, sameGrey, nearGrey, luminance, wide})
        ZelImage_release(image);
}

TEST_F(Image, ContentTestsAndShape)
{
    ZelImage clear = makeSolid(200, 100, {40, 40, 40, 0});
    ZelImage dark = makeSolid(2, 2, {20, 30, 10, 255});
    EXPECT_TRUE(ZelImage_isEmpty(nullptr));
    // Alpha 0 in every pixel counts as empty, whatever the color bytes hold.
    EXPECT_TRUE(ZelImage_isEmpty(clear));
    EXPECT_FALSE(ZelImage_isEmpty(dark));
    EXPECT_FALSE(ZelImage_isBlackOrTransparent(nullptr, 255));
    EXPECT_TRUE(ZelImage_isBlackOrTransparent(dark, 10));  // intensity reads as red
    // The threshold is inclusive: red 10 passes at 10 and fails at 9.
    EXPECT_FALSE(ZelImage_isBlackOrTransparent(dark, 9));
    EXPECT_FALSE(ZelImage_isPopulated(nullptr));
    EXPECT_TRUE(ZelImage_isPopulated(dark));

    ZelRectangle r = ZelImage_getRectangle(clear);
    EXPECT_EQ(r.center.x, 0.f);
    EXPECT_EQ(r.center.y, 0.f);
    EXPECT_EQ(r.size.x, 2.f);
    // The 200x100 image is centered at the origin and has a width of 2, with its height following
    // the aspect, 2*100/200 = 1.
    EXPECT_EQ(r.size.y, 1.f);

    EXPECT_EQ(ZelImage_getWrapMode(dark), ZelImageWrapMode_Clamp);
    // Each mode set reads back unchanged.
    for (ZelImageWrapMode mode : {ZelImageWrapMode_Repeat, ZelImageWrapMode_Mirror, ZelImageWrapMode_None})
    {
        ZelImage_setWrapMode(dark, mode);
        EXPECT_EQ(ZelImage_getWrapMode(dark), mode);
    }

    ZelImage_release(clear);
    ZelImage_release(dark);
}

TEST_F(Image, ColorDepthFollowsTheInternalFormat)
{
    struct Case
    {
        GLuint internalFormat;
        ZelImageColorDepth depth;
    } cases[] = {
        {GL_RGBA8, ZelImageColorDepth_8},         {GL_LUMINANCE8_ALPHA8, ZelImageColorDepth_8},
        {GL_DEPTH_COMPONENT, ZelImageColorDepth_16}, {GL_RGB16F_ARB, ZelImageColorDepth_16},
        {GL_RGBA32F_ARB, ZelImageColorDepth_32},  {GL_LUMINANCE_ALPHA32F_ARB, ZelImageColorDepth_32},
    };
    GLuint texture = poolTexture(GL_RGBA, 1, 1);
    for (const Case &c : cases)
    {
        ZelImage image = ZelImage_make(texture, c.internalFormat, 1, 1);
        ZelImage_retain(image);
        EXPECT_EQ(ZelImage_getColorDepth(image), c.depth) << std::hex << c.internalFormat;
        ZelImage_release(image);
        // A fresh pool texture is taken for each case instead of reusing the name after its image
        // is released.
        texture = poolTexture(GL_RGBA, 1, 1);
    }
    ZelImage image = ZelImage_make(texture, GL_R8, 1, 1);
    ZelImage_retain(image);
    ZelLogCapture log;
    // An unknown internal format logs an error and falls back to 8-bit, which is also what NULL
    // gives.
    EXPECT_EQ(ZelImage_getColorDepth(image), ZelImageColorDepth_8);
    EXPECT_TRUE(log.contains("Error: Unknown glInternalFormat 8229 (GL_R8)"));
    EXPECT_EQ(ZelImage_getColorDepth(nullptr), ZelImageColorDepth_8);
    ZelImage_release(image);
}
