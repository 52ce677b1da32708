// One parameter step of the calibration application end to end, beside the bare GL work it
// comes down to:
//   - the step: Shift+X (or X) through the key detector and the top composition: the editor's
//     new value, the rebuilt declaration line, the assembled source, the shader-image node's
//     compile, link and 1920 x 1080 rendering, the parameter line and the save gate, the
//     control window's layer list;
//   - the bare work: the same source, expanded as the node expands it (not timed), compiled,
//     linked and drawn at 1920 x 1080 into one framebuffer on the same context.
// The step's counter node_ms is the shader-image node's share of it (from the node's execution
// telemetry); the rest is the composition's own work and its hand-overs between threads.
// Every step gives a source not seen before (x walks from one end of its range to the other,
// and z moves one step at each end), so no compiled program is reused; every iteration waits
// for the GPU. The keyboard is the tests' fake; the windows, the classes the program does not
// hold yet and the screen reader are the tests' fakes (tests/composition/GraphicsFakes.h), the
// screen reader giving a 1920 x 1080 secondary screen with or without a display; every other
// class is the program's own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "framework/gl/ZelGlContext.h"
#include "framework/gl/ZelGlShaderCache.h"
#include "node/zel.image/zel.image.h"
#include "tests/composition/CompositionFakes.h"
#include "tests/composition/GraphicsFakes.h"
#include "tests/support/ZelWarpShaderTestSupport.h"
#include "type/ZelUrl.h"

extern "C" {
void zelSetup(void);
void zelCleanup(void);
void zelInstanceInit(void);
void zelInstanceFini(void);
void zelInstanceTriggerStart(void *);
void zelInstanceTriggerStop(void *);
}

namespace {

constexpr unsigned width = 1920, height = 1080;

bool haveContext()
{
    // Every compile is measured as it is: Mesa keeps no compiled shaders between runs.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    ZelGlContext_setPlatform(ZelGlContext_PlatformSurfaceless);
    return ZelGlContext_getPlatform() != ZelGlContext_PlatformAutomatic;
}

/// Counts the top composition's finished events, and times the shader-image node's runs.
class TopEvents : public ZelTelemetrySink
{
public:
    void nodeExecutionStarted(const char *composition, const char *node) override
    {
        if (!strcmp(composition, "Top") && !strcmp(node, "MakeImageWithShadertoy"))
            nodeStart = std::chrono::steady_clock::now();
    }
    void nodeExecutionFinished(const char *composition, const char *node) override
    {
        if (!strcmp(composition, "Top") && !strcmp(node, "MakeImageWithShadertoy"))
            nodeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - nodeStart).count();
    }
    void eventFinished(const char *composition, uint64_t) override
    {
        if (strcmp(composition, "Top") != 0)
            return;
        std::lock_guard<std::mutex> lock(mutex);
        ++finished;
        changed.notify_all();
    }
    /// Waits until `count` events and every control-window update they caused have finished.
    void waitFor(uint64_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] {
            return finished >= count + uint64_t(GraphicsFakes::stage().controlUpdates.load());
        });
    }

    /// The shader-image node's time (it runs once in every event, never in two at once).
    double nodeSeconds = 0;

private:
    std::chrono::steady_clock::time_point nodeStart;
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t finished = 0;
};

/// The steps of x from -10 to 10 and back, z stepping at each end: (keys, x, z) of step k.
struct Walk
{
    int x = 0;  // in steps of 0.02 from -10
    int z = 500;
    int direction = 1;
    /// The next step: true for Shift+X or X, false for Shift+Z.
    bool next()
    {
        if ((direction > 0 && x == 1000) || (direction < 0 && x == 0))
        {
            direction = -direction;
            ++z;
            return false;
        }
        x += direction;
        return true;
    }
};

void runSteps(benchmark::State &state, bool render);

void BM_ParameterStepEndToEnd(benchmark::State &state)
{
    runSteps(state, true);
}

/// The same steps with a shader-image node that only notes its source (GraphicsFakes.h): what
/// the composition itself takes.
void BM_ParameterStepWithoutRendering(benchmark::State &state)
{
    runSteps(state, false);
}

void runSteps(benchmark::State &state, bool render)
{
    if (!haveContext())
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    char made[] = "/tmp/zel-bench-step-XXXXXX";
    if (!mkdtemp(made))
    {
        state.SkipWithError("no working folder");
        return;
    }
    const std::string folder = made;
    // Every parameter complete from the start; x and z where the last run left them, so that a
    // repeated run (another repetition) meets no source twice.
    static Walk walk;
    char parameters[160];
    snprintf(parameters, sizeof parameters,
             "%.3f %.3f 0.000 1 0.000 1.000 5.000 0.000 0 1 1.000 -0.200 0.300 -10.000 10.000",
             -10 + 0.02 * walk.x, -10 + 0.02 * walk.z);
    std::ofstream(folder + "/parameters.data") << parameters;
    ZelUrl_setWorkingDirectory(folder.c_str());
    ZelNodeClass_override("zel.keyboard.button2", &CompositionFakes::buttonClass);
    GraphicsFakes::useFakesWhereMissing(true);
    GraphicsFakes::useFake("zel.screen.get", true);  // a 1920 x 1080 secondary screen, with or without X
    GraphicsFakes::useFake("zel.image.make.shadertoy2", !render);
    // The windows are the fakes even now that the program has its own: the real ones open on
    // the main thread, which this program keeps waiting for the events and never runs.
    GraphicsFakes::useFake("zel.image.render.window2", true);
    GraphicsFakes::useFake("zel.layer.render.window2", true);
    GraphicsFakes::stage().displays = 2;
    GraphicsFakes::stage().controlUpdates = 0;

    TopEvents events;
    auto *runtime = new ZelRuntimeState;
    runtime->setTelemetrySink(&events);
    ZelCompositionEntryPoints entry;
    entry.setup = zelSetup;
    entry.cleanup = zelCleanup;
    entry.instanceInit = zelInstanceInit;
    entry.instanceFini = zelInstanceFini;
    entry.instanceTriggerStart = zelInstanceTriggerStart;
    entry.instanceTriggerStop = zelInstanceTriggerStop;
    runtime->setCompositionEntryPoints(entry);
    zelRuntimeState = runtime;
    runtime->startComposition();
    uint64_t expected = 25;  // the start-up triggers and the projector window's first update
    events.waitFor(expected);

    const ZelKey x = CompositionFakes::key("X"), z = CompositionFakes::key("Z");
    events.nodeSeconds = 0;
    for (auto _ : state)
    {
        const bool stepX = walk.next();
        CompositionFakes::press(stepX ? x : z, stepX && walk.direction < 0 ? ZelModifierKey_None : ZelModifierKey_Shift);
        events.waitFor(++expected);
        ZelGlContext_perform([](ZelGlContext) { glFinish(); });
    }

    // The shader-image node's own share of a step, in milliseconds.
    state.counters["node_ms"] = benchmark::Counter(1000 * events.nodeSeconds, benchmark::Counter::kAvgIterations);
    runtime->stopCompositionAsOrderedByComposition();
    while (!runtime->isStopped())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    runtime->fini();
    delete runtime;
    zelRuntimeState = nullptr;
    GraphicsFakes::useFake("zel.screen.get", false);
    GraphicsFakes::useFake("zel.image.make.shadertoy2", false);
    GraphicsFakes::useFake("zel.image.render.window2", false);
    GraphicsFakes::useFake("zel.layer.render.window2", false);
    GraphicsFakes::useFakesWhereMissing(false);
    ZelNodeClass_override("zel.keyboard.button2", nullptr);
    ZelUrl_setWorkingDirectory(nullptr);
    std::filesystem::remove_all(folder);
}

/// The shader-image node alone, given each step's new source: its own rewriting and expansion of
/// the source, its compile and link, and its rendering.
void BM_ShaderImageNodeNewSource(benchmark::State &state)
{
    if (!haveContext())
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    ZelWarpShaderParameters parameters;
    static Walk walk;
    auto sourceText = [&] {
        walk.next();
        parameters.projectorX = -10 + 0.02 * walk.x;
        parameters.projectorZ = -10 + 0.02 * walk.z;
        ZelText text = ZelText_make(ZelWarpShader_applicationSource(parameters).c_str());
        ZelText_retain(text);
        return text;
    };
    ZelText text = sourceText();
    zel_image_make_shadertoy2_Instance *instance = zel_image_make_shadertoy2__nodeInstanceInit(text);
    ZelRetain(instance);
    ZelText_release(text);
    ZelImage image = nullptr;
    for (auto _ : state)
    {
        state.PauseTiming();
        text = sourceText();
        state.ResumeTiming();
        zel_image_make_shadertoy2__nodeInstanceEvent(&instance, text, true, 0, nullptr, nullptr, nullptr, nullptr,
                                                     width, height, ZelImageColorDepth_8, ZelPoint2d{0, 0}, false,
                                                     false, false, &image);
        ZelGlContext_perform([](ZelGlContext) { glFinish(); });
        ZelImage_release(image);
        image = nullptr;
        ZelText_release(text);
    }
    zel_image_make_shadertoy2__nodeInstanceFini(&instance);
    ZelRelease(instance);
}

GLuint compile(GLenum type, const char *source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

void BM_BareCompileLinkRender(benchmark::State &state)
{
    if (!haveContext())
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const char *vertex = "#version 330 compatibility\nin vec4 position;\nvoid main() { gl_Position = position; }\n";
    GLuint framebuffer = 0, texture = 0, vertexArray = 0, buffer = 0;
    ZelGlContext_perform([&](ZelGlContext) {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        const GLfloat quad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glViewport(0, 0, width, height);
    });

    ZelWarpShaderParameters parameters;
    static Walk walk;
    for (auto _ : state)
    {
        // The same source as the step's, expanded as the shader-image node expands it.
        state.PauseTiming();
        walk.next();
        parameters.projectorX = -10 + 0.02 * walk.x;
        parameters.projectorZ = -10 + 0.02 * walk.z;
        std::string source = ZelWarpShader_applicationSource(parameters);
        ZelShadertoy_rewriteSource(source);
        const std::string fragment = ZelGlShader_expandIncludes(
            ("#include \"shadertoy-prefix.glsl\"\n#include \"ashima-math.glsl\"\n#include \"ashima-matrix.glsl\"\n"
             "#line 0\n" +
             source + "\n#include \"shadertoy-suffix.glsl\"")
                .c_str(),
            ZelShaderFile::Fragment, nullptr);
        state.ResumeTiming();

        ZelGlContext_perform([&](ZelGlContext) {
            GLuint vs = compile(GL_VERTEX_SHADER, vertex), fs = compile(GL_FRAGMENT_SHADER, fragment.c_str());
            GLuint program = glCreateProgram();
            glAttachShader(program, vs);
            glAttachShader(program, fs);
            glBindAttribLocation(program, 0, "position");
            glLinkProgram(program);
            glDeleteShader(vs);
            glDeleteShader(fs);
            glUseProgram(program);
            glUniform3f(glGetUniformLocation(program, "iResolution"), width, height, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            glFinish();
            glUseProgram(0);
            glDeleteProgram(program);
        });
    }

    ZelGlContext_perform([&](ZelGlContext context) {
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteBuffers(1, &buffer);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
        ZelShader_resetContext(context);
    });
}

}  // namespace

BENCHMARK(BM_ParameterStepEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParameterStepWithoutRendering)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShaderImageNodeNewSource)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareCompileLinkRender)->Unit(benchmark::kMillisecond)->UseRealTime();
