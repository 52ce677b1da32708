// A full-screen fragment shader at 1920 × 1080 drawn through the image renderer (a new pooled
// texture wrapped as an image, the shader activated with its uniforms, one quad) beside the same
// GLSL drawn with bare GL calls into one framebuffer on the same context. Both wait for the GPU
// (glFinish) each time, so the times compare the whole frame; their ratio is the renderer's
// overhead. The GL work runs on the surfaceless platform, as the tests do.
#include <benchmark/benchmark.h>

#include "bench/ZelBenchGl.h"
#include "framework/gl/ZelGlContext.h"
#include "framework/gl/ZelGlPool.h"
#include "library/ZelImageRenderer.h"
#include "type/ZelShader.h"

namespace {

using ZelBench::finish;
using ZelBench::haveContext;

constexpr unsigned width = 1920, height = 1080;

const char *const fragmentSource =
    "#version 120\n"
    "uniform float phase;\n"
    "uniform vec2 center;\n"
    "uniform vec4 tint;\n"
    "varying vec2 fragmentTextureCoordinate;\n"
    "void main()\n"
    "{\n"
    "    float d = distance(fragmentTextureCoordinate, center);\n"
    "    gl_FragColor = vec4(0.5 + 0.5 * sin(d * 40. + phase), fragmentTextureCoordinate, 1.) * tint;\n"
    "}\n";

void BM_ImageRenderer_render(benchmark::State &state)
{
    if (!haveContext())
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    ZelShader shader = ZelShader_make("Benchmark");
    ZelShader_retain(shader);
    ZelShader_addSource(shader, ZelMesh_IndividualTriangles, nullptr, nullptr, fragmentSource);
    ZelShader_setUniform_ZelPoint2d(shader, "center", ZelPoint2d{0.5f, 0.5f});
    ZelShader_setUniform_ZelColor(shader, "tint", ZelColor{1, 1, 1, 1});
    // One image before timing: compiling and the pool's first textures are not what is measured.
    ZelImage_release(ZelImageRenderer_render(shader, width, height, ZelImageColorDepth_8));
    finish();

    double phase = 0;
    for (auto _ : state)
    {
        ZelShader_setUniform_ZelReal(shader, "phase", phase += 0.1);
        ZelImage image = ZelImageRenderer_render(shader, width, height, ZelImageColorDepth_8);
        finish();
        benchmark::DoNotOptimize(image);
        ZelImage_release(image);
    }
    ZelShader_release(shader);
    state.counters["pixels/s"] = benchmark::Counter(double(width) * height, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_BareGl_draw(benchmark::State &state)
{
    if (!haveContext())
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    GLuint program = 0, framebuffer = 0, texture = 0, vertexArray = 0, buffer = 0;
    GLint phaseLocation = -1;
    ZelGlContext_perform([&](ZelGlContext) {
        program = ZelBench::linkProgram(ZelBench::quadVertexSource, fragmentSource);
        glUseProgram(program);
        glUniform2f(glGetUniformLocation(program, "center"), 0.5f, 0.5f);
        glUniform4f(glGetUniformLocation(program, "tint"), 1, 1, 1, 1);
        phaseLocation = glGetUniformLocation(program, "phase");

        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_BGR, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        ZelBench::makeQuad(vertexArray, buffer);
        glViewport(0, 0, width, height);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glFinish();
    });

    double phase = 0;
    for (auto _ : state)
    {
        ZelGlContext_perform([&](ZelGlContext) {
            glUniform1f(phaseLocation, GLfloat(phase += 0.1));
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            glFinish();
        });
    }

    ZelGlContext_perform([&](ZelGlContext context) {
        ZelBench::deleteQuad(vertexArray, buffer);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
        glDeleteProgram(program);
        // The shader module tracks which program is current on the context.
        ZelShader_resetContext(context);
    });
    state.counters["pixels/s"] = benchmark::Counter(double(width) * height, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_ImageRenderer_render)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareGl_draw)->Unit(benchmark::kMillisecond)->UseRealTime();
