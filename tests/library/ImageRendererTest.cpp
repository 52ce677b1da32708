/*
 * Checks what the image renderer draws from a shader: the pixels its uniforms produce, the texture
 * format it picks from opacity and colour depth, the scale factor taken from an input image, and
 * the cases where it gives nothing and logs why. Further tests draw through the lower-level draw
 * call into rectangle textures, shared surfaces and textures that cannot be drawn into, and check
 * that draws on the shared context and the aside context wait for each other and each see their
 * own uniforms. Helpers make retained images and shaders, render at a size and depth, and read
 * single pixels back as BGRA bytes.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "library/ZelImageRenderer.h"
#include "tests/framework/gl/GlTest.h"
#include "type/ZelShader.h"

using ImageRenderer = GlTest;

namespace {

/// A retained image from BGRA bytes, rows bottom first.
ZelImage makeImage(const std::vector<uint8_t> &bgra, uint64_t width, uint64_t height)
{
    // The bytes are copied into a buffer that the image owns and frees through its callback, so
    // the vector can go out of scope.
    void *pixels = malloc(bgra.size());
    memcpy(pixels, bgra.data(), bgra.size());
    ZelImage image =
        ZelImage_makeFromBuffer(pixels, GL_BGRA, width, height, ZelImageColorDepth_8, [](void *b) { free(b); });
    // The caller holds one reference and must release it.
    ZelImage_retain(image);
    return image;
}

ZelShader makeShader(const char *fragment)
{
    ZelShader shader = ZelShader_make("test");
    ZelShader_retain(shader);
    // Only a fragment source is given; the vertex stage and the second source stay null.
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, nullptr, nullptr, fragment);
    return shader;
}

ZelImage render(ZelShader shader, unsigned width, unsigned height, ZelImageColorDepth depth = ZelImageColorDepth_8)
{
    // The result is retained for the caller, so every rendered image must be released.
    ZelImage image = ZelImageRenderer_render(shader, width, height, depth);
    ZelImage_retain(image);
    return image;
}

/// One pixel of a BGRA copy as bytes.
std::vector<int> pixel(ZelImage image, uint64_t x, uint64_t y)
{
    const unsigned char *bgra = ZelImage_getBuffer(image, GL_BGRA);
    if (!bgra)
        return {};
    // Pixel offset is (y × width + x) × 4: in the 8-wide image, pixel (3, 1) starts at byte 44.
    const unsigned char *p = bgra + (y * image->pixelsWide + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

int toByte(double v)
{
    // Clamps to 0–1, then rounds to the nearest byte: 0.5 becomes 127.5, rounded to 128.
    return int(std::lround(std::clamp(v, 0., 1.) * 255));
}

const char *const solidFragment =
    "#version 120\nuniform vec4 color;\nvoid main() { gl_FragColor = color; }\n";

// Declares its own sampling helpers and the uniforms they read; IMG_NORM_PIXEL is left undeclared
// for the shader system to supply.
const char *const macroFragment =
    "#version 120\n"
    "varying vec2 fragmentTextureCoordinate;\n"
    "uniform vec4 _source_imgRect; uniform vec2 _source_imgSize; uniform bool _source_flip;\n"
    "vec4 VVSAMPLER_2DBYNORM(sampler2D s, vec4 r, vec2 size, bool flip, vec2 c) { return texture2D(s, c); }\n"
    "vec4 VVSAMPLER_2DRECTBYNORM(sampler2DRect s, vec4 r, vec2 size, bool flip, vec2 c) { return texture2DRect(s, c "
    "* r.zw); }\n"
    "//uniform ZelImage source;\n"
    "void main() { gl_FragColor = IMG_NORM_PIXEL(source, fragmentTextureCoordinate); }\n";

}  // namespace

TEST_F(ImageRenderer, RendersWhatTheShaderComputesFromItsUniforms)
{
    // An 8 × 4 input whose every texel differs; the output has the same size, so each fragment
    // samples one texel's centre exactly.
    const uint64_t w = 8, h = 4;
    std::vector<uint8_t> input;
    // Texel (x, y) is blue 30y, green 200 − 10x, red 20x + 10, alpha 255, so no two texels are
    // alike.
    for (uint64_t y = 0; y < h; ++y)
        for (uint64_t x = 0; x < w; ++x)
            input.insert(input.end(), {uint8_t(30 * y), uint8_t(200 - 10 * x), uint8_t(20 * x + 10), 255});
    ZelImage image = makeImage(input, w, h);

    ZelShader shader = makeShader(
        "#version 120\n"
        "uniform float gain;\n"
        "uniform vec2 offset;\n"
        "uniform vec4 tint;\n"
        "uniform sampler2D image;\n"
        "varying vec2 fragmentTextureCoordinate;\n"
        "void main()\n"
        "{\n"
        "    vec4 s = texture2D(image, fragmentTextureCoordinate);\n"
        "    float ramp = dot(fragmentTextureCoordinate, offset);\n"
        "    gl_FragColor = vec4(s.r * gain, ramp, s.b, 1.) * tint;\n"
        "}\n");
    const double gain = 0.75;
    const ZelPoint2d offset{0.5f, 0.25f};
    // The tint's alpha is 0.5, which makes the output translucent.
    const ZelColor tint{1, 0.8f, 0.5f, 0.5f};
    ZelShader_setUniform_ZelReal(shader, "gain", gain);
    ZelShader_setUniform_ZelPoint2d(shader, "offset", offset);
    ZelShader_setUniform_ZelColor(shader, "tint", tint);
    ZelShader_setUniform_ZelImage(shader, "image", image);

    ZelImage out = render(shader, unsigned(w), unsigned(h));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->pixelsWide, w);
    EXPECT_EQ(out->pixelsHigh, h);
    EXPECT_EQ(out->glInternalFormat, GLuint(GL_RGBA));  // the tint is translucent

    // The tint reaches the shader premultiplied: (0.5, 0.4, 0.25, 0.5).
    for (auto [x, y] : {std::pair<uint64_t, uint64_t>{0, 0}, {3, 1}, {7, 2}, {5, 3}})
    {
        SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
        const uint8_t *in = input.data() + (y * w + x) * 4;
        double u = (double(x) + 0.5) / double(w), v = (double(y) + 0.5) / double(h);
        // The input's red sits at byte 2 of each BGRA texel and its blue at byte 0.
        double r = in[2] / 255. * gain * 0.5;
        double g = (u * offset.x + v * offset.y) * 0.4;
        double b = in[0] / 255. * 0.25;
        std::vector<int> got = pixel(out, x, y);
        // For pixel (3, 1): u 0.4375, v 0.375, red 70/255 × 0.75 × 0.5 → 26, green 0.3125 × 0.4 →
        // 32, blue 30/255 × 0.25 → about 7.5, alpha 128, giving roughly {8, 32, 26, 128}; the
        // tolerance of 1 absorbs rounding of values such as 7.5.
        std::vector<int> want = {toByte(b), toByte(g), toByte(r), toByte(0.5)};
        ASSERT_EQ(got.size(), 4u);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(got[size_t(c)], want[size_t(c)], 1) << "channel " << c;
    }

    ZelImage_release(out);
    ZelShader_release(shader);
    ZelImage_release(image);
}

TEST_F(ImageRenderer, OutputFormatFollowsOpacityAndDepth)
{
    ZelShader shader = makeShader(solidFragment);
    struct Case
    {
        ZelColor color;
        ZelImageColorDepth depth;
        GLuint internalFormat;
    };
    // Opaque colours drop alpha from the format; translucent ones keep it, at 8 bits and at 32-bit
    // float alike.
    const Case cases[] = {
        {{0.2f, 0.4f, 0.6f, 1}, ZelImageColorDepth_8, GL_RGB},
        {{0.2f, 0.4f, 0.6f, 0.5f}, ZelImageColorDepth_8, GL_RGBA},
        {{0.2f, 0.4f, 0.6f, 1}, ZelImageColorDepth_16, GL_RGB16F_ARB},
        {{0.2f, 0.4f, 0.6f, 1}, ZelImageColorDepth_32, GL_RGB32F_ARB},
        {{0.2f, 0.4f, 0.6f, 0.5f}, ZelImageColorDepth_32, GL_RGBA32F_ARB},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << ", alpha " << c.color.a);
        ZelShader_setUniform_ZelColor(shader, "color", c.color);
        ZelImage out = render(shader, 3, 2, c.depth);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->glInternalFormat, c.internalFormat);
        EXPECT_EQ(ZelImage_getColorDepth(out), c.depth);
        // Drawn for real into that format: the float copy holds the premultiplied colour.
        auto *floats = reinterpret_cast<const float *>(ZelImage_getBuffer(out, GL_RGBA32F_ARB));
        ASSERT_NE(floats, nullptr);
        float a = c.color.a;
        // Index 0 is compared with blue and index 2 with red, so the float copy is in blue-first
        // order; for alpha 0.5, blue is 0.3 and red 0.1.
        EXPECT_NEAR(floats[0], c.color.b * a, 0.005);
        EXPECT_NEAR(floats[2], c.color.r * a, 0.005);
        EXPECT_NEAR(floats[3], a, 0.005);
        ZelImage_release(out);
    }
    ZelShader_release(shader);
}

TEST_F(ImageRenderer, ScaleFactorFollowsTheFirstInputImage)
{
    ZelImage first = makeImage({0, 0, 255, 255}, 1, 1);
    ZelImage second = makeImage({0, 255, 0, 255}, 1, 1);
    first->scaleFactor = 2;
    second->scaleFactor = 3;
    ZelShader shader = makeShader(
        "#version 120\nuniform sampler2D a; uniform sampler2D b; varying vec2 fragmentTextureCoordinate;\n"
        "void main() { gl_FragColor = texture2D(a, fragmentTextureCoordinate) * .5 + texture2D(b, "
        "fragmentTextureCoordinate) * .5; }\n");
    // The first uniform is set to no image, so the first image actually given is the one with
    // scale 2.
    ZelShader_setUniform_ZelImage(shader, "a", nullptr);
    ZelShader_setUniform_ZelImage(shader, "b", first);
    // No uniform named c is declared in the shader, and the result still follows the first image's
    // scale, not the second's.
    ZelShader_setUniform_ZelImage(shader, "c", second);
    ZelImage out = render(shader, 4, 4);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->scaleFactor, 2);

    ZelShader plain = makeShader(solidFragment);
    ZelImage unscaled = render(plain, 4, 4);
    // With no image among its inputs, the output is at scale 1.
    EXPECT_EQ(unscaled->scaleFactor, 1);

    ZelImage_release(unscaled);
    ZelImage_release(out);
    ZelShader_release(plain);
    ZelShader_release(shader);
    ZelImage_release(first);
    ZelImage_release(second);
}

TEST_F(ImageRenderer, NothingIsMadeForAZeroSizeOrAShaderThatDoesNotCompile)
{
    ZelShader shader = makeShader(solidFragment);
    EXPECT_EQ(ZelImageRenderer_render(shader, 0, 10, ZelImageColorDepth_8), nullptr);
    EXPECT_EQ(ZelImageRenderer_render(shader, 10, 0, ZelImageColorDepth_8), nullptr);
    EXPECT_EQ(ZelImageRenderer_render(nullptr, 10, 10, ZelImageColorDepth_8), nullptr);
    // Called with no arguments, the maker is expected to give no renderer.
    EXPECT_EQ(ZelImageRenderer_make(), nullptr);

    ZelShader broken = makeShader("#version 120\nvoid main() { gl_FragColor = nothing; }\n");
    ZelLogCapture log;
    // The free count of the texture pool is read before the failed draw to show the output texture
    // is returned rather than kept.
    uint64_t freeBefore = ZelGlTexturePool_getFreeCount();
    // A size no other test uses, so that the output texture is a new one.
    EXPECT_EQ(ZelImageRenderer_render(broken, 13, 11, ZelImageColorDepth_8), nullptr);
    // A failed compile still takes an output texture, and hands it back to the pool.
    EXPECT_EQ(ZelGlTexturePool_getFreeCount(), freeBefore + 1);  // the output texture went back
    EXPECT_TRUE(log.contains("`nothing' undeclared"));
    ZelShader_release(broken);
    ZelShader_release(shader);
}

// What the renderer can't draw into gives no image and a line that says why, rather than an
// image of nothing that passes for a picture: a side longer than the GL draws, and a target that
// is incomplete (here a texture without storage).
TEST_F(ImageRenderer, WhatCantBeDrawnGivesNothingAndIsLogged)
{
    ZelShader shader = makeShader(solidFragment);
    ZelShader_setUniform_ZelColor(shader, "color", ZelColor{1, 1, 1, 1});
    int largest = 0;
    GLuint bare = 0;
    ZelGlContext_perform([&](ZelGlContext context) {
        // The largest side is asked of the context, so the sizes below are just past it on this
        // machine.
        largest = ZelGlContext_getMaximumDrawableSize(context);
        glGenTextures(1, &bare);
    });
    ASSERT_GT(largest, 0);
    // One side over the limit is enough, whether width or height.
    for (auto [width, height] : {std::pair{largest + 1, 4}, std::pair{4, largest + 1}})
    {
        ZelLogCapture log;
        EXPECT_EQ(ZelImageRenderer_render(shader, unsigned(width), unsigned(height), ZelImageColorDepth_8), nullptr);
        EXPECT_TRUE(log.contains("Error: a " + std::to_string(width) + "x" + std::to_string(height) +
                                 " image can't be drawn: the renderer draws up to " + std::to_string(largest) +
                                 " pixels a side."))
            << (log.messages().empty() ? "nothing logged" : log.messages()[0]);
    }

    ZelLogCapture log;
    // The fifth and sixth arguments are false and the target is the storage-less texture; the call
    // returns 0 instead of a texture name.
    EXPECT_EQ(ZelImageRenderer_draw_internal(shader, 4, 4, ZelImageColorDepth_8, false, false, bare, nullptr), 0u);
    EXPECT_TRUE(log.contains("Error: the 4x4 render target is incomplete"))
        << (log.messages().empty() ? "nothing logged" : log.messages()[0]);
    ZelGlContext_perform([&](ZelGlContext) { glDeleteTextures(1, &bare); });
    // The renderer draws again afterwards.
    ZelImage drawn = render(shader, 4, 4);
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(pixel(drawn, 3, 3), (std::vector<int>{255, 255, 255, 255}));
    ZelImage_release(drawn);
    ZelShader_release(shader);
}

TEST_F(ImageRenderer, MacroShaderFollowsItsInputFromTwoDToRectangleTextures)
{
    ZelImage flat = makeImage({40, 80, 160, 255}, 1, 1);  // blue 40, green 80, red 160

    // The same colour in a rectangle texture, drawn by the renderer itself.
    ZelShader solid = makeShader(solidFragment);
    // The components match the flat image's bytes, so both inputs show the same colour.
    ZelShader_setUniform_ZelColor(solid, "color", ZelColor{160 / 255.f, 80 / 255.f, 40 / 255.f, 1});
    GLuint internalFormat = 0;
    GLuint texture =
        ZelImageRenderer_draw_internal(solid, 2, 2, ZelImageColorDepth_8, false, true, 0, &internalFormat);
    ASSERT_NE(texture, 0u);
    // Wraps the rendered texture as a client-owned rectangle image, so it becomes an input like
    // any other.
    ZelImage rect = ZelImage_makeClientOwnedGlTextureRectangle(texture, internalFormat, 2, 2, nullptr, nullptr);
    ZelImage_retain(rect);

    ZelShader shader = makeShader(macroFragment);
    // Going from 2D to rectangle and back to 2D checks that the shader follows each change of
    // input type, not only the first.
    for (ZelImage input : {flat, rect, flat})
    {
        SCOPED_TRACE(input == rect ? "rectangle" : "2D");
        ZelShader_setUniform_ZelImage(shader, "source", input);
        ZelImage out = render(shader, 2, 2);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(pixel(out, 1, 1), (std::vector<int>{40, 80, 160, 255}));
        ZelImage_release(out);
    }

    ZelShader_release(shader);
    ZelShader_release(solid);
    ZelImage_release(rect);
    ZelImage_release(flat);
}

TEST_F(ImageRenderer, DrawsIntoASharedSurface)
{
    ZelShader shader = makeShader(solidFragment);
    ZelShader_setUniform_ZelColor(shader, "color", ZelColor{1, 0.5f, 0, 1});
    // With the fifth argument true the result is the id of a shared surface rather than a texture.
    uint32_t id = ZelImageRenderer_draw_internal(shader, 4, 2, ZelImageColorDepth_8, true, false, 0, nullptr);
    ASSERT_NE(id, 0u);
    ZelIoSurfaceRef surface = ZelIoSurface_lookup(id);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(ZelIoSurface_getWidth(surface), 4);
    std::vector<unsigned char> bgra(4 * 2 * 4);
    ZelGlContext_perform([&](ZelGlContext) {
        EXPECT_TRUE(ZelGlTexture_read(ZelIoSurface_getTexture(surface), GL_BGRA, GL_UNSIGNED_BYTE, bgra.size(),
                                      bgra.data()));
    });
    // Green 0.5 gives byte 128 (127.5 rounded); the first pixel is blue 0, green 128, red 255,
    // alpha 255.
    EXPECT_EQ(std::vector<int>(bgra.begin(), bgra.begin() + 4), (std::vector<int>{0, 128, 255, 255}));
    // Signalled and released as after any surface lookup, so the surface goes back to its pool.
    ZelIoSurfacePool_signal(surface);
    ZelIoSurface_release(surface);
    ZelShader_release(shader);
}

TEST_F(ImageRenderer, DrawWaitsForAnotherThreadsGlWork)
{
    // The driver is not safe for two contexts issuing commands at once: a draw on the aside
    // context waits while another thread performs, and goes on when that block ends.
    ZelShader shader = makeShader(solidFragment);
    ZelShader_setUniform_ZelColor(shader, "color", ZelColor{0, 1, 0, 1});
    ZelImage image = nullptr;
    std::future<ZelImage> drawn;
    {
        // While the holder is alive this thread is inside a perform block, which the draw on the
        // other thread must wait for.
        PerformHolder holder;
        drawn = std::async(std::launch::async, [&] { return render(shader, 4, 4); });
        // 300 ms without finishing is taken as the draw waiting, not as it being slow.
        EXPECT_EQ(drawn.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
            << "the draw ran while another thread performed";
    }
    // Once the holder's scope ends the draw must go on; 20 seconds leaves room for a slow machine.
    ASSERT_EQ(drawn.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    image = drawn.get();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(pixel(image, 3, 3), (std::vector<int>{0, 255, 0, 255}));
    ZelImage_release(image);
    ZelShader_release(shader);
}

namespace {

/// The colour (BGRA bytes) of a 2 x 2 image drawn with the shader in a colour: inside a perform
/// block (the shared context) or outside (the aside context).
std::vector<int> drawnColour(ZelShader shader, ZelColor colour, bool onSharedContext)
{
    ZelShader_setUniform_ZelColor(shader, "color", colour);
    ZelImage image = nullptr;
    // Inside a perform block the draw happens on the shared context; outside it, on the aside
    // context.
    if (onSharedContext)
        ZelGlContext_perform([&](ZelGlContext) { image = render(shader, 2, 2); });
    else
        image = render(shader, 2, 2);
    // An empty vector stands for a draw that gave no image, so it can never equal either colour.
    std::vector<int> colourDrawn = image ? pixel(image, 1, 1) : std::vector<int>{};
    ZelImage_release(image);
    return colourDrawn;
}

// Colours as BGRA bytes: red has 255 at byte 2, blue at byte 0.
const std::vector<int> redBytes{0, 0, 255, 255}, blueBytes{255, 0, 0, 255};

}  // namespace

// One program serves every shader of one source, on every context. A context sees uniforms
// that another one set only once it binds the program again.
TEST_F(ImageRenderer, EachDrawShowsItsOwnUniformsWhicheverContextDrewTheSourceBefore)
{
    ZelShader shader = makeShader(solidFragment);
    // Each call changes both the colour and the context from the call before it, so a stale
    // uniform left on either context would show as the wrong colour.
    EXPECT_EQ(drawnColour(shader, ZelColor{0, 0, 1, 1}, true), blueBytes);
    EXPECT_EQ(drawnColour(shader, ZelColor{1, 0, 0, 1}, false), redBytes);
    EXPECT_EQ(drawnColour(shader, ZelColor{1, 0, 0, 1}, true), redBytes);
    EXPECT_EQ(drawnColour(shader, ZelColor{0, 0, 1, 1}, false), blueBytes);
    ZelShader_release(shader);
}

TEST_F(ImageRenderer, TwoThreadsDrawingOneSourceInTwoColoursEachGetTheirOwn)
{
    // Two shaders of one source, so one program: one thread draws blue on the shared context,
    // the other red on the aside one.
    const int draws = 300;
    // Counted atomically, since both threads add to it.
    std::atomic<int> wrong{0};
    auto drawMany = [&](ZelColor colour, const std::vector<int> &expected, bool onSharedContext) {
        ZelShader shader = makeShader(solidFragment);
        for (int i = 0; i < draws; ++i)
            if (drawnColour(shader, colour, onSharedContext) != expected)
                ++wrong;
        ZelShader_release(shader);
    };
    // Each thread makes its own shader from the same source; one draws blue on the shared context,
    // the other red on the aside context, 300 times each.
    std::thread blue(drawMany, ZelColor{0, 0, 1, 1}, blueBytes, true);
    std::thread red(drawMany, ZelColor{1, 0, 0, 1}, redBytes, false);
    blue.join();
    red.join();
    EXPECT_EQ(wrong.load(), 0) << "of " << 2 * draws;
}
