// A 1920 × 1080 image sent in its interprocess form and read back as an image (drawn into a
// shared surface, its pixels copied into the surface's shared memory, the form read into a new
// texture), beside the bare GL work of moving the same pixels through memory (read the texture
// into a buffer, upload the buffer into another texture). Both wait for the GPU each time.
#include <json-c/json.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench/ZelBenchGl.h"
#include "framework/gl/ZelGlContext.h"
#include "library/ZelImageRenderer.h"
#include "type/ZelImage.h"

namespace {

using ZelBench::finish;
using ZelBench::haveContext;

constexpr unsigned width = 1920, height = 1080;

ZelImage makeImage()
{
    auto *pixels = static_cast<uint8_t *>(malloc(size_t(width) * height * 4));
    for (size_t i = 0; i < size_t(width) * height * 4; ++i)
        pixels[i] = uint8_t(i * 7);
    ZelImage image = ZelImage_makeFromBuffer(pixels, GL_BGRA, width, height, ZelImageColorDepth_8,
                                             [](void *b) { free(b); });
    ZelImage_retain(image);
    return image;
}

void BM_InterprocessForm_writeAndRead(benchmark::State &state)
{
    if (!haveContext())
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    ZelImage image = makeImage();
    auto roundTrip = [&] {
        json_object *form = ZelImage_getInterprocessJson(image);
        ZelImage copy = ZelImage_makeFromJson(form);  // signals the surface: the pool reuses it
        finish();
        json_object_put(form);
        return copy;
    };
    ZelImage_release(roundTrip());  // the pool's first surface and the shaders are not measured
    for (auto _ : state)
    {
        ZelImage copy = roundTrip();
        if (!copy)
        {
            state.SkipWithError("the form couldn't be read");
            break;
        }
        ZelImage_release(copy);
    }
    ZelImage_release(image);
    state.counters["pixels/s"] =
        benchmark::Counter(double(width) * height, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Bare_readBackAndUpload(benchmark::State &state)
{
    if (!haveContext())
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    ZelImage image = makeImage();
    std::vector<uint8_t> buffer(size_t(width) * height * 4);
    GLuint target = 0;
    ZelGlContext_perform([&](ZelGlContext) {
        glCreateTextures(GL_TEXTURE_2D, 1, &target);
        glTextureStorage2D(target, 1, GL_RGBA8, width, height);
    });
    for (auto _ : state)
    {
        ZelGlContext_perform([&](ZelGlContext) {
            glGetTextureImage(image->glTextureName, 0, GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(buffer.size()),
                              buffer.data());
            glTextureSubImage2D(target, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, buffer.data());
            glFinish();
        });
    }
    ZelGlContext_perform([&](ZelGlContext) { glDeleteTextures(1, &target); });
    ZelImage_release(image);
    state.counters["pixels/s"] =
        benchmark::Counter(double(width) * height, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_InterprocessForm_writeAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bare_readBackAndUpload)->Unit(benchmark::kMillisecond);
