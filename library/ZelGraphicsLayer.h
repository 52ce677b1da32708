#pragma once
// ZelGraphicsLayer: the drawing layer behind a graphics window's content view. It turns redraw
// requests into display requests (at most one pending, re-armed 0.4 seconds after it was
// taken), and on a display it has the window's owner render a frame into a shared surface
// (the draw callback) and copies that surface onto the window pixel for pixel, letterboxed
// with black bars when the frame does not fill the window, the output opaque.
//
// Each layer draws on its own serial queue "org.zel.ZelGraphicsLayer" with the window's own
// EGL window surface and context (in the share group); the main thread waits while a frame
// is drawn. It owns the window's display refresh.
#include <atomic>
#include <cstdint>
#include <memory>

#include "framework/gl/ZelGl.h"
#include "framework/gl/ZelGlContext.h"
#include "framework/gl/ZelIoSurfacePool.h"
#include "framework/window/ZelWindowCoordinates.h"
#include "library/ZelDisplayRefresh.h"
#include "platform/dispatch/ZelDispatch.h"

class ZelGraphicsWindow;

typedef void (*ZelGraphicsLayerInitCallback)(void *userData, float backingScaleFactor);
typedef void (*ZelGraphicsLayerUpdateBackingCallback)(void *userData, float backingScaleFactor);
typedef void (*ZelGraphicsLayerResizeCallback)(void *userData, uint32_t pixelsWide, uint32_t pixelsHigh);
typedef ZelIoSurfaceHolder (*ZelGraphicsLayerDrawCallback)(void *userData);

/// Where a frame goes within the window's drawable, in whole pixels from its bottom-left.
struct ZelGraphicsLayerViewport
{
    int64_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ZelGraphicsLayerViewport &) const = default;
};

/// The viewport of a frame in a drawable of W x H pixels: the whole drawable; letterboxed
/// (centred, bars above and below or left and right) when the window is full screen with a
/// content aspect ratio; or, full screen when the windowed style was not resizable, centred
/// at the windowed size in pixels.
ZelGraphicsLayerViewport ZelGraphicsLayer_computeViewport(double pixelsWide, double pixelsHigh, bool isFullScreen,
                                                          ZelWindowSize contentAspectRatio, bool windowedResizable,
                                                          ZelWindowSize windowedPixelSize);

class ZelGraphicsLayer : public std::enable_shared_from_this<ZelGraphicsLayer>
{
public:
    /// Calls the init callback with the scale, and makes the drawing queue and the display
    /// refresh. Main thread.
    static std::shared_ptr<ZelGraphicsLayer> make(ZelGraphicsWindow *window, ZelGraphicsLayerInitCallback init,
                                                  ZelGraphicsLayerUpdateBackingCallback updateBacking,
                                                  float backingScaleFactor, ZelGraphicsLayerResizeCallback resize,
                                                  ZelGraphicsLayerDrawCallback draw, void *userData);
    ~ZelGraphicsLayer();

    /// The pixel format of the window's context: double-buffered RGBA without depth (a heap
    /// value; the caller releases it).
    static ZelGlPixelFormat copyPixelFormat();

    /// Reacts to a new backing scale: tells the owner (update-backing, then resize) and keeps a
    /// pixel-sized window's pixel size. Main thread, or the drawing queue while it waits.
    void viewDidChangeBackingProperties();

    /// Starts and stops the display refresh (the window's requested-frame trigger, no
    /// callback); disabling returns when the refresh has stopped. Any thread.
    void enableTriggers();
    void disableTriggers();

    /// A redraw request, from any thread: dropped while a request younger than 0.4 seconds is
    /// pending, else a display is queued to the main thread.
    void draw();

    /// Asks for a display on the main thread; requests made before it runs share it. Any thread.
    void setNeedsDisplay();

    /// Draws one frame now (the platform's display pass). Main thread.
    void display();

    /// Stops drawing for good and lets the display refresh go. Main thread.
    void close();

    // Properties.
    std::atomic<bool> closed{false};
    bool firstFrame = true;
    GLint receiveTextureUniform = -1;
    GLint receiveTextureOffsetUniform = -1;
    ZelGraphicsWindow *window = nullptr;  ///< not owned
    ZelIoSurfaceHolder ioSurface = nullptr;
    ZelGraphicsLayerInitCallback initCallback = nullptr;
    ZelGraphicsLayerUpdateBackingCallback updateBackingCallback = nullptr;
    ZelGraphicsLayerResizeCallback resizeCallback = nullptr;
    ZelGraphicsLayerDrawCallback drawCallback = nullptr;
    void *userData = nullptr;
    zel_dispatch_queue_t drawQueue = nullptr;
    std::atomic<double> renderScheduled{0};
    ZelDisplayRefresh displayRefresh = nullptr;
    uint64_t framesRenderedSinceProfileLogged = 0;
    double lastProfileLoggedTime = 0;
    float contentsScale = 1;

private:
    ZelGraphicsLayer() = default;
    /// Sets up the blit on the window's context (current on this thread), once.
    bool setUpContext();
    void frame();
    void blit(ZelGraphicsLayerViewport pixelFrame, ZelGraphicsLayerViewport viewport);

    bool contextReady = false;
    GLuint vertexArray = 0, vertexBuffer = 0, program = 0;
    std::atomic<bool> displayPending{false};
};
