// The control window's frame: 25 text-sized images with alpha, drawn at their real pixel size into
// an 800 × 800 shared surface with 4× multisampling by the scene renderer, beside the same quads
// drawn with bare GL calls (one program, one vertex array, a multisampled framebuffer resolved
// into a texture) on the same context. Both wait for the GPU (glFinish) each time, so the times
// compare whole frames; their ratio is the renderer's overhead. The GL work runs on the
// surfaceless platform, as the tests do.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/ZelBenchGl.h"
#include "framework/gl/ZelGlContext.h"
#include "framework/gl/ZelGlPool.h"
#include "library/ZelSceneRenderer.h"
#include "type/ZelSceneObject.h"
#include "type/list/ZelList_ZelSceneObject.h"

namespace {

using ZelBench::finish;
using ZelBench::haveContext;

// Side of the square surface in pixels. It is also the projection size and the divisor that places
// each layer.
constexpr unsigned viewport = 800;
constexpr int layerCount = 25, samples = 4;

/// One line of the control window: a premultiplied image the size of a line of text, at its
/// place in the window.
struct Layer
{
    ZelImage image;
    float x, y;  ///< centre, Zel coordinates
};

// Builds 25 BGRA images with alpha. Each is retained here, so callers must pass the vector to
// releaseLayers afterwards.
std::vector<Layer> makeLayers()
{
    std::vector<Layer> layers;
    for (int i = 0; i < layerCount; ++i)
    {
        // The width works out to 180 + 34 × (i mod 13): 180 for layer 0, 588 for layer 12, and 180
        // again for layer 13. Every layer is 26 pixels high.
        const uint64_t width = 180 + 17 * uint64_t(i % 13) * 20 / 10, height = 26;
        // Four bytes per pixel. The buffer is handed to the image below together with a callback
        // that frees it.
        auto *pixels = static_cast<uint8_t *>(malloc(width * height * 4));
        for (uint64_t p = 0; p < width * height; ++p)
        {
            // A pixel is transparent only when (column/3 + row/2 + i) is a multiple of 4. On row 0
            // of layer 0, columns 0–2 get alpha 0 and columns 3–5 get 255.
            uint8_t a = ((p % width) / 3 + (p / width) / 2 + i) % 4 ? 255 : 0;  // glyph-like stripes
            uint8_t *bgra = pixels + p * 4;
            // Colour is 0.9 × alpha, so it never exceeds alpha, as premultiplied pixels require.
            bgra[0] = bgra[1] = bgra[2] = uint8_t(a * 0.9);
            bgra[3] = a;
        }
        ZelImage image = ZelImage_makeFromBuffer(pixels, GL_BGRA, width, height, ZelImageColorDepth_8,
                                                 [](void *buffer) { free(buffer); });
        ZelImage_retain(image);
        layers.push_back({image, -0.9f + float(width) / viewport, 0.92f - 0.075f * float(i)});
    }
    return layers;
}

void releaseLayers(std::vector<Layer> &layers)
{
    for (Layer &layer : layers)
        ZelImage_release(layer.image);
}

// Builds a group of 25 image objects, renders one untimed frame, then times render plus GPU wait
// per iteration.
void BM_SceneRenderer_controlWindowFrame(benchmark::State &state)
{
    if (!haveContext())
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    std::vector<Layer> layers = makeLayers();
    ZelList_ZelSceneObject children = ZelListCreate_ZelSceneObject();
    for (const Layer &layer : layers)
    {
        ZelSceneObject object = ZelSceneObject_makeImage(layer.image, ZelPoint3d{layer.x, layer.y, 0},
                                                         ZelPoint3d{0, 0, 0}, 0.5, 0, 1);
        // Draws each image at its pixel size rather than at a size taken from the scene transform.
        ZelSceneObject_setRealSize(object, true);
        ZelListAppendValue_ZelSceneObject(children, object);
    }
    ZelSceneObject scene = ZelSceneObject_makeGroup(children, ZelTransform_makeIdentity());
    ZelSceneObject_retain(scene);
    ZelSceneRenderer renderer = ZelSceneRenderer_make(1);
    ZelRetain(renderer);
    // The projection must match the 800 × 800 surface that the layer positions assume.
    ZelSceneRenderer_regenerateProjectionMatrix(renderer, viewport, viewport);
    ZelSceneRenderer_setRootSceneObject(renderer, scene);
    // One frame before timing: compiling, adopting the tree and the pools' first surfaces are not
    // what is measured.
    ZelIoSurfacePool_disuse(
        ZelSceneRenderer_renderToIOSurface(renderer, ZelImageColorDepth_8, ZelMultisample_4, false), false);
    // Waits so the warm-up's GPU work cannot spill into the first timed iteration.
    finish();

    for (auto _ : state)
    {
        ZelIoSurfaceHolder surface =
            ZelSceneRenderer_renderToIOSurface(renderer, ZelImageColorDepth_8, ZelMultisample_4, false);
        // The wait sits inside the timed region, so each measurement covers the GPU's work for the
        // frame and not just the command submission.
        finish();
        if (!surface)
        {
            state.SkipWithError("the render failed");
            // The loop must end after SkipWithError. Otherwise the next iteration would run on a
            // renderer that has already failed.
            break;
        }
        // Hands the surface back to the pool, so the next frame can reuse it instead of allocating
        // a new one.
        ZelIoSurfacePool_disuse(surface, false);
    }
    ZelRelease(renderer);
    ZelSceneObject_release(scene);
    releaseLayers(layers);
}

const char *const vertexSource = "#version 120\n"
                                 "uniform mat4 modelviewMatrix;\n"
                                 "attribute vec3 position;\n"
                                 "attribute vec2 textureCoordinate;\n"
                                 "varying vec2 fragmentTextureCoordinate;\n"
                                 "void main()\n"
                                 "{\n"
                                 "    fragmentTextureCoordinate = textureCoordinate;\n"
                                 "    gl_Position = modelviewMatrix * vec4(position, 1.);\n"
                                 "}\n";

// Samples the texture and scales all four channels by alpha, which keeps premultiplied input
// premultiplied.
const char *const fragmentSource = "#version 120\n"
                                   "uniform sampler2D texture;\n"
                                   "uniform float alpha;\n"
                                   "varying vec2 fragmentTextureCoordinate;\n"
                                   "void main() { gl_FragColor = texture2D(texture, fragmentTextureCoordinate) * alpha; }\n";

// The same 25 quads with the same matrices, blending and 4× resolve, but through one program and
// one vertex array set up before timing.
void BM_BareGl_controlWindowFrame(benchmark::State &state)
{
    if (!haveContext())
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    std::vector<Layer> layers = makeLayers();
    std::vector<std::vector<float>> matrices;
    for (const Layer &layer : layers)
    {
        float matrix[16];
        // Matrices come from the same billboard routine, built once from each image's pixel size
        // and the layer centre, so both benchmarks place the quads identically.
        ZelTransform_getBillboardMatrix(int64_t(layer.image->pixelsWide), int64_t(layer.image->pixelsHigh), 1, false,
                                        layer.x, layer.y, viewport, viewport, 1, ZelPoint2d{-0.5f, -0.5f}, matrix);
        matrices.emplace_back(matrix, matrix + 16);
    }
    GLuint program = 0, vertexArray = 0, buffers[2] = {}, framebuffers[2] = {}, renderbuffer = 0, output = 0;
    GLint matrixLocation = -1;
    ZelGlContext_perform([&](ZelGlContext) {
        program = ZelBench::linkProgram(vertexSource, fragmentSource);
        glUseProgram(program);
        glUniform1i(glGetUniformLocation(program, "texture"), 0);
        glUniform1f(glGetUniformLocation(program, "alpha"), 1);
        matrixLocation = glGetUniformLocation(program, "modelviewMatrix");

        // Twelve floats hold the four corner positions (x, y, z), and eight more hold their
        // texture coordinates. The two blocks are stored one after the other, not interleaved.
        const GLfloat quad[20] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, -0.5f, 0.5f, 0, 0.5f, 0.5f, 0,
                                  0,     0,     1, 0,    0,     1, 1,     1};
        // Two triangles, (2, 0, 1) and (1, 3, 2), cover the quad.
        const GLuint elements[6] = {2, 0, 1, 1, 3, 2};
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glGenBuffers(2, buffers);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        glEnableVertexAttribArray(1);
        // The texture coordinates start 48 bytes in, after the 12 position floats of 4 bytes each.
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 8, reinterpret_cast<const void *>(48));
        // Bound while the vertex array is bound, so the element buffer becomes part of that vertex
        // array's state.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof elements, elements, GL_STATIC_DRAW);
        glBindVertexArray(0);

        glGenRenderbuffers(1, &renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        // The multisampled colour storage that the quads are drawn into. A blit resolves it into
        // the texture below.
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, viewport, viewport);
        glGenTextures(1, &output);
        glBindTexture(GL_TEXTURE_2D, output);
        // The resolve target. It has no initial data because every frame overwrites it with the
        // blit.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, viewport, viewport, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(2, framebuffers);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[1]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, output, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Finishes the setup on the GPU before any timing starts.
        glFinish();
    });

    auto frame = [&] {
        ZelGlContext_perform([&](ZelGlContext) {
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
            glViewport(0, 0, viewport, viewport);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            glEnable(GL_BLEND);
            // Premultiplied "over" for both colour and alpha: source plus destination scaled by
            // one minus source alpha.
            glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glUseProgram(program);
            glBindVertexArray(vertexArray);
            glActiveTexture(GL_TEXTURE0);
            for (size_t i = 0; i < layers.size(); ++i)
            {
                glBindTexture(GL_TEXTURE_2D, layers[i].image->glTextureName);
                glUniformMatrix4fv(matrixLocation, 1, GL_FALSE, matrices[i].data());
                glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
            }
            glBindVertexArray(0);
            glDisable(GL_BLEND);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
            // The resolve step: the same-sized blit from the multisampled framebuffer into the
            // texture's framebuffer.
            glBlitFramebuffer(0, 0, viewport, viewport, 0, 0, viewport, viewport, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            // Waits inside the frame so the bare version is timed the same way as the renderer's.
            glFinish();
        });
    };
    // One untimed frame, matching the renderer benchmark's warm-up.
    frame();
    for (auto _ : state)
        frame();

    ZelGlContext_perform([&](ZelGlContext context) {
        glDeleteFramebuffers(2, framebuffers);
        glDeleteRenderbuffers(1, &renderbuffer);
        glDeleteTextures(1, &output);
        glDeleteBuffers(2, buffers);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteProgram(program);
        glBindTexture(GL_TEXTURE_2D, 0);
        // The shader module tracks which program is current on the context.
        ZelShader_resetContext(context);
    });
    releaseLayers(layers);
}

}  // namespace

// Wall-clock time is used because the frames spend much of their time waiting in glFinish, which
// CPU time would not count.
BENCHMARK(BM_SceneRenderer_controlWindowFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareGl_controlWindowFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
