// One parameter step of the calibration application end to end, beside the bare GL work it
// comes down to:
//   - the step: Shift+X (or X) through the key detector and the top composition: the editor's
//     new value, the rebuilt declaration line, the assembled source, the shader-image node's
//     compile, link and 1920 x 1080 rendering, the parameter line and the save gate, the
//     control window's layer list;
//   - the bare work: the same source, expanded as the node expands it (not timed), compiled,
//     linked and drawn at 1920 x 1080 into one framebuffer on the same context, sampling the
//     same test pattern as the node (the first calibration image, as the composition hands it on).
// The step's counter node_ms is the shader-image node's share of it (from the node's execution
// telemetry); the rest is the composition's own work and its hand-overs between threads.
// Every step gives a source not seen before (x walks from one end of its range to the other,
// and z moves one step at each end), so no compiled program is reused; every iteration waits
// for the GPU. The keyboard is the tests' fake; the two window classes are the tests' fakes
// (tests/composition/GraphicsFakes.h), and so is the screen reader, which gives a 1920 x 1080
// secondary screen with or without a display; every other class is the program's own.
//
// Beside them, the application itself on the test command's X server (run this program under
// tools/with-xserver.sh; without that server these two are skipped):
//   - key to frame: Shift+X or X typed into the control window of a running `domecalib` until
//     the projector window shows the new warped image (read back from the screen);
//   - start to frame: `domecalib` started in a fresh working folder until the projector window
//     first shows a warped image, with Mesa's shader cache off and with it filled by an earlier
//     start.
#include <benchmark/benchmark.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/ZelBenchGl.h"
#include "bench/ZelBenchRun.h"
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

/// The classes that open windows, faked in the composition-only benchmarks.
constexpr const char *windowClasses[] = {"zel.image.render.window2", "zel.layer.render.window2"};

bool haveContext()
{
    // Every compile is measured as it is: Mesa keeps no compiled shaders between runs.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    return ZelBench::haveContext();
}

/// The test pattern as the composition hands it to the shader-image node: the first calibration
/// image, fetched and turned by 0 degrees (one retained image, made once). The bare work samples
/// the same texture, so both compile the same sampling code and read the same texels.
ZelImage patternImage()
{
    static ZelImage pattern = [] {
        ZelText url = ZelText_make(ZEL_RESOURCES_PATH "/calibrationimages/01-polar-grid.png");
        ZelText_retain(url);
        ZelImage fetched = nullptr, rotated = nullptr;
        zel_image_fetch__nodeEvent(url, &fetched);
        ZelImage_retain(fetched);
        zel_image_rotate_Context *rotate = zel_image_rotate__nodeInstanceInit();
        ZelRetain(rotate);
        zel_image_rotate__nodeInstanceEvent(&rotate, fetched, 0, false, &rotated);
        ZelImage_retain(rotated);
        zel_image_rotate__nodeInstanceFini(&rotate);
        ZelRelease(rotate);
        ZelImage_release(fetched);
        ZelText_release(url);
        return rotated;
    }();
    return pattern;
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
    // No windows: they would wait on a main thread that runs the benchmark instead.
    for (const char *window : windowClasses)
        GraphicsFakes::useFake(window, true);
    GraphicsFakes::useFake("zel.screen.get", true);  // a 1920 x 1080 secondary screen, with or without X
    GraphicsFakes::useFake("zel.image.make.shadertoy2", !render);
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
        const bool down = stepX && walk.direction < 0;
        CompositionFakes::press(stepX ? x : z, down ? ZelModifierKey_None : ZelModifierKey_Shift);
        events.waitFor(++expected);
        ZelBench::finish();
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
    for (const char *window : windowClasses)
        GraphicsFakes::useFake(window, false);
    ZelNodeClass_override("zel.keyboard.button2", nullptr);
    ZelUrl_setWorkingDirectory(nullptr);
    std::filesystem::remove_all(folder);
}

/// The bare work of one step on this process's context: a source not seen before, expanded as
/// the shader-image node expands it, compiled, linked and drawn at 1920 x 1080 into one
/// framebuffer, sampling the test pattern, waiting for the GPU. With `nodeVertexStage` the node's
/// vertex stage (shadertoy.vs, with its three matrices) is used, else a bare pass-through.
class BareStep
{
public:
    explicit BareStep(bool nodeVertexStage)
        : nodeVertexStage(nodeVertexStage),
          vertex(nodeVertexStage
                     ? ZelGlShader_expandIncludes("#include \"shadertoy.vs\"", ZelShaderFile::Vertex, nullptr)
                     : "#version 330 compatibility\nin vec4 position;\nvoid main() { gl_Position = position; }\n"),
          pattern(patternImage())
    {
        ZelGlContext_perform([&](ZelGlContext) {
            glGenTextures(1, &texture);
            glBindTexture(GL_TEXTURE_2D, texture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
            glBindTexture(GL_TEXTURE_2D, 0);
            glGenFramebuffers(1, &framebuffer);
            ZelBench::makeQuad(vertexArray, buffer);
            glBindVertexArray(0);
        });
    }
    ~BareStep()
    {
        ZelGlContext_perform([&](ZelGlContext context) {
            ZelBench::deleteQuad(vertexArray, buffer);
            glDeleteFramebuffers(1, &framebuffer);
            glDeleteTextures(1, &texture);
            ZelShader_resetContext(context);
        });
    }
    BareStep(const BareStep &) = delete;
    BareStep &operator=(const BareStep &) = delete;

    bool usable() const { return pattern != nullptr; }

    /// The next step's fragment source, expanded (not part of the bare work).
    std::string nextFragment()
    {
        walk.next();
        parameters.projectorX = -10 + 0.02 * walk.x;
        parameters.projectorZ = -10 + 0.02 * walk.z;
        std::string source = ZelWarpShader_applicationSource(parameters);
        ZelShadertoy_rewriteSource(source);
        return ZelGlShader_expandIncludes(
            ("#include \"shadertoy-prefix.glsl\"\n#include \"ashima-math.glsl\"\n#include \"ashima-matrix.glsl\"\n"
             "#line 0\n" +
             source + "\n#include \"shadertoy-suffix.glsl\"")
                .c_str(),
            ZelShaderFile::Fragment, nullptr);
    }

    /// The bare work for `fragment`.
    void run(const std::string &fragment)
    {
        ZelGlContext_perform([&](ZelGlContext) {
            GLuint program = ZelBench::linkProgram(vertex.c_str(), fragment.c_str());
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
            glViewport(0, 0, width, height);
            glBindVertexArray(vertexArray);
            glUseProgram(program);
            glUniform3f(glGetUniformLocation(program, "iResolution"), width, height, 1);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, pattern->glTextureName);
            glUniform1i(glGetUniformLocation(program, "iChannel0"), 0);
            if (nodeVertexStage)
            {
                static const GLfloat identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
                for (const char *matrix : {"projectionMatrix", "cameraMatrixInverse", "modelviewMatrix"})
                    glUniformMatrix4fv(glGetUniformLocation(program, matrix), 1, GL_FALSE, identity);
            }
            glClear(GL_COLOR_BUFFER_BIT);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            glFinish();
            glBindTexture(GL_TEXTURE_2D, 0);
            glUseProgram(0);
            glBindVertexArray(0);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteProgram(program);
        });
    }

private:
    const bool nodeVertexStage;
    const std::string vertex;
    ZelImage pattern;
    GLuint framebuffer = 0, texture = 0, vertexArray = 0, buffer = 0;
    ZelWarpShaderParameters parameters;
    Walk walk;
};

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
    ZelImage pattern = patternImage();
    if (!pattern)
    {
        state.SkipWithError("no test pattern");
        return;
    }
    // Between events the bare step (with the node's vertex stage) is timed once, so that the
    // ratio compares the two at the same moments of a shared machine.
    BareStep bare(true);
    using Clock = std::chrono::steady_clock;
    auto milliseconds = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    double nodeMs = 0, bareMs = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        text = sourceText();
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        zel_image_make_shadertoy2__nodeInstanceEvent(&instance, text, true, 0, pattern, nullptr, nullptr, nullptr,
                                                     width, height, ZelImageColorDepth_8, ZelPoint2d{0, 0}, false,
                                                     false, false, &image);
        ZelBench::finish();
        nodeMs += milliseconds(Clock::now() - start);
        state.PauseTiming();
        ZelImage_release(image);
        image = nullptr;
        ZelText_release(text);
        const std::string fragment = bare.nextFragment();
        const Clock::time_point t = Clock::now();
        bare.run(fragment);
        bareMs += milliseconds(Clock::now() - t);
        state.ResumeTiming();
    }
    if (state.iterations() > 0 && bareMs > 0)
    {
        state.counters["bare_ms"] = bareMs / double(state.iterations());
        state.counters["ratio"] = nodeMs / bareMs;
    }
    zel_image_make_shadertoy2__nodeInstanceFini(&instance);
    ZelRelease(instance);
}

/// The bare work; with the argument 1, with the shader-image node's own vertex stage in place of
/// the bare one (its matrices set to the identity, as the image renderer sets them): what that
/// stage adds to every compile, link and rendering.
void BM_BareCompileLinkRender(benchmark::State &state)
{
    if (!haveContext())
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    BareStep bare(state.range(0) == 1);
    if (!bare.usable())
    {
        state.SkipWithError("no test pattern");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        const std::string fragment = bare.nextFragment();
        state.ResumeTiming();
        bare.run(fragment);
    }
}

/// A window's frame on the shared context while the shader-image node takes new sources on
/// another thread, as the control window's frame during a step: a perform block that clears an
/// 800 x 800 framebuffer and waits for the GPU. Arg 0: nothing else runs (the bare frame);
/// 1: the node renders as it does (aside, without the perform lock); 2: the node's whole event
/// inside a perform block, as every render ran before it went aside.
void BM_WindowFrameWhileTheNodeCompiles(benchmark::State &state)
{
    if (!haveContext())
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const int64_t mode = state.range(0);
    GLuint framebuffer = 0, texture = 0;
    ZelGlContext_perform([&](ZelGlContext) {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 800, 800, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &framebuffer);
    });

    std::atomic<bool> stop{false};
    std::thread node;
    if (mode > 0)
        node = std::thread([&] {
            ZelWarpShaderParameters parameters;
            Walk walk;
            ZelText first = ZelText_make(ZelWarpShader_applicationSource(parameters).c_str());
            ZelText_retain(first);
            zel_image_make_shadertoy2_Instance *instance = zel_image_make_shadertoy2__nodeInstanceInit(first);
            ZelRetain(instance);
            ZelText_release(first);
            while (!stop.load())
            {
                walk.next();
                parameters.projectorX = -10 + 0.02 * walk.x;
                parameters.projectorZ = -10 + 0.02 * walk.z;
                ZelText text = ZelText_make(ZelWarpShader_applicationSource(parameters).c_str());
                ZelText_retain(text);
                ZelImage image = nullptr;
                auto event = [&] {
                    zel_image_make_shadertoy2__nodeInstanceEvent(&instance, text, true, 0, nullptr, nullptr, nullptr,
                                                                 nullptr, width, height, ZelImageColorDepth_8,
                                                                 ZelPoint2d{0, 0}, false, false, false, &image);
                };
                if (mode == 2)
                    ZelGlContext_perform([&](ZelGlContext) { event(); });
                else
                    event();
                ZelImage_release(image);
                ZelText_release(text);
            }
            zel_image_make_shadertoy2__nodeInstanceFini(&instance);
            ZelRelease(instance);
        });

    for (auto _ : state)
    {
        ZelGlContext_perform([&](ZelGlContext) {
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
            glViewport(0, 0, 800, 800);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glFinish();
        });
        // A frame every 5 ms, so the node's work and the frames overlap as at a display's pace.
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        state.ResumeTiming();
    }
    stop = true;
    if (node.joinable())
        node.join();
    ZelGlContext_perform([&](ZelGlContext) {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
    });
}

// The application on the test server.

#ifdef ZEL_DOMECALIB_PATH
extern "C" char **environ;

/// The middle band of the projector window (the secondary screen at (1024, 0)), as the screen
/// shows it. Read through shared memory where the server offers it: reading every 2 ms through
/// the connection would keep the X server and a core busy that the application needs.
class ProjectorBand
{
public:
    ProjectorBand() : display(XOpenDisplay(nullptr))
    {
        if (!display || !XShmQueryExtension(display))
            return;
        Screen *screen = DefaultScreenOfDisplay(display);
        image = XShmCreateImage(display, DefaultVisualOfScreen(screen), unsigned(DefaultDepthOfScreen(screen)),
                                ZPixmap, nullptr, &segment, bandWidth, bandHeight);
        if (!image)
            return;
        segment.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
        segment.shmaddr = image->data = segment.shmid >= 0 ? static_cast<char *>(shmat(segment.shmid, nullptr, 0))
                                                          : reinterpret_cast<char *>(-1);
        segment.readOnly = False;
        if (segment.shmaddr == reinterpret_cast<char *>(-1) || !XShmAttach(display, &segment))
        {
            if (segment.shmaddr != reinterpret_cast<char *>(-1))
                shmdt(segment.shmaddr);
            image->data = nullptr;
            XDestroyImage(image);
            image = nullptr;
        }
        else
            XSync(display, False);
        if (segment.shmid >= 0)
            shmctl(segment.shmid, IPC_RMID, nullptr);  // gone once both sides have let go
    }
    ~ProjectorBand()
    {
        if (image)
        {
            XShmDetach(display, &segment);
            XSync(display, False);
            shmdt(segment.shmaddr);
            image->data = nullptr;
            XDestroyImage(image);
        }
        if (display)
            XCloseDisplay(display);
    }
    bool usable() const
    {
        const char *shown = getenv("DISPLAY"), *testServer = getenv("ZEL_TEST_X_SERVER");
        return display && shown && testServer && !strcmp(shown, testServer);
    }
    std::string read()
    {
        if (image)
        {
            if (!XShmGetImage(display, DefaultRootWindow(display), image, 1024, 440, AllPlanes))
                return {};
            return std::string(image->data, size_t(image->bytes_per_line) * image->height);
        }
        XImage *read = XGetImage(display, DefaultRootWindow(display), 1024, 440, bandWidth, bandHeight, AllPlanes,
                                 ZPixmap);
        if (!read)
            return {};
        std::string pixels(read->data, size_t(read->bytes_per_line) * read->height);
        XDestroyImage(read);
        return pixels;
    }
    /// Whether the band holds a picture (more than a few lit pixels).
    static bool lit(const std::string &pixels)
    {
        size_t count = 0;
        for (size_t i = 0; i + 3 < pixels.size(); i += 4)
            count += (uint8_t(pixels[i]) | uint8_t(pixels[i + 1]) | uint8_t(pixels[i + 2])) > 32;
        return count > pixels.size() / 4 / 50;
    }

private:
    static constexpr unsigned bandWidth = 1920, bandHeight = 200;
    Display *display;
    XImage *image = nullptr;
    XShmSegmentInfo segment{};
};

/// `domecalib` in a fresh working folder holding the shipped patterns and a 5 m dome preset as
/// its saved parameters.
class Application
{
public:
    /// Started with Mesa's shader cache off (every shader compiled, as at the first start after
    /// installing), or on and kept in `shaderCache`, as a user's later starts find it.
    explicit Application(const std::filesystem::path &shaderCache = {})
    {
        folder = std::filesystem::temp_directory_path() / ("zel-bench-application-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::filesystem::path resources = ZEL_RESOURCES_PATH;
        std::filesystem::copy(resources / "calibrationimages", folder / "calibrationimages");
        std::filesystem::copy(resources / "templates", folder / "templates");
        std::filesystem::copy_file(resources / "templates/dome5m-mirror30cm.data", folder / "parameters.data");
        std::vector<std::string> variables;
        for (char **v = environ; *v; ++v)
            if (strncmp(*v, "MESA_SHADER_CACHE_", 18) != 0)
                variables.emplace_back(*v);
        if (shaderCache.empty())
            variables.emplace_back("MESA_SHADER_CACHE_DISABLE=true");  // as for the bare work
        else
            variables.emplace_back("MESA_SHADER_CACHE_DIR=" + shaderCache.string());
        std::vector<char *> environment;
        for (std::string &v : variables)
            environment.push_back(v.data());
        environment.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        char *argv[] = {const_cast<char *>(ZEL_DOMECALIB_PATH), nullptr};
        if (posix_spawn(&pid, ZEL_DOMECALIB_PATH, &actions, nullptr, argv, environment.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Application()
    {
        if (pid > 0)
        {
            // A program that does not end within 10 s of SIGTERM is killed (and said so), so that
            // the benchmark never hangs on it.
            kill(pid, SIGTERM);
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (waitpid(pid, nullptr, WNOHANG) == 0)
            {
                if (std::chrono::steady_clock::now() > limit)
                {
                    fprintf(stderr, "domecalib did not end within 10 s of SIGTERM: killed\n");
                    kill(pid, SIGKILL);
                    waitpid(pid, nullptr, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        std::filesystem::remove_all(folder);
    }
    bool running() const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

    pid_t pid = -1;
    std::filesystem::path folder;
};

bool typeKeys(const char *command) { return system(command) == 0; }

/// Arg 0: Mesa's shader cache off, every shader compiled (the first start after installing);
/// 1: the cache on, in a folder of the benchmark's own that one untimed start fills first, as
/// every later start of a user finds it.
void BM_ApplicationStartToFirstWarpedFrame(benchmark::State &state)
{
    ProjectorBand band;
    if (!band.usable())
    {
        state.SkipWithError("not on the test X server (run under tools/with-xserver.sh)");
        return;
    }
    std::filesystem::path shaderCache;
    if (state.range(0) == 1)
        shaderCache = std::filesystem::temp_directory_path() / ("zel-bench-shader-cache-" + std::to_string(getpid()));
    auto waitForFrame = [&](Application &app) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!ProjectorBand::lit(band.read()) && std::chrono::steady_clock::now() < deadline && app.running())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return ProjectorBand::lit(band.read());
    };
    auto waitForWindowsGone = [&] {
        const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (ProjectorBand::lit(band.read()) && std::chrono::steady_clock::now() < gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !ProjectorBand::lit(band.read());
    };
    if (!shaderCache.empty())
    {
        std::filesystem::remove_all(shaderCache);
        bool filled = false;
        {
            Application app(shaderCache);
            filled = waitForFrame(app);
            std::this_thread::sleep_for(std::chrono::seconds(1));  // the later start-up shaders too
        }
        if (!filled || !waitForWindowsGone())
        {
            state.SkipWithError("the start that fills the shader cache showed no warped frame");
            std::filesystem::remove_all(shaderCache);
            return;
        }
    }
    double slowestMs = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<Application> app = std::make_unique<Application>(shaderCache);
        if (!waitForFrame(*app))
        {
            // The run ends here: once skipped, its timers must not be paused or resumed again.
            app.reset();
            state.SkipWithError("no warped frame came");
            break;
        }
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        slowestMs = std::max(slowestMs, took.count());
        state.PauseTiming();
        app.reset();
        // The windows are gone before the next start.
        if (!waitForWindowsGone())
        {
            state.SkipWithError("the projector window stayed after the program ended");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["slowest_ms"] = slowestMs;  // the aim holds for every start, not on average
    if (!shaderCache.empty())
        std::filesystem::remove_all(shaderCache);
}

void BM_ApplicationKeyToWarpedFrame(benchmark::State &state)
{
    ProjectorBand band;
    if (!band.usable())
    {
        state.SkipWithError("not on the test X server (run under tools/with-xserver.sh)");
        return;
    }
    // Between steps, while the application is idle, the bare step (with the node's vertex stage)
    // and xdotool's own share are timed once each, so that the ratio compares the three at the
    // same moments of a shared machine.
    std::unique_ptr<BareStep> bare;
    if (haveContext())
        bare = std::make_unique<BareStep>(true);
    Application app;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ProjectorBand::lit(band.read()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::seconds(1));  // every start-up event has passed
    if (!typeKeys("xdotool windowfocus --sync $(xdotool search --name '^Parameter control$' | head -1)"))
    {
        state.SkipWithError("no control window");
        return;
    }
    using Clock = std::chrono::steady_clock;
    auto milliseconds = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    double keyMs = 0, bareMs = 0, xdotoolMs = 0;
    // Each press raises one more parameter, so that every frame comes from a source not
    // compiled before.
    static const char *const presses[] = {"xdotool key shift+x", "xdotool key shift+z", "xdotool key shift+a",
                                          "xdotool key shift+f", "xdotool key shift+r"};
    size_t press = 0;
    for (auto _ : state)
    {
        const std::string before = band.read();
        const Clock::time_point start = Clock::now();
        typeKeys(presses[press++ % std::size(presses)]);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Read every 2 ms: reading back without a pause keeps the X server and a core busy
        // that the application needs.
        while (band.read() == before && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        keyMs += milliseconds(Clock::now() - start);
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the frame has settled
        Clock::time_point t = Clock::now();
        typeKeys("xdotool key shift");  // a modifier alone changes nothing
        xdotoolMs += milliseconds(Clock::now() - t);
        if (bare && bare->usable())
        {
            const std::string fragment = bare->nextFragment();
            t = Clock::now();
            bare->run(fragment);
            bareMs += milliseconds(Clock::now() - t);
        }
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    if (n > 0 && bareMs > 0)
    {
        state.counters["bare_ms"] = bareMs / n;
        state.counters["xdotool_ms"] = xdotoolMs / n;
        state.counters["ratio"] = (keyMs - xdotoolMs) / bareMs;  // key to frame without xdotool, over bare
    }
}

/// What the key itself costs the measurement above: xdotool started, connected and its key typed
/// (Shift alone, which the application ignores), with no frame to wait for.
void BM_XdotoolKeyAlone(benchmark::State &state)
{
    ProjectorBand band;
    if (!band.usable())
    {
        state.SkipWithError("not on the test X server (run under tools/with-xserver.sh)");
        return;
    }
    for (auto _ : state)
        typeKeys("xdotool key shift");
}
#endif

}  // namespace

BENCHMARK(BM_ParameterStepEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParameterStepWithoutRendering)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShaderImageNodeNewSource)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareCompileLinkRender)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WindowFrameWhileTheNodeCompiles)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef ZEL_DOMECALIB_PATH
BENCHMARK(BM_ApplicationKeyToWarpedFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(ZelBench::iterations(40));
BENCHMARK(BM_ApplicationStartToFirstWarpedFrame)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(ZelBench::iterations(5));
BENCHMARK(BM_XdotoolKeyAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(ZelBench::iterations(40));
#endif
