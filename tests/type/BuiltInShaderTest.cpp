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
    const uint8_t bgra[] = {40, 80, 160, 255, 200, 100, 50, 255};
    void *pixels = malloc(sizeof bgra);
    memcpy(pixels, bgra, sizeof bgra);
    ZelImage image =
        ZelImage_makeFromBuffer(pixels, GL_BGRA, 2, 1, ZelImageColorDepth_8, [](void *b) { free(b); });
    if (rectangle)
    {
        ZelImage_retain(image);
        ZelImage copy = ZelImage_makeGlTextureRectangleCopy(image);
        ZelImage_release(image);
        image = copy;
    }
    ZelImage_retain(image);
    return image;
}

/// "name:type" of every stored uniform, in table order.
std::string uniforms(ZelShader shader)
{
    std::string s;
    for (const ZelShaderUniform &u : shader->uniforms)
        s += std::string(s.empty() ? "" : " ") + u.name + ":" + ZelShaderUniform_getTypeName(u.kind);
    return s;
}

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
    struct Case
    {
        std::function<ZelShader()> make;
        const char *name;
        bool pointsAndLines;
        const char *uniforms;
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
    };
    for (const Case &c : cases)
    {
        ZelShader shader = c.make();
        ZelShader_retain(shader);
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(shader->name, c.name);
        EXPECT_EQ(uniforms(shader), c.uniforms);
        EXPECT_FALSE(shader->isTransparent);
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
                EXPECT_EQ(ZelShader_getExpectedOutputPrimitiveCount(shader, method), 2u);
            }
            ZelShaderIssues issues;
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
    EXPECT_EQ(ZelShader_getUniform_ZelImage(shader, "texture"), rect);
    EXPECT_EQ(uniform(shader, "alpha")->real, 0.25);
    const float *size = uniform(shader, "textureSize")->floats;
    EXPECT_EQ(std::vector<float>(size, size + 2), (std::vector<float>{2, 1}));
    ZelShader_release(shader);

    shader = ZelShader_makeUnlitColorShader(ZelColor{1, 0.5f, 0, 0.5f});
    ZelShader_retain(shader);
    const float *color = uniform(shader, "color")->floats;
    EXPECT_EQ(std::vector<float>(color, color + 4), (std::vector<float>{0.5f, 0.25f, 0, 0.5f}));
    ZelShader_release(shader);
    ZelImage_release(rect);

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
        ZelImage out = ZelImageRenderer_render(shader, 2, 1, ZelImageColorDepth_8);
        ZelImage_retain(out);
        ASSERT_NE(out, nullptr);
        const unsigned char *bgra = ZelImage_getBuffer(out, GL_BGRA);
        ASSERT_NE(bgra, nullptr);
        EXPECT_EQ(std::vector<int>(bgra, bgra + 8), (std::vector<int>{20, 40, 80, 128, 100, 50, 25, 128}));
        ZelImage_release(out);
        ZelShader_release(shader);
    }
    ZelImage_release(rect);
    ZelImage_release(flat);
}
