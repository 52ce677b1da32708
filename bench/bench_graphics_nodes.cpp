// The graphics node classes on their hot paths, each beside the same GL work done with bare
// calls on the same context:
//   - the shader-image node rendering the application's warp shader at 1920 x 1080 (new
//     uniforms, a new image, the draw) against the same expanded GLSL drawn into one
//     framebuffer;
//   - the rotation node turning a 1920 x 1080 image by a quarter degree within its size (a
//     layer drawn by the scene renderer with 4x multisampling into a new image) against a
//     textured quad drawn into a 4x multisampled renderbuffer and resolved into a texture.
// Every iteration waits for the GPU (glFinish), so the times compare whole frames. The GL work
// runs on the surfaceless platform, as the tests do.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ZelBenchGl.h"
#include "framework/gl/ZelGlContext.h"
#include "framework/gl/ZelGlShaderCache.h"
#include "node/zel.image/zel.image.h"
#include "tests/support/ZelWarpShaderTestSupport.h"

namespace {

using ZelBench::finish;
using ZelBench::haveContext;

// The shader node samples a 1024 x 1024 pattern while drawing 1920 x 1080. The rotation benchmarks
// use a pattern at the full output size.
constexpr unsigned width = 1920, height = 1080, patternSize = 1024;

/// A test pattern: rings and a grid, BGRA bytes, rows from the bottom.
std::vector<unsigned char> patternPixels(unsigned w, unsigned h)
{
    // Four bytes per pixel, with no row padding.
    std::vector<unsigned char> pixels(size_t(w) * h * 4);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
        {
            unsigned char *p = &pixels[(size_t(y) * w + x) * 4];
            // Distance from the centre. Rings alternate every 16 pixels of radius: a radius of 0
            // to 15 is in a ring, and 16 to 31 is not.
            double r = std::hypot(double(x) - w / 2., double(y) - h / 2.);
            // Grid lines are 2 pixels wide, every 64 pixels in x and y.
            bool ring = int(r / 16) % 2 == 0, grid = x % 64 < 2 || y % 64 < 2;
            // B, G, R, A order. For example, pixel (0, 0) lies on the grid, so blue is 255. Green
            // and red come from whether it falls in a ring.
            p[0] = grid ? 255 : 40, p[1] = ring ? 200 : 60, p[2] = ring ? 255 : 20, p[3] = 255;
        }
    return pixels;
}

ZelImage patternImage(unsigned w, unsigned h)
{
    std::vector<unsigned char> pixels = patternPixels(w, h);
    // A malloc'd copy, because the vector is freed on return. The image is given the buffer and a
    // callback that frees it.
    auto *copy = static_cast<unsigned char *>(malloc(pixels.size()));
    std::copy(pixels.begin(), pixels.end(), copy);
    return ZelImage_makeFromBuffer(copy, GL_BGRA, w, h, ZelImageColorDepth_8, [](void *b) { free(b); });
}

/// The application's warp shader, as its composition assembles it, with the mirror in front
/// of the projector and a back fade.
std::string warpSource()
{
    ZelWarpShaderParameters parameters;
    // The back fade named in the function comment.
    parameters.backfade = 4;
    return ZelWarpShader_applicationSource(parameters);
}

/// A 2D texture of the pattern, linearly filtered.
GLuint patternTexture(unsigned w, unsigned h)
{
    std::vector<unsigned char> pixels = patternPixels(w, h);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Stored as RGBA8 and uploaded from BGRA bytes, the same byte order as patternImage.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

void BM_ShaderImageNode_warp(benchmark::State &state)
{
    if (!haveContext())
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    std::string source = warpSource();
    ZelText text = ZelText_make(source.c_str());
    // Text, pattern and instance are retained for the whole benchmark and released after the loop.
    ZelText_retain(text);
    ZelImage pattern = patternImage(patternSize, patternSize);
    ZelImage_retain(pattern);
    zel_image_make_shadertoy2_Instance *instance = zel_image_make_shadertoy2__nodeInstanceInit(text);
    ZelRetain(instance);
    ZelImage image = nullptr;
    // One node event: render, wait for the GPU, then release the output, so each iteration starts
    // with no image held.
    auto event = [&](double time) {
        zel_image_make_shadertoy2__nodeInstanceEvent(&instance, text, false, time, pattern, nullptr, nullptr, nullptr,
                                                     width, height, ZelImageColorDepth_8, ZelPoint2d{0, 0}, false,
                                                     false, false, &image);
        finish();
        benchmark::DoNotOptimize(image);
        ZelImage_release(image);
    };
    // One image before timing: compiling and the pool's first textures are not what is measured.
    event(0);

    double time = 0;
    // Time advances by 1/60 per iteration, like frames at 60 Hz: after 60 iterations the shader
    // sees time 1.
    for (auto _ : state)
        event(time += 1. / 60);

    // Fini before the instance's last release.
    zel_image_make_shadertoy2__nodeInstanceFini(&instance);
    ZelRelease(instance);
    ZelImage_release(pattern);
    ZelText_release(text);
    // The rate counter multiplies 1920 x 1080 = 2,073,600 pixels by the iteration count and
    // divides by the time. At 10 ms per frame, that is about 207 million pixels/s.
    state.counters["pixels/s"] =
        benchmark::Counter(double(width) * height, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_BareGl_warp(benchmark::State &state)
{
    if (!haveContext())
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    // The fragment text the node compiles, its include files expanded.
    std::string source = warpSource();
    ZelShadertoy_rewriteSource(source);
    std::string fragment = ZelGlShader_expandIncludes(
        ("#include \"shadertoy-prefix.glsl\"\n#include \"ashima-math.glsl\"\n#include \"ashima-matrix.glsl\"\n"
         "#line 0\n" +
         source + "\n#include \"shadertoy-suffix.glsl\"")
            .c_str(),
        ZelShaderFile::Fragment, nullptr);
    // Passes makeQuad's positions (attribute 0) straight through. The quad already spans the
    // viewport.
    const char *vertex = "#version 330 compatibility\nin vec4 position;\nvoid main() { gl_Position = position; }\n";

    GLuint program = 0, framebuffer = 0, texture = 0, pattern = 0, vertexArray = 0, buffer = 0;
    GLint timeLocation = -1;
    ZelGlContext_perform([&](ZelGlContext) {
        program = ZelBench::linkProgram(vertex, fragment.c_str());
        glUseProgram(program);
        // Set once, since the size never changes; only iTime changes per frame.
        glUniform3f(glGetUniformLocation(program, "iResolution"), width, height, 1);
        glUniform1i(glGetUniformLocation(program, "iChannel0"), 0);
        timeLocation = glGetUniformLocation(program, "iTime");
        pattern = patternTexture(patternSize, patternSize);
        glActiveTexture(GL_TEXTURE0);
        // The pattern on texture unit 0, which iChannel0 names.
        glBindTexture(GL_TEXTURE_2D, pattern);

        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        // Binding the output texture replaced unit 0's binding, so the pattern is bound again
        // before any draw.
        glBindTexture(GL_TEXTURE_2D, pattern);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        ZelBench::makeQuad(vertexArray, buffer);
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // One draw and glFinish before timing, as event(0) does for the node, so the first-use
        // costs are not timed.
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glFinish();
    });

    double time = 0;
    for (auto _ : state)
    {
        ZelGlContext_perform([&](ZelGlContext) {
            // Only iTime and the draw are in the timed loop. The framebuffer, program and quad
            // stay bound from the set-up.
            glUniform1f(timeLocation, GLfloat(time += 1. / 60));
            glClear(GL_COLOR_BUFFER_BIT);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            glFinish();
        });
    }

    ZelGlContext_perform([&](ZelGlContext context) {
        ZelBench::deleteQuad(vertexArray, buffer);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
        glDeleteTextures(1, &pattern);
        glDeleteProgram(program);
        // The shader module tracks which program is current on the context.
        ZelShader_resetContext(context);
    });
    state.counters["pixels/s"] =
        benchmark::Counter(double(width) * height, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RotateNode(benchmark::State &state)
{
    if (!haveContext())
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    // Rotation turns a full 1920 x 1080 pattern, unlike the shader node's 1024 x 1024 input.
    ZelImage pattern = patternImage(width, height);
    ZelImage_retain(pattern);
    zel_image_rotate_Context *instance = zel_image_rotate__nodeInstanceInit();
    ZelRetain(instance);
    ZelImage image = nullptr;
    auto event = [&](double rotation) {
        zel_image_rotate__nodeInstanceEvent(&instance, pattern, rotation, false, &image);
        finish();
        benchmark::DoNotOptimize(image);
        ZelImage_release(image);
    };
    event(0);

    double rotation = 0;
    // A quarter degree more each iteration, so every frame draws a new angle.
    for (auto _ : state)
        event(rotation += 0.25);

    zel_image_rotate__nodeInstanceFini(&instance);
    ZelRelease(instance);
    ZelImage_release(pattern);
    state.counters["pixels/s"] =
        benchmark::Counter(double(width) * height, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_BareGl_rotate(benchmark::State &state)
{
    if (!haveContext())
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    // The position is scaled by aspect before the turn and divided by it after, so the turn is
    // done in square units. Without this, a 16:9 frame would shear as it rotates.
    const char *vertex = "#version 330 compatibility\nin vec4 position;\nin vec4 textureCoordinate;\n"
                         "uniform mat2 turn;\nuniform vec2 aspect;\nout vec2 coordinate;\n"
                         "void main() { coordinate = textureCoordinate.xy;\n"
                         "gl_Position = vec4(turn * (position.xy * aspect) / aspect, 0., 1.); }\n";
    const char *fragment = "#version 330 compatibility\nuniform sampler2D image;\nin vec2 coordinate;\n"
                           "out vec4 color;\nvoid main() { color = texture(image, coordinate); }\n";

    GLuint program = 0, multisampled = 0, renderbuffer = 0, resolved = 0, texture = 0, pattern = 0, vertexArray = 0,
           buffer = 0;
    GLint turnLocation = -1;
    ZelGlContext_perform([&](ZelGlContext) {
        program = ZelBench::linkProgram(vertex, fragment);
        glUseProgram(program);
        glUniform1i(glGetUniformLocation(program, "image"), 0);
        // Aspect is (1, 1080/1920 = 0.5625), the y scale that makes the frame square for the turn.
        glUniform2f(glGetUniformLocation(program, "aspect"), 1, float(height) / width);
        turnLocation = glGetUniformLocation(program, "turn");
        pattern = patternTexture(width, height);
        glActiveTexture(GL_TEXTURE0);

        glGenRenderbuffers(1, &renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        // 4 samples per pixel, the multisampling the node's scene renderer is described as using.
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, width, height);
        glGenFramebuffers(1, &multisampled);
        glBindFramebuffer(GL_FRAMEBUFFER, multisampled);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &resolved);
        glBindFramebuffer(GL_FRAMEBUFFER, resolved);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        // Binding the output texture changed unit 0, so the pattern is bound again for drawing.
        glBindTexture(GL_TEXTURE_2D, pattern);
        ZelBench::makeQuad(vertexArray, buffer);
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 0);
    });
    auto frame = [&](double degrees) {
        ZelGlContext_perform([&](ZelGlContext) {
            // Degrees to radians: 0.25 degrees is about 0.00436 radians.
            float a = float(degrees * M_PI / 180), c = std::cos(a), s = std::sin(a);
            // Column-major with no transpose. The columns (c, s) and (-s, c) turn counterclockwise
            // by a.
            const GLfloat turn[4] = {c, s, -s, c};
            glUniformMatrix2fv(turnLocation, 1, GL_FALSE, turn);
            glBindFramebuffer(GL_FRAMEBUFFER, multisampled);
            glClear(GL_COLOR_BUFFER_BIT);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            // Resolves the 4 samples per pixel into the single-sampled texture at the same size.
            glBindFramebuffer(GL_READ_FRAMEBUFFER, multisampled);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved);
            glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            // Waits for the GPU, as finish() does for the node, so both sides time whole frames.
            glFinish();
        });
    };
    // One frame before timing, for the same reason as in BM_BareGl_warp.
    frame(0);

    double rotation = 0;
    for (auto _ : state)
        frame(rotation += 0.25);

    ZelGlContext_perform([&](ZelGlContext context) {
        ZelBench::deleteQuad(vertexArray, buffer);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteFramebuffers(1, &multisampled);
        glDeleteFramebuffers(1, &resolved);
        glDeleteRenderbuffers(1, &renderbuffer);
        glDeleteTextures(1, &texture);
        glDeleteTextures(1, &pattern);
        glDeleteProgram(program);
        // Reset as in BM_BareGl_warp, because a program current on the context was just deleted.
        ZelShader_resetContext(context);
    });
    state.counters["pixels/s"] =
        benchmark::Counter(double(width) * height, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// Real time in milliseconds, since most of the frame's time is GPU work spent in glFinish.
BENCHMARK(BM_ShaderImageNode_warp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareGl_warp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RotateNode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareGl_rotate)->Unit(benchmark::kMillisecond)->UseRealTime();
