/*
 * Tests ZelShader against a live GL context, which the GlTest fixture (aliased Shader) supplies
 * through ZelGlContext_perform. The tests cover source slots per primitive kind, image-macro
 * rewriting, compile caching and recompiling when an image's texture target changes, opacity and
 * uniform storage. On the GL side they cover uniform upload, texture-unit binding, the current
 * program, cross-thread locking, the framebuffer copy, JSON and value operations, and the sampler
 * coordinate helpers. Activation and deactivation come in pairs: activation holds the shader's
 * lock and binds its program and textures, and deactivation unbinds them and lets the lock go.
 * makeShader and makeImage hand back retained objects that each test releases.
 */
#include <json-c/json.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "floor/heap/ZelHeap.h"
#include "floor/log/ZelRuntimeLog.h"
#include "tests/framework/gl/GlTest.h"
#include "type/ZelShader.h"
#include "type/ZelShaderInternal.h"
#include "type/list/ZelList_ZelBoolean.h"
#include "type/list/ZelList_ZelColor.h"
#include "type/list/ZelList_ZelInteger.h"
#include "type/list/ZelList_ZelPoint2d.h"
#include "type/list/ZelList_ZelPoint3d.h"
#include "type/list/ZelList_ZelPoint4d.h"
#include "type/list/ZelList_ZelReal.h"

using Shader = GlTest;

namespace {

/// A retained shader whose triangle slot has `fragment` with the default vertex stage.
ZelShader makeShader(const char *fragment, const char *name = "test")
{
    // Make and retain, so the test's single release at the end frees the shader. The null vertex
    // and geometry texts ask for the default vertex stage, whose text depends on the fragment.
    ZelShader shader = ZelShader_make(name);
    ZelShader_retain(shader);
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, nullptr, nullptr, fragment);
    return shader;
}

/// A retained 2×1 image of the target (its pixels do not matter here).
ZelImage makeImage(GLenum target, GLenum internalFormat = GL_RGBA)
{
    GLuint name = 0;
    // The texture comes from the pool inside a context; null data with GL_BGRA allocates storage
    // without uploading pixels.
    ZelGlContext_perform([&](ZelGlContext c) {
        name = ZelGlTexturePool_use(c, ZelGlTexture_kindAllocated, target, internalFormat, 2, 1, GL_BGRA, nullptr);
    });
    // Rectangle textures are wrapped as client-owned with no release callbacks; 2D ones go through
    // ZelImage_make.
    ZelImage image = target == GL_TEXTURE_RECTANGLE
                         ? ZelImage_makeClientOwnedGlTextureRectangle(name, internalFormat, 2, 1, nullptr, nullptr)
                         : ZelImage_make(name, internalFormat, 2, 1);
    ZelImage_retain(image);
    return image;
}

// Maps null to "(null)", because building a std::string from a null pointer is undefined and these
// texts may be absent.
std::string text(ZelText t)
{
    return t ? t : "(null)";
}

// Declares the sampler helpers and the _tex_ uniforms that the rewritten IMG_NORM_PIXEL calls. It
// also carries the "//uniform ZelImage tex;" line, which rewriting turns into a sampler
// declaration of whatever target tex holds, so one text compiles for both 2D and rectangle images.
const char *const samplingFragment =
    "#version 120\n"
    "varying vec2 fragmentTextureCoordinate;\n"
    "uniform vec4 _tex_imgRect; uniform vec2 _tex_imgSize; uniform bool _tex_flip;\n"
    "vec4 VVSAMPLER_2DBYNORM(sampler2D s, vec4 r, vec2 size, bool flip, vec2 c) { return texture2D(s, c); }\n"
    "vec4 VVSAMPLER_2DRECTBYNORM(sampler2DRect s, vec4 r, vec2 size, bool flip, vec2 c) { return texture2DRect(s, c "
    "* size); }\n"
    "//uniform ZelImage tex;\n"
    "void main() { gl_FragColor = IMG_NORM_PIXEL(tex, fragmentTextureCoordinate); }\n";

}  // namespace

// IndividualTriangles, TriangleStrip and TriangleFan all fill the triangle slot. A later addSource
// replaces only the texts it gives; null and empty texts keep the earlier ones. A fragment naming
// fragmentVertexColor makes the default vertex stage declare a vertexColor attribute.
TEST_F(Shader, SourcesFillTheSlotOfTheirPrimitiveKind)
{
    ZelShader shader = makeShader("varying vec4 fragmentVertexColor; void main() {}");
    EXPECT_NE(std::string(text(shader->triangleProgram.vertexSource)).find("attribute vec4 vertexColor;"),
              std::string::npos);

    ZelShader_addSource(shader, ZelMesh_TriangleStrip, "vertex", "geometry", "fragment");
    EXPECT_EQ(text(shader->triangleProgram.vertexSource), "vertex");
    ZelShader_addSource(shader, ZelMesh_TriangleFan, "vertex 2", nullptr, "");
    EXPECT_EQ(text(shader->triangleProgram.vertexSource), "vertex 2");
    EXPECT_EQ(text(shader->triangleProgram.geometrySource), "geometry");  // kept
    EXPECT_EQ(text(shader->triangleProgram.fragmentSource), "fragment");  // kept

    // Method 9 lands in the point slot, and with no fragment its default vertex stage has no
    // vertexColor; the line slot stays empty.
    ZelShader_addSource(shader, ZelMesh_ElementAssemblyMethod(9), nullptr, nullptr, nullptr);
    std::string plain = text(shader->pointProgram.vertexSource);
    // rfind from position 0 returning 0 is a starts-with check.
    EXPECT_EQ(plain.rfind("#version 120\n\n#include \"ZelGlslProjection.glsl\" uniform mat4 modelviewMatrix;", 0), 0u);
    EXPECT_EQ(plain.find("vertexColor"), std::string::npos);
    EXPECT_EQ(shader->pointProgram.fragmentSource, nullptr);
    EXPECT_EQ(shader->lineProgram.vertexSource, nullptr);

    ZelShader_addSource(shader, ZelMesh_LineStrip, "v", nullptr, "f");
    EXPECT_EQ(text(shader->lineProgram.vertexSource), "v");
    EXPECT_TRUE(ZelShader_isTransformFeedback(shader));  // nothing compiled yet
    ZelShader_release(shader);
}

// The rewrite chooses the 2D or rectangle sampler from the target of the image held under the same
// uniform name, and a null image or an unmatched name gets 2D. Rewriting happens in place and
// issues carry NoLine and the given stage. Only the last case, whose text declares its images with
// "//uniform ZelImage" lines, reports no "Unknown image" issue. IMG_SIZE and LIST_LENGTH become
// their generated uniform names.
TEST_F(Shader, ImageMacrosRewriteForTheTargetOfTheImageHeld)
{
    ZelImage flat = makeImage(GL_TEXTURE_2D);
    ZelImage rect = makeImage(GL_TEXTURE_RECTANGLE);
    ZelShader shader = makeShader("");
    ZelShader_setUniform_ZelImage(shader, "tex", flat);
    ZelShader_setUniform_ZelImage(shader, "rect", rect);
    ZelShader_setUniform_ZelImage(shader, "none", nullptr);

    struct Case
    {
        const char *source;
        const char *rewritten;
        std::vector<std::string> issues;
    };
    const std::string unknownTex = "Unknown image \"tex\".", unknownRect = "Unknown image \"rect\".";
    const std::string syntax = "Syntax error in IMG_PIXEL: expected '('.";
    // Traced rules: a blank before "(" is accepted for IMG_PIXEL but leaves IMG_SIZE as it is.
    // IMG_PIXEL without "(" reports a syntax error and scanning goes on. IMG_PIXELS is read as
    // IMG_PIXEL followed by "S", and the prefix MY_ does not stop a match. An unclosed IMG_PIXEL
    // reports a missing ',' while an unclosed IMG_SIZE is left silently.
    const Case cases[] = {
        {"IMG_PIXEL(tex, uv)", "VVSAMPLER_2DBYPIXEL(tex, _tex_imgRect, _tex_imgSize, _tex_flip, uv)", {unknownTex}},
        {"IMG_PIXEL (tex, uv)", "VVSAMPLER_2DBYPIXEL (tex, _tex_imgRect, _tex_imgSize, _tex_flip, uv)", {unknownTex}},
        {"IMG_NORM_PIXEL(rect, uv)", "VVSAMPLER_2DRECTBYNORM(rect, _rect_imgRect, _rect_imgSize, _rect_flip, uv)",
         {unknownRect}},
        {"IMG_THIS_PIXEL(rect) IMG_THIS_NORM_PIXEL(tex)",
         "texture2DRect(rect, isf_FragNormCoord) texture2D(tex, isf_FragNormCoord)",
         {unknownRect, unknownTex}},
        // The name keeps its blanks, so no uniform matches it.
        {"IMG_THIS_PIXEL( rect )", "texture2D( rect , isf_FragNormCoord)", {"Unknown image \" rect \"."}},
        {"IMG_THIS_PIXEL(none)", "texture2D(none, isf_FragNormCoord)", {"Unknown image \"none\"."}},
        {"IMG_SIZE(tex) IMG_SIZE (tex) LIST_LENGTH(colors)", "_tex_imgSize IMG_SIZE (tex) _colors_length", {}},
        {"IMG_PIXEL tex; IMG_PIXEL(tex, uv)",
         "IMG_PIXEL tex; VVSAMPLER_2DBYPIXEL(tex, _tex_imgRect, _tex_imgSize, _tex_flip, uv)",
         {syntax, unknownTex}},
        {"IMG_PIXELS(tex, uv)", "IMG_PIXELS(tex, uv)", {syntax}},
        {"MY_IMG_PIXEL(tex, uv)", "MY_VVSAMPLER_2DBYPIXEL(tex, _tex_imgRect, _tex_imgSize, _tex_flip, uv)",
         {unknownTex}},
        {"IMG_PIXEL(tex", "IMG_PIXEL(tex", {"Syntax error in IMG_PIXEL: expected ','."}},
        {"IMG_SIZE(tex", "IMG_SIZE(tex", {}},
        // Declarations: only images a sampling macro uses, each once.
        {"//uniform ZelImage tex;\n//uniform ZelImage rect;\n//uniform ZelImage size;\n"
         "IMG_THIS_PIXEL(tex) IMG_THIS_PIXEL(tex) IMG_THIS_PIXEL(rect) IMG_SIZE(size)",
         "uniform sampler2D tex;\nuniform sampler2DRect rect;\n//uniform ZelImage size;\n"
         "texture2D(tex, isf_FragNormCoord) texture2D(tex, isf_FragNormCoord) texture2DRect(rect, isf_FragNormCoord) "
         "_size_imgSize",
         {}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.source);
        std::string source = c.source;
        ZelShaderIssues issues;
        ZelShader_replaceImageMacros(shader, source, ZelShaderFile::Fragment, &issues);
        EXPECT_EQ(source, c.rewritten);
        std::vector<std::string> messages;
        for (const auto &issue : issues.issues())
        {
            messages.push_back(issue.message);
            EXPECT_EQ(issue.line, ZelShaderIssues::NoLine);
            EXPECT_EQ(issue.stage, ZelShaderFile::Fragment);
        }
        EXPECT_EQ(messages, c.issues);
    }
    // Rewriting records the target it chose in each image uniform: entry 0 is "tex" (2D), entry 1
    // is "rect".
    EXPECT_EQ(shader->uniforms[0].compiledTextureTarget, uint32_t(GL_TEXTURE_2D));
    EXPECT_EQ(shader->uniforms[1].compiledTextureTarget, 0x84F5u);

    // Without a collector the same problems are logged.
    ZelLogCapture log;
    std::string source = "IMG_PIXEL tex";
    ZelShader_replaceImageMacros(shader, source, ZelShaderFile::Fragment, nullptr);
    EXPECT_EQ(source, "IMG_PIXEL tex");
    EXPECT_TRUE(log.contains("Syntax error in IMG_PIXEL: expected '('."));

    ZelShader_release(shader);
    ZelImage_release(flat);
    ZelImage_release(rect);
}

// The first upload compiles the triangle slot, fails and reports issues. TriangleStrip shares that
// slot, and compileAttempted stops a second compile, so the second upload reports nothing. The
// point slot has no texts, so its upload fails without an attempt.
TEST_F(Shader, FailedCompileIsNotTriedAgain)
{
    ZelShader shader = makeShader("#version 120\nvoid main() { gl_FragColor = undeclared; }\n");
    ZelShaderIssues first, second;
    ZelGlContext_perform([&](ZelGlContext c) {
        EXPECT_FALSE(ZelShader_upload(shader, ZelMesh_IndividualTriangles, c, &first));
        EXPECT_FALSE(ZelShader_upload(shader, ZelMesh_TriangleStrip, c, &second));
        // No program for points either: that slot has no texts.
        EXPECT_FALSE(ZelShader_upload(shader, ZelMesh_Points, c, nullptr));
    });
    EXPECT_FALSE(first.isEmpty());
    EXPECT_TRUE(second.isEmpty());
    EXPECT_TRUE(shader->triangleProgram.compileAttempted);
    EXPECT_FALSE(shader->pointProgram.compileAttempted);
    ZelShader_release(shader);
}

// A slot keeps one program per texture target. Switching "tex" to the rectangle image compiles a
// second program, and switching back reuses the first program name. After these uploads the shader
// no longer reports transform feedback.
TEST_F(Shader, ProgramFollowsItsImagesToAnotherTextureTarget)
{
    ZelImage flat = makeImage(GL_TEXTURE_2D);
    ZelImage rect = makeImage(GL_TEXTURE_RECTANGLE);
    ZelShader shader = makeShader(samplingFragment);
    ZelShader_setUniform_ZelImage(shader, "tex", flat);

    ZelShaderIssues issues;
    GLuint flatProgram = 0, rectProgram = 0;
    ZelGlContext_perform([&](ZelGlContext c) {
        ASSERT_TRUE(ZelShader_upload(shader, ZelMesh_IndividualTriangles, c, &issues)) << issues.text();
        flatProgram = shader->triangleProgram.glProgram.programName;
        ZelShader_setUniform_ZelImage(shader, "tex", rect);
        // Compiled again for the rectangle image, not left unusable.
        ASSERT_TRUE(ZelShader_upload(shader, ZelMesh_IndividualTriangles, c, &issues)) << issues.text();
        rectProgram = shader->triangleProgram.glProgram.programName;
        ZelShader_setUniform_ZelImage(shader, "tex", flat);
        EXPECT_TRUE(ZelShader_upload(shader, ZelMesh_IndividualTriangles, c, &issues));
        EXPECT_EQ(shader->triangleProgram.glProgram.programName, flatProgram);
    });
    EXPECT_NE(flatProgram, rectProgram);
    EXPECT_EQ(shader->uniforms[0].compiledTextureTarget, uint32_t(GL_TEXTURE_2D));
    EXPECT_TRUE(issues.isEmpty()) << issues.text();
    EXPECT_FALSE(ZelShader_isTransformFeedback(shader));
    ZelShader_release(shader);
    ZelImage_release(flat);
    ZelImage_release(rect);
}

// Each case sets uniforms on a fresh shader and checks ZelShader_isOpaque. A colour with alpha
// below 1, an image whose format has alpha (GL_RGBA, not GL_RGB), a translucent colour list or the
// transparent flag makes it non-opaque. A real changes opacity only when named "alpha": "other" at
// 0.1 has no effect, "alpha" at 0.5 does. A null shader counts as opaque.
TEST_F(Shader, OpacityLooksAtTheFlagsAndTranslucentUniforms)
{
    ZelImage rgba = makeImage(GL_TEXTURE_2D, GL_RGBA);
    ZelImage rgb = makeImage(GL_TEXTURE_2D, GL_RGB);
    struct Case
    {
        const char *name;
        void (*set)(ZelShader shader, ZelImage rgba, ZelImage rgb);
        bool opaque;
    };
    const Case cases[] = {
        {"nothing", [](ZelShader, ZelImage, ZelImage) {}, true},
        {"opaque colour and image without alpha",
         [](ZelShader s, ZelImage, ZelImage rgb) {
             ZelShader_setUniform_ZelColor(s, "c", ZelColor{1, 0, 0, 1});
             ZelShader_setUniform_ZelImage(s, "i", rgb);
             ZelShader_setUniform_ZelReal(s, "other", 0.1);
         },
         true},
        {"alpha 0.5", [](ZelShader s, ZelImage, ZelImage) { ZelShader_setUniform_ZelReal(s, "alpha", 0.5); }, false},
        {"colour alpha 0.99",
         [](ZelShader s, ZelImage, ZelImage) { ZelShader_setUniform_ZelColor(s, "c", ZelColor{1, 1, 1, 0.99f}); },
         false},
        {"image with alpha", [](ZelShader s, ZelImage rgba, ZelImage) { ZelShader_setUniform_ZelImage(s, "i", rgba); },
         false},
        {"translucent colour list",
         [](ZelShader s, ZelImage, ZelImage) {
             ZelList_ZelColor list = ZelListCreate_ZelColor();
             ZelList_ZelColor_retain(list);
             ZelListAppendValue_ZelColor(list, ZelColor{0, 0, 0, 0.5f});
             ZelShader_setUniform_ZelList_ZelColor(s, "l", list);
             // Releasing the test's list right away is fine: the shader stores a copy, as the next
             // test shows.
             ZelList_ZelColor_release(list);
         },
         false},
        {"transparent", [](ZelShader s, ZelImage, ZelImage) { ZelShader_setTransparent(s, true); }, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        ZelShader shader = makeShader("");
        c.set(shader, rgba, rgb);
        EXPECT_EQ(ZelShader_isOpaque(shader), c.opaque);
        ZelShader_release(shader);
    }
    EXPECT_TRUE(ZelShader_isOpaque(nullptr));
    ZelImage_release(rgba);
    ZelImage_release(rgb);
}

// Setting a name again replaces its entry in place, even with a different kind, and drops an image
// the entry held. Colours are stored premultiplied: {1, 0, 0, 0.5} becomes {0.5, 0, 0, 0.5}.
// Colour lists are copied and premultiplied, leaving the caller's list as it was.
TEST_F(Shader, UniformsAreReplacedByNameAndColoursPremultiplied)
{
    ZelShader shader = makeShader("");
    ZelShader_setUniform_ZelColor(shader, "color", ZelColor{1, 0, 0, 0.5f});
    EXPECT_EQ(std::vector<float>(shader->uniforms[0].floats, shader->uniforms[0].floats + 4),
              (std::vector<float>{0.5f, 0, 0, 0.5f}));

    ZelImage image = makeImage(GL_TEXTURE_2D);
    ZelShader_setUniform_ZelReal(shader, "x", 2);
    ZelShader_setUniform_ZelImage(shader, "x", image);
    // Two entries: "color" and "x", the image having replaced the real under the same name.
    ASSERT_EQ(shader->uniforms.size(), 2u);
    EXPECT_EQ(shader->uniforms[1].kind, ZelShaderUniformKind::image);
    // Two references: the test's from makeImage and the shader's own.
    EXPECT_EQ(ZelHeap_getReferenceCount(image), 2);
    EXPECT_EQ(ZelShader_getUniform_ZelImage(shader, "x"), image);
    EXPECT_EQ(ZelShader_getFirstImage(shader), image);
    ZelShader_setUniform_ZelInteger(shader, "x", 3);
    EXPECT_EQ(ZelHeap_getReferenceCount(image), 1);  // the replaced image was let go
    EXPECT_EQ(ZelShader_getFirstImage(shader), nullptr);

    ZelList_ZelColor colors = ZelListCreate_ZelColor();
    ZelList_ZelColor_retain(colors);
    ZelListAppendValue_ZelColor(colors, ZelColor{0, 1, 0, 0.25f});
    ZelShader_setUniform_ZelList_ZelColor(shader, "list", colors);
    EXPECT_EQ(ZelListGetValue_ZelColor(colors, 1).g, 1);  // the caller's list is untouched
    // Entries keep insertion order, so "list" is the third: color 0, x 1, list 2.
    auto stored = static_cast<ZelList_ZelColor>(shader->uniforms[2].reference);
    EXPECT_NE(stored, colors);
    // The stored green is premultiplied: 1 × alpha 0.25 = 0.25.
    EXPECT_EQ(ZelListGetValue_ZelColor(stored, 1).g, 0.25f);
    ZelList_ZelColor_release(colors);

    ZelShader_release(shader);
    ZelImage_release(image);
}

// Image uniforms take texture units in table order, counting only those the program declares: a 0,
// b 1, c 2, and the shared perlinTexture next, 3. A null image takes its unit but binds nothing to
// either target. Each image also fills its _imgRect, _imgSize and _flip uniforms: normalised {0,
// 0, 1, 1} for the 2D image, pixels {0, 0, 2, 1} for the 2 × 1 rectangle one. A real list sets its
// elements and _length. FRAMEINDEX counts activations from 0, and deactivation unbinds every unit.
TEST_F(Shader, ActivationBindsImagesToUnitsInTableOrder)
{
    ZelImage a = makeImage(GL_TEXTURE_2D);
    ZelImage c = makeImage(GL_TEXTURE_RECTANGLE);
    ZelShader shader = makeShader(
        "#version 120\n"
        "uniform sampler2D a; uniform sampler2D b; uniform sampler2DRect c; uniform sampler2D perlinTexture;\n"
        "uniform vec4 _a_imgRect; uniform vec4 _c_imgRect; uniform vec2 _c_imgSize; uniform bool _c_flip;\n"
        "uniform float weights[3]; uniform int _weights_length; uniform int FRAMEINDEX;\n"
        "void main() { gl_FragColor = texture2D(a, vec2(0.)) + texture2D(b, vec2(0.)) + texture2DRect(c, vec2(0.))"
        " + texture2D(perlinTexture, vec2(0.)) + _a_imgRect + _c_imgRect + vec4(_c_imgSize, float(_c_flip), 0.)"
        " + vec4(weights[0] + weights[1] + weights[2] + float(_weights_length + FRAMEINDEX)); }\n");
    ZelShader_setUniform_ZelImage(shader, "a", a);
    ZelShader_setUniform_ZelImage(shader, "unused", a);  // no such uniform: takes no unit
    ZelShader_setUniform_ZelImage(shader, "b", nullptr);
    ZelShader_setUniform_ZelImage(shader, "c", c);
    ZelList_ZelReal weights = ZelListCreate_ZelReal();
    ZelList_ZelReal_retain(weights);
    for (double w : {0.25, 0.5, 0.75})
        ZelListAppendValue_ZelReal(weights, w);
    ZelShader_setUniform_ZelList_ZelReal(shader, "weights", weights);

    ZelGlContext_perform([&](ZelGlContext context) {
        ZelGlProgram program{};
        ASSERT_TRUE(ZelShader_activate(shader, ZelMesh_IndividualTriangles, context, &program));
        GLuint p = program.programName;
        auto uniformInt = [&](const char *name) {
            GLint v = -1;
            glGetUniformiv(p, glGetUniformLocation(p, name), &v);
            return v;
        };
        auto uniformFloats = [&](const char *name, int n) {
            // Prefilled with -1 so a component the program never set stands out.
            std::vector<GLfloat> v(4, -1);
            glGetUniformfv(p, glGetUniformLocation(p, name), v.data());
            v.resize(size_t(n));
            return v;
        };
        auto bound = [](int unit, GLenum binding) {
            // Switches the active unit as a side effect, which is why the block ends by restoring
            // GL_TEXTURE0.
            glActiveTexture(GL_TEXTURE0 + GLenum(unit));
            GLint name = -1;
            glGetIntegerv(binding, &name);
            return GLuint(name);
        };
        EXPECT_EQ(uniformInt("a"), 0);
        EXPECT_EQ(uniformInt("b"), 1);
        EXPECT_EQ(uniformInt("c"), 2);
        EXPECT_EQ(uniformInt("perlinTexture"), 3);
        EXPECT_EQ(bound(0, GL_TEXTURE_BINDING_2D), a->glTextureName);
        EXPECT_EQ(bound(1, GL_TEXTURE_BINDING_2D), 0u);
        EXPECT_EQ(bound(1, GL_TEXTURE_BINDING_RECTANGLE), 0u);
        EXPECT_EQ(bound(2, GL_TEXTURE_BINDING_RECTANGLE), c->glTextureName);
        EXPECT_EQ(bound(3, GL_TEXTURE_BINDING_2D), ZelShader_perlinTexture);
        EXPECT_EQ(uniformFloats("_a_imgRect", 4), (std::vector<GLfloat>{0, 0, 1, 1}));
        EXPECT_EQ(uniformFloats("_c_imgRect", 4), (std::vector<GLfloat>{0, 0, 2, 1}));
        EXPECT_EQ(uniformFloats("_c_imgSize", 2), (std::vector<GLfloat>{2, 1}));
        EXPECT_EQ(uniformInt("_c_flip"), 0);
        EXPECT_EQ(uniformFloats("weights[0]", 1)[0], 0.25f);
        EXPECT_EQ(uniformFloats("weights[2]", 1)[0], 0.75f);
        EXPECT_EQ(uniformInt("_weights_length"), 3);
        EXPECT_EQ(uniformInt("FRAMEINDEX"), 0);
        ZelShader_deactivate(shader, ZelMesh_IndividualTriangles, context);
        EXPECT_EQ(bound(0, GL_TEXTURE_BINDING_2D), 0u);
        EXPECT_EQ(bound(2, GL_TEXTURE_BINDING_RECTANGLE), 0u);
        EXPECT_EQ(bound(3, GL_TEXTURE_BINDING_2D), 0u);

        ASSERT_TRUE(ZelShader_activate(shader, ZelMesh_IndividualTriangles, context, &program));
        EXPECT_EQ(uniformInt("FRAMEINDEX"), 1);
        ZelShader_deactivate(shader, ZelMesh_IndividualTriangles, context);
        glActiveTexture(GL_TEXTURE0);
    });

    // The shared noise texture: texel (0, 0) holds the gradient of P[P[0]] = 17 (G3 row 1, (0, 1, -1))
    // and 17 itself as alpha, stored blue, green, red, alpha.
    std::vector<unsigned char> texel(256 * 256 * 4);
    ZelGlContext_perform([&](ZelGlContext) {
        ASSERT_TRUE(ZelGlTexture_read(ZelShader_perlinTexture, GL_BGRA, GL_UNSIGNED_BYTE, texel.size(), texel.data()));
    });
    EXPECT_EQ(std::vector<unsigned char>(texel.begin(), texel.begin() + 4), (std::vector<unsigned char>{0, 128, 64, 17}));

    ZelShader_release(shader);
    ZelList_ZelReal_release(weights);
    ZelImage_release(a);
    ZelImage_release(c);
}

// Activation calls glUseProgram every time instead of trusting a remembered state, so the program
// becomes current even after something else changed it. ZelShader_resetContext leaves program 0
// current.
TEST_F(Shader, EveryActivationMakesItsProgramCurrentWhateverWasMadeCurrentSince)
{
    ZelShader shader = makeShader("#version 120\nvoid main() { gl_FragColor = vec4(1.); }\n");
    ZelGlContext_perform([&](ZelGlContext context) {
        ZelGlProgram program{};
        auto current = [] {
            GLint p = -1;
            glGetIntegerv(GL_CURRENT_PROGRAM, &p);
            return GLuint(p);
        };
        ASSERT_TRUE(ZelShader_activate(shader, ZelMesh_IndividualTriangles, context, &program));
        EXPECT_EQ(current(), program.programName);
        ZelShader_deactivate(shader, ZelMesh_IndividualTriangles, context);

        // Behind the shader's back (another module's program, or another context's change to a
        // shared program): the next activation still makes its own program current.
        glUseProgram(0);
        ASSERT_TRUE(ZelShader_activate(shader, ZelMesh_IndividualTriangles, context, &program));
        EXPECT_EQ(current(), program.programName);
        ZelShader_deactivate(shader, ZelMesh_IndividualTriangles, context);

        // A reset leaves no program current.
        ZelShader_resetContext(context);
        EXPECT_EQ(current(), 0u);
        ASSERT_TRUE(ZelShader_activate(shader, ZelMesh_IndividualTriangles, context, &program));
        EXPECT_EQ(current(), program.programName);
        ZelShader_deactivate(shader, ZelMesh_IndividualTriangles, context);
        ZelShader_resetContext(context);
    });
    ZelShader_release(shader);
}

// The line slot has no source, so activation fails and logs the shader's name with the primitive
// mode, and the shader stays usable afterwards.
TEST_F(Shader, ActivationWithoutAProgramLogsAndHoldsNothing)
{
    ZelShader shader = makeShader("#version 120\nvoid main() { gl_FragColor = vec4(1.); }\n", "Lonely");
    ZelLogCapture log;
    ZelGlContext_perform([&](ZelGlContext context) {
        ZelGlProgram program{};
        EXPECT_FALSE(ZelShader_activate(shader, ZelMesh_LineStrip, context, &program));
        // The lock was let go: the triangle slot activates.
        ASSERT_TRUE(ZelShader_activate(shader, ZelMesh_IndividualTriangles, context, &program));
        ZelShader_deactivate(shader, ZelMesh_IndividualTriangles, context);
        ZelShader_resetContext(context);
    });
    EXPECT_TRUE(log.contains("Error: 'Lonely' doesn't have a program for inputPrimitiveMode 'lineStrip'."));
    ZelShader_setUniform_ZelReal(shader, "after", 1);  // would wait forever on a held lock
    ZelShader_release(shader);
}

// Null shaders summarise as "No shader" and write as "null". JSON that names no shader yields the
// process-wide default shader, also returned by make_ZelShader for null; it is not populated. A
// populated shader's JSON adds one reference to it, reading that JSON hands back the same shader
// without adding more, and putting the JSON returns the count to 1.
TEST_F(Shader, ValueTypeOperations)
{
    ZelTest_allowHeapGrowth();  // the default shader lives for the process
    EXPECT_EQ(ZelTest_take(ZelShader_getSummary(nullptr)), "No shader");
    EXPECT_EQ(ZelTest_take(ZelShader_getString(nullptr)), "null");

    struct json_object *other = json_tokener_parse("{\"x\": 1}");
    ZelShader fallback = ZelShader_makeFromJson(other);
    json_object_put(other);
    EXPECT_EQ(fallback, ZelShader_makeDefaultShader());
    EXPECT_FALSE(ZelShader_isPopulated(fallback));
    EXPECT_EQ(ZelTest_take(ZelShader_getSummary(fallback)), "Default Shader (Checkerboard)");
    EXPECT_EQ(ZelShader_make_ZelShader(nullptr), fallback);

    ZelShader shader = makeShader("", "Named");
    EXPECT_TRUE(ZelShader_isPopulated(shader));
    struct json_object *js = ZelShader_getJson(shader);
    EXPECT_EQ(ZelHeap_getReferenceCount(shader), 2);
    EXPECT_EQ(ZelShader_makeFromJson(js), shader);
    EXPECT_EQ(ZelShader_makeFromJson(js), shader);  // read again: still one release to come
    EXPECT_EQ(ZelHeap_getReferenceCount(shader), 2);
    json_object_put(js);
    EXPECT_EQ(ZelHeap_getReferenceCount(shader), 1);
    ZelShader_release(shader);

    // The default shader's slots compile, the point and line slots through their geometry stages.
    ZelGlContext_perform([&](ZelGlContext c) {
        // Each method uploads separately with its own issue collector, so a failure names its
        // method.
        for (ZelMesh_ElementAssemblyMethod method : {ZelMesh_IndividualTriangles, ZelMesh_Points, ZelMesh_LineStrip})
        {
            ZelShaderIssues issues;
            EXPECT_TRUE(ZelShader_upload(fallback, method, c, &issues)) << method << ": " << issues.text();
        }
    });
}

// With the 2 × 1 image, Zel x 0 maps to 0.5 and x 1 to 1, and y 0.5 maps to 1, so the image spans
// x -1…1 and y -0.5…0.5. Rectangle coordinates scale normalised ones by the size: 0.5 × 200 = 100,
// 0.25 × 100 = 25. A Zel size of 1 is half the sampler range, 0.5.
TEST_F(Shader, SamplerCoordinates)
{
    ZelImage image = makeImage(GL_TEXTURE_2D);  // 2 × 1
    ZelPoint2d centre = ZelShader_samplerCoordinatesFromZelCoordinates(ZelPoint2d{0, 0}, image);
    ZelPoint2d corner = ZelShader_samplerCoordinatesFromZelCoordinates(ZelPoint2d{1, 0.5f}, image);
    EXPECT_EQ(std::vector<float>({centre.x, centre.y, corner.x, corner.y}), std::vector<float>({0.5f, 0.5f, 1, 1}));
    ZelPoint2d rect = ZelShader_samplerRectCoordinatesFromNormalizedCoordinates(ZelPoint2d{0.5f, 0.25f}, 200, 100);
    EXPECT_EQ(std::vector<float>({rect.x, rect.y}), std::vector<float>({100, 25}));
    EXPECT_EQ(ZelShader_samplerSizeFromZelSize(1), 0.5);
    ZelImage_release(image);
}

// Activation holds the shader's lock until deactivation. A setUniform on another thread waits, and
// after 50 ms it still has not finished. Joining only after the perform block lets deactivation
// release the lock first.
TEST_F(Shader, ActiveShaderKeepsOtherThreadsWaitingUntilDeactivation)
{
    ZelShader shader = makeShader("#version 120\nuniform float x;\nvoid main() { gl_FragColor = vec4(x); }\n");
    std::atomic<bool> set{false};
    std::thread other;
    ZelGlContext_perform([&](ZelGlContext context) {
        ZelGlProgram program{};
        ASSERT_TRUE(ZelShader_activate(shader, ZelMesh_IndividualTriangles, context, &program));
        // The other thread does no GL work, so waiting for it here cannot hold up a perform block.
        other = std::thread([&] {
            ZelShader_setUniform_ZelReal(shader, "x", 1);
            set = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(set.load());
        ZelShader_deactivate(shader, ZelMesh_IndividualTriangles, context);
    });
    other.join();
    EXPECT_TRUE(set.load());
    ZelShader_release(shader);
}

// When the program samples colorBuffer and no image is set for it, activation copies the bound
// framebuffer into shader->colorBuffer and deactivation drops that copy. A caller-given image
// suppresses the copy. The target is a 4 × 2 image of one BGRA colour, 10, 20, 30, 255.
TEST_F(Shader, FramebufferCopyIsMadeOnlyWhenTheCallerGaveNone)
{
    // Draw target: a 4 × 2 image of one colour, read back through the shader's copy.
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 8; ++i)
        bytes.insert(bytes.end(), {10, 20, 30, 255});
    void *pixels = malloc(bytes.size());
    memcpy(pixels, bytes.data(), bytes.size());
    // The free callback gives the malloc'd pixels back when the image goes.
    ZelImage target = ZelImage_makeFromBuffer(pixels, GL_BGRA, 4, 2, ZelImageColorDepth_8, [](void *b) { free(b); });
    ZelImage_retain(target);
    ZelImage given = makeImage(GL_TEXTURE_2D);

    ZelShader shader =
        makeShader("#version 120\nuniform sampler2D colorBuffer;\nvoid main() { gl_FragColor = texture2D(colorBuffer, "
                   "vec2(0.)); }\n");
    ZelImage copy = nullptr;
    ZelGlContext_perform([&](ZelGlContext context) {
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target->glTextureName, 0);
        GLint viewport[4];
        // The viewport is saved and set to the 4 × 2 target, then restored after drawing.
        glGetIntegerv(GL_VIEWPORT, viewport);
        glViewport(0, 0, 4, 2);

        ZelGlProgram program{};
        ASSERT_TRUE(ZelShader_activate(shader, ZelMesh_IndividualTriangles, context, &program));
        copy = shader->colorBuffer;
        // Retained before deactivation, which lets go of the shader's copy.
        ZelImage_retain(copy);
        ZelShader_deactivate(shader, ZelMesh_IndividualTriangles, context);
        EXPECT_EQ(shader->colorBuffer, nullptr);

        ZelShader_setUniform_ZelImage(shader, "colorBuffer", given);
        ASSERT_TRUE(ZelShader_activate(shader, ZelMesh_IndividualTriangles, context, &program));
        EXPECT_EQ(shader->colorBuffer, nullptr);
        ZelShader_deactivate(shader, ZelMesh_IndividualTriangles, context);

        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
    });
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->pixelsWide, 4u);
    EXPECT_EQ(copy->pixelsHigh, 2u);
    const unsigned char *read = ZelImage_getBuffer(copy, GL_BGRA);
    ASSERT_NE(read, nullptr);
    // Bytes 28–31 are the last of the eight pixels (7 × 4); they must hold the draw target's
    // colour.
    EXPECT_EQ(std::vector<int>(read + 28, read + 32), (std::vector<int>{10, 20, 30, 255}));

    ZelImage_release(copy);
    ZelShader_release(shader);
    ZelImage_release(given);
    ZelImage_release(target);
}

// Every kind of uniform reaches the program with its own GL call and element size; an activation
// for drawing tells opacity and the first image before anything is made current, and lets go of
// the lock when its caller declines.
TEST_F(Shader, EveryKindOfUniformIsSentAndActivationForDrawingTellsAboutTheShader)
{
    ZelShader shader = makeShader(
        "#version 120\n"
        "uniform bool b; uniform int i; uniform float r; uniform vec2 q2; uniform vec3 q3; uniform vec4 q4;\n"
        "uniform vec4 c; uniform bool bs[2]; uniform int is[2]; uniform float rs[2]; uniform vec2 p2[2];\n"
        "uniform vec3 p3[2]; uniform vec4 p4[2]; uniform vec4 cs[2]; uniform mat2 m2; uniform mat3 m3;\n"
        "uniform mat4 m4; uniform int _is_length; uniform sampler2D tex;\n"
        "void main() { gl_FragColor = vec4(float(b) + float(i) + r + float(bs[1]) + float(is[1]) + rs[1]"
        " + float(_is_length)) + vec4(q2, q3.z, 0.) + q4 + c + vec4(p2[1], p3[1].z, 0.) + p4[1] + cs[1]"
        " + vec4(m2[1], m3[2].z, m4[3].w) + texture2D(tex, vec2(0.)); }\n");
    ZelImage image = makeImage(GL_TEXTURE_2D, GL_RGB);
    ZelShader_setUniform_ZelImage(shader, "tex", image);
    // Plain values: boolean, integer, real, 2-, 3- and 4-point and a colour, each set under its
    // own uniform name.
    ZelShader_setUniform_ZelBoolean(shader, "b", 1);
    ZelShader_setUniform_ZelInteger(shader, "i", 7);
    ZelShader_setUniform_ZelReal(shader, "r", 0.5);
    ZelShader_setUniform_ZelPoint2d(shader, "q2", ZelPoint2d{1, 2});
    ZelShader_setUniform_ZelPoint3d(shader, "q3", ZelPoint3d{1, 2, 3});
    ZelShader_setUniform_ZelPoint4d(shader, "q4", ZelPoint4d{1, 2, 3, 4});
    ZelShader_setUniform_ZelColor(shader, "c", ZelColor{1, 1, 1, 1});

    ZelBoolean booleans[] = {0, 1};
    ZelInteger integers[] = {5, -6};
    ZelReal reals[] = {0.25, 0.75};
    ZelPoint2d points2[] = {{1, 2}, {3, 4}};
    ZelPoint3d points3[] = {{1, 2, 3}, {4, 5, 6}};
    ZelPoint4d points4[] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    ZelColor colors[] = {{1, 1, 1, 1}, {1, 0.5f, 0, 0.5f}};
    ZelTestHeld<ZelList_ZelBoolean> bs(ZelListCreateWithValueArray_ZelBoolean(booleans, 2));
    ZelTestHeld<ZelList_ZelInteger> is(ZelListCreateWithValueArray_ZelInteger(integers, 2));
    ZelTestHeld<ZelList_ZelReal> rs(ZelListCreateWithValueArray_ZelReal(reals, 2));
    ZelTestHeld<ZelList_ZelPoint2d> p2(ZelListCreateWithValueArray_ZelPoint2d(points2, 2));
    ZelTestHeld<ZelList_ZelPoint3d> p3(ZelListCreateWithValueArray_ZelPoint3d(points3, 2));
    ZelTestHeld<ZelList_ZelPoint4d> p4(ZelListCreateWithValueArray_ZelPoint4d(points4, 2));
    ZelTestHeld<ZelList_ZelColor> cs(ZelListCreateWithValueArray_ZelColor(colors, 2));
    ZelShader_setUniform_ZelList_ZelBoolean(shader, "bs", bs);
    ZelShader_setUniform_ZelList_ZelInteger(shader, "is", is);
    ZelShader_setUniform_ZelList_ZelReal(shader, "rs", rs);
    ZelShader_setUniform_ZelList_ZelPoint2d(shader, "p2", p2);
    ZelShader_setUniform_ZelList_ZelPoint3d(shader, "p3", p3);
    ZelShader_setUniform_ZelList_ZelPoint4d(shader, "p4", p4);
    ZelShader_setUniform_ZelList_ZelColor(shader, "cs", cs);
    // Each n × n matrix holds 10n + k at element k: m2 is 20…23, m3 30…38, and m4's last is 40 +
    // 15 = 55. Each is registered with free and retained, and released after the shader.
    float *matrices[3];
    for (int n = 2; n <= 4; ++n)
    {
        auto *m = static_cast<float *>(malloc(sizeof(float) * size_t(n * n)));
        for (int k = 0; k < n * n; ++k)
            m[k] = float(10 * n + k);
        ZelRegister(m, free, "m");
        ZelRetain(m);
        matrices[n - 2] = m;
    }
    ZelShader_setUniform_mat2(shader, "m2", matrices[0]);
    ZelShader_setUniform_mat3(shader, "m3", matrices[1]);
    ZelShader_setUniform_mat4(shader, "m4", matrices[2]);

    ZelGlContext_perform([&](ZelGlContext context) {
        // The callback receives the facts before any program is made current, so its programName
        // is still 0. Returning false cancels the activation.
        ZelShaderActivation facts{};
        bool preparedWithoutProgram = false;
        EXPECT_FALSE(ZelShader_activateForDrawing(
            shader, ZelMesh_IndividualTriangles, context,
            [&](const ZelShaderActivation &f) {
                preparedWithoutProgram = f.program.programName == 0;
                return false;
            },
            &facts));
        EXPECT_TRUE(preparedWithoutProgram);
        // Opacity and first image are reported even though the activation was cancelled.
        EXPECT_FALSE(facts.isOpaque);  // the second colour of "cs" is translucent
        EXPECT_EQ(facts.firstImage, image);
        ZelShader_setUniform_ZelReal(shader, "r", 0.5);  // the lock was let go

        // A null callback means nothing can decline, so activation goes on to make the program
        // current.
        ASSERT_TRUE(ZelShader_activateForDrawing(shader, ZelMesh_IndividualTriangles, context, nullptr, &facts));
        GLuint p = facts.program.programName;
        EXPECT_NE(p, 0u);
        EXPECT_EQ(facts.position, glGetAttribLocation(p, "position"));
        EXPECT_EQ(facts.textureCoordinate, glGetAttribLocation(p, "textureCoordinate"));
        // The program declares no normal attribute, so its location is -1.
        EXPECT_EQ(facts.normal, -1);
        auto ints = [&](const char *name, int n) {
            std::vector<GLint> v(4, -1);
            glGetUniformiv(p, glGetUniformLocation(p, name), v.data());
            v.resize(size_t(n));
            return v;
        };
        auto floats = [&](const char *name, int n) {
            // Sixteen slots so a whole mat4 fits.
            std::vector<GLfloat> v(16, -1);
            glGetUniformfv(p, glGetUniformLocation(p, name), v.data());
            v.resize(size_t(n));
            return v;
        };
        using I = std::vector<GLint>;
        using F = std::vector<GLfloat>;
        EXPECT_EQ(ints("b", 1), I{1});
        EXPECT_EQ(ints("i", 1), I{7});
        EXPECT_EQ(floats("r", 1), F{0.5f});
        EXPECT_EQ(floats("q2", 2), (F{1, 2}));
        EXPECT_EQ(floats("q3", 3), (F{1, 2, 3}));
        EXPECT_EQ(floats("q4", 4), (F{1, 2, 3, 4}));
        EXPECT_EQ(floats("c", 4), (F{1, 1, 1, 1}));
        EXPECT_EQ(ints("bs[1]", 1), I{1});
        EXPECT_EQ(ints("is[0]", 1), I{5});
        EXPECT_EQ(ints("is[1]", 1), I{-6});
        EXPECT_EQ(ints("_is_length", 1), I{2});
        EXPECT_EQ(floats("rs[1]", 1), F{0.75f});
        EXPECT_EQ(floats("p2[1]", 2), (F{3, 4}));
        EXPECT_EQ(floats("p3[1]", 3), (F{4, 5, 6}));
        EXPECT_EQ(floats("p4[1]", 4), (F{5, 6, 7, 8}));
        // Premultiplied by alpha 0.5: {1, 0.5, 0, 0.5} becomes {0.5, 0.25, 0, 0.5}.
        EXPECT_EQ(floats("cs[1]", 4), (F{0.5f, 0.25f, 0, 0.5f}));  // premultiplied
        EXPECT_EQ(floats("m2", 4), (F{20, 21, 22, 23}));
        EXPECT_EQ(floats("m3", 9), (F{30, 31, 32, 33, 34, 35, 36, 37, 38}));
        EXPECT_EQ(floats("m4", 16)[15], 55);
        ZelShader_deactivate(shader, ZelMesh_IndividualTriangles, context);
    });

    ZelShader_release(shader);
    for (float *m : matrices)
        ZelRelease(m);
    ZelImage_release(image);
}
