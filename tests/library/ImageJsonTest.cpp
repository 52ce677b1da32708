/*
 * Checks how images are written to JSON and read back in three forms: a pointer form that names an
 * image of this process and holds a reference to it, a colour form that draws a solid image of a
 * given size, and an interprocess form that carries a copy of the pixels through a shared surface.
 * The pointer form is checked by reference counts and texture names, and the other two by reading
 * pixels back as BGRA bytes. Helpers build small images with known pixels and the rectangle
 * textures into which the interprocess form is resolved, each doing its GL work inside a perform
 * block.
 */
#include <json-c/json.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "library/ZelImageRenderer.h"
#include "tests/framework/gl/GlTest.h"
#include "type/ZelImage.h"
#include "type/ZelText.h"

using ImageJson = GlTest;

namespace {

/// A new retained BGRA image whose pixel i is (i, 2i, 3i, 255) as blue, green, red, alpha.
ZelImage makeImage(uint64_t width, uint64_t height)
{
    // The buffer passes to the image, whose release callback frees it, so the caller never frees
    // it.
    auto *pixels = static_cast<uint8_t *>(malloc(width * height * 4));
    for (uint64_t i = 0; i < width * height; ++i)
    {
        // Each channel is cast to a byte and wraps past 255: pixel 1 is (10, 20, 30, 255), and in
        // the 4 × 2 image pixel 7 is (70, 140, 210, 255) with no wrap yet.
        pixels[4 * i] = uint8_t(i * 10);
        pixels[4 * i + 1] = uint8_t(i * 20);
        pixels[4 * i + 2] = uint8_t(i * 30);
        pixels[4 * i + 3] = 255;
    }
    ZelImage image = ZelImage_makeFromBuffer(pixels, GL_BGRA, width, height, ZelImageColorDepth_8,
                                             [](void *b) { free(b); });
    // The caller holds one reference and releases it; the first test finds the count at 1 once the
    // JSON is gone.
    ZelImage_retain(image);
    return image;
}

std::vector<int> bgra(ZelImage image)
{
    const unsigned char *p = ZelImage_getBuffer(image, GL_BGRA);
    // An empty vector makes any comparison with real pixels fail, rather than reading through a
    // null pointer.
    if (!p)
        return {};
    // Four bytes a pixel: a 3 × 2 image gives 24 values.
    return std::vector<int>(p, p + image->pixelsWide * image->pixelsHigh * 4);
}

json_object *parse(const char *text)
{
    return json_tokener_parse(text);
}

/// The pointer form of any address.
json_object *pointerTo(const void *address)
{
    json_object *js = json_object_new_object();
    // Builds the form by hand from a bare integer address, so any address can be offered, live
    // image or not.
    json_object_object_add(js, "pointer", json_object_new_int64(int64_t(uintptr_t(address))));
    return js;
}

/// A rectangle texture's pixels as BGRA bytes.
std::vector<int> rectanglePixels(GLuint texture, int width, int height)
{
    std::vector<unsigned char> pixels(size_t(width * height * 4));
    ZelGlContext_perform([&](ZelGlContext) {
        glBindTexture(GL_TEXTURE_RECTANGLE, texture);
        // Rows are read tightly packed, so a 2 × 2 read fills exactly 16 bytes.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_RECTANGLE, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        // Puts back the default alignment of 4, so later GL reads in the process are not affected.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    });
    return std::vector<int>(pixels.begin(), pixels.end());
}

GLuint makeRectangleTexture(int width, int height)
{
    GLuint texture = 0;
    ZelGlContext_perform([&](ZelGlContext) {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_RECTANGLE, texture);
        // Storage is allocated with no data; its contents are undefined until something is drawn
        // or copied into it.
        glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    });
    return texture;
}

void deleteTexture(GLuint texture)
{
    ZelGlContext_perform([&](ZelGlContext) { glDeleteTextures(1, &texture); });
}

}  // namespace

TEST_F(ImageJson, PointerFormHoldsOneReferenceHoweverOftenItIsRead)
{
    ZelImage image = makeImage(2, 1);

    // The form takes a reference; the JSON object it is read from lets go of it once, even when
    // the same object is read twice.
    json_object *js = ZelImage_getJson(image);
    // Writing the form took one reference on top of the caller's.
    EXPECT_EQ(ZelHeap_getReferenceCount(image), 2);
    EXPECT_EQ(ZelImage_makeFromJson(js), image);
    EXPECT_EQ(ZelImage_makeFromJson(js), image);
    // Two reads and one put: the count falls by exactly one, so reading does not add references of
    // its own.
    json_object_put(js);
    EXPECT_EQ(ZelHeap_getReferenceCount(image), 1);

    // A text parsed twice: each parse holds a reference of its own while it lives.
    char *text = ZelImage_getString(image);
    // Each parse builds a separate JSON object from the same text, so each can hold its own
    // reference.
    json_object *first = parse(text), *second = parse(text);
    free(text);
    EXPECT_EQ(ZelImage_makeFromJson(first), image);
    EXPECT_EQ(ZelImage_makeFromJson(second), image);
    json_object_put(first);
    // The second parse still holds its reference after the first is put.
    EXPECT_EQ(ZelHeap_getReferenceCount(image), 2);
    json_object_put(second);
    EXPECT_EQ(ZelHeap_getReferenceCount(image), 1);

    // A null image writes as the JSON text null but gives no JSON object at all.
    EXPECT_EQ(ZelTest_take(ZelImage_getString(nullptr)), "null");
    EXPECT_EQ(ZelImage_getJson(nullptr), nullptr);
    ZelImage_release(image);
}

TEST_F(ImageJson, PointerFormsNamingNoLiveImageReadAsNull)
{
    ZelImage gone = makeImage(1, 1);
    // The image's only reference goes here, so its address names no live image.
    ZelImage_release(gone);
    ZelText text = ZelText_make("not an image");
    ZelRetain(text);
    int onStack = 0;
    ZelLogCapture log;
    // An image released, an object of another type, a stack variable and an arbitrary number: none
    // of them is a live image.
    for (const void *address : {static_cast<const void *>(gone), static_cast<const void *>(text),
                                static_cast<const void *>(&onStack), reinterpret_cast<const void *>(uintptr_t(12345))})
    {
        json_object *js = pointerTo(address);
        EXPECT_EQ(ZelImage_makeFromJson(js), nullptr);
        json_object_put(js);
    }
    EXPECT_TRUE(log.contains("Error: The JSON names no image of this process"));
    // The text object's count is unchanged, so reading the form neither retained nor released it.
    EXPECT_EQ(ZelHeap_getReferenceCount(text), 1) << "nothing was released through a foreign pointer";
    ZelRelease(text);

    // The zero address also reads as no image.
    json_object *zero = pointerTo(nullptr);
    EXPECT_EQ(ZelImage_makeFromJson(zero), nullptr);
    json_object_put(zero);
}

TEST_F(ImageJson, PointerFormReadAtAnotherSizeIsASecondRecordOverTheSameTexture)
{
    ZelImage image = makeImage(4, 2);
    // The scale factor is set after the image is made, so the form must carry it rather than
    // derive it from the pixels.
    image->scaleFactor = 2;
    json_object *js = ZelImage_getJson(image);
    ZelImage resized = ZelImage_makeFromJsonWithDimensions(js, 8, 8);
    ASSERT_NE(resized, nullptr);
    ZelImage_retain(resized);
    EXPECT_NE(resized, image);
    // The new record shares the texture; only its size differs.
    EXPECT_EQ(resized->glTextureName, image->glTextureName);
    EXPECT_EQ(resized->pixelsWide, 8u);
    EXPECT_EQ(resized->pixelsHigh, 8u);
    EXPECT_EQ(resized->scaleFactor, 2);
    // Unlike a read at the image's own size, the reference the form holds is given up as soon as
    // the new record is made.
    EXPECT_EQ(ZelHeap_getReferenceCount(image), 1) << "the writer's reference went at once";
    json_object_put(js);
    // Putting the JSON afterwards drops no second reference.
    EXPECT_EQ(ZelHeap_getReferenceCount(image), 1);
    ZelImage_release(resized);

    // Its own size reads as the image itself; one size 0 reads as nothing.
    js = ZelImage_getJson(image);
    // Reading at the written size returns the same record, not a copy.
    EXPECT_EQ(ZelImage_makeFromJsonWithDimensions(js, 4, 2), image);
    json_object_put(js);
    js = ZelImage_getJson(image);
    // A height of 0 gives nothing, and the count checked below shows that no reference was lost
    // along the way.
    EXPECT_EQ(ZelImage_makeFromJsonWithDimensions(js, 4, 0), nullptr);
    json_object_put(js);
    EXPECT_EQ(ZelHeap_getReferenceCount(image), 1);
    ZelImage_release(image);
}

TEST_F(ImageJson, ColorFormDrawsOneColorAtScaleOne)
{
    // The colour is given as components between 0 and 1; green 0.2 becomes byte 51 (0.2 × 255).
    json_object *js = parse(R"({"pixelsWide": 3, "pixelsHigh": 2, "scaleFactor": 2,
                                "color": {"r": 1, "g": 0.2, "b": 0, "a": 1}})");
    ZelImage image = ZelImage_makeFromJson(js);
    json_object_put(js);
    ASSERT_NE(image, nullptr);
    ZelImage_retain(image);
    EXPECT_EQ(image->pixelsWide, 3u);
    EXPECT_EQ(image->pixelsHigh, 2u);
    // The scale factor in the JSON is ignored: a colour image is always at scale 1.
    EXPECT_EQ(image->scaleFactor, 1);
    std::vector<int> expected;
    // 3 × 2 gives six pixels, each blue 0, green 51, red 255, alpha 255 in BGRA order.
    for (int i = 0; i < 6; ++i)
        expected.insert(expected.end(), {0, 51, 255, 255});
    EXPECT_EQ(bgra(image), expected);
    ZelImage_release(image);

    // Each text differs from a readable colour form in one way: a zero or negative side, a missing
    // width, a missing colour, or JSON that is not an object.
    for (const char *bad : {R"({"pixelsWide": 4, "pixelsHigh": 0, "color": "#ff0000"})",
                            R"({"pixelsWide": -4, "pixelsHigh": 4, "color": "#ff0000"})",
                            R"({"pixelsHigh": 4, "color": "#ff0000"})", R"({"pixelsWide": 4, "pixelsHigh": 4})",
                            R"("text")", "[1, 2]"})
    {
        js = parse(bad);
        EXPECT_EQ(ZelImage_makeFromJson(js), nullptr) << bad;
        json_object_put(js);
    }
    EXPECT_EQ(ZelImage_makeFromJson(nullptr), nullptr);
}

TEST_F(ImageJson, InterprocessFormCarriesACopyThroughASharedSurface)
{
    ZelImage image = makeImage(3, 2);
    image->scaleFactor = 2;
    // The interprocess form copies the pixels into a shared surface and names the surface by its
    // id.
    json_object *js = ZelImage_getInterprocessJson(image);
    ASSERT_NE(js, nullptr);
    json_object *id = nullptr;
    ASSERT_TRUE(json_object_object_get_ex(js, "ioSurface", &id));
    EXPECT_GT(json_object_get_int64(id), 0);

    ZelImage copy = ZelImage_makeFromJson(js);
    ASSERT_NE(copy, nullptr);
    ZelImage_retain(copy);
    // The copy has a texture of its own, not the writer's.
    EXPECT_NE(copy->glTextureName, image->glTextureName);
    // The reader always gets a 2D texture, whatever the writer's target was.
    EXPECT_EQ(copy->glTextureTarget, uint64_t(GL_TEXTURE_2D));
    EXPECT_EQ(copy->scaleFactor, 2);
    // Byte for byte the same pixels, so the copy neither flips nor converts them.
    EXPECT_EQ(bgra(copy), bgra(image));
    ZelImage_release(copy);
    json_object_put(js);

    // Read at a size of its own: drawn at that size.
    js = ZelImage_getInterprocessJson(image);
    // Reading at a size of its own draws the surface's pixels at 6 × 4.
    ZelImage larger = ZelImage_makeFromJsonWithDimensions(js, 6, 4);
    ASSERT_NE(larger, nullptr);
    ZelImage_retain(larger);
    EXPECT_EQ(larger->pixelsWide, 6u);
    EXPECT_EQ(larger->pixelsHigh, 4u);
    ZelImage_release(larger);
    json_object_put(js);

    EXPECT_EQ(ZelImage_getInterprocessJson(nullptr), nullptr);

    // No surface that large can be had: logged, and nothing (the copy's shader) is left behind.
    ZelImage huge = ZelImage_make(image->glTextureName, image->glInternalFormat, 40000, 1);
    ZelImage_retain(huge);
    {
        ZelLogCapture log;
        EXPECT_EQ(ZelImage_getInterprocessJson(huge), nullptr);
        EXPECT_TRUE(log.contains("into a shared surface"));
    }
    ZelImage_release(huge);
    ZelImage_release(image);

    ZelLogCapture log;
    // An id that names no surface: the lookup fails and is logged with the id.
    js = parse(R"({"ioSurface": 999999, "pixelsWide": 3, "pixelsHigh": 2})");
    EXPECT_EQ(ZelImage_makeFromJson(js), nullptr);
    EXPECT_TRUE(log.contains("Error: IOSurfaceLookup(999999) failed."));
    json_object_put(js);
}

TEST_F(ImageJson, InterprocessFormsResolveIntoTexturesAndFramebuffers)
{
    ZelImage image = makeImage(2, 2);
    // The reference bytes every resolved copy is compared against.
    const std::vector<int> pixels = bgra(image);

    // Into a texture the provider gives for the form's size.
    json_object *js = ZelImage_getInterprocessJson(image);
    GLuint provided = 0;
    uint64_t width = 0, height = 0;
    ZelIoSurfaceRef surface = nullptr;
    // The provider is asked for a texture at the size the form carries, and the call returns that
    // same texture, filling in the size and the surface.
    GLuint texture = ZelImage_resolveInterprocessJsonUsingTextureProvider(
        js,
        [&](uint64_t w, uint64_t h) {
            provided = makeRectangleTexture(int(w), int(h));
            return provided;
        },
        &width, &height, &surface);
    EXPECT_EQ(texture, provided);
    EXPECT_EQ(width, 2u);
    EXPECT_EQ(height, 2u);
    ASSERT_NE(surface, nullptr);
    // The returned surface is signalled back to its pool and released by the caller; without this
    // the surface would stay held.
    ZelIoSurfacePool_signal(surface);
    ZelIoSurface_release(surface);
    EXPECT_EQ(rectanglePixels(texture, 2, 2), pixels);
    deleteTexture(texture);
    json_object_put(js);

    // Into the client's texture: at the same size as it is; at another size stretched.
    js = ZelImage_getInterprocessJson(image);
    GLuint same = makeRectangleTexture(2, 2), other = makeRectangleTexture(4, 4);
    // The client texture is drawn into at the size given; a 2 × 2 target receives an exact copy.
    EXPECT_TRUE(ZelImage_resolveInterprocessJsonUsingClientTexture(js, same, 2, 2, nullptr));
    EXPECT_EQ(rectanglePixels(same, 2, 2), pixels);
    EXPECT_TRUE(ZelImage_resolveInterprocessJsonUsingClientTexture(js, other, 4, 4, nullptr));
    std::vector<int> stretched = rectanglePixels(other, 4, 4);
    // Each corner of the 4 × 4 shows the source's corner texel.
    EXPECT_EQ(std::vector<int>(stretched.begin(), stretched.begin() + 4), std::vector<int>(pixels.begin(), pixels.begin() + 4));
    // The last four bytes are the top-right pixel, which matches the source's last texel.
    EXPECT_EQ(std::vector<int>(stretched.end() - 4, stretched.end()), std::vector<int>(pixels.end() - 4, pixels.end()));
    // Texture name 0 is refused with false.
    EXPECT_FALSE(ZelImage_resolveInterprocessJsonUsingClientTexture(js, 0, 2, 2, nullptr));
    deleteTexture(same);
    deleteTexture(other);
    json_object_put(js);

    // Onto the current framebuffer, flipped: the top row comes first.
    js = ZelImage_getInterprocessJson(image);
    GLuint target = makeRectangleTexture(2, 2);
    bool drawn = false;
    ZelGlContext_perform([&](ZelGlContext context) {
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, target, 0);
        // The viewport matches the 2 × 2 target, so the draw covers it exactly.
        glViewport(0, 0, 2, 2);
        // The two flags passed as true here produce the flipped result checked below.
        drawn = ZelImage_resolveInterprocessJsonOntoFramebuffer(js, context, true, true);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
    });
    EXPECT_TRUE(drawn);
    std::vector<int> flipped = rectanglePixels(target, 2, 2);
    // A 2 × 2 row is 8 bytes: the target's first row holds the source's second row, and its second
    // row the source's first.
    EXPECT_EQ(std::vector<int>(flipped.begin(), flipped.begin() + 8), std::vector<int>(pixels.begin() + 8, pixels.end()));
    EXPECT_EQ(std::vector<int>(flipped.begin() + 8, flipped.end()), std::vector<int>(pixels.begin(), pixels.begin() + 8));
    deleteTexture(target);
    json_object_put(js);

    // A form with no size resolves to texture 0, even though the provider would return 1, and null
    // out-parameters are accepted.
    json_object *missing = parse(R"({"ioSurface": 1})");
    EXPECT_EQ(ZelImage_resolveInterprocessJsonUsingTextureProvider(
                  missing, [](uint64_t, uint64_t) { return GLuint(1); }, nullptr, nullptr, nullptr),
              0u);
    json_object_put(missing);
    ZelImage_release(image);
}

TEST_F(ImageJson, SummaryNamesSizeFormatAndTexture)
{
    ZelImage image = makeImage(200, 100);
    // The summary names the GL internal format, RGBA, even though the pixels were given as BGRA.
    std::string expected = "<div>200×100 pixels @ 1x</div>\n<div>RGBA, each channel 8-bit unsigned integer</div>\n"
                           "<div>OpenGL: GL_TEXTURE_2D, GL_RGBA, ID " +
                           std::to_string(image->glTextureName) + "</div>";
    EXPECT_EQ(ZelTest_take(ZelImage_getSummary(image)), expected);
    // A null image gives a fixed text rather than null.
    EXPECT_EQ(ZelTest_take(ZelImage_getSummary(nullptr)), "No image");
    ZelImage_release(image);
}
