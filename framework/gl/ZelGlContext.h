#pragma once
// Shared GL contexts. The process has one EGL display and one share group. GL work runs in
// `ZelGlContext_perform`, which makes the perform context (OpenGL compatibility profile) current
// on the calling thread behind the GL lock; a block may perform again (the nested call runs
// inline).
//
// The GL lock is one for the process: the driver (Mesa's llvmpipe) is not safe for two contexts
// issuing commands at once, so perform blocks, aside blocks and windows' frames all hold it while
// they issue GL. It is recursive per thread. A shared object changed in one context (a program's
// uniforms, a texture) is bound again in another before it is used there.
// Because every block runs on that one context, vertex arrays and framebuffers made in one call
// stay valid in later calls, whichever thread makes them.
//
// With an X display the share root is a hidden GLFW window (EGL context API): windows share
// their contexts with it (`ZelGlContext_getShareRootWindow`). Without one the EGL surfaceless
// platform is used, and nothing needs an X server.
//
// Work that only draws into textures of its own may run on an aside context
// (`ZelGlContext_performAside`), which keeps the machine code of the programs drawn there.
//
// Never wait, inside a perform block or while holding the GL lock, for another thread that
// performs (or for the main thread, whose window frames take the lock): it would wait for the
// lock that the waiting thread holds.
#include <cstdint>
#include <functional>
#include <type_traits>

#include "framework/gl/ZelGl.h"

/// Where the EGL display comes from.
enum ZelGlContext_Platform
{
    ZelGlContext_PlatformAutomatic = 0,    ///< X11 when a display can be opened, else surfaceless
    ZelGlContext_PlatformSurfaceless = 1,  ///< EGL_PLATFORM_SURFACELESS_MESA: no windows
    ZelGlContext_PlatformX11 = 2,          ///< X11 through GLFW, with a hidden share-root window
};

/// Chooses the platform before the first GL use. The environment variable ZEL_GL_PLATFORM
/// ("surfaceless" or "x11") is read when the choice is left automatic. Answers false (and
/// changes nothing) once the contexts exist on another platform.
bool ZelGlContext_setPlatform(ZelGlContext_Platform platform);

/// The platform in use, setting the contexts up when that has not happened yet. Answers
/// ZelGlContext_PlatformAutomatic when no context could be made at all.
ZelGlContext_Platform ZelGlContext_getPlatform(void);

/// Whether the contexts have been set up (without setting them up).
bool ZelGlContext_isInitialized(void);

/// Runs `function(context)` synchronously on the main thread (inline when already there).
typedef void (*ZelGlContext_MainThreadRunner)(void (*function)(void *), void *context);

/// The application shell installs its runner here: GLFW must be set up and its windows made on
/// the main thread. Until then (and in tests) such work runs inline on the calling thread.
void ZelGlContext_setMainThreadRunner(ZelGlContext_MainThreadRunner runner);

/// Runs `function(closure, context)` with the perform context current on this thread and
/// returns after it. The context that was current on the thread before is current again
/// afterwards. Nested calls on the same thread run inline. When no context could be made the
/// failure is logged and the function is not called.
void ZelGlContext_performF(void (*function)(void *closure, ZelGlContext context), void *closure);

/// `ZelGlContext_perform([&](ZelGlContext context) { ... })`: the block form.
template <class Block>
inline void ZelGlContext_perform(Block &&block)
{
    using B = std::remove_reference_t<Block>;
    ZelGlContext_performF([](void *closure, ZelGlContext context) { (*static_cast<B *>(closure))(context); },
                          const_cast<void *>(static_cast<const void *>(&block)));
}

/// Runs `function(closure, context)` on a context of the share group set aside for such work,
/// holding the GL lock; returns after it.
/// For work that keeps no vertex array or framebuffer between calls, or keeps its own per
/// context (`ZelGlContext_isAside`): textures, buffers, programs and syncs are shared, those are
/// not. Before the function runs, what earlier perform blocks gave the GPU is done; after it, the
/// GPU has done what the function gave it, so that any context may use what it made. Perform
/// calls inside it run inline on the aside context. Inside a perform block, and while every
/// aside context is in use, it is `ZelGlContext_performF`.
void ZelGlContext_performAsideF(void (*function)(void *closure, ZelGlContext context), void *closure);

/// `ZelGlContext_performAside([&](ZelGlContext context) { ... })`: the block form.
template <class Block>
inline void ZelGlContext_performAside(Block &&block)
{
    using B = std::remove_reference_t<Block>;
    ZelGlContext_performAsideF([](void *closure, ZelGlContext context) { (*static_cast<B *>(closure))(context); },
                               const_cast<void *>(static_cast<const void *>(&block)));
}

/// Holding the GL lock with a context current: waits until the GPU has done what every other
/// context was given up to the end of its last block or frame. The pools call it when they hand
/// out a texture or buffer again, which another context may have used until just now. Elsewhere
/// it does nothing.
void ZelGlContext_awaitPerformed(void);

/// Takes the GL lock on this thread (recursive) for work on a context of one's own, a window's:
/// make it current after this and make it not current before `ZelGlContext_unlockGl`.
void ZelGlContext_lockGl(void);

/// Gives back a hold of `ZelGlContext_lockGl`.
void ZelGlContext_unlockGl(void);

/// Holding the GL lock, with a window's context current: ends its work with a fence that other
/// contexts wait for before they reuse what it used.
void ZelGlContext_endWindowWork(void);

/// Whether `context` is one of the aside contexts.
bool ZelGlContext_isAside(ZelGlContext context);

/// Whether the calling thread is inside a perform block.
bool ZelGlContext_isPerforming(void);

/// The context current on this thread: the block's context inside a perform or aside block, a record for
/// another EGL context that is current (a window's), or NULL.
ZelGlContext ZelGlContext_getCurrent(void);

/// True for a 3.2 (or later) core-profile context. Ours are compatibility contexts.
bool ZelGlContext_isOpenGL32Core(ZelGlContext context);

/// The largest sample count the context supports (GL_MAX_SAMPLES); 0 for NULL.
int ZelGlContext_getMaximumSupportedMultisampling(ZelGlContext context);

/// The widest and tallest image the context can draw into or sample from: the least of
/// GL_MAX_TEXTURE_SIZE, GL_MAX_RENDERBUFFER_SIZE and GL_MAX_VIEWPORT_DIMS; 0 for NULL.
int ZelGlContext_getMaximumDrawableSize(ZelGlContext context);

/// The GL_RENDERER text of the context (valid for the process), or "" for NULL.
const char *ZelGlContext_getRendererName(ZelGlContext context);

/// Checks the GL error state of the current context and logs every pending error with the call
/// site given (the scene renderer's debug checks use it).
void _VGL(ZelGlContext context, const char *file, int line, const char *func);

// Pixel formats: what a window's context is made with, described with the attribute numbers of
// the platform's pixel-format API (kCGLPFA... values: 5 double buffer, 8 colour size, 12 depth
// size, 55 sample buffers, 56 samples, 84 display mask, 99 profile, ...).

typedef struct _ZelGlPixelFormat *ZelGlPixelFormat;

/// A new pixel format (a heap value, released with ZelRelease) for a window context:
/// double-buffered 8-bit RGBA, with a 24-bit depth buffer and 4 samples when asked for.
ZelGlPixelFormat ZelGlContext_makePlatformPixelFormat(bool hasDepthBuffer, bool isMultisampled, int displayMask);

/// Reads one attribute. Answers 0 (ZelGlError_none) and the value, or an error:
/// ZelGlError_badPixelFormat for NULL, ZelGlError_badAttribute for a number the platform does not
/// know, ZelGlError_badValue for a virtual screen other than 0.
int ZelGlPixelFormat_describe(ZelGlPixelFormat pixelFormat, int virtualScreen, int attribute, int *value);

enum
{
    ZelGlError_none = 0,
    ZelGlError_badAttribute = 10000,
    ZelGlError_badPixelFormat = 10002,
    ZelGlError_badContext = 10006,
    ZelGlError_badValue = 10008,
    ZelGlError_badSurface = 10013,
};

/// The text of an error number of the describe and surface calls (a constant string).
const char *ZelGl_errorString(int error);

/// Sets the GLFW window hints for a window that shares with the contexts here (client API
/// OpenGL, EGL context API, and the pixel format's depth, samples and double buffering; NULL:
/// the defaults). Call on the main thread right before glfwCreateWindow, passing
/// `ZelGlContext_getShareRootWindow()` as the window to share with.
void ZelGlContext_applyWindowHints(ZelGlPixelFormat pixelFormat);

/// The hidden GLFW window whose context is the share root (a GLFWwindow *), or NULL on the
/// surfaceless platform.
void *ZelGlContext_getShareRootWindow(void);

// Used inside the GL libraries.

/// Runs `work` with a context of the share group current: at once when this thread
/// performs or the GL lock is free, else at the next perform (so it never waits for the
/// lock). For work such as deleting textures that may be asked for outside perform blocks.
void ZelGlContext_performSoon(std::function<void()> work);

/// As ZelGlContext_performSoon, on that context: at once when this thread performs on it, else
/// at the start of its next block (an aside context's), or as ZelGlContext_performSoon for the
/// perform context and NULL. For deleting what only that context uses (its programs).
void ZelGlContext_performSoonOn(ZelGlContext context, std::function<void()> work);
