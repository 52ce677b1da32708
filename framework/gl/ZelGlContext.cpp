/*
 * Gives the process one perform context on EGL, made lazily. On X11 it shares with a hidden GLFW
 * window; otherwise it uses Mesa's surfaceless display. One recursive lock serialises GL work
 * across every context. Blocks run through ZelGlContext_performF with the perform context current,
 * drain work queued by ZelGlContext_performSoon before and after, and end with a fence recorded
 * per context. A block on an aside context first waits for the other contexts' fences and ends
 * with glFinish. Per-thread depth counters let nested blocks run inline on the context already
 * current. Pixel formats are attribute maps read back by describe and turned into GLFW hints.
 */
#include "framework/gl/ZelGlContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_EGL
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "floor/ZelModule.h"
#include "framework/gl/ZelGlPool.h"

ZEL_MODULE(ZelGlContext,
           "{\"title\":\"ZelGlContext\",\"description\":\"Shared OpenGL contexts on EGL.\",\"version\":\"1.0.0\"}")

struct _ZelGlContext
{
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    bool aside = false;  // one of the contexts set aside (ZelGlContext_performAside)
    std::vector<std::function<void()>> pending;  // an aside context's: run at its next block (asideMutex)
    // Set once by readFacts, the first time the context is made current through this code.
    bool factsRead = false;
    bool isCore = false;
    int maxSamples = 0;
    int maxDrawableSize = 0;
    std::string renderer;
};

struct _ZelGlPixelFormat
{
    // Attribute number to value; an attribute never set reads back as 0.
    std::map<int, int> values;
};

namespace {

/// A fence of the perform context, deleted with the last holder (who has a context current).
struct Fence
{
    // NULL when glFenceSync failed; the destructor then deletes nothing, and otherwise calls
    // glDeleteSync, which needs a context of the share group current on the destroying thread.
    GLsync sync = nullptr;
    explicit Fence(GLsync s) : sync(s) {}
    ~Fence()
    {
        if (sync)
            glDeleteSync(sync);
    }
    Fence(const Fence &) = delete;
    Fence &operator=(const Fence &) = delete;
};

/// At most this many contexts are set aside; work asking for one more runs on the perform context.
/// One: a program's machine code is made per context at its first draw there, so a shader drawn
/// again (at a new size, with a new input image) is drawn at once only on the context it was drawn
/// on before.
constexpr int maximumAsideContexts = 1;

struct State
{
    std::mutex initMutex;
    std::atomic<bool> initialized{false};
    // ok means something only once initialized is true; requested holds what
    // ZelGlContext_setPlatform chose, and platform holds what initialisation ended with.
    bool ok = false;
    ZelGlContext_Platform requested = ZelGlContext_PlatformAutomatic;
    ZelGlContext_Platform platform = ZelGlContext_PlatformAutomatic;
    // Runs the GLFW calls of the X11 set-up; without a runner they run on the initialising thread.
    ZelGlContext_MainThreadRunner mainThreadRunner = nullptr;

    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    bool surfaceless = false;  // contexts may be current without a surface
    GLFWwindow *root = nullptr;
    // The perform context lives inside the never-destroyed state, so its address stays fixed for
    // the process.
    _ZelGlContext perform;

    // The GL lock: whoever issues GL commands on any context of the process holds it (the driver
    // is not safe for two contexts issuing commands at once). Recursive: blocks nest, and a window
    // frame holding it may perform.
    std::recursive_mutex glMutex;

    std::mutex pendingMutex;
    // Work from ZelGlContext_performSoon that could not take the GL lock; the next perform block
    // runs it.
    std::vector<std::function<void()>> pending;

    std::mutex wrappersMutex;
    std::map<EGLContext, _ZelGlContext *> wrappers;  // other contexts seen current; kept for the process

    // Contexts set aside for work that must not wait for the perform lock; kept for the process.
    std::mutex asideMutex;
    std::vector<_ZelGlContext *> asideFree;
    // Aside contexts made or being made; asideFailed stops all further attempts after the first
    // failure.
    int asideMade = 0;
    bool asideFailed = false;

    // Every perform block and window frame ends with a fence of its context, so that another
    // context can wait for what that one was given before (ZelGlContext_awaitPerformed).
    std::mutex fenceMutex;
    // Only the latest fence of each context is kept; the one it replaces is freed.
    std::map<EGLContext, std::shared_ptr<Fence>> lastFences;
};

State &state()
{
    static State *s = new State;  // never destroyed: blocks may run during static teardown
    return *s;
}

// Above zero while this thread is inside a block; nested calls then run inline on `performing`
// without taking the lock again.
thread_local int performDepth = 0;
thread_local int glLockDepth = 0;  // holds of the GL lock by this thread
thread_local _ZelGlContext *performing = nullptr;  // the context of the block running on this thread

void readFacts(_ZelGlContext *c)
{
    if (c->factsRead)
        return;
    c->factsRead = true;
    GLint profile = 0, major = 0, minor = 0, samples = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // GL_CONTEXT_PROFILE_MASK exists from GL 3.2 on: version 3.1 gives 31 and skips the query, 4.6
    // gives 46 and makes it.
    if (major * 10 + minor >= 32)
        glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    c->isCore = (profile & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
    glGetIntegerv(GL_MAX_SAMPLES, &samples);
    c->maxSamples = samples;
    GLint textureSize = 0, renderbufferSize = 0, viewport[2] = {};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &textureSize);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbufferSize);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    // The largest drawable side is the smallest of the texture, renderbuffer and both viewport
    // limits, never below 0: limits of 16384, 8192 and 16384 by 16384 give 8192.
    c->maxDrawableSize = std::max(0, std::min({textureSize, renderbufferSize, viewport[0], viewport[1]}));
    const GLubyte *renderer = glGetString(GL_RENDERER);
    c->renderer = renderer ? reinterpret_cast<const char *>(renderer) : "";
    // Clears any errors the queries raised, so they do not show up in a later error check.
    while (glGetError() != GL_NO_ERROR)
    {
    }
}

bool hasExtension(EGLDisplay display, const char *name)
{
    const char *extensions = eglQueryString(display, EGL_EXTENSIONS);
    if (!extensions)
        return false;
    size_t n = strlen(name);
    // Matches whole names only: a hit must start the list or follow a space, and end at a space or
    // the end, so a name that is a prefix of a longer extension does not count.
    for (const char *p = strstr(extensions, name); p; p = strstr(p + 1, name))
        if ((p == extensions || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0'))
            return true;
    return false;
}

EGLContext createCompatibilityContext(EGLDisplay display, EGLConfig config, EGLContext share)
{
    const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                 EGL_NONE};
    EGLContext context = eglCreateContext(display, config, share, attributes);
    // Retries without attributes when the driver rejects the compatibility profile, leaving the
    // profile to the driver's default.
    if (context == EGL_NO_CONTEXT)
        context = eglCreateContext(display, config, share, nullptr);
    return context;
}

/// A surface for the perform context: none where contexts may be current without one, else a
/// small pbuffer.
bool makePerformSurface(EGLDisplay display, EGLConfig config)
{
    State &s = state();
    s.config = config;
    // With surfaceless support the perform context needs no surface; the 1×1 pbuffer is the
    // fallback.
    s.surfaceless = hasExtension(display, "EGL_KHR_surfaceless_context");
    if (s.surfaceless)
        return true;
    const EGLint attributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    s.perform.surface = eglCreatePbufferSurface(display, config, attributes);
    if (s.perform.surface == EGL_NO_SURFACE)
    {
        ZelLogHere("Error: couldn't make a surface for the GL context (EGL error 0x%x).", eglGetError());
        return false;
    }
    return true;
}

bool initSurfaceless()
{
    State &s = state();
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay)
    {
        ZelLogHere("Error: EGL has no eglGetPlatformDisplayEXT.");
        return false;
    }
    // Mesa's surfaceless platform needs no window system, so this path works with no DISPLAY at
    // all.
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
    {
        ZelLogHere("Error: couldn't open the surfaceless EGL display (EGL error 0x%x).", eglGetError());
        return false;
    }
    // eglBindAPI is per thread; OpenGL rather than OpenGL ES must be bound before contexts are
    // made.
    eglBindAPI(EGL_OPENGL_API);
    const EGLint withDepth[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                EGL_RED_SIZE,     8,               EGL_GREEN_SIZE,      8,
                                EGL_BLUE_SIZE,    8,               EGL_ALPHA_SIZE,      8,
                                EGL_DEPTH_SIZE,   24,              EGL_NONE};
    const EGLint plain[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // Tries 8-bit RGBA with a 24-bit depth buffer on pbuffers first, then any OpenGL-renderable
    // configuration.
    if (!eglChooseConfig(display, withDepth, &config, 1, &count) || count < 1)
        if (!eglChooseConfig(display, plain, &config, 1, &count) || count < 1)
        {
            ZelLogHere("Error: the surfaceless EGL display has no OpenGL configuration.");
            eglTerminate(display);
            return false;
        }
    EGLContext context = createCompatibilityContext(display, config, EGL_NO_CONTEXT);
    if (context == EGL_NO_CONTEXT)
    {
        ZelLogHere("Error: couldn't make an OpenGL context (EGL error 0x%x).", eglGetError());
        eglTerminate(display);
        return false;
    }
    s.display = display;
    s.perform.display = display;
    s.perform.context = context;
    if (!makePerformSurface(display, config))
    {
        eglDestroyContext(display, context);
        eglTerminate(display);
        // Resets the perform fields, so a failed attempt leaves no half-made context behind.
        s.perform = _ZelGlContext();
        s.display = EGL_NO_DISPLAY;
        return false;
    }
    return true;
}

bool displayCanBeOpened()
{
    const char *name = getenv("DISPLAY");
    // An unset or empty DISPLAY, or one that does not open, sends automatic selection to the
    // surfaceless platform.
    if (!name || !*name)
        return false;
    Display *display = XOpenDisplay(name);
    if (!display)
        return false;
    XCloseDisplay(display);
    return true;
}

void runOnMainThread(void (*function)(void *), void *context)
{
    State &s = state();
    if (s.mainThreadRunner)
        s.mainThreadRunner(function, context);
    else
        function(context);
}

void logGlfwError(int code, const char *description)
{
    ZelLogHere("Error: GLFW error 0x%x: %s", code, description ? description : "");
}

bool initX11()
{
    State &s = state();
    // Filled on the main thread and read right after runOnMainThread returns; NULL means glfwInit
    // or the window failed.
    struct RootMaking
    {
        GLFWwindow *root = nullptr;
    } making;
    runOnMainThread(
        [](void *context) {
            auto *m = static_cast<RootMaking *>(context);
            glfwSetErrorCallback(logGlfwError);
            if (!glfwInit())
                return;
            glfwDefaultWindowHints();
            glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
            glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
            // With a NULL pixel format the hints give 8-bit RGBA, no depth, stencil or samples,
            // and a double buffer, through EGL.
            ZelGlContext_applyWindowHints(nullptr);
            m->root = glfwCreateWindow(16, 16, "ZelGlShareRoot", nullptr, nullptr);
            // Hints are reset, so later windows do not inherit the hidden, unfocused state.
            glfwDefaultWindowHints();
        },
        &making);
    if (!making.root)
    {
        ZelLogHere("Error: couldn't make the hidden share-root window.");
        return false;
    }
    EGLDisplay display = glfwGetEGLDisplay();
    EGLContext rootContext = glfwGetEGLContext(making.root);
    EGLint configId = 0, count = 0;
    EGLConfig config = nullptr;
    eglBindAPI(EGL_OPENGL_API);
    // The root's configuration is looked up by its id, so the perform context is made with the
    // same one.
    eglQueryContext(display, rootContext, EGL_CONFIG_ID, &configId);
    const EGLint byId[] = {EGL_CONFIG_ID, configId, EGL_NONE};
    if (!eglChooseConfig(display, byId, &config, 1, &count) || count < 1)
    {
        ZelLogHere("Error: couldn't find the share root's EGL configuration.");
        runOnMainThread([](void *w) { glfwDestroyWindow(static_cast<GLFWwindow *>(w)); }, making.root);
        return false;
    }
    // Shares with the root's context, which puts the perform context in the root's share group.
    EGLContext context = createCompatibilityContext(display, config, rootContext);
    if (context == EGL_NO_CONTEXT)
    {
        ZelLogHere("Error: couldn't make an OpenGL context sharing with the root (EGL error 0x%x).", eglGetError());
        runOnMainThread([](void *w) { glfwDestroyWindow(static_cast<GLFWwindow *>(w)); }, making.root);
        return false;
    }
    s.display = display;
    s.root = making.root;
    s.perform.display = display;
    s.perform.context = context;
    if (!makePerformSurface(display, config))
    {
        eglDestroyContext(display, context);
        runOnMainThread([](void *w) { glfwDestroyWindow(static_cast<GLFWwindow *>(w)); }, making.root);
        s.perform = _ZelGlContext();
        s.root = nullptr;
        s.display = EGL_NO_DISPLAY;
        return false;
    }
    return true;
}

ZelGlContext_Platform platformFromEnvironment()
{
    const char *value = getenv("ZEL_GL_PLATFORM");
    if (value && strcmp(value, "surfaceless") == 0)
        return ZelGlContext_PlatformSurfaceless;
    if (value && strcmp(value, "x11") == 0)
        return ZelGlContext_PlatformX11;
    return ZelGlContext_PlatformAutomatic;
}

bool ensureInitialized()
{
    State &s = state();
    // Double-checked: the acquire load pairs with the release store below, so a thread that sees
    // initialized also sees ok and platform.
    if (s.initialized.load(std::memory_order_acquire))
        return s.ok;
    std::lock_guard<std::mutex> lock(s.initMutex);
    if (s.initialized.load(std::memory_order_relaxed))
        return s.ok;
    // Order of choice: the platform asked for, then ZEL_GL_PLATFORM, then X11 when a display
    // opens; a failed X11 set-up falls back to surfaceless, and a failed surfaceless set-up leaves
    // Automatic, which means no context.
    ZelGlContext_Platform platform = s.requested;
    if (platform == ZelGlContext_PlatformAutomatic)
        platform = platformFromEnvironment();
    if (platform == ZelGlContext_PlatformAutomatic)
        platform = displayCanBeOpened() ? ZelGlContext_PlatformX11 : ZelGlContext_PlatformSurfaceless;
    if (platform == ZelGlContext_PlatformX11 && !initX11())
    {
        ZelLogHere("Warning: falling back to the surfaceless GL platform.");
        platform = ZelGlContext_PlatformSurfaceless;
    }
    if (platform == ZelGlContext_PlatformSurfaceless && !initSurfaceless())
        platform = ZelGlContext_PlatformAutomatic;
    s.platform = platform;
    s.ok = platform != ZelGlContext_PlatformAutomatic;
    // Marked even on failure, so set-up is tried once per process.
    s.initialized.store(true, std::memory_order_release);
    return s.ok;
}

void drainPending()
{
    State &s = state();
    for (;;)
    {
        // Repeats until a swap finds nothing, picking up work that other threads queued while a
        // batch ran; the lock is not held while the work runs.
        std::vector<std::function<void()>> work;
        {
            std::lock_guard<std::mutex> lock(s.pendingMutex);
            work.swap(s.pending);
        }
        if (work.empty())
            return;
        for (auto &w : work)
            w();
    }
}

/// Makes a context current on this thread for a block and marks the thread as performing on it;
/// afterwards the context that was current before is current again.
class BlockScope
{
public:
    BlockScope(EGLDisplay display, _ZelGlContext *context) : display(display), previousPerforming(performing)
    {
        // The previous bindings are read after binding the OpenGL API, since EGL reports current
        // state per bound API.
        eglBindAPI(EGL_OPENGL_API);
        previousDisplay = eglGetCurrentDisplay();
        previousContext = eglGetCurrentContext();
        previousDraw = eglGetCurrentSurface(EGL_DRAW);
        previousRead = eglGetCurrentSurface(EGL_READ);
        current = eglMakeCurrent(display, context->surface, context->surface, context->context);
        // On failure nothing is marked, and the destructor restores nothing.
        if (!current)
            return;
        readFacts(context);
        ++performDepth;
        performing = context;
    }
    ~BlockScope()
    {
        if (!current)
            return;
        --performDepth;
        performing = previousPerforming;
        // Restores the thread's earlier context, or leaves none current on this display.
        if (previousContext != EGL_NO_CONTEXT)
            eglMakeCurrent(previousDisplay, previousDraw, previousRead, previousContext);
        else
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    BlockScope(const BlockScope &) = delete;
    BlockScope &operator=(const BlockScope &) = delete;

    bool current = false;

private:
    EGLDisplay display, previousDisplay = EGL_NO_DISPLAY;
    EGLContext previousContext = EGL_NO_CONTEXT;
    EGLSurface previousDraw = EGL_NO_SURFACE, previousRead = EGL_NO_SURFACE;
    _ZelGlContext *previousPerforming;
};

/// Ends the current context's work with a fence that other contexts wait for. The GL lock is
/// held.
void publishFence()
{
    State &s = state();
    EGLContext current = eglGetCurrentContext();
    if (current == EGL_NO_CONTEXT)
        return;
    auto fence = std::make_shared<Fence>(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
    // The flush sends the fence to the GPU, so another context's wait on it can end.
    glFlush();
    std::shared_ptr<Fence> previous;
    {
        std::lock_guard<std::mutex> lock(s.fenceMutex);
        // The replaced fence is moved out, so it is deleted outside fenceMutex.
        previous = std::move(s.lastFences[current]);
        s.lastFences[current] = std::move(fence);
    }
    // `previous` goes here, with a context of the group current.
}

/// Runs the function with the perform context current; the caller holds the perform lock.
void runLocked(void (*function)(void *, ZelGlContext), void *closure)
{
    State &s = state();
    BlockScope scope(s.display, &s.perform);
    if (!scope.current)
    {
        ZelLogHere("Error: couldn't make the GL context current (EGL error 0x%x).", eglGetError());
        return;
    }
    // Work queued for the perform context runs before and after the function, under the same lock
    // and current context.
    drainPending();
    function(closure, &s.perform);
    drainPending();
    // The fence comes last, so it covers everything the block and the drained work issued.
    publishFence();
}

/// A free aside context, made when fewer than the most exist; NULL when all are in use or none
/// can be made.
_ZelGlContext *takeAsideContext()
{
    State &s = state();
    {
        std::lock_guard<std::mutex> lock(s.asideMutex);
        if (!s.asideFree.empty())
        {
            _ZelGlContext *context = s.asideFree.back();
            s.asideFree.pop_back();
            return context;
        }
        // At most maximumAsideContexts exist; after one failure none is tried again, and callers
        // fall back to the perform context.
        if (s.asideFailed || s.asideMade >= maximumAsideContexts)
            return nullptr;
        // Counted under the lock before making the context, so two threads cannot both make the
        // last one allowed.
        ++s.asideMade;
    }
    auto *aside = new _ZelGlContext;
    aside->display = s.display;
    aside->aside = true;
    eglBindAPI(EGL_OPENGL_API);  // per thread: this one may not have made a context yet
    // Shares with the perform context, so objects made aside are visible in its share group.
    aside->context = createCompatibilityContext(s.display, s.config, s.perform.context);
    if (aside->context != EGL_NO_CONTEXT && !s.surfaceless)
    {
        const EGLint attributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        aside->surface = eglCreatePbufferSurface(s.display, s.config, attributes);
        if (aside->surface == EGL_NO_SURFACE)
        {
            eglDestroyContext(s.display, aside->context);
            aside->context = EGL_NO_CONTEXT;
        }
    }
    if (aside->context == EGL_NO_CONTEXT)
    {
        ZelLogHere("Warning: couldn't make a GL context beside the shared one (EGL error 0x%x); its work waits "
                   "for the shared one.",
                   eglGetError());
        delete aside;
        std::lock_guard<std::mutex> lock(s.asideMutex);
        // The reserved count is given back, and asideFailed blocks later attempts.
        --s.asideMade;
        s.asideFailed = true;
        return nullptr;
    }
    return aside;
}

void giveBackAsideContext(_ZelGlContext *aside)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.asideMutex);
    s.asideFree.push_back(aside);
}

/// Waits until the GPU has done what every other context was given up to the end of its last
/// block or frame. A context of the group is current and the GL lock held, so no other context
/// is in the middle of one.
void awaitOtherContexts()
{
    State &s = state();
    EGLContext current = eglGetCurrentContext();
    std::vector<std::shared_ptr<Fence>> fences;
    {
        std::lock_guard<std::mutex> lock(s.fenceMutex);
        for (auto &[context, fence] : s.lastFences)
            if (context != current && fence && fence->sync)
                fences.push_back(fence);
    }
    for (auto &fence : fences)
        for (;;)
        {
            // Waits in one-second steps (1000000000 ns) until the fence signals or the wait fails;
            // only a time-out repeats the wait.
            GLenum result = glClientWaitSync(fence->sync, 0, 1000000000);
            if (result != GL_TIMEOUT_EXPIRED)
                break;
        }
}

}  // namespace

bool ZelGlContext_setPlatform(ZelGlContext_Platform platform)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.initMutex);
    // After set-up only Automatic or the platform already in use is accepted, and nothing changes.
    if (s.initialized.load(std::memory_order_relaxed))
        return platform == ZelGlContext_PlatformAutomatic || platform == s.platform;
    s.requested = platform;
    return true;
}

ZelGlContext_Platform ZelGlContext_getPlatform(void)
{
    ensureInitialized();
    return state().platform;
}

bool ZelGlContext_isInitialized(void)
{
    return state().initialized.load(std::memory_order_acquire);
}

void ZelGlContext_setMainThreadRunner(ZelGlContext_MainThreadRunner runner)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.initMutex);
    s.mainThreadRunner = runner;
}

void ZelGlContext_performF(void (*function)(void *closure, ZelGlContext context), void *closure)
{
    State &s = state();
    // Nested inside a block on this thread, the function runs inline on the context already
    // current, without the lock.
    if (performDepth > 0)
    {
        function(closure, performing);
        return;
    }
    if (!ensureInitialized())
    {
        // Logged once per process; every later call returns silently.
        static std::once_flag logged;
        std::call_once(logged, [] { ZelLogHere("Error: no OpenGL context could be made; GL work is skipped."); });
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(s.glMutex);
    // glLockDepth lets ZelGlContext_awaitPerformed and ZelGlContext_endWindowWork tell that this
    // thread holds the GL lock.
    ++glLockDepth;
    runLocked(function, closure);
    --glLockDepth;
}

bool ZelGlContext_isPerforming(void)
{
    return performDepth > 0;
}

void ZelGlContext_performSoon(std::function<void()> work)
{
    State &s = state();
    if (performDepth > 0)
    {
        work();
        return;
    }
    // Runs at once only when the contexts exist and the GL lock is free; otherwise the work waits
    // in the pending list for the next perform block, and the caller never blocks.
    if (s.initialized.load(std::memory_order_acquire) && s.ok && s.glMutex.try_lock())
    {
        // adopt_lock takes over the hold that try_lock acquired, so it is released on return.
        std::lock_guard<std::recursive_mutex> lock(s.glMutex, std::adopt_lock);
        ++glLockDepth;
        // Adapts the std::function to runLocked's function-and-closure form; `work` outlives the
        // call.
        runLocked([](void *w, ZelGlContext) { (*static_cast<std::function<void()> *>(w))(); }, &work);
        --glLockDepth;
        return;
    }
    std::lock_guard<std::mutex> lock(s.pendingMutex);
    s.pending.push_back(std::move(work));
}

void ZelGlContext_performSoonOn(ZelGlContext context, std::function<void()> work)
{
    State &s = state();
    // NULL, the perform context and window contexts all go to performSoon; only aside contexts
    // keep a queue of their own.
    if (!context || !context->aside)
    {
        ZelGlContext_performSoon(std::move(work));
        return;
    }
    if (performDepth > 0 && performing == context)
    {
        work();
        return;
    }
    std::lock_guard<std::mutex> lock(s.asideMutex);
    // Runs at the start of that context's next aside block, after the wait for the other contexts.
    context->pending.push_back(std::move(work));
}

void ZelGlContext_performAsideF(void (*function)(void *closure, ZelGlContext context), void *closure)
{
    State &s = state();
    if (performDepth > 0)
    {
        function(closure, performing);
        return;
    }
    if (!ensureInitialized())
    {
        ZelGlContext_performF(function, closure);  // logs that there is no context
        return;
    }
    // When no aside context is free or can be made, the function runs on the perform context
    // instead, waiting for its lock.
    _ZelGlContext *aside = takeAsideContext();
    if (!aside)
    {
        ZelGlContext_performF(function, closure);
        return;
    }
    bool ran = false;
    {
        std::lock_guard<std::recursive_mutex> lock(s.glMutex);
        ++glLockDepth;
        BlockScope scope(s.display, aside);
        if (scope.current)
        {
            // Waits first, so the block sees everything the other contexts finished before it.
            awaitOtherContexts();
            std::vector<std::function<void()>> work;
            {
                std::lock_guard<std::mutex> pendingLock(s.asideMutex);
                work.swap(aside->pending);
            }
            for (auto &w : work)
                w();
            function(closure, aside);
            // Finished before any other context may use what the block made.
            glFinish();
            ran = true;
        }
        --glLockDepth;
    }
    // Given back whether or not it could be made current, so later work can try it again.
    giveBackAsideContext(aside);
    // ran stays false only when the aside context could not be made current; the function then
    // runs once on the perform context.
    if (!ran)
    {
        // It could not be made current: the work waits for the perform context instead.
        ZelLogHere("Error: couldn't make a GL context current (EGL error 0x%x).", eglGetError());
        ZelGlContext_performF(function, closure);
    }
}

void ZelGlContext_awaitPerformed(void)
{
    // Waits only when this thread holds the GL lock and has a context current, as
    // awaitOtherContexts requires.
    if (glLockDepth > 0 && eglGetCurrentContext() != EGL_NO_CONTEXT)
        awaitOtherContexts();
}

void ZelGlContext_lockGl(void)
{
    state().glMutex.lock();
    ++glLockDepth;
}

void ZelGlContext_unlockGl(void)
{
    // Must pair with ZelGlContext_lockGl on the same thread: the recursive mutex is owned per
    // thread, and glLockDepth is per thread.
    --glLockDepth;
    state().glMutex.unlock();
}

void ZelGlContext_endWindowWork(void)
{
    // A window frame's context gets its fence only while the thread holds the GL lock.
    if (glLockDepth > 0)
        publishFence();
}

bool ZelGlContext_isAside(ZelGlContext context)
{
    return context && context->aside;
}

ZelGlContext ZelGlContext_getCurrent(void)
{
    State &s = state();
    // Inside a block, the performing context is answered without asking EGL.
    if (performDepth > 0)
        return performing;
    eglBindAPI(EGL_OPENGL_API);
    EGLContext current = eglGetCurrentContext();
    if (current == EGL_NO_CONTEXT)
        return nullptr;
    std::lock_guard<std::mutex> lock(s.wrappersMutex);
    auto it = s.wrappers.find(current);
    if (it != s.wrappers.end())
        return it->second;
    // A context first seen current gets a wrapper kept for the process; its facts are read now,
    // while it is current.
    auto *wrapper = new _ZelGlContext;
    wrapper->display = eglGetCurrentDisplay();
    wrapper->context = current;
    wrapper->surface = eglGetCurrentSurface(EGL_DRAW);
    readFacts(wrapper);
    s.wrappers[current] = wrapper;
    return wrapper;
}

bool ZelGlContext_isOpenGL32Core(ZelGlContext context)
{
    return context && context->isCore;
}

int ZelGlContext_getMaximumSupportedMultisampling(ZelGlContext context)
{
    return context ? context->maxSamples : 0;
}

int ZelGlContext_getMaximumDrawableSize(ZelGlContext context)
{
    return context ? context->maxDrawableSize : 0;
}

const char *ZelGlContext_getRendererName(ZelGlContext context)
{
    return context ? context->renderer.c_str() : "";
}

void _VGL(ZelGlContext /*context*/, const char *file, int line, const char *func)
{
    // Reports at most 16 queued errors per check, so a context that keeps raising errors cannot
    // hold the caller here.
    for (int i = 0; i < 16; ++i)
    {
        GLenum error = glGetError();
        if (error == GL_NO_ERROR)
            return;
        char *name = ZelGl_stringForConstant(error);
        // Logged under this module's name, but with the caller's file, line and function.
        ZelLog(ZelLog_moduleName, file, line, func, "Error: OpenGL error %s (0x%x)", name, error);
        free(name);
    }
}

// Pixel formats.

namespace {

/// The attribute numbers that the platform's describe call knows.
bool isKnownAttribute(int attribute)
{
    static const int known[] = {1,  3,  5,  6,  7,  8,  11, 12, 13, 14, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61,
                                70, 71, 72, 73, 74, 75, 76, 77, 78, 80, 81, 83, 84, 90, 91, 96, 97, 99, 101, 128};
    for (int k : known)
        if (k == attribute)
            return true;
    return false;
}

void freePixelFormat(void *pixelFormat)
{
    delete static_cast<_ZelGlPixelFormat *>(pixelFormat);
}

}  // namespace

ZelGlPixelFormat ZelGlContext_makePlatformPixelFormat(bool hasDepthBuffer, bool isMultisampled, int displayMask)
{
    auto *pf = new _ZelGlPixelFormat;
    auto &v = pf->values;
    v[5] = 1;                             // double buffer
    v[8] = 24;                            // colour size
    v[11] = 8;                            // alpha size
    v[12] = hasDepthBuffer ? 24 : 0;      // depth size
    v[55] = isMultisampled ? 1 : 0;       // sample buffers
    v[56] = isMultisampled ? 4 : 0;       // samples
    v[59] = isMultisampled ? 1 : 0;       // multisample
    v[76] = 1;                            // backing store
    v[78] = 1;                            // safe for several threads
    v[80] = 1;                            // window
    v[84] = displayMask;                  // display mask
    v[96] = 1;                            // offline renderers allowed
    v[99] = 0x1000;                       // legacy (compatibility) profile
    v[101] = 1;                           // automatic graphics switching
    v[128] = 1;                           // one virtual screen
    // Handed to ZelRegister with freePixelFormat, which deletes it.
    ZelRegister(pf, freePixelFormat, "ZelGlPixelFormat");
    return pf;
}

int ZelGlPixelFormat_describe(ZelGlPixelFormat pixelFormat, int virtualScreen, int attribute, int *value)
{
    // Checks run in order: NULL format, unknown attribute, then any virtual screen other than 0; a
    // known attribute that is not set gives 0 with no error.
    if (!pixelFormat)
        return ZelGlError_badPixelFormat;
    if (!isKnownAttribute(attribute))
        return ZelGlError_badAttribute;
    if (virtualScreen != 0)
        return ZelGlError_badValue;
    auto it = pixelFormat->values.find(attribute);
    // value may be NULL, which only tests the attribute.
    if (value)
        *value = it == pixelFormat->values.end() ? 0 : it->second;
    return ZelGlError_none;
}

const char *ZelGl_errorString(int error)
{
    switch (error)
    {
    case ZelGlError_none:
        return "no error";
    case ZelGlError_badAttribute:
        return "invalid pixel format attribute";
    case ZelGlError_badPixelFormat:
        return "invalid pixel format";
    case ZelGlError_badContext:
        return "invalid context";
    case ZelGlError_badValue:
        return "invalid numerical value";
    case ZelGlError_badSurface:
        return "invalid surface";
    default:
        return "unknown error";
    }
}

void ZelGlContext_applyWindowHints(ZelGlPixelFormat pixelFormat)
{
    // Without a pixel format: no depth buffer, no multisampling, double buffered.
    int depth = 0, samples = 0, doubleBuffer = 1;
    if (pixelFormat)
    {
        // Attributes 12, 56 and 5 are the depth size, samples and double buffer that
        // ZelGlContext_makePlatformPixelFormat sets.
        ZelGlPixelFormat_describe(pixelFormat, 0, 12, &depth);
        ZelGlPixelFormat_describe(pixelFormat, 0, 56, &samples);
        ZelGlPixelFormat_describe(pixelFormat, 0, 5, &doubleBuffer);
    }
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
    // Window contexts are made through EGL, the same API as the perform context's.
    glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_EGL_CONTEXT_API);
    glfwWindowHint(GLFW_RED_BITS, 8);
    glfwWindowHint(GLFW_GREEN_BITS, 8);
    glfwWindowHint(GLFW_BLUE_BITS, 8);
    glfwWindowHint(GLFW_ALPHA_BITS, 8);
    glfwWindowHint(GLFW_DEPTH_BITS, depth);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    glfwWindowHint(GLFW_SAMPLES, samples);
    glfwWindowHint(GLFW_DOUBLEBUFFER, doubleBuffer ? GLFW_TRUE : GLFW_FALSE);
}

void *ZelGlContext_getShareRootWindow(void)
{
    // Forces set-up; the root is NULL on the surfaceless platform or when set-up failed.
    ensureInitialized();
    return state().root;
}
