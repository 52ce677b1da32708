/*
 * Turns redraw requests into main-thread display passes and copies the owner's rendered surface
 * onto the window. draw and setNeedsDisplay may run on any thread and meet through the atomics
 * renderScheduled and displayPending. display runs on the main thread and waits while frame, on
 * the serial draw queue, builds the blit program once, releases the surface shown last, works out
 * the viewport, reports scale and size changes, asks the draw callback for a new surface and blits
 * it. close sets closed, which stops further displays, and drops the layer's retain on the display
 * refresh.
 */
#include "library/ZelGraphicsLayer.h"

#include <cmath>
#include <limits>

#include "floor/ZelModule.h"
#include "framework/app/ZelEventLoop.h"
#include "framework/gl/ZelGlPool.h"
#include "floor/log/ZelRuntimeLog.h"
#include "library/ZelGraphicsView.h"
#include "library/ZelGraphicsWindow.h"

ZEL_MODULE(ZelGraphicsLayer, "{\"title\":\"ZelGraphicsLayer\"}")

namespace {

// A pending request older than this many seconds counts as stale, so draw queues another display
// even though display has not yet reset renderScheduled.
constexpr double coalescingSeconds = 0.4;

const char *const vertexSource =
    "#version 120\nattribute vec2 position; void main() { gl_Position = vec4(position.x, position.y, 0., 1.); }";
// Rectangle textures take texel coordinates, so subtracting the viewport origin makes the
// viewport's bottom-left pixel read texel (0, 0).
const char *const fragmentSource =
    "#version 120\nuniform sampler2DRect t; uniform vec2 textureOrigin; void main() { gl_FragColor = "
    "texture2DRect(t, gl_FragCoord.xy - textureOrigin); }";

/// One triangle that covers the whole viewport.
const GLfloat triangle[] = {-1, -1, 3, -1, -1, 3};

// Logs the info log only when it holds more than its terminating null; a failed compile still
// returns the shader, and the link check in setUpContext reports the failure.
GLuint CompileShader(GLenum type, const char *source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length > 1)
    {
        std::string log(size_t(length), '\0');
        glGetShaderInfoLog(shader, length, nullptr, log.data());
        ZelLogHere("%s", log.c_str());
    }
    return shader;
}

}  // namespace

ZelGraphicsLayerViewport ZelGraphicsLayer_computeViewport(double W, double H, bool isFullScreen,
                                                          ZelWindowSize contentAspectRatio, bool windowedResizable,
                                                          ZelWindowSize windowedPixelSize)
{
    ZelGraphicsLayerViewport v{0, 0, int64_t(W), int64_t(H)};
    if (isFullScreen && !contentAspectRatio.isZero())
    {
        float a = float(contentAspectRatio.width / contentAspectRatio.height);
        float b = float(W / H);
        // Example: a 1920 x 1080 drawable with a 4:3 ratio gives a = 1.333 < b = 1.778, so the
        // frame takes the full height, width 1440 and x = 960 - 720 = 240; a 2.35:1 ratio gives a
        // > b, height 1920 / 2.35 = 817 (truncated) and y = 540 - 408 = 132, the halving being
        // integer division.
        if (a > b)
        {
            v.width = int64_t(W);
            v.height = int64_t(W / double(a));
            v.x = 0;
            v.y = int64_t(H / 2 - double(v.height / 2));
        }
        else
        {
            v.width = int64_t(H * double(a));
            v.height = int64_t(H);
            v.x = int64_t(W / 2 - double(v.width / 2));
            v.y = 0;
        }
    }
    // Runs after the aspect case, so for a non-resizable windowed style the windowed pixel size
    // replaces any letterbox, centred the same way; a windowed size larger than the drawable gives
    // negative offsets.
    if (isFullScreen && !windowedResizable)
    {
        v.width = int64_t(windowedPixelSize.width);
        v.height = int64_t(windowedPixelSize.height);
        v.x = int64_t(W / 2 - double(v.width / 2));
        v.y = int64_t(H / 2 - double(v.height / 2));
    }
    return v;
}

// The init callback runs before the display refresh exists, and renderScheduled starts at now, so
// draw requests in the layer's first 0.4 seconds are dropped.
std::shared_ptr<ZelGraphicsLayer> ZelGraphicsLayer::make(ZelGraphicsWindow *window, ZelGraphicsLayerInitCallback init,
                                                         ZelGraphicsLayerUpdateBackingCallback updateBacking,
                                                         float backingScaleFactor,
                                                         ZelGraphicsLayerResizeCallback resize,
                                                         ZelGraphicsLayerDrawCallback draw, void *userData)
{
    std::shared_ptr<ZelGraphicsLayer> layer(new ZelGraphicsLayer);
    layer->window = window;
    layer->initCallback = init;
    layer->updateBackingCallback = updateBacking;
    layer->resizeCallback = resize;
    layer->drawCallback = draw;
    layer->userData = userData;
    layer->drawQueue = zel_dispatch_queue_create("org.zel.ZelGraphicsLayer", ZelEventLoop_getDispatchInteractiveAttribute());
    layer->renderScheduled.store(ZelLogGetElapsedTime());
    layer->firstFrame = true;
    layer->contentsScale = backingScaleFactor;
    if (init)
        init(userData, backingScaleFactor);
    layer->displayRefresh = ZelDisplayRefresh_make(layer.get());
    ZelRetain(layer->displayRefresh);
    layer->lastProfileLoggedTime = ZelLogGetTime();
    return layer;
}

ZelGraphicsLayer::~ZelGraphicsLayer()
{
    if (displayRefresh)
        ZelRelease(displayRefresh);
    if (ioSurface)
    {
        ZelIoSurfacePool_signal(ZelIoSurfacePool_getIOSurfaceRef(ioSurface));
        ZelIoSurfacePool_disuse(ioSurface, false);
    }
    zel_dispatch_release(drawQueue);
}

ZelGlPixelFormat ZelGraphicsLayer::copyPixelFormat()
{
    return ZelGlContext_makePlatformPixelFormat(false, false, -1);
}

// contextReady is set only on success, so after a failed link each later frame repeats the whole
// setup. The program is left in use, which blit relies on for its uniform calls.
bool ZelGraphicsLayer::setUpContext()
{
    if (contextReady)
        return true;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STATIC_DRAW);
    ZelGlPool_logVRAMAllocated(sizeof triangle);

    GLuint vertexShader = CompileShader(GL_VERTEX_SHADER, vertexSource);
    GLuint fragmentShader = CompileShader(GL_FRAGMENT_SHADER, fragmentSource);
    program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
    {
        ZelLogHere("Error: Couldn't link the window's blit program.");
        return false;
    }
    GLint position = glGetAttribLocation(program, "position");
    if (position >= 0)
    {
        glVertexAttribPointer(GLuint(position), 2, GL_FLOAT, GL_FALSE, 8, nullptr);
        glEnableVertexAttribArray(GLuint(position));
    }
    receiveTextureUniform = glGetUniformLocation(program, "t");
    receiveTextureOffsetUniform = glGetUniformLocation(program, "textureOrigin");
    glUseProgram(program);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    contextReady = true;
    return true;
}

// The cached scale is updated before the callbacks run, so a repeat call for the same scale
// returns early. Pixel-size example: content 800 points wide at scale 2 (1600 pixels) moving to
// scale 1 is resized to 800 * 2 / 1 = 1600 points, still 1600 pixels.
void ZelGraphicsLayer::viewDidChangeBackingProperties()
{
    if (!window)
        return;
    double newScale = window->backingScaleFactor();
    if (float(newScale) == window->backingScaleFactorCached)
        return;
    ZelLogHere("backingScaleFactor changed from %g to %g", double(window->backingScaleFactorCached), newScale);
    double oldScale = window->backingScaleFactorCached;
    ZelWindowRect content = window->contentRectForFrameRect(window->frame());
    window->backingScaleFactorCached = float(newScale);
    contentsScale = float(newScale);
    if (updateBackingCallback)
        updateBackingCallback(userData, float(newScale));
    if (window->maintainsPixelSizeWhenBackingChanges)
        window->scheduleResize({content.width * oldScale / newScale, content.height * oldScale / newScale});
    content = window->contentRectForFrameRect(window->frame());
    if (resizeCallback)
        resizeCallback(userData, uint32_t(content.width * window->backingScaleFactorCached),
                       uint32_t(content.height * window->backingScaleFactorCached));
}

void ZelGraphicsLayer::enableTriggers()
{
    ZelDisplayRefresh_enableTriggers(displayRefresh, window ? window->requestedFrame.load() : nullptr, nullptr);
}

void ZelGraphicsLayer::disableTriggers()
{
    ZelDisplayRefresh_disableTriggers(displayRefresh);
}

// Only a request arriving more than 0.4 seconds after the last taken one, or after display reset
// the stamp to minus infinity, goes through, and compare_exchange lets just one of several racing
// callers take it. Example: stamp 4.5, a request at 5.0 passes and stamps 5.0; one at 5.2 is
// dropped unless a display ran in between.
void ZelGraphicsLayer::draw()
{
    double now = ZelLogGetElapsedTime();
    double scheduled = renderScheduled.load();
    if (now - scheduled > coalescingSeconds && renderScheduled.compare_exchange_strong(scheduled, now))
        setNeedsDisplay();
}

// exchange returns the old flag, so only the first request after a display queues a block. The
// block holds a weak pointer and does nothing once the layer is gone; it clears the flag before
// displaying, so requests made during the display queue another.
void ZelGraphicsLayer::setNeedsDisplay()
{
    if (closed.load() || displayPending.exchange(true))
        return;
    std::weak_ptr<ZelGraphicsLayer> weak = weak_from_this();
    zel_dispatch_async(zel_dispatch_get_main_queue(), [weak] {
        if (std::shared_ptr<ZelGraphicsLayer> layer = weak.lock())
        {
            layer->displayPending.store(false);
            layer->display();
        }
    });
}

// Resetting the stamp first lets the next draw request pass at once; the synchronous dispatch is
// why the block may capture this.
void ZelGraphicsLayer::display()
{
    renderScheduled.store(-std::numeric_limits<double>::infinity());
    if (closed.load() || !window || !window->nativeWindow())
        return;
    zel_dispatch_sync(drawQueue, [this] { frame(); });
    if (ZelIsDebugEnabled())
    {
        // Once ten seconds or more have passed, logs the frames counted since the last log divided
        // by ten.
        ++framesRenderedSinceProfileLogged;
        double now = ZelLogGetTime();
        if (now - lastProfileLoggedTime > 10)
        {
            ZelLogHere("%4.1f fps", double(framesRenderedSinceProfileLogged) / 10.);
            lastProfileLoggedTime = now;
            framesRenderedSinceProfileLogged = 0;
        }
    }
}

void ZelGraphicsLayer::frame()
{
    // The window's context is current, and the GL lock held, only around the GL work: the
    // callbacks in between wait for the owner's render queue, whose work takes the lock.
    ZelNativeWindow *native = window->nativeWindow();
    if (!native->makeCurrent())
        return;
    bool ready = setUpContext();
    if (ready && ioSurface)
    {
        // The surface shown last frame returns to the pool only once setup has succeeded;
        // ioSurface then stays null until a new one arrives, so a frame whose draw callback
        // returns nothing neither blits nor swaps.
        ZelIoSurfacePool_signal(ZelIoSurfacePool_getIOSurfaceRef(ioSurface));
        ZelIoSurfacePool_disuse(ioSurface, false);
        ioSurface = nullptr;
    }
    native->clearCurrent();
    if (!ready)
        return;

    // The content's size as the window knows it (no round trip to the X server per frame).
    double scale = window->backingScaleFactor();
    ZelWindowRect content = native->knownContentRect();
    double W = content.width * scale, H = content.height * scale;
    ZelWindowRect windowed = ZelWindowCoordinates_toBacking(window->contentRectWhenWindowed, scale);
    ZelGraphicsLayerViewport v =
        ZelGraphicsLayer_computeViewport(W, H, window->isFullScreen(), window->contentAspectRatio(),
                                         window->styleMaskWhenWindowed & ZelGraphicsWindowStyle_resizable,
                                         {std::trunc(windowed.width), std::trunc(windowed.height)});
    ZelWindowRect viewport{double(v.x), double(v.y), double(v.width), double(v.height)};

    bool scaleChanged = float(scale) != window->backingScaleFactorCached;
    ZelGraphicsView *view = window->contentView();
    // firstFrame forces one resize callback even when the viewport already matches; the callback
    // gets the viewport's size, not the drawable's.
    if (!(viewport == view->viewport) || firstFrame || scaleChanged)
    {
        if (scaleChanged)
            viewDidChangeBackingProperties();
        if (resizeCallback)
            resizeCallback(userData, uint32_t(v.width), uint32_t(v.height));
        view->viewport = viewport;
        firstFrame = false;
    }

    ZelIoSurfaceHolder surface = drawCallback ? drawCallback(userData) : nullptr;
    if (surface)
    {
        if (window->recorder)
            window->saveRecordedFrame(surface);
        ioSurface = surface;
    }
    if (ioSurface && native->makeCurrent())
    {
        // The owner rendered on another context of the group: the blit waits for that work.
        ZelGlContext_awaitPerformed();
        blit({0, 0, int64_t(W), int64_t(H)}, v);
        native->swapBuffers();
        native->clearCurrent();
    }
}

// Wraps the surface in a fresh texture each frame and deletes it after the draw; the VRAM log
// counts 4 bytes per texel both ways, e.g. 6220800 bytes for 1440 x 1080.
void ZelGraphicsLayer::blit(ZelGraphicsLayerViewport pixelFrame, ZelGraphicsLayerViewport vp)
{
    ZelIoSurfaceRef surface = ZelIoSurfacePool_getIOSurfaceRef(ioSurface);
    size_t sw = ZelIoSurface_getWidth(surface), sh = ZelIoSurface_getHeight(surface);

    // The surface's texture is shown through a view of it whose alpha reads as one, as a
    // GL_RGB binding of the surface would: the frame is opaque.
    glActiveTexture(GL_TEXTURE0);
    GLuint texture = ZelIoSurface_makeTextureView(surface);
    if (!texture)
    {
        ZelLogHere("Error in CGLTexImageIOSurface2D(context, GL_TEXTURE_RECTANGLE_EXT, GL_RGB, %zu, %zu, GL_BGRA, "
                   "GL_UNSIGNED_INT_8_8_8_8_REV, %d, 0) 2: %s",
                   sw, sh, int(ZelIoSurfacePool_getId(ioSurface)), ZelGl_errorString(ZelGlError_badSurface));
        return;
    }
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The frame is drawn 1:1 at texel centres, where filtering would only cost: take the texel.
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    glUniform1i(receiveTextureUniform, 0);
    ZelGlPool_logVRAMAllocated(uint64_t(sw) * sh * 4);
    glUniform2f(receiveTextureOffsetUniform, float(vp.x), float(vp.y));
    glViewport(GLint(vp.x), GLint(vp.y), GLsizei(vp.width), GLsizei(vp.height));
    // glClear ignores the viewport, so this blackens the whole drawable and leaves the bars black
    // once the triangle has filled the viewport.
    if (!(vp == pixelFrame))
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    glDeleteTextures(1, &texture);
    ZelGlPool_logVRAMFreed(uint64_t(sw) * sh * 4);
    glFlush();
}

// Nulling the refresh after releasing it keeps the destructor from releasing it again.
void ZelGraphicsLayer::close()
{
    closed.store(true);
    if (displayRefresh)
    {
        ZelRelease(displayRefresh);
        displayRefresh = nullptr;
    }
}
