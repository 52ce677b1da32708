// One frame of a graphics window's drawing layer at 1920 x 1080 (the draw callback hands back a
// pooled shared surface, the layer waits for the owner's GL work, blits the surface into the
// window's EGL surface and hands the frame to the X server, through shared memory where the
// server allows it), beside the same blit and an EGL swap with bare EGL/GL calls on a window of
// the same size. Their ratio is the layer's cost against the plain swap. Runs only on the test
// command's X server (tools/with-xserver.sh ./build/bench/bench_graphics_layer); elsewhere both
// are skipped.
#include <benchmark/benchmark.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_EGL
#include <GLFW/glfw3native.h>

#include <cstdlib>
#include <cstring>

#include "framework/app/ZelApp.h"
#include "framework/gl/ZelGlContext.h"
#include "framework/gl/ZelIoSurfacePool.h"
#include "framework/window/ZelWindowSystem.h"
#include "library/ZelGraphicsWindow.h"

namespace {

constexpr uint16_t width = 1920, height = 1080;

bool haveWindows()
{
    // Only on the test command's X server: the benchmark puts a window full screen.
    const char *display = getenv("DISPLAY"), *testServer = getenv("ZEL_TEST_X_SERVER");
    if (!display || !testServer || strcmp(display, testServer) != 0)
        return false;
    ZelWindowSystem_install();
    ZelApp_init(true);  // the benchmark runs on the main thread
    return ZelWindowSystem_isAvailable() && ZelWindowSystem_getScreens().size() >= 2;
}

/// The surface the owner draws: filled once; the pool hands the same one back every frame.
ZelIoSurfaceHolder ownerDraw(void *)
{
    ZelIoSurfaceHolder surface = nullptr;
    ZelGlContext_perform([&](ZelGlContext context) {
        GLuint texture = 0;
        surface = ZelIoSurfacePool_use(context, width, height, &texture);
    });
    return surface;
}

void fillOnce()
{
    ZelGlContext_perform([](ZelGlContext context) {
        GLuint texture = 0;
        ZelIoSurfaceHolder surface = ZelIoSurfacePool_use(context, width, height, &texture);
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, texture, 0);
        glClearColor(0.2f, 0.4f, 0.6f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        ZelIoSurfacePool_disuse(surface, false);
    });
}

void BM_GraphicsLayer_frame(benchmark::State &state)
{
    if (!haveWindows())
    {
        state.SkipWithError("not on the test X server with two screens");
        return;
    }
    fillOnce();
    ZelGraphicsWindow *window = ZelGraphicsWindow::make(nullptr, nullptr, nullptr, ownerDraw, nullptr);
    if (!window)
    {
        state.SkipWithError("no window");
        return;
    }
    window->orderFront();
    window->setFullScreen(true, ZelWindowSystem_getScreens()[1]);
    window->layer()->display();  // the first frame sets the blit up
    for (auto _ : state)
        window->layer()->display();
    window->close();
    delete window;
    state.counters["frames/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GraphicsLayer_frame)->Unit(benchmark::kMillisecond)->UseRealTime();

const char *const vertexSource =
    "#version 120\nattribute vec2 position; void main() { gl_Position = vec4(position.x, position.y, 0., 1.); }";
const char *const fragmentSource =
    "#version 120\nuniform sampler2DRect t; uniform vec2 textureOrigin; void main() { gl_FragColor = "
    "texture2DRect(t, gl_FragCoord.xy - textureOrigin); }";

GLuint compile(GLenum type, const char *source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

void BM_BareEgl_blitAndSwap(benchmark::State &state)
{
    if (!haveWindows())
    {
        state.SkipWithError("not on the test X server with two screens");
        return;
    }
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
    ZelGlContext_applyWindowHints(nullptr);
    GLFWwindow *window = glfwCreateWindow(width, height, "bare", nullptr,
                                          static_cast<GLFWwindow *>(ZelGlContext_getShareRootWindow()));
    glfwDefaultWindowHints();
    if (!window)
    {
        state.SkipWithError("no window");
        return;
    }
    glfwSetWindowPos(window, 1024, 0);
    EGLDisplay display = glfwGetEGLDisplay();
    EGLSurface surface = glfwGetEGLSurface(window);
    EGLContext context = glfwGetEGLContext(window);
    eglMakeCurrent(display, surface, surface, context);
    eglSwapInterval(display, 0);

    std::vector<uint8_t> pixels(size_t(width) * height * 4, 128);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    glTexStorage2D(GL_TEXTURE_RECTANGLE, 1, GL_RGBA8, width, height);
    glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    GLuint vertexArray = 0, buffer = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const GLfloat triangle[] = {-1, -1, 3, -1, -1, 3};
    glBufferData(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STATIC_DRAW);
    GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, vertexSource));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, fragmentSource));
    glLinkProgram(program);
    glUseProgram(program);
    GLint position = glGetAttribLocation(program, "position");
    glVertexAttribPointer(GLuint(position), 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    glEnableVertexAttribArray(GLuint(position));
    glUniform1i(glGetUniformLocation(program, "t"), 0);
    glUniform2f(glGetUniformLocation(program, "textureOrigin"), 0, 0);
    glViewport(0, 0, width, height);

    for (auto _ : state)
    {
        glBindTexture(GL_TEXTURE_RECTANGLE, texture);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        eglSwapBuffers(display, surface);
    }
    glDeleteTextures(1, &texture);
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    glfwDestroyWindow(window);
    state.counters["frames/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BareEgl_blitAndSwap)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
