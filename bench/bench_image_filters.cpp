// Image filters through the image renderer beside the same GLSL drawn with bare GL calls on the
// same context: a 1920 × 1080 gaussian blur (two passes, the weight table computed and uploaded
// each time) and a 1920 × 1080 to 3840 × 2160 resize. Every iteration waits for the GPU
// (glFinish), so the times compare whole filters; their ratio is what the framework adds
// (shader objects, uniforms, pooled textures, image records). The GL work runs on the surfaceless
// platform, as the tests do.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ZelBenchGl.h"
#include "framework/gl/ZelGlContext.h"
#include "framework/gl/ZelGlPool.h"
#include "library/ZelImageBlur.h"
#include "library/ZelImageBlurInternal.h"
#include "library/ZelImageResize.h"
#include "library/ZelImageResizeInternal.h"
#include "type/ZelShaderInternal.h"

namespace {

using ZelBench::finish;
using ZelBench::haveContext;

// The blur keeps the 1920 × 1080 size, while the resize doubles each side, giving four times the
// pixels: 8,294,400 against 2,073,600.
constexpr unsigned width = 1920, height = 1080;
constexpr unsigned largeWidth = 3840, largeHeight = 2160;
// Both the framework blur and gaussianWeights use this radius. With 8, gaussianWeights uses sigma
// 0.6 × 8 = 4.8 and k = 1 / (4.8 × √2) ≈ 0.147.
constexpr double blurRadius = 8;

/// A retained opaque 1920 × 1080 image with detail to blur: diagonal stripes and a gradient.
ZelImage makeSource()
{
    // The size is 1920 × 1080 × 3 = 6,220,800 bytes, one byte per channel. The buffer is passed to
    // the image together with a callback that frees it.
    auto *pixels = static_cast<uint8_t *>(malloc(size_t(width) * height * 3));
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
        {
            uint8_t *p = pixels + 3 * (size_t(y) * width + x);
            // The first channel alternates between 0 and 255 in diagonal bands 8 pixels wide. For
            // example, x + y from 0 to 7 gives 0, and from 8 to 15 gives 255.
            p[0] = uint8_t((x + y) / 8 % 2 ? 255 : 0);
            // This ramp runs from 0 at the left edge to 254 at x = 1919, because 1919 × 255 / 1920
            // is truncated.
            p[1] = uint8_t(x * 255 / width);
            p[2] = uint8_t(y * 255 / height);
        }
    ZelImage image = ZelImage_makeFromBuffer(pixels, GL_BGR, width, height, ZelImageColorDepth_8,
                                             [](void *b) { free(b); });
    // Each benchmark releases the source once after its loop, which balances this retain.
    ZelImage_retain(image);
    return image;
}

/// The gaussian weight table the blur computes, for the bare pipeline.
std::vector<float> gaussianWeights(double radius)
{
    // Weight i is the mass of a normal curve with sigma 0.6 × radius inside [i − 0.5, i + 0.5],
    // found as half a difference of erf values. For radius 8, weight 0 ≈ 0.083.
    double k = 1 / (radius * 0.6 * std::sqrt(2.));
    std::vector<float> weights;
    // The loop stops only after it has pushed the first weight at or below 1/2550, so that weight
    // is kept. Starting from 1 guarantees at least one entry. Radius 8 gives 17 weights, indices 0
    // to 16.
    for (double previous = 1; previous > 1. / 2550;)
    {
        double i = double(weights.size());
        previous = (std::erf(k * (i + 0.5)) - std::erf(k * (i - 0.5))) / 2;
        weights.push_back(float(previous));
    }
    return weights;
}

/// A bare full-viewport pipeline: one program from a fragment text (its includes expanded as the
/// pool does), a quad, and a framebuffer.
struct BarePipeline
{
    // Each GL name stays 0 until setUp runs.
    GLuint program = 0, vertexArray = 0, buffer = 0, framebuffer = 0;

    // setUp has to run inside ZelGlContext_perform. It leaves the program current, so the
    // benchmarks' later glUniform calls, which name no program, apply to it.
    void setUp(const char *fragmentText)
    {
        std::string fragment = ZelGlShader_expandIncludes(fragmentText, ZelShaderFile::Fragment, nullptr);
        program = ZelBench::linkProgram(ZelBench::quadVertexSource, fragment.c_str());
        ZelBench::makeQuad(vertexArray, buffer);
        glGenFramebuffers(1, &framebuffer);
        glUseProgram(program);
    }

    // A name that is not an active uniform gives −1. GL ignores glUniform calls at −1, so setting
    // an unused uniform does nothing.
    GLint uniform(const char *name) const { return glGetUniformLocation(program, name); }

    /// Draws into `texture` (2D) at that size.
    void drawInto(GLuint texture, unsigned w, unsigned h) const
    {
        // The texture is attached again on every draw, so one framebuffer can serve every target.
        // The caller must already have bound the input texture on unit 0.
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        // The viewport has to follow the target size, because the resize draws at 3840 × 2160
        // through the same code.
        glViewport(0, 0, GLsizei(w), GLsizei(h));
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    // tearDown must run on the same context as setUp. It also leaves the default framebuffer bound
    // for later work.
    void tearDown(ZelGlContext context)
    {
        ZelBench::deleteQuad(vertexArray, buffer);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteProgram(program);
        // The shader module tracks which program is current on the context.
        ZelShader_resetContext(context);
    }
};

// Passing nullptr as data allocates storage without uploading anything. Clamping to the edge keeps
// samples past the border from wrapping to the opposite side.
GLuint makeTexture(GLenum internalFormat, unsigned w, unsigned h, GLenum format, GLenum type)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), GLsizei(w), GLsizei(h), 0, format, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

void BM_ImageBlur_gaussian(benchmark::State &state)
{
    if (!haveContext())
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    ZelImage source = makeSource();
    // One blur before timing: compiling and the pool's first textures are not what is measured.
    ZelImage_release(ZelImage_blur(source, blurRadius));
    finish();
    // finish inside the loop makes each iteration include the GPU work. Releasing each result
    // keeps only one blurred image alive at a time.
    for (auto _ : state)
    {
        ZelImage blurred = ZelImage_blur(source, blurRadius);
        finish();
        benchmark::DoNotOptimize(blurred);
        ZelImage_release(blurred);
    }
    ZelImage_release(source);
    // An iteration-invariant rate multiplies the value by the iteration count and divides by the
    // elapsed time. For example, 4 ms per blur gives 2,073,600 / 0.004 ≈ 518 million pixels/s.
    state.counters["pixels/s"] =
        benchmark::Counter(double(width) * height, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_BareGl_gaussian(benchmark::State &state)
{
    if (!haveContext())
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    ZelImage source = makeSource();
    // The blur object is needed only for its shader's fragment text. setUp copies and links that
    // text, so the object is released afterwards.
    ZelImageBlur blur = ZelImageBlur_make();
    ZelRetain(blur);
    BarePipeline bare;
    GLuint across = 0, result = 0, weights = 0;
    GLint textureLocation = -1, insetLocation = -1, directionLocation = -1, countLocation = -1;
    ZelGlContext_perform([&](ZelGlContext) {
        bare.setUp(blur->blurShader->triangleProgram.fragmentSource);
        across = makeTexture(GL_RGB, width, height, GL_BGR, GL_UNSIGNED_BYTE);
        result = makeTexture(GL_RGB, width, height, GL_BGR, GL_UNSIGNED_BYTE);
        // This 1 × 1 texture only reserves a name; blurOnce reallocates it at the table's length
        // each time.
        weights = makeTexture(GL_LUMINANCE32F_ARB, 1, 1, GL_LUMINANCE, GL_FLOAT);
        textureLocation = bare.uniform("texture");
        insetLocation = bare.uniform("inset");
        directionLocation = bare.uniform("direction");
        countLocation = bare.uniform("gaussianWeightCount");
        // These sampler units must match blurOnce, which puts the weights on unit 1 and the image
        // being blurred on unit 0.
        glUniform1i(bare.uniform("gaussianWeights"), 1);
        glUniform1i(bare.uniform("mask"), 2);
        glUniform1i(bare.uniform("hasMask"), 0);
        glUniform1f(bare.uniform("width"), GLfloat(width));
        glUniform1f(bare.uniform("height"), GLfloat(height));
        glUniform1f(bare.uniform("quality"), 1);
        glUniform1i(bare.uniform("radial"), 0);
        glUniform1i(bare.uniform("symmetry"), 2);
        glUniform1i(bare.uniform("zoom"), 0);
        glUniform1f(bare.uniform("aspectRatio"), GLfloat(width) / GLfloat(height));
        glUniform1i(textureLocation, 0);
    });
    ZelRelease(blur);

    // Each call repeats the blur's per-call work: build the table, upload it, then run a
    // horizontal pass into `across` and a vertical pass from `across` into `result`.
    auto blurOnce = [&] {
        std::vector<float> table = gaussianWeights(blurRadius);
        ZelGlContext_perform([&](ZelGlContext) {
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, weights);
            // The weights texture is reallocated as table.size() × 1, which is 17 × 1 for radius
            // 8.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE32F_ARB, GLsizei(table.size()), 1, 0, GL_LUMINANCE, GL_FLOAT,
                         table.data());
            // Unit 0 must be made active again before the input binds below. Otherwise they would
            // land on unit 1 and replace the weights texture.
            glActiveTexture(GL_TEXTURE0);
            glUniform1i(countLocation, GLint(table.size()));
            glBindTexture(GL_TEXTURE_2D, source->glTextureName);
            glUniform1f(insetLocation, 0);
            // The direction is one texel step: 1/1920 across for the first pass, then 1/1080 down
            // for the second pass.
            glUniform2f(directionLocation, 1.f / width, 0);
            bare.drawInto(across, width, height);
            glBindTexture(GL_TEXTURE_2D, across);
            glUniform2f(directionLocation, 0, 1.f / height);
            bare.drawInto(result, width, height);
            glBindTexture(GL_TEXTURE_2D, 0);
            // glFinish runs inside the perform call, so the measured time covers the GPU work as
            // well as the submission.
            glFinish();
        });
    };
    // An untimed first run absorbs first-use costs, as the warm-up in BM_ImageBlur_gaussian does.
    blurOnce();
    for (auto _ : state)
        blurOnce();

    ZelGlContext_perform([&](ZelGlContext context) {
        GLuint textures[3] = {across, result, weights};
        glDeleteTextures(3, textures);
        bare.tearDown(context);
    });
    ZelImage_release(source);
    state.counters["pixels/s"] =
        benchmark::Counter(double(width) * height, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ImageResize_stretch(benchmark::State &state)
{
    if (!haveContext())
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    ZelImage source = makeSource();
    ZelImageResize resize = ZelImageResize_make();
    ZelRetain(resize);
    // This untimed resize keeps compiling and the pool's first textures out of the measurement.
    ZelImage_release(ZelImageResize_resize(source, resize, ZelImageResize_Stretch, largeWidth, largeHeight));
    finish();
    for (auto _ : state)
    {
        ZelImage resized = ZelImageResize_resize(source, resize, ZelImageResize_Stretch, largeWidth, largeHeight);
        finish();
        benchmark::DoNotOptimize(resized);
        ZelImage_release(resized);
    }
    ZelRelease(resize);
    ZelImage_release(source);
    // The rate counts output pixels, 3840 × 2160 per resize.
    state.counters["pixels/s"] =
        benchmark::Counter(double(largeWidth) * largeHeight, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_BareGl_resize(benchmark::State &state)
{
    if (!haveContext())
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    ZelImage source = makeSource();
    // Only shader2D's fragment text is used. Once setUp has linked it, the resize object is
    // released.
    ZelImageResize resize = ZelImageResize_make();
    ZelRetain(resize);
    BarePipeline bare;
    GLuint result = 0;
    ZelGlContext_perform([&](ZelGlContext) {
        bare.setUp(resize->shader2D->triangleProgram.fragmentSource);
        result = makeTexture(GL_RGB, largeWidth, largeHeight, GL_BGR, GL_UNSIGNED_BYTE);
        glUniform1i(bare.uniform("texture"), 0);
        glUniform2f(bare.uniform("scale"), 1, 1);
        glUniform2f(bare.uniform("offset"), 0, 0);
    });
    ZelRelease(resize);

    auto resizeOnce = [&] {
        ZelGlContext_perform([&](ZelGlContext) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, source->glTextureName);
            // The draw fills the whole 3840 × 2160 target from the 1920 × 1080 source bound on
            // unit 0.
            bare.drawInto(result, largeWidth, largeHeight);
            glBindTexture(GL_TEXTURE_2D, 0);
            glFinish();
        });
    };
    resizeOnce();
    for (auto _ : state)
        resizeOnce();

    ZelGlContext_perform([&](ZelGlContext context) {
        glDeleteTextures(1, &result);
        bare.tearDown(context);
    });
    ZelImage_release(source);
    state.counters["pixels/s"] =
        benchmark::Counter(double(largeWidth) * largeHeight, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// Real time is used because each iteration blocks in glFinish waiting for the GPU, and the
// thread's CPU time would not show that wait.
BENCHMARK(BM_ImageBlur_gaussian)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareGl_gaussian)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageResize_stretch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareGl_resize)->Unit(benchmark::kMillisecond)->UseRealTime();
