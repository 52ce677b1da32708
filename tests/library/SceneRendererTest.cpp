/*
 * Checks the scene renderer against a live GL context. Most tests build a small tree of scene
 * objects, hand it to a renderer, render it to an image or shared surface, and then check pixels,
 * depth values, or the renderer's internal lists and matrices. HeldRenderer and Frame each pair
 * one retain with one release, so every renderer and image a test makes is let go when it leaves
 * scope; render() is the usual path from a renderer to a Frame. Tests that swap in a texture or
 * text hook through globals set the default back before they end, because later tests share those
 * globals. The last test runs without the GL fixture and calls the free functions that choose a
 * depth attachment and count the memory a render needs.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <map>
#include <thread>
#include <tuple>
#include <vector>

#include "ZelSceneTestSupport.h"
#include "library/ZelImageCopy.h"
#include "library/ZelImageText.h"
#include "library/ZelSceneRenderer.h"
#include "library/ZelSceneRendererInternal.h"
#include "tests/framework/gl/GlTest.h"
#include "type/ZelShaderShaders.h"

using SceneRenderer = GlTest;

namespace {

/// Holds one reference on a renderer.
class HeldRenderer
{
public:
    // A width of 0 skips the projection setup, so the renderer has no viewport size and renders
    // nothing. The default of 32 × 32 is why the tests read pixel (16, 16) as the centre of the
    // frame.
    explicit HeldRenderer(unsigned width = 32, unsigned height = 32, float backingScaleFactor = 1)
        : renderer(ZelSceneRenderer_make(backingScaleFactor))
    {
        // This is the one reference the holder owns, and the destructor's release balances it.
        ZelRetain(renderer);
        if (width)
            ZelSceneRenderer_regenerateProjectionMatrix(renderer, width, height);
    }
    // Copying is deleted so that two holders can never release the same single reference.
    HeldRenderer(const HeldRenderer &) = delete;
    HeldRenderer &operator=(const HeldRenderer &) = delete;
    ~HeldRenderer() { ZelRelease(renderer); }
    // Lets a holder be passed straight to the C functions, and lets tests read fields such as
    // projectionMatrix through ->.
    operator ZelSceneRenderer() const { return renderer; }
    ZelSceneRenderer operator->() const { return renderer; }

private:
    ZelSceneRenderer renderer;
};

/// A rendered frame: the colour image and, when asked for, the depth image (both held).
struct Frame
{
    // Both stay null when the render produced no image, and several tests check exactly that.
    ZelImage color = nullptr, depth = nullptr;
    Frame() = default;
    Frame(const Frame &) = delete;
    // The move takes both pointers and nulls the source, so only the destination releases them.
    // render() returns a Frame by value, so it needs this.
    Frame(Frame &&o) noexcept : color(o.color), depth(o.depth) { o.color = o.depth = nullptr; }
    // Releases the references taken in render().
    ~Frame()
    {
        ZelImage_release(color);
        ZelImage_release(depth);
    }
    /// One pixel as (r, g, b, a) bytes; rows from the bottom.
    std::vector<int> at(uint64_t x, uint64_t y) const
    {
        // The buffer is fetched in BGRA order, so the bytes are reordered to r, g, b, a. For
        // example, pixel (16, 16) of a 32-wide image starts at byte (16 × 32 + 16) × 4 = 2112.
        const unsigned char *bgra = ZelImage_getBuffer(color, GL_BGRA);
        const unsigned char *p = bgra + (y * color->pixelsWide + x) * 4;
        return {p[2], p[1], p[0], p[3]};
    }
    uint16_t depthAt(uint64_t x, uint64_t y) const
    {
        // Depth comes back as 16-bit integers. With normal depth the cleared background reads
        // 65535, and with inverted depth it reads 0.
        const auto *d = reinterpret_cast<const uint16_t *>(ZelImage_getBuffer(depth, GL_DEPTH_COMPONENT16));
        return d[y * depth->pixelsWide + x];
    }
};

// Renders one frame at 8 bits per channel. Passing nullptr in place of the depth out-pointer asks
// for no depth image. The two retains give the Frame its own references, and the Frame's
// destructor releases them.
Frame render(ZelSceneRenderer renderer, bool withDepth = false, ZelMultisample multisample = ZelMultisample_Off,
             bool invertDepth = false)
{
    Frame frame;
    ZelSceneRenderer_renderToImage(renderer, &frame.color, ZelImageColorDepth_8, multisample,
                                   withDepth ? &frame.depth : nullptr, invertDepth);
    ZelImage_retain(frame.color);
    ZelImage_retain(frame.depth);
    return frame;
}

ZelShader colorShader(float r, float g, float b, float a = 1)
{
    return ZelShader_makeUnlitColorShader(ZelColor{r, g, b, a});
}

/// A quad of the shader, `size` wide and high, centred at (x, y, z).
ZelSceneObject quad(ZelShader shader, float x, float y, float z, float size = 1, float rotationY = 0)
{
    // The quad is size wide and size high. It can be rotated only about y, and all its other
    // rotation components are 0.
    return ZelSceneObject_makeQuad(shader, ZelPoint3d{x, y, z}, ZelPoint3d{0, rotationY, 0}, size, size);
}

// Returns the same object, so a call can nest directly inside a groupOf list.
ZelSceneObject withBlendMode(ZelSceneObject object, ZelBlendMode mode)
{
    ZelSceneObject_setBlendMode(object, mode);
    return object;
}

// Adds one source pair for individually listed triangles. One test passes nullptr as the vertex
// source.
ZelShader makeShader(const char *name, const char *vertex, const char *fragment)
{
    ZelShader shader = ZelShader_make(name);
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, vertex, nullptr, fragment);
    return shader;
}

// Keeps list order, so tests can compare draw order against a plain vector.
std::vector<ZelSceneObject> listedObjects(const ZelSceneRenderer_RenderList &list)
{
    std::vector<ZelSceneObject> objects;
    for (const auto &state : list)
        objects.push_back(state.sceneObject);
    return objects;
}

// A tolerance of 2 byte levels absorbs rounding in the GL's blending and conversion.
bool near(int a, int b, int tolerance = 2)
{
    return std::abs(a - b) <= tolerance;
}

}  // namespace

TEST_F(SceneRenderer, RendersTransparentBlackAtTheViewportSizeBeforeATreeAndNothingBeforeASize)
{
    // There is no tree yet, so the frame is the clear colour: every channel 0, and depth at the
    // far value 65535.
    HeldRenderer sized(40, 24);
    Frame frame = render(sized, true);
    ASSERT_NE(frame.color, nullptr);
    EXPECT_EQ(frame.color->pixelsWide, 40u);
    EXPECT_EQ(frame.color->pixelsHigh, 24u);
    EXPECT_TRUE(ZelImage_isBlackOrTransparent(frame.color, 0));
    for (uint64_t y : {0, 12, 23})
        for (uint64_t x : {0, 20, 39})
            EXPECT_EQ(frame.at(x, y), (std::vector<int>{0, 0, 0, 0}));
    ASSERT_NE(frame.depth, nullptr);
    EXPECT_EQ(frame.depthAt(20, 12), 65535);

    // With width 0 no projection is made, so even with a tree there is no colour image, no depth
    // image and no surface.
    HeldRenderer unsized(0, 0);
    ZelSceneRenderer_setRootSceneObject(unsized, HeldObject(quad(colorShader(1, 0, 0), 0, 0, 0)));
    Frame none = render(unsized, true);
    EXPECT_EQ(none.color, nullptr);
    EXPECT_EQ(none.depth, nullptr);
    EXPECT_EQ(ZelSceneRenderer_renderToIOSurface(unsized, ZelImageColorDepth_8, ZelMultisample_Off, false), nullptr);
}

// Each case lists only the nonzero projection elements, indexed as GL's column-major 4 × 4. For
// the 90° perspective camera at 1920 × 1080, element 0 is 1 and element 5 is 1920 / 1080 =
// 1.7777778. With n = 0.5 and f = 20, element 10 is 20.5 / −19.5 ≈ −1.0513.
TEST_F(SceneRenderer, ProjectionMatricesOfEachKindOfCamera)
{
    struct Case
    {
        const char *what;
        ZelSceneObject camera;
        unsigned width, height;
        std::vector<std::pair<int, float>> elements;  // the others are 0
    };
    const float n = 0.5f, f = 20;
    ZelTransform at = translation(1, 2, 3);
    // A 180° fisheye scales x by 2/π. At 800 × 400 the y scale is twice that. A 90° fisheye gets
    // 4/π on both axes.
    const float twoOverPi = 2 / 3.1415927f;
    Case cases[] = {
        {"perspective",
         ZelSceneObject_makePerspectiveCamera(nullptr, at, 90, n, f),
         1920,
         1080,
         {{0, 1}, {5, 1.7777778f}, {10, (n + f) / (n - f)}, {11, -1}, {14, n * f * 2 / (n - f)}}},
        {"orthographic",
         ZelSceneObject_makeOrthographicCamera(nullptr, at, 2, n, f),
         1920,
         1080,
         {{0, 1}, {5, 1.7777778f}, {10, -2 / (f - n)}, {14, -(n + f) / (f - n)}, {15, 1}}},
        {"fisheye, 180 degrees",
         ZelSceneObject_makeFisheyeCamera(nullptr, at, 180, n, f, 0.1, 0.5),
         800,
         400,
         {{0, twoOverPi}, {5, 2 * twoOverPi}, {10, 2 / (f - n)}, {14, -(f + n) / (f - n)}, {15, 1}}},
        {"fisheye without distances",
         ZelSceneObject_makeFisheyeCamera(nullptr, at, 90, 0, 0, 0, 0),
         100,
         100,
         {{0, 2 * twoOverPi}, {5, 2 * twoOverPi}, {10, 2 / 9.9f}, {14, -10.1f / 9.9f}, {15, 1}}},
    };
    for (Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        HeldObject camera(c.camera);
        HeldRenderer renderer(c.width, c.height);
        ZelSceneRenderer_setRootSceneObject(renderer, camera);
        // The matrices are read only after a render, once a camera has been chosen for the tree.
        render(renderer);
        // Elements that are not listed must be 0. The tolerance scales with the element's size
        // when that size is above 1.
        float expected[16] = {};
        for (auto [index, value] : c.elements)
            expected[index] = value;
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(renderer->projectionMatrix[i], expected[i], 1e-5f * std::max(1.f, std::fabs(expected[i])))
                << "element " << i;
        // The inverse of the camera's transform undoes its translation.
        EXPECT_FLOAT_EQ(renderer->cameraMatrixInverse[12], -1);
        EXPECT_FLOAT_EQ(renderer->cameraMatrixInverse[13], -2);
        EXPECT_FLOAT_EQ(renderer->cameraMatrixInverse[14], -3);
    }
}

TEST_F(SceneRenderer, StereoEyesDifferOnlyInTheSignsOfTheirShift)
{
    // The eye shift tested below is half of the last argument: 0.065 / 2 = 0.0325.
    HeldObject camera(ZelSceneObject_makeStereoCamera(nullptr, ZelTransform_makeIdentity(), 60, 0.1, 10, 2, 0.065));
    float eyes[2][16];
    for (bool left : {true, false})
    {
        HeldRenderer renderer(640, 480);
        // No name is given; the flag alone picks the left or the right eye.
        ZelSceneRenderer_setCameraName(renderer, nullptr, left);
        ZelSceneRenderer_setRootSceneObject(renderer, camera);
        render(renderer);
        // eyes[0] holds the left eye and eyes[1] the right.
        std::copy(renderer->projectionMatrix, renderer->projectionMatrix + 16, eyes[left ? 0 : 1]);
    }
    EXPECT_NE(eyes[0][8], 0);
    EXPECT_FLOAT_EQ(eyes[0][12], 0.0325f);
    // Only elements 8 and 12 may differ between the eyes, and only in sign.
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(eyes[0][i], (i == 8 || i == 12) ? -eyes[1][i] : eyes[1][i]) << "element " << i;
}

TEST_F(SceneRenderer, ChoosesTheCameraByName)
{
    // Each camera is told apart by its x translation, so the test can read which one the renderer
    // chose.
    auto camera = [](const char *name, float x) {
        return ZelSceneObject_makePerspectiveCamera(name ? ZelText_make(name) : nullptr, translation(x, 0, 0), 60,
                                                    0.1f, 10);
    };
    HeldObject cameras(groupOf({camera(nullptr, 1), camera("left eye", 2), camera("right eye", 3)}));
    HeldObject noCamera(quad(colorShader(1, 1, 1), 0, 0, 0));
    struct Case
    {
        ZelSceneObject tree;
        const char *name;
        float x;  // of the camera chosen; 0 with the name "default camera"
    } cases[] = {{cameras, "right", 3}, {cameras, "top", 2}, {cameras, nullptr, 1}, {cameras, "", 2}, {noCamera, "eye", 0}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name ? c.name : "(no name)");
        HeldRenderer renderer;
        ZelSceneRenderer_setCameraName(renderer, c.name ? ZelText_make(c.name) : nullptr, false);
        ZelSceneRenderer_setRootSceneObject(renderer, c.tree);
        render(renderer);
        EXPECT_FLOAT_EQ(ZelSceneObject_getTranslation(renderer->camera).x, c.x);
        // An x of 0 marks the case where the renderer had to make its own camera.
        if (c.x == 0)
        {
            EXPECT_STREQ(ZelSceneObject_getName(renderer->camera), "default camera");
        }
    }
}

namespace {

/// The state of the context that a frame touches, as GL reports it.
std::vector<double> contextState()
{
    // Puts every value into one vector of doubles, so two snapshots can be compared with a single
    // ==. Enabled flags become 0 or 1.
    std::vector<double> state;
    for (GLenum capability : {GL_BLEND, GL_DEPTH_TEST, GL_CULL_FACE, GL_SCISSOR_TEST, GL_SAMPLE_ALPHA_TO_COVERAGE,
                              GL_SAMPLE_ALPHA_TO_ONE})
        state.push_back(glIsEnabled(capability));
    for (GLenum integer : {GL_DEPTH_WRITEMASK, GL_CULL_FACE_MODE, GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB,
                           GL_BLEND_SRC_ALPHA, GL_BLEND_DST_ALPHA, GL_BLEND_EQUATION_RGB, GL_BLEND_EQUATION_ALPHA,
                           GL_DEPTH_FUNC, GL_DRAW_FRAMEBUFFER_BINDING, GL_READ_FRAMEBUFFER_BINDING,
                           GL_VERTEX_ARRAY_BINDING, GL_RENDERBUFFER_BINDING, GL_ACTIVE_TEXTURE})
    {
        GLint value = 0;
        glGetIntegerv(integer, &value);
        state.push_back(value);
    }
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    state.insert(state.end(), viewport, viewport + 4);
    GLdouble range[2], clearDepth;
    glGetDoublev(GL_DEPTH_RANGE, range);
    glGetDoublev(GL_DEPTH_CLEAR_VALUE, &clearDepth);
    state.insert(state.end(), {range[0], range[1], clearDepth});
    return state;
}

}  // namespace

TEST_F(SceneRenderer, LeavesTheContextAsItFoundItAndDrawsTheSameFromAnyStartingState)
{
    // Objects that change every part of the cached state: a multiply object (depth test off,
    // another blend function), a transparent shader (no depth writes, no culling), a culled quad.
    ZelShader transparent = colorShader(0, 1, 0, 0.5f);
    // Transparency is set on the shader itself, not derived from its half alpha.
    ZelShader_setTransparent(transparent, true);
    HeldObject scene(groupOf({quad(colorShader(1, 0, 0), 0, 0, 0, 1), withBlendMode(quad(colorShader(0.5, 0.5, 0.5), 0, 0, 0.1f, 0.5f), ZelBlendMode_Multiply),
                              quad(transparent, 0.25f, 0.25f, 0.2f, 0.25f)}));
    HeldRenderer renderer;
    ZelSceneRenderer_setRootSceneObject(renderer, scene);

    // From GL's own defaults, and from state that a careless user of the shared context left.
    auto leaveOddState = [] {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_NEVER);
        glDepthMask(GL_FALSE);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT_AND_BACK);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 1, 1);
        glBlendFuncSeparate(GL_ZERO, GL_ZERO, GL_ZERO, GL_ZERO);
        glBlendEquationSeparate(GL_MAX, GL_MIN);
        glEnable(GL_SAMPLE_ALPHA_TO_ONE);
        glViewport(3, 4, 5, 6);
        glDepthRange(0.25, 0.75);
        glClearDepth(0.5);
    };
    // Holds, for each variant, the pixels from the pass that starts from GL's defaults. The odd
    // pass compares against them, so the default pass must run first.
    std::map<int, std::vector<std::vector<int>>> firstPixels;
    for (bool odd : {false, true})
    {
        SCOPED_TRACE(odd ? "odd starting state" : "GL's defaults");
        // Bit 1 asks for depth, bit 2 for inverted depth, and bit 4 for 4 samples. For example,
        // variant 5 gives depth with 4 samples and no inversion.
        for (int variant = 0; variant < 8; ++variant)
        {
            const bool withDepth = variant & 1, invertDepth = variant & 2;
            const ZelMultisample samples = variant & 4 ? ZelMultisample_4 : ZelMultisample_Off;
            SCOPED_TRACE(variant);
            // The state is set and read inside the context's perform block, so it is the same
            // context the renderer draws in.
            ZelGlContext_perform([&](ZelGlContext) {
                if (odd)
                    leaveOddState();
                std::vector<double> before = contextState();
                Frame frame;
                ZelSceneRenderer_renderToImage(renderer, &frame.color, ZelImageColorDepth_8, samples,
                                               withDepth ? &frame.depth : nullptr, invertDepth);
                // The renderer must restore every value it changed, even when it started from the
                // odd state.
                EXPECT_EQ(contextState(), before);
                ZelImage_retain(frame.color);
                ZelImage_retain(frame.depth);
                // An ASSERT inside the lambda returns only from the lambda; the loop carries on
                // with the next variant.
                ASSERT_NE(frame.color, nullptr);
                // From the default camera, (16, 16) sees red under the grey multiply quad, which
                // spans about x 11.6 to 20.4. (21, 21) sees the transparent green quad, centred 5
                // pixels off at 21. (9, 9) sees only red, and (2, 2) sees the background.
                std::vector<std::vector<int>> pixels = {frame.at(16, 16), frame.at(21, 21), frame.at(9, 9),
                                                        frame.at(2, 2)};
                if (!withDepth)  // in tree order: red, multiplied by grey in the middle
                {
                    // Red 255 multiplied by grey 0.5 gives about 128.
                    EXPECT_TRUE(near(pixels[0][0], 128) && pixels[0][1] == 0 && pixels[0][3] == 255);
                }
                // The same picture (llvmpipe may round a half differently from one frame to
                // the next).
                if (!odd)
                    firstPixels[variant] = pixels;
                else
                    for (size_t p = 0; p < pixels.size(); ++p)
                        for (int c = 0; c < 4; ++c)
                            EXPECT_TRUE(near(pixels[p][c], firstPixels[variant][p][c], 1))
                                << "pixel " << p << ", channel " << c << ": " << pixels[p][c] << " against "
                                << firstPixels[variant][p][c];
            });
        }
        // Returns depth test, depth function, depth mask, culling, cull mode, scissor test, blend
        // functions and equations, alpha-to-one, depth range and clear depth to GL's defaults, so
        // later tests start from them.
        ZelGlContext_perform([](ZelGlContext) {
            glDisable(GL_DEPTH_TEST);
            glDepthFunc(GL_LESS);
            glDepthMask(GL_TRUE);
            glDisable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            glDisable(GL_SCISSOR_TEST);
            glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
            glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
            glDisable(GL_SAMPLE_ALPHA_TO_ONE);
            glDepthRange(0, 1);
            glClearDepth(1);
        });
    }
}

namespace {

// Passes the model-view position and normal on to the fragment stage. The normal goes through the
// upper 3 × 3 of the matrix; the cube below has uniform scale, so it keeps its direction.
const char *const litVertexSource =
    "#version 120\n"
    "#include \"ZelGlslProjection.glsl\"\n"
    "uniform mat4 modelviewMatrix;\n"
    "attribute vec3 position;\n"
    "attribute vec3 normal;\n"
    "varying vec3 worldPosition;\n"
    "varying vec3 worldNormal;\n"
    "void main()\n"
    "{\n"
    "    vec4 p = modelviewMatrix * vec4(position, 1.);\n"
    "    worldPosition = p.xyz;\n"
    "    worldNormal = mat3(modelviewMatrix) * normal;\n"
    "    gl_Position = ZelGlsl_projectPosition(p);\n"
    "}\n";

/// Lambert lighting from the renderer's ambient and point-light uniforms.
const char *const litFragmentSource =
    "#version 120\n"
    "struct Light { vec4 color; float brightness; vec3 position; float range; float sharpness; };\n"
    "uniform vec4 ambientColor;\n"
    "uniform float ambientBrightness;\n"
    "uniform int pointLightCount;\n"
    "uniform Light pointLights[20];\n"
    "uniform vec4 diffuse;\n"
    "varying vec3 worldPosition;\n"
    "varying vec3 worldNormal;\n"
    "void main()\n"
    "{\n"
    "    vec3 n = normalize(worldNormal);\n"
    "    vec3 light = ambientColor.rgb * ambientBrightness;\n"
    "    for (int i = 0; i < 20; ++i)\n"
    "    {\n"
    "        if (i >= pointLightCount)\n"
    "            break;\n"
    "        vec3 toLight = normalize(pointLights[i].position - worldPosition);\n"
    "        light += pointLights[i].color.rgb * pointLights[i].brightness * max(dot(n, toLight), 0.);\n"
    "    }\n"
    "    gl_FragColor = vec4(diffuse.rgb * light, 1.);\n"
    "}\n";

// A small double-precision vector for the CPU reference. unit() of a zero vector divides by zero
// and gives non-finite components.
struct Vec
{
    double x, y, z;
    Vec operator+(Vec o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec operator-(Vec o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec operator*(double s) const { return {x * s, y * s, z * s}; }
    double dot(Vec o) const { return x * o.x + y * o.y + z * o.z; }
    Vec unit() const { return *this * (1 / std::sqrt(dot(*this))); }
};

// m is a column-major 4 × 4. Use w = 1 for points, which picks up the translation, and w = 0 for
// directions, which ignores it.
Vec apply(const float *m, Vec v, double w)
{
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * w, m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * w,
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * w};
}

/// What the renderer hands the shaders for a colour: each component to the power 2.2, premultiplied.
Vec linear(ZelColor c)
{
    // For example, a component of 0.5 becomes 0.5^2.2 ≈ 0.2176 before being multiplied by alpha.
    return Vec{std::pow(c.r, 2.2), std::pow(c.g, 2.2), std::pow(c.b, 2.2)} * c.a;
}

}  // namespace

TEST_F(SceneRenderer, LightsACubeAsACpuReferenceDoes)
{
    const unsigned size = 64;
    const ZelColor ambientColor{0.4f, 0.5f, 0.9f, 1}, diffuse{1, 0.8f, 0.6f, 1};
    const float ambientBrightness = 0.5f;
    struct PointLight
    {
        ZelColor color;
        float brightness;
        ZelPoint3d position;
    } lights[] = {{{1, 0.9f, 0.8f, 1}, 0.9f, {-1.5f, 1.5f, 1.5f}}, {{0.3f, 0.4f, 1, 0.8f}, 0.6f, {1.5f, -0.5f, 1}}};

    ZelShader shader = makeShader("Lit test shader", litVertexSource, litFragmentSource);
    ZelShader_setUniform_ZelColor(shader, "diffuse", diffuse);
    // The reference below treats the cube as spanning −0.5 to 0.5 on each axis in its own space,
    // with this transform placing it in the world.
    ZelTransform cubeTransform =
        ZelTransform_makeEuler(ZelPoint3d{0.1f, -0.05f, -1}, ZelPoint3d{0.5f, 0.6f, 0.1f}, ZelPoint3d{1.1f, 1.1f, 1.1f});
    ZelSceneObject cube = ZelSceneObject_makeCube1(cubeTransform, shader);
    // The lit shader ignores each point light's range and sharpness, and so does the reference.
    HeldObject scene(groupOf({cube, ZelSceneObject_makeAmbientLight(ambientColor, ambientBrightness),
                              ZelSceneObject_makePointLight(lights[0].color, lights[0].brightness, lights[0].position, 5, 0),
                              ZelSceneObject_makePointLight(lights[1].color, lights[1].brightness, lights[1].position, 5, 0)}));
    HeldRenderer renderer(size, size);
    ZelSceneRenderer_setRootSceneObject(renderer, scene);
    Frame frame = render(renderer, true);
    ASSERT_NE(frame.color, nullptr);

    // The reference casts a ray through each pixel's centre from the default camera (at (0, 0, 1),
    // looking down -z, 90° across) into the cube, and lights the face it meets.
    float model[16], inverse[16];
    // The inverse takes each ray into the cube's own space, where the cube is an axis-aligned box.
    ZelTransform_getMatrix(cubeTransform, model);
    ZelTransform_invertMatrix4x4(model, inverse);
    const Vec eye{0, 0, 1};
    // A face of −1 marks a pixel whose ray misses the cube.
    std::vector<int> face(size * size, -1);
    std::vector<Vec> expected(size * size);
    for (unsigned py = 0; py < size; ++py)
        for (unsigned px = 0; px < size; ++px)
        {
            // Pixel centres map to −1 to 1 on the plane z = −1, which gives the 90° view. For
            // example, px = 0 gives 0.5 / 64 × 2 − 1 = −0.984375.
            Vec direction{(px + 0.5) / size * 2 - 1, (py + 0.5) / size * 2 - 1, -1};
            // The mapping is affine, so a ray parameter t means the same point in cube space and
            // in world space. That lets the world hit point below reuse enter.
            Vec o = apply(inverse, eye, 1), d = apply(inverse, direction, 0);
            // Slab test: enter is the largest near-side t over the three axes, and leave is the
            // smallest far-side t.
            double enter = -1e30, leave = 1e30;
            int axis = -1;
            double sign = 0;
            const double oc[3] = {o.x, o.y, o.z}, dc[3] = {d.x, d.y, d.z};
            for (int a = 0; a < 3; ++a)
            {
                double t0 = (-0.5 - oc[a]) / dc[a], t1 = (0.5 - oc[a]) / dc[a];
                // s is the outward normal of the face crossed on entry. Without a swap, the ray
                // enters through the −0.5 side (normal −1); after a swap, through the +0.5 side
                // (normal +1).
                double s = -1;
                if (t0 > t1)
                {
                    std::swap(t0, t1);
                    s = 1;
                }
                // The axis whose entry is reached last is the face the ray actually hits.
                if (t0 > enter)
                {
                    enter = t0;
                    axis = a;
                    sign = s;
                }
                leave = std::min(leave, t1);
            }
            // The ray misses when the slab intervals do not overlap, or when the entry lies at or
            // behind the eye.
            if (enter > leave || enter <= 0)
                continue;
            Vec localNormal{axis == 0 ? sign : 0, axis == 1 ? sign : 0, axis == 2 ? sign : 0};
            // The normal goes through the model matrix with w = 0 and is then normalised. That
            // holds here because the scale is uniform.
            Vec normal = apply(model, localNormal, 0).unit();
            Vec point = eye + direction * enter;
            // The reference raises brightness to 2.2 as well as the colours, while diffuse below
            // is used as given.
            Vec light = linear(ambientColor) * std::pow(ambientBrightness, 2.2);
            for (const PointLight &l : lights)
            {
                Vec toLight = (Vec{l.position.x, l.position.y, l.position.z} - point).unit();
                Vec c = linear(l.color) * (std::pow(l.brightness, 2.2) * std::max(0., normal.dot(toLight)));
                light = light + c;
            }
            // Faces are numbered 0 to 5: axis × 2, plus 1 for the positive side.
            face[py * size + px] = axis * 2 + (sign > 0);
            expected[py * size + px] = {diffuse.r * light.x, diffuse.g * light.y, diffuse.b * light.z};
        }

    // Pixels whose neighbours see the same face (or nothing): edges may fall either way.
    int compared = 0, faces[6] = {};
    // Border pixels are skipped so that all four neighbours exist.
    for (unsigned py = 1; py + 1 < size; ++py)
        for (unsigned px = 1; px + 1 < size; ++px)
        {
            int f = face[py * size + px];
            if (face[py * size + px - 1] != f || face[py * size + px + 1] != f || face[(py - 1) * size + px] != f ||
                face[(py + 1) * size + px] != f)
                continue;
            std::vector<int> got = frame.at(px, py);
            if (f < 0)
            {
                // Pixels whose ray misses, and whose neighbours miss too, must stay transparent
                // black.
                EXPECT_EQ(got, (std::vector<int>{0, 0, 0, 0})) << px << ", " << py;
                continue;
            }
            Vec e = expected[py * size + px];
            // Clamps to the range 0 to 1 before scaling. For example, 0.5 gives lround(127.5) =
            // 128.
            auto byte = [](double v) { return int(std::lround(std::clamp(v, 0., 1.) * 255)); };
            EXPECT_TRUE(near(got[0], byte(e.x), 3) && near(got[1], byte(e.y), 3) && near(got[2], byte(e.z), 3) &&
                        got[3] == 255)
                << px << ", " << py << ": " << got[0] << " " << got[1] << " " << got[2] << " against " << byte(e.x)
                << " " << byte(e.y) << " " << byte(e.z);
            ++compared;
            ++faces[f];
        }
    // At least 300 interior pixels must be compared, and exactly three faces must each get more
    // than 20.
    EXPECT_GT(compared, 300);
    EXPECT_EQ(std::count_if(faces, faces + 6, [](int n) { return n > 20; }), 3);  // three faces in sight
}

TEST_F(SceneRenderer, DrawsInTreeOrderWithoutDepthAndSortsByDistanceWithIt)
{
    // Children at z 0, 0.5 (nearest the camera at z 1) and -0.5; all opaque, or all see-through.
    for (bool seeThrough : {false, true})
    {
        SCOPED_TRACE(seeThrough ? "see-through" : "opaque");
        float alpha = seeThrough ? 0.5f : 1;
        ZelSceneObject a = quad(colorShader(1, 0, 0, alpha), 0, 0, 0), b = quad(colorShader(0, 1, 0, alpha), 0, 0, 0.5f),
                       c = quad(colorShader(0, 0, 1, alpha), 0, 0, -0.5f);
        HeldObject scene(groupOf({a, b, c}));
        HeldRenderer renderer;
        ZelSceneRenderer_setRootSceneObject(renderer, scene);
        // Without depth, every object goes to the opaque list in tree order, even the see-through
        // ones.
        render(renderer, false);
        EXPECT_EQ(listedObjects(renderer->opaqueRenderList), (std::vector<ZelSceneObject>{a, b, c}));
        EXPECT_TRUE(renderer->potentiallyTransparentRenderList.empty());

        ZelSceneRenderer_setRootSceneObject(renderer, scene);  // the lists are made at adoption
        // With depth, opaque objects are sorted nearest first: b at 0.5, then a at 0, then c at
        // −0.5. See-through objects are sorted farthest first: c, a, b.
        Frame frame = render(renderer, true);
        const auto &sorted = seeThrough ? renderer->potentiallyTransparentRenderList : renderer->opaqueRenderList;
        const auto &other = seeThrough ? renderer->opaqueRenderList : renderer->potentiallyTransparentRenderList;
        EXPECT_EQ(listedObjects(sorted), seeThrough ? (std::vector<ZelSceneObject>{c, a, b})
                                                    : (std::vector<ZelSceneObject>{b, a, c}));
        EXPECT_TRUE(other.empty());
        if (!seeThrough)  // the nearest wins the depth test
        {
            EXPECT_EQ(frame.at(16, 16), (std::vector<int>{0, 255, 0, 255}));
        }
    }
}

TEST_F(SceneRenderer, ObjectsOfOneMeshAndShaderShareAVertexArrayUntilAnotherTreeIsAdopted)
{
    ZelShader shared = colorShader(1, 1, 1);
    HeldObject scene(groupOf({quad(shared, -0.3f, 0, 0, 0.2f), quad(shared, 0.3f, 0, 0, 0.2f),
                              quad(colorShader(1, 0, 0), 0, 0.3f, 0, 0.2f)}));
    HeldRenderer renderer;
    ZelSceneRenderer_setRootSceneObject(renderer, scene);
    render(renderer);
    // Three objects but only two mesh-and-shader items, since the first two share both mesh and
    // shader.
    ASSERT_EQ(renderer->opaqueRenderList.size(), 3u);
    EXPECT_EQ(renderer->meshShaderItems.size(), 2u);
    GLuint first = renderer->opaqueRenderList[0].sceneObjectRenderer->glVertexArray;
    EXPECT_EQ(renderer->opaqueRenderList[1].sceneObjectRenderer->glVertexArray, first);
    EXPECT_NE(renderer->opaqueRenderList[2].sceneObjectRenderer->glVertexArray, first);

    // The getter reports through valid whether a root is set; passing nullptr for it is also
    // accepted, as the last line shows.
    bool valid = false;
    EXPECT_EQ(ZelSceneRenderer_getRootSceneObject(renderer, &valid), scene.get());
    EXPECT_TRUE(valid);
    HeldObject empty(groupOf({}));
    ZelSceneRenderer_setRootSceneObject(renderer, empty);
    render(renderer);
    // Adopting the empty tree drops the old items and lists.
    EXPECT_TRUE(renderer->meshShaderItems.empty());
    EXPECT_TRUE(renderer->opaqueRenderList.empty());
    // The shared vertex array name must be deleted, and checking it needs the renderer's context.
    ZelGlContext_perform([&](ZelGlContext) { EXPECT_FALSE(glIsVertexArray(first)); });
    EXPECT_EQ(ZelSceneRenderer_getRootSceneObject(renderer, nullptr), empty.get());
}

TEST_F(SceneRenderer, EveryObjectSetsItsOwnBlendState)
{
    // Red, then grey multiplied over it, then half-transparent blue in "screen" mode, which has no
    // blend function of its own: it blends as normal objects do, not as the multiply before it.
    HeldObject scene(groupOf({quad(colorShader(1, 0, 0), 0, 0, 0),
                              withBlendMode(quad(colorShader(0.5f, 0.5f, 0.5f), 0, 0, 0), ZelBlendMode_Multiply),
                              withBlendMode(quad(colorShader(0, 0, 1, 0.5f), 0, 0, 0), ZelBlendMode_Screen)}));
    HeldRenderer renderer;
    ZelSceneRenderer_setRootSceneObject(renderer, scene);
    Frame frame = render(renderer);
    std::vector<int> middle = frame.at(16, 16);
    // Red times grey 0.5 gives (128, 0, 0). Blue at alpha 0.5 blended normally over that gives r ≈
    // 64 and b ≈ 128.
    EXPECT_TRUE(near(middle[0], 64) && middle[1] == 0 && near(middle[2], 128) && middle[3] == 255)
        << middle[0] << " " << middle[1] << " " << middle[2] << " " << middle[3];

    // Subtract and the lighter and darker components, each over the same red-orange.
    struct Case
    {
        ZelBlendMode mode;
        std::vector<int> expected;
    } cases[] = {{ZelBlendMode_Subtract, {153, 0, 0, 255}},
                 {ZelBlendMode_LighterComponents, {255, 128, 102, 255}},
                 {ZelBlendMode_DarkerComponents, {102, 51, 0, 255}},
                 {ZelBlendMode_LinearDodge, {255, 179, 102, 255}}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(ZelTest_take(ZelBlendMode_getSummary(c.mode)));
        HeldObject pair(groupOf({quad(colorShader(1, 0.2f, 0), 0, 0, 0),
                                 withBlendMode(quad(colorShader(0.4f, 0.5f, 0.4f), 0, 0, 0), c.mode)}));
        ZelSceneRenderer_setRootSceneObject(renderer, pair);
        Frame blended = render(renderer);
        std::vector<int> got = blended.at(16, 16);
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(near(got[i], c.expected[i])) << i << ": " << got[i];
    }
}

TEST_F(SceneRenderer, SendsAtMostTwentyLightsOfAKindAndTheirColoursLinearised)
{
    // Red and green come from the first light's colour, blue carries the count sent divided by
    // 255, and alpha comes from the twentieth light's colour.
    const char *fragment =
        "#version 120\n"
        "struct Light { vec4 color; float brightness; vec3 position; float range; float sharpness; };\n"
        "uniform int pointLightCount;\n"
        "uniform Light pointLights[20];\n"
        "void main() { gl_FragColor = vec4(pointLights[0].color.rg, float(pointLightCount) / 255., "
        "pointLights[19].color.a); }\n";
    ZelList_ZelSceneObject children = listOf({quad(makeShader("Light count", nullptr, fragment), 0, 0, 0)});
    // Twenty-five lights, five more than the shader's array holds.
    for (int i = 0; i < 25; ++i)
        ZelListAppendValue_ZelSceneObject(
            children, ZelSceneObject_makePointLight(ZelColor{1, 0.5f, 0, 0.5f}, 1, ZelPoint3d{float(i), 0, 0}, 5, 0));
    HeldObject scene(ZelSceneObject_makeGroup(children, ZelTransform_makeIdentity()));
    HeldRenderer renderer;
    ZelSceneRenderer_setRootSceneObject(renderer, scene);
    Frame frame = render(renderer);
    // The renderer keeps all 25; only the number sent to the shader is capped.
    EXPECT_EQ(ZelListGetCount_ZelSceneObject(renderer->pointLights), 25u);
    std::vector<int> got = frame.at(16, 16);
    // (1, 0.5, 0, 0.5) reaches the shader as (0.5, 0.1088, 0, 0.5); the count sent is 20.
    EXPECT_TRUE(near(got[0], 128) && near(got[1], 28) && got[2] == 20 && near(got[3], 128))
        << got[0] << " " << got[1] << " " << got[2] << " " << got[3];
}

TEST_F(SceneRenderer, TransparentShadersDrawWithoutDepthWritesOrCulling)
{
    // A quad turned away from the camera (culled when opaque), in front of a red one.
    ZelShader seeThrough = colorShader(0, 1, 0, 1);
    // Transparency is set on an alpha-1 shader, so only the flag changes between the two passes.
    ZelShader_setTransparent(seeThrough, true);
    for (bool transparent : {false, true})
    {
        SCOPED_TRACE(transparent ? "transparent" : "opaque");
        HeldObject scene(groupOf({quad(colorShader(1, 0, 0), 0, 0, -0.5f, 2),
                                  quad(transparent ? seeThrough : colorShader(0, 1, 0), 0, 0, 0.25f, 0.5f, 180)}));
        HeldRenderer renderer;
        ZelSceneRenderer_setRootSceneObject(renderer, scene);
        Frame frame = render(renderer, true);
        // The opaque green quad is culled, so red shows; the transparent one is drawn without
        // culling. At x 24 only red is present: green spans about x 10.7 to 21.3 and red about 5.3
        // to 26.7.
        EXPECT_EQ(frame.at(16, 16), transparent ? (std::vector<int>{0, 255, 0, 255}) : (std::vector<int>{255, 0, 0, 255}));
        // Only the red quad's depth is written.
        EXPECT_EQ(frame.depthAt(16, 16), frame.depthAt(16 + 8, 16));
        EXPECT_LT(frame.depthAt(16, 16), 65535);
    }
}

TEST_F(SceneRenderer, InvertedDepthKeepsTheNearerObject)
{
    // The small red quad sits in front of the larger blue one, but comes first in the tree.
    HeldObject scene(groupOf({quad(colorShader(1, 0, 0), 0, 0, 0.5f, 0.5f), quad(colorShader(0, 0, 1), 0, 0, 0, 1.5f)}));
    for (bool invert : {false, true})
    {
        SCOPED_TRACE(invert ? "inverted" : "normal");
        HeldRenderer renderer;
        ZelSceneRenderer_setRootSceneObject(renderer, scene);
        Frame frame = render(renderer, true, ZelMultisample_Off, invert);
        EXPECT_EQ(frame.at(16, 16), (std::vector<int>{255, 0, 0, 255}));
        EXPECT_EQ(frame.depthAt(0, 0), invert ? 0 : 65535);  // the cleared background
        // x 26 lies outside the red quad (x 8 to 24) and inside the blue one (x 4 to 28).
        uint16_t nearer = frame.depthAt(16, 16), farther = frame.depthAt(16 + 10, 16);
        EXPECT_TRUE(invert ? nearer > farther : nearer < farther) << nearer << " " << farther;
    }
}

TEST_F(SceneRenderer, MultisamplesUpToTheContextsLimit)
{
    int limit = 0;
    ZelGlContext_perform([&](ZelGlContext context) { limit = ZelGlContext_getMaximumSupportedMultisampling(context); });
    // The quad is rotated about z, so its edges cross pixels at a slant and leave pixels partly
    // covered when multisampled.
    HeldObject scene(ZelSceneObject_makeQuad(colorShader(1, 1, 1), ZelPoint3d{0, 0, 0}, ZelPoint3d{0, 0, 30}, 1, 1));
    HeldRenderer renderer;
    ZelSceneRenderer_setRootSceneObject(renderer, scene);
    auto partlyCovered = [](const Frame &frame) {
        int count = 0;
        for (unsigned y = 0; y < 32; ++y)
            for (unsigned x = 0; x < 32; ++x)
            {
                int a = frame.at(x, y)[3];
                count += a > 0 && a < 255;
            }
        return count;
    };
    // Without multisampling, alpha is only 0 or 255.
    EXPECT_EQ(partlyCovered(render(renderer, true, ZelMultisample_Off)), 0);
    Frame smooth = render(renderer, true, ZelMultisample_8);
    // The checks that depend on multisampling run only when the context supports more than one
    // sample.
    if (limit > 1)
    {
        EXPECT_GT(partlyCovered(smooth), 20);
        // The request for 8 samples is capped at the context's limit. GL may give more samples
        // than asked, so the count read back is checked with ≥.
        EXPECT_EQ(renderer->renderBufferStorage.samples, std::min(8, limit));
        GLint samples = 0;
        ZelGlContext_perform([&](ZelGlContext) {
            glGetNamedRenderbufferParameteriv(renderer->renderBuffer, GL_RENDERBUFFER_SAMPLES, &samples);
        });
        EXPECT_GE(samples, std::min(8, limit));
    }
    EXPECT_EQ(smooth.at(16, 16), (std::vector<int>{255, 255, 255, 255}));
}

TEST_F(SceneRenderer, RendersIntoASharedSurfaceOfTheViewportSize)
{
    HeldObject scene(quad(colorShader(0, 0, 1), 0, 0, 0));
    HeldRenderer renderer(48, 32);
    ZelSceneRenderer_setRootSceneObject(renderer, scene);
    int limit = 0;
    ZelGlContext_perform([&](ZelGlContext context) { limit = ZelGlContext_getMaximumSupportedMultisampling(context); });
    for (auto [depth, samples, bufferFormat] :
         {std::tuple{ZelImageColorDepth_8, ZelMultisample_Off, GLenum(0)},
          std::tuple{ZelImageColorDepth_8, ZelMultisample_4, GLenum(GL_RGBA8)},
          std::tuple{ZelImageColorDepth_16, ZelMultisample_4, GLenum(GL_RGBA16F_ARB)},
          std::tuple{ZelImageColorDepth_32, ZelMultisample_4, GLenum(GL_RGBA32F_ARB)}})
    {
        SCOPED_TRACE(int(depth));
        ZelIoSurfaceHolder surface = ZelSceneRenderer_renderToIOSurface(renderer, depth, samples, true);
        ASSERT_NE(surface, nullptr);
        // A format of 0 marks the case without multisampling, where no render buffer format is
        // checked.
        if (bufferFormat && limit > 1)
        {
            // The frame is drawn at the depth asked for, then resolved onto the surface.
            EXPECT_EQ(renderer->renderBufferStorage.format, bufferFormat);
        }
        EXPECT_EQ(ZelIoSurfacePool_getWidth(surface), 48);
        EXPECT_EQ(ZelIoSurfacePool_getHeight(surface), 32);
        std::vector<uint8_t> pixels(48 * 32 * 4);
        ZelGlContext_perform([&](ZelGlContext) {
            EXPECT_TRUE(ZelGlTexture_read(ZelIoSurfacePool_getTexture(surface), GL_RGBA, GL_UNSIGNED_BYTE,
                                          pixels.size(), pixels.data()));
        });
        // The middle is pixel (24, 16), at byte (16 × 48 + 24) × 4 = 3168.
        const uint8_t *middle = &pixels[(16 * 48 + 24) * 4], *corner = &pixels[0];
        EXPECT_EQ(std::vector<int>(middle, middle + 4), (std::vector<int>{0, 0, 255, 255}));
        EXPECT_EQ(std::vector<int>(corner, corner + 4), (std::vector<int>{0, 0, 0, 0}));
        // Hands the surface back to the pool before the next case.
        ZelIoSurfacePool_disuse(surface, false);
    }
}

namespace {

// While set, the wrapper below refuses depth textures.
bool failDepthTextures = false;

// Returns 0, meaning no texture, for GL_DEPTH_COMPONENT while the flag is set; otherwise it
// forwards every argument to the pool.
GLuint useTextureFailingDepth(ZelGlContext context, int kind, GLenum target, GLenum internalFormat, uint16_t width,
                              uint16_t height, GLenum format, ZelIoSurfaceRef surface)
{
    if (failDepthTextures && internalFormat == GL_DEPTH_COMPONENT)
        return 0;
    return ZelGlTexturePool_use(context, kind, target, internalFormat, width, height, format, surface);
}

}  // namespace

// A viewport wider or taller than the GL draws gives no frame, and the log says so.
TEST_F(SceneRenderer, AViewportLargerThanTheRendererDrawsGivesNothingAndIsLogged)
{
    int largest = 0;
    ZelGlContext_perform([&](ZelGlContext context) { largest = ZelGlContext_getMaximumDrawableSize(context); });
    ASSERT_GT(largest, 0);
    HeldObject scene(quad(colorShader(1, 0, 0), 0, 0, 0));
    // One pixel wider than the context can draw.
    HeldRenderer renderer(unsigned(largest + 1), 8);
    ZelSceneRenderer_setRootSceneObject(renderer, scene);
    ZelLogCapture log;
    Frame frame = render(renderer, false);
    EXPECT_EQ(frame.color, nullptr);
    EXPECT_TRUE(log.contains("Error: a " + std::to_string(largest + 1) +
                             "x8 render can't be made: the renderer draws up to " + std::to_string(largest) +
                             " pixels a side."))
        << (log.messages().empty() ? "nothing logged" : log.messages()[0]);
}

TEST_F(SceneRenderer, GivesTheColourTextureBackWhenNoDepthTextureCanBeHad)
{
    HeldObject scene(quad(colorShader(1, 0, 0), 0, 0, 0));
    HeldRenderer renderer(24, 24);
    ZelSceneRenderer_setRootSceneObject(renderer, scene);
    render(renderer, true);  // the pool now holds free textures of this size
    // The colour texture taken for the failed render must come back, leaving this count unchanged.
    uint64_t freeBefore = ZelGlTexturePool_getFreeCount();

    // The hook is swapped in for this render only and set back before the remaining checks, so
    // later tests use the pool directly.
    ZelSceneRenderer_useTexture = useTextureFailingDepth;
    failDepthTextures = true;
    ZelLogCapture log;
    Frame frame = render(renderer, true);
    EXPECT_TRUE(log.contains("Error: no 24x24 texture could be had for the render."));
    failDepthTextures = false;
    ZelSceneRenderer_useTexture = ZelGlTexturePool_use;
    EXPECT_EQ(frame.color, nullptr);
    EXPECT_EQ(frame.depth, nullptr);
    EXPECT_EQ(ZelGlTexturePool_getFreeCount(), freeBefore);  // the colour texture went back
}

TEST_F(SceneRenderer, ADestroyWaitingForTheContextDoesNotHoldTheSemaphore)
{
    // A perform block that uses the renderer while the renderer's last release, on another thread,
    // waits for the GL context: the destroy must not hold the renderer's semaphore meanwhile.
    ZelSceneRenderer renderer = ZelSceneRenderer_make(1);
    // The one reference the releaser thread drops.
    ZelRetain(renderer);
    HeldObject scene(quad(colorShader(1, 0, 0), 0, 0, 0));
    std::promise<void> inside;
    // Waits until the perform block is running, so the release has to wait for the context.
    std::thread releaser([&] {
        inside.get_future().wait();
        ZelRelease(renderer);
    });
    auto performer = std::async(std::launch::async, [&] {
        ZelGlContext_perform([&](ZelGlContext) {
            inside.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the release is waiting by now
            // Uses the renderer inside the context while its destroy waits for that same context.
            ZelSceneRenderer_setRootSceneObject(renderer, scene);
        });
    });
    // After 20 seconds the process exits at once. A deadlocked thread cannot be joined, and the
    // async future's destructor would block.
    if (performer.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
    {
        fprintf(stderr, "The renderer's destroy and a perform block wait for each other.\n");
        std::_Exit(1);
    }
    releaser.join();
}

TEST_F(SceneRenderer, FisheyeCameraWarpsAndDrawsTheVignette)
{
    // A white wall of many vertices (the warp moves vertices) in front of a 180° fisheye camera:
    // straight ahead stays white, the frame's corners lie outside the circle and turn black, and
    // the fade starts inside the circle's edge.
    ZelSceneObject wall = ZelSceneObject_makeMesh(ZelMesh_makePlane(33, 33), colorShader(1, 1, 1),
                                                  ZelTransform_makeEuler(ZelPoint3d{0, 0, -1}, ZelPoint3d{0, 0, 0},
                                                                         ZelPoint3d{6, 6, 1}));
    // The camera's last two arguments, 0.5 and 0, are the same pair passed to getVignetteRadii
    // below.
    HeldObject scene(groupOf({ZelSceneObject_makeFisheyeCamera(nullptr, ZelTransform_makeIdentity(), 180, 0.1f, 10, 0.5, 0),
                              wall}));
    HeldRenderer renderer(64, 64);
    ZelSceneRenderer_setRootSceneObject(renderer, scene);
    Frame frame = render(renderer);
    EXPECT_EQ(frame.at(32, 32), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(frame.at(1, 1), (std::vector<int>{0, 0, 0, 255}));
    // 19 pixels is about 0.3 of 64.
    std::vector<int> fading = frame.at(32 + 19, 32);  // 0.3 of the width from the centre
    EXPECT_GT(fading[0], 0);
    EXPECT_LT(fading[0], 255);
    EXPECT_EQ(fading[3], 255);

    float inner, outer;
    // With sharpness 0 the inner radius is half the outer: 0.25 against 0.5. With sharpness 1 it
    // is one pixel inside the outer: 0.5 − 1 / 64 = 0.484375.
    ZelSceneRendererUlv_getVignetteRadii(0.5f, 0, 64, &inner, &outer);
    EXPECT_FLOAT_EQ(outer, 0.5f);
    EXPECT_FLOAT_EQ(inner, 0.25f);
    ZelSceneRendererUlv_getVignetteRadii(0.5f, 1, 64, &inner, &outer);  // sharp: one pixel
    EXPECT_FLOAT_EQ(inner, 0.5f - 1 / 64.f);
}

namespace {

// Shared with the stub below, which returns it for any text.
ZelImage textImage = nullptr;

ZelImage makeTextImage(ZelText, ZelFont, float, float, float, float)
{
    return textImage;
}

// A fixed anchor offset, whatever the object and sizes.
ZelPoint2d textAnchorOffset(ZelSceneObject, int32_t, int32_t, float, float, float)
{
    return ZelPoint2d{0.5f, 0};
}

}  // namespace

TEST_F(SceneRenderer, DrawsTextsAsTheirImagesAtRealSizeWhereTheirAnchorPutsThem)
{
    // A 4 × 2 yellow image, retained so the stub can return it for the whole test.
    textImage = ZelImage_makeColorImage(ZelColor{1, 1, 0, 1}, 4, 2);
    ZelImage_retain(textImage);
    ZelSceneObject text = ZelSceneObject_makeText(ZelText_make("Hi"), ZelFont_makeDefault(), false, INFINITY);
    ZelSceneObject_setMesh(text, ZelMesh_makeQuadWithoutNormals());
    HeldObject scene(text);
    HeldRenderer renderer;
    ZelSceneRenderer_setRootSceneObject(renderer, scene);

    auto yellowPixels = [](const Frame &frame) {
        std::vector<std::pair<unsigned, unsigned>> found;
        for (unsigned y = 0; y < 32; ++y)
            for (unsigned x = 0; x < 32; ++x)
                if (frame.at(x, y) == std::vector<int>{255, 255, 0, 255})
                    found.push_back({x, y});
        return found;
    };
    EXPECT_TRUE(yellowPixels(render(renderer)).empty());  // the text renderer's own: the default font is white

    // Installed for one render only, then cleared right after it.
    ZelSceneRenderer_setTextFunctions(makeTextImage, textAnchorOffset);
    Frame frame = render(renderer);
    ZelSceneRenderer_setTextFunctions(nullptr, nullptr);
    auto found = yellowPixels(frame);
    // Pixels are found row by row from the bottom, so front is the lowest row's leftmost pixel and
    // back is the highest row's rightmost. Centred, the image would cover x 14 to 17; moved 8
    // right it covers 22 to 25, on rows 15 and 16.
    ASSERT_EQ(found.size(), 8u);  // 4 × 2 pixels, shifted right by a quarter of the width
    EXPECT_EQ(found.front(), (std::pair<unsigned, unsigned>{22, 15}));
    EXPECT_EQ(found.back(), (std::pair<unsigned, unsigned>{25, 16}));
    ZelImage_release(textImage);
    textImage = nullptr;
    ZelImageTextCache_removeAll();  // the first frame's text, rendered by the text renderer
}

TEST(SceneRendererChoices, DepthAttachmentAndMemoryNeeded)
{
    const int64_t off = 0, on = 1;
    // A non-null override decides on its own: 0 forces nothing and 1 forces 2D depth. With no
    // override, the renderer's name decides, and "llvmpipe" forces it.
    EXPECT_TRUE(ZelSceneRenderer_shouldForce2DDepth(nullptr, "llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_FALSE(ZelSceneRenderer_shouldForce2DDepth(nullptr, "NVIDIA GeForce GT 650M OpenGL Engine"));
    EXPECT_FALSE(ZelSceneRenderer_shouldForce2DDepth(&off, "llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_TRUE(ZelSceneRenderer_shouldForce2DDepth(&on, "NVIDIA GeForce 9400M OpenGL Engine"));

    // 100 × 100 at 4 bytes, and 4 more per pixel for depth; samples multiply, plus the resolve.
    EXPECT_EQ(ZelSceneRenderer_getRequiredBytes(100, 100, GL_RGBA, false, 0, "llvmpipe"), 40000u);
    EXPECT_EQ(ZelSceneRenderer_getRequiredBytes(100, 100, GL_RGBA, true, 1, "llvmpipe"), 160000u);
    // With 4 samples: 4 × 40000 for the samples plus 40000 for the resolve gives 200000. The same
    // request on another renderer name counts 440000.
    EXPECT_EQ(ZelSceneRenderer_getRequiredBytes(100, 100, GL_RGBA, false, 4, "llvmpipe"), 200000u);
    EXPECT_EQ(ZelSceneRenderer_getRequiredBytes(100, 100, GL_RGBA, false, 4, "Intel HD Graphics 3000"), 440000u);
}
