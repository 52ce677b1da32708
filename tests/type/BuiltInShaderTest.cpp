/*
 * Exercises the built-in shader makers on a GL test fixture. Each maker must fill its name,
 * uniform table, transparency, object scale and per-primitive programs, and those programs must
 * upload in a GL context. Helpers build a small retained BGRA image, read uniforms back by name,
 * and render a shader into a BGRA buffer through ZelImageRenderer. Further tests check the values
 * stored after clamping, how null images are handled, how gradient strips are sized and
 * premultiplied, and sampled pixels of rendered gradients and shapes. Shaders and images the tests
 * keep are retained right after creation and released when done.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "library/ZelImageCopy.h"
#include "library/ZelImageRenderer.h"
#include "tests/framework/gl/GlTest.h"
#include "type/ZelShaderInternal.h"
#include "type/ZelShaderShaders.h"

using BuiltInShader = GlTest;

namespace {

/// A retained 2 × 1 BGRA image: a 2D upload, or its rectangle-texture copy.
ZelImage makeImage(bool rectangle)
{
    // The bytes are in BGRA order, so the first pixel has blue 40, green 80 and red 160, the
    // second blue 200, green 100 and red 50, and both are opaque.
    const uint8_t bgra[] = {40, 80, 160, 255, 200, 100, 50, 255};
    // The pixels are copied into malloc'd memory because the image frees its buffer through the
    // lambda given, which calls free.
    void *pixels = malloc(sizeof bgra);
    memcpy(pixels, bgra, sizeof bgra);
    ZelImage image =
        ZelImage_makeFromBuffer(pixels, GL_BGRA, 2, 1, ZelImageColorDepth_8, [](void *b) { free(b); });
    if (rectangle)
    {
        // The 2D image is retained around the copy and released after it, so the test ends up
        // holding only the rectangle copy.
        ZelImage_retain(image);
        ZelImage copy = ZelImage_makeGlTextureRectangleCopy(image);
        ZelImage_release(image);
        image = copy;
    }
    // The image is returned with one reference, which the caller must release.
    ZelImage_retain(image);
    return image;
}

/// "name:type" of every stored uniform, in table order.
std::string uniforms(ZelShader shader)
{
    std::string s;
    // Entries are joined with single spaces and no leading space, to match the expected strings in
    // the cases; an empty table gives "".
    for (const ZelShaderUniform &u : shader->uniforms)
        s += std::string(s.empty() ? "" : " ") + u.name + ":" + ZelShaderUniform_getTypeName(u.kind);
    return s;
}

// A linear search by name that answers null when the name is absent; realUniform and floatsUniform
// turn that null into NAN or an empty vector.
const ZelShaderUniform *uniform(ZelShader shader, const char *name)
{
    for (const ZelShaderUniform &u : shader->uniforms)
        if (strcmp(u.name, name) == 0)
            return &u;
    return nullptr;
}

}  // namespace

TEST_F(BuiltInShader, MakersFillTheirSlotsAndUniformsAndCompile)
{
    ZelImage flat = makeImage(false);
    ZelImage rect = makeImage(true);
    const ZelColor red{1, 0, 0, 1}, white{1, 1, 1, 1};
    struct Case
    {
        std::function<ZelShader()> make;
        const char *name;
        // When set, point and line assembly are uploaded as well; otherwise the point and line
        // programs must have no fragment source.
        bool pointsAndLines;
        const char *uniforms;
        // Only the circle and the two rounded-rectangle cases expect 0.5 here, and only frosted
        // glass expects transparency.
        float objectScale = 1;
        bool transparent = false;
    };
    const Case cases[] = {
        {[] { return ZelShader_makeUnlitColorShader(ZelColor{1, 0, 0, 0.5f}); }, "Color Shader (Unlit)", true,
         "color:ZelColor"},
        {[&] { return ZelShader_makeUnlitImageShader(flat, 0.5); }, "Image Shader (Unlit)", true,
         "texture:ZelImage alpha:ZelReal blah:ZelColor"},
        {[&] { return ZelShader_makeUnlitAlphaPassthruImageShader(flat, false); },
         "Image Shader (Unlit, AlphaPassthru)", false, "texture:ZelImage"},
        {[&] { return ZelShader_makeUnlitAlphaPassthruImageShader(flat, true); },
         "Image Shader (Unlit, AlphaPassthru)", false, "texture:ZelImage"},
        {[&] { return ZelShader_makeGlTextureRectangleShader(rect, 0.5); }, "Image Shader (GL_TEXTURE_RECTANGLE)",
         false, "texture:ZelImage alpha:ZelReal textureSize:ZelPoint2d"},
        {[&] { return ZelShader_makeGlTextureRectangleAlphaPassthruShader(rect, false); },
         "Image Shader (GL_TEXTURE_RECTANGLE, AlphaPassthru)", false, "texture:ZelImage textureSize:ZelPoint2d"},
        {[&] { return ZelShader_makeGlTextureRectangleAlphaPassthruShader(rect, true); },
         "Image Shader (GL_TEXTURE_RECTANGLE, AlphaPassthru)", false, "texture:ZelImage textureSize:ZelPoint2d"},
        {[] { return ZelShader_makeDefaultShaderInternal(); }, "Default Shader (Checkerboard)", true, "blah:ZelColor"},
        {[&] { return ZelShader_makeLitColorShader(red, white, 0.5); }, "Color Shader (Lit)", true,
         "diffuseColor:ZelColor specularColor:ZelColor specularPower:ZelReal"},
        {[&] { return ZelShader_make_ZelColor(red); }, "Color Shader (Lit)", true,
         "diffuseColor:ZelColor specularColor:ZelColor specularPower:ZelReal"},
        {[&] { return ZelShader_makeLitImageShader(flat, 0.5, white, 0.5); }, "Image Shader (Lit)", true,
         "texture:ZelImage alpha:ZelReal specularColor:ZelColor specularPower:ZelReal"},
        {[&] { return ZelShader_make_ZelImage(flat); }, "Image Shader (Lit)", true,
         "texture:ZelImage alpha:ZelReal specularColor:ZelColor specularPower:ZelReal"},
        {[&] { return ZelShader_makeLitImageDetailsShader(flat, 1, flat, flat); }, "Image Details Shader (Lit)", true,
         "texture:ZelImage alpha:ZelReal specularImage:ZelImage normalImage:ZelImage blah:ZelColor"},
        {[&] { return ZelShader_makeUnlitCircleShader(red, 0.5); }, "Circle Shader", true,
         "color:ZelColor sharpness:ZelReal", 0.5f},
        {[&] { return ZelShader_makeUnlitCheckmarkShader(red, white, 0.02f); }, "Checkmark Shader", false,
         "color:ZelColor lineColor:ZelColor thickness:ZelReal"},
        {[&] { return ZelShader_makeUnlitRoundedRectangleShader(red, 0.5, 0.5, 2); }, "Rounded Rectangle Shader",
         false, "color:ZelColor sharpness:ZelReal roundness:ZelReal aspect:ZelReal", 0.5f},
        {[&] { return ZelShader_makeUnlitRoundedRectangleTrackShader(white, red, 0.5, 0.5, 2, true, 0.3); },
         "Rounded Rectangle Track Shader", false,
         "backgroundColor:ZelColor activeColor:ZelColor sharpness:ZelReal roundness:ZelReal aspect:ZelReal "
         "isHorizontal:ZelBoolean progress:ZelReal",
         0.5f},
        {[] { return ZelShader_makeLinearGradientShader(); }, "Linear Gradient Shader", false, ""},
        {[] { return ZelShader_makeRadialGradientShader(); }, "Radial Gradient Shader", false, ""},
        {[] { return ZelShader_makeFrostedGlassShader(); }, "Frosted Glass Shader", true, "", 1, true},
    };
    for (const Case &c : cases)
    {
        ZelShader shader = c.make();
        // ASSERT ends the test at the first maker that returns null, since every check below reads
        // through the shader.
        ASSERT_NE(shader, nullptr) << c.name;
        ZelShader_retain(shader);
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(shader->name, c.name);
        EXPECT_EQ(uniforms(shader), c.uniforms);
        EXPECT_EQ(shader->isTransparent, c.transparent);
        EXPECT_EQ(ZelShader_getObjectScale(shader), c.objectScale);
        // Triangles are uploaded for every case, and points and lines are added only when
        // pointsAndLines is set.
        std::vector<ZelMesh_ElementAssemblyMethod> methods = {ZelMesh_IndividualTriangles};
        if (c.pointsAndLines)
            methods.insert(methods.end(), {ZelMesh_Points, ZelMesh_IndividualLines});
        else
        {
            EXPECT_EQ(shader->pointProgram.fragmentSource, nullptr);
            EXPECT_EQ(shader->lineProgram.fragmentSource, nullptr);
        }
        for (ZelMesh_ElementAssemblyMethod method : methods)
        {
            SCOPED_TRACE(testing::Message() << "method " << method);
            if (method != ZelMesh_IndividualTriangles)
            {
                // Point assembly and line assembly are each expected to report two output
                // primitives.
                EXPECT_EQ(ZelShader_getExpectedOutputPrimitiveCount(shader, method), 2u);
            }
            ZelShaderIssues issues;
            // The upload runs in the callback of ZelGlContext_perform, which supplies the context;
            // any collected issues are printed when the upload fails.
            ZelGlContext_perform([&](ZelGlContext context) {
                EXPECT_TRUE(ZelShader_upload(shader, method, context, &issues)) << issues.text();
            });
        }
        ZelShader_release(shader);
    }
    ZelImage_release(rect);
    ZelImage_release(flat);
}

TEST_F(BuiltInShader, StoredValuesAndNullImages)
{
    ZelImage rect = makeImage(true);
    ZelShader shader = ZelShader_makeGlTextureRectangleShader(rect, 0.25);
    ZelShader_retain(shader);
    // The rectangle maker stores the given image itself, its alpha, and the image's pixel size 2×1
    // as textureSize.
    EXPECT_EQ(ZelShader_getUniform_ZelImage(shader, "texture"), rect);
    EXPECT_EQ(uniform(shader, "alpha")->real, 0.25);
    const float *size = uniform(shader, "textureSize")->floats;
    EXPECT_EQ(std::vector<float>(size, size + 2), (std::vector<float>{2, 1}));
    ZelShader_release(shader);

    shader = ZelShader_makeUnlitColorShader(ZelColor{1, 0.5f, 0, 0.5f});
    ZelShader_retain(shader);
    const float *color = uniform(shader, "color")->floats;
    // The unlit colour is stored premultiplied: (1, 0.5, 0, 0.5) times alpha 0.5 gives (0.5, 0.25,
    // 0, 0.5).
    EXPECT_EQ(std::vector<float>(color, color + 4), (std::vector<float>{0.5f, 0.25f, 0, 0.5f}));
    ZelShader_release(shader);
    ZelImage_release(rect);

    // Rectangle makers give no shader without an image, while the two 2D unlit image makers still
    // return one whose texture uniform exists but holds null.
    EXPECT_EQ(ZelShader_makeGlTextureRectangleShader(nullptr, 1), nullptr);
    EXPECT_EQ(ZelShader_makeGlTextureRectangleAlphaPassthruShader(nullptr, false), nullptr);
    for (ZelShader empty :
         {ZelShader_makeUnlitImageShader(nullptr, 1), ZelShader_makeUnlitAlphaPassthruImageShader(nullptr, true)})
    {
        ASSERT_NE(empty, nullptr);
        ZelShader_retain(empty);
        ASSERT_NE(uniform(empty, "texture"), nullptr);
        EXPECT_EQ(ZelShader_getUniform_ZelImage(empty, "texture"), nullptr);
        ZelShader_release(empty);
    }
}

TEST_F(BuiltInShader, ImageShadersScaleByAlpha)
{
    ZelImage flat = makeImage(false);
    ZelImage rect = makeImage(true);
    for (ZelShader shader :
         {ZelShader_makeUnlitImageShader(flat, 0.5), ZelShader_makeGlTextureRectangleShader(rect, 0.5)})
    {
        ZelShader_retain(shader);
        SCOPED_TRACE(shader->name);
        // Rendering at the image's own 2×1 size lines each output pixel up with one source pixel.
        ZelImage out = ZelImageRenderer_render(shader, 2, 1, ZelImageColorDepth_8);
        ZelImage_retain(out);
        ASSERT_NE(out, nullptr);
        const unsigned char *bgra = ZelImage_getBuffer(out, GL_BGRA);
        ASSERT_NE(bgra, nullptr);
        // Every byte, alpha included, is scaled by 0.5: 40, 80 and 160 become 20, 40 and 80, 200,
        // 100 and 50 become 100, 50 and 25, and 255 becomes 128 because 127.5 rounds up.
        EXPECT_EQ(std::vector<int>(bgra, bgra + 8), (std::vector<int>{20, 40, 80, 128, 100, 50, 25, 128}));
        ZelImage_release(out);
        ZelShader_release(shader);
    }
    ZelImage_release(rect);
    ZelImage_release(flat);
}

namespace {

// Colours are appended in the order given; callers wrap the result in ZelTestHeld.
ZelList_ZelColor colorList(std::initializer_list<ZelColor> colors)
{
    ZelList_ZelColor list = ZelListCreate_ZelColor();
    for (ZelColor c : colors)
        ZelListAppendValue_ZelColor(list, c);
    return list;
}

double realUniform(ZelShader shader, const char *name)
{
    const ZelShaderUniform *u = uniform(shader, name);
    // NAN stands for a missing uniform, so any equality check against it fails instead of matching
    // a real value.
    return u ? u->real : NAN;
}

std::vector<float> floatsUniform(ZelShader shader, const char *name, int count)
{
    const ZelShaderUniform *u = uniform(shader, name);
    // Copies count floats from the uniform, or answers an empty vector when the uniform is
    // missing.
    return u ? std::vector<float>(u->floats, u->floats + count) : std::vector<float>{};
}

/// Renders the shader at that size and answers its BGRA bytes.
std::vector<int> rendered(ZelShader shader, unsigned width, unsigned height)
{
    ZelImage out = ZelImageRenderer_render(shader, width, height, ZelImageColorDepth_8);
    ZelImage_retain(out);
    std::vector<int> bytes;
    // The result stays empty when rendering or buffer retrieval fails; otherwise it holds width ×
    // height × 4 bytes, for example 64 for a 16×1 row.
    if (const unsigned char *p = out ? ZelImage_getBuffer(out, GL_BGRA) : nullptr)
        bytes.assign(p, p + width * height * 4);
    ZelImage_release(out);
    return bytes;
}

}  // namespace

TEST_F(BuiltInShader, MakersStoreTheirValuesClamped)
{
    const ZelColor red{1, 0, 0, 1};
    ZelShader lit = ZelShader_make_ZelColor(red);
    ZelShader circle = ZelShader_makeUnlitCircleShader(red, 1.7);
    ZelShader rounded = ZelShader_makeUnlitRoundedRectangleShader(red, 0.5, -0.2, 2);
    ZelShader frosted = ZelShader_makeFrostedGlassShader();
    ZelShader radial = ZelShader_makeRadialGradientShader();
    for (ZelShader s : {lit, circle, rounded, frosted, radial})
        ZelShader_retain(s);

    // Given only a diffuse colour, ZelShader_make_ZelColor is expected to use specular power
    // 1/0.1001 and an opaque white specular colour.
    EXPECT_DOUBLE_EQ(realUniform(lit, "specularPower"), 1 / 0.1001);
    EXPECT_EQ(floatsUniform(lit, "specularColor", 4), (std::vector<float>{1, 1, 1, 1}));
    // Sharpness 1.7 is clamped down to 1 and roundness -0.2 up to 0, while the in-range sharpness
    // 0.5 is kept.
    EXPECT_EQ(realUniform(circle, "sharpness"), 1);
    EXPECT_EQ(realUniform(rounded, "roundness"), 0);
    EXPECT_EQ(realUniform(rounded, "sharpness"), 0.5);

    // Out-of-range values are expected to clamp: the iteration and level counts to at least 1,
    // spacing to 0.000001 with noiseScale its reciprocal, the noise amount to 0, and the noise
    // position's y of -1 to 0. The colour keeps alpha 0.5 and is stored as (1, 1, 1, 0.5).
    ZelShader_setFrostedGlassShaderValues(frosted, ZelColor{0.5f, 0.5f, 0.5f, 0.5f}, 2, ZelPoint2d{1, -1}, 3, -1, 0, 5,
                                          0.5, -2, 2, -3, 0);
    EXPECT_EQ(uniform(frosted, "iterations")->integer, 1);
    EXPECT_EQ(uniform(frosted, "levels")->integer, 1);
    EXPECT_DOUBLE_EQ(realUniform(frosted, "noiseScale"), 1 / 0.000001);
    EXPECT_EQ(realUniform(frosted, "chromaticAberration"), 2);
    EXPECT_EQ(realUniform(frosted, "noiseAmount"), 0);
    EXPECT_EQ(realUniform(frosted, "spacing"), 0.000001);
    EXPECT_EQ(floatsUniform(frosted, "color", 4), (std::vector<float>{1, 1, 1, 0.5f})) << "not premultiplied";
    EXPECT_EQ(floatsUniform(frosted, "noisePosition", 2), (std::vector<float>{1, 0}));

    ZelTestHeld<ZelList_ZelColor> two(colorList({red, ZelColor{0, 0, 1, 1}}));
    // A negative radius is expected to become 0.
    ZelShader_setRadialGradientShaderValues(radial, two, ZelPoint2d{0, 0}, -1, 2, 1, 5);
    EXPECT_EQ(realUniform(radial, "radius"), 0);
    EXPECT_EQ(floatsUniform(radial, "scale", 2), (std::vector<float>{1, 0.5f}));
    EXPECT_EQ(floatsUniform(radial, "center", 2), (std::vector<float>{0.5f, 0.5f}));
    EXPECT_EQ(realUniform(radial, "noiseAmount"), 0.5);

    for (ZelShader s : {lit, circle, rounded, frosted, radial})
        ZelShader_release(s);

    ZelImage image = makeImage(false);
    // The lit image makers return null for a null base image, and the details maker also for a
    // null specular or normal image.
    EXPECT_EQ(ZelShader_makeLitImageShader(nullptr, 1, red, 0.5), nullptr);
    EXPECT_EQ(ZelShader_make_ZelImage(nullptr), nullptr);
    EXPECT_EQ(ZelShader_makeLitImageDetailsShader(image, 1, nullptr, image), nullptr);
    EXPECT_EQ(ZelShader_makeLitImageDetailsShader(image, 1, image, nullptr), nullptr);
    ZelImage_release(image);
}

TEST_F(BuiltInShader, GradientStripHasSixteenTexelsPerPairPremultiplied)
{
    struct Case
    {
        std::vector<ZelColor> colors;
        uint64_t width;
        GLuint internalFormat;
    };
    const ZelColor red{1, 0, 0, 1}, clear{0, 0, 0, 0}, blue{0, 0, 1, 1};
    // The strip holds 16 texels per pair of neighbouring colours plus one, so 2 colours give 17, 3
    // give 33, and one colour or none gives 1. It is GL_RGB only when every colour is opaque; the
    // empty list, like a list with a transparent colour, gets GL_RGBA.
    const Case cases[] = {
        {{red, clear}, 17, GL_RGBA},
        {{red, blue, red}, 33, GL_RGB},
        {{blue}, 1, GL_RGB},
        {{}, 1, GL_RGBA},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.width);
        ZelShader shader = ZelShader_makeLinearGradientShader();
        ZelShader_retain(shader);
        ZelList_ZelColor list = ZelListCreate_ZelColor();
        for (ZelColor color : c.colors)
            ZelListAppendValue_ZelColor(list, color);
        // The test's reference to the list is dropped right after the call, before the strip is
        // read.
        ZelRetain(list);
        ZelShader_setGradientStrip(shader, list);
        ZelRelease(list);
        ZelImage strip = ZelShader_getUniform_ZelImage(shader, "gradientStrip");
        ASSERT_NE(strip, nullptr);
        EXPECT_EQ(strip->pixelsWide, c.width);
        EXPECT_EQ(strip->pixelsHigh, 1u);
        EXPECT_EQ(strip->glInternalFormat, c.internalFormat);
        // An empty list still counts as one input colour.
        EXPECT_EQ(realUniform(shader, "inputColorCount"), c.colors.empty() ? 1 : double(c.colors.size()));
        EXPECT_EQ(realUniform(shader, "stripColorCount"), double(c.width));
        if (c.width == 17)
        {
            // Texel 8 is halfway: premultiplied (0.5, 0, 0, 0.5), stored as bytes of 127.
            const unsigned char *texels = ZelImage_getBuffer(strip, GL_BGRA);
            ASSERT_NE(texels, nullptr);
            EXPECT_EQ(std::vector<int>(texels + 8 * 4, texels + 9 * 4), (std::vector<int>{0, 0, 127, 127}));
            // Texel 0 is the first stop, opaque red, and texel 16 is the last, fully clear; red is
            // the third byte in BGRA order.
            EXPECT_EQ(std::vector<int>(texels, texels + 4), (std::vector<int>{0, 0, 255, 255}));
            EXPECT_EQ(std::vector<int>(texels + 16 * 4, texels + 17 * 4), (std::vector<int>{0, 0, 0, 0}));
        }
        if (c.width == 33)
        {
            // Opaque strips are uploaded as three bytes a texel.
            const unsigned char *texels = ZelImage_getBuffer(strip, GL_BGR);
            ASSERT_NE(texels, nullptr);
            // Texel 16 is the middle stop, blue, which is the first byte in BGR order.
            EXPECT_EQ(std::vector<int>(texels + 16 * 3, texels + 17 * 3), (std::vector<int>{255, 0, 0}));
        }
        ZelShader_release(shader);
    }
}

TEST_F(BuiltInShader, GradientsAndShapesDraw)
{
    const ZelColor black{0, 0, 0, 1}, white{1, 1, 1, 1}, green{0, 1, 0, 1};

    // One colour is a solid colour (no division by zero in the blend between stops).
    ZelShader solid = ZelShader_makeLinearGradientShader();
    ZelShader_retain(solid);
    ZelTestHeld<ZelList_ZelColor> one(colorList({green}));
    ZelShader_setLinearGradientShaderValues(solid, one, ZelPoint2d{-1, 0}, ZelPoint2d{1, 0}, 1, 0);
    std::vector<int> expected;
    // A single green stop fills all 8 pixels of the 4×2 render with BGRA (0, 255, 0, 255).
    for (int i = 0; i < 8; ++i)
        expected.insert(expected.end(), {0, 255, 0, 255});
    EXPECT_EQ(rendered(solid, 4, 2), expected);
    ZelShader_release(solid);

    // Black to white from left to right: black and white at the ends, rising in between.
    ZelShader ramp = ZelShader_makeLinearGradientShader();
    ZelShader_retain(ramp);
    ZelTestHeld<ZelList_ZelColor> two(colorList({black, white}));
    ZelShader_setLinearGradientShaderValues(ramp, two, ZelPoint2d{-1, 0}, ZelPoint2d{1, 0}, 1, 0);
    std::vector<int> row = rendered(ramp, 16, 1);
    ASSERT_EQ(row.size(), 64u);
    // Only the blue byte of each pixel, at index 4 × x, is compared; row[60] is the blue byte of
    // the last pixel, x = 15, and equal neighbours pass the rising check.
    EXPECT_LE(row[0], 2);
    EXPECT_GE(row[60], 253);
    for (int x = 1; x < 16; ++x)
        EXPECT_GE(row[4 * x], row[4 * (x - 1)]) << x;
    ZelShader_release(ramp);

    // Radial: white at the centre to black at the radius and beyond.
    ZelShader radial = ZelShader_makeRadialGradientShader();
    ZelShader_retain(radial);
    ZelShader_setRadialGradientShaderValues(radial, ZelTestHeld<ZelList_ZelColor>(colorList({white, black})),
                                            ZelPoint2d{0, 0}, 1, 16, 16, 0);
    std::vector<int> disc = rendered(radial, 16, 16);
    // Index 4 × (8 × 16 + 8) is the blue byte of the pixel at row 8, column 8, and disc[0] is the
    // first pixel in the buffer, a corner.
    EXPECT_GE(disc[4 * (8 * 16 + 8)], 230) << "centre";
    EXPECT_LE(disc[0], 2) << "corner";
    ZelShader_release(radial);

    // A crisp circle reaches a quarter of the quad from its centre.
    ZelShader circle = ZelShader_makeUnlitCircleShader(white, 1);
    ZelShader_retain(circle);
    std::vector<int> dot = rendered(circle, 16, 16);
    // A quarter of 16 gives a radius of 4 pixels from column 8, so on row 8 column 10 lies inside
    // the circle and column 13 outside it.
    EXPECT_EQ(dot[4 * (8 * 16 + 8)], 255);
    EXPECT_EQ(dot[4 * (8 * 16 + 13)], 0) << "5 pixels out";
    EXPECT_EQ(dot[4 * (8 * 16 + 10)], 255) << "2 pixels out";
    ZelShader_release(circle);
}
