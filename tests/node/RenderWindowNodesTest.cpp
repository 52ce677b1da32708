// The render-to-window node classes on the test X server: each node runs its class functions
// from another thread, as a composition does, while the test thread runs the event loop.
#include "ZelWindowTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "framework/heap/ZelHeap.h"
#include "node/zel.image/zel.image.h"
#include "type/ZelPoint3d.h"
#include "type/ZelTransform.h"
#include "type/ZelWindowReference.h"

// After every other header: Xlib's macros clash with them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

std::atomic<int> updatedWindowCount{0};

/// The updated-window trigger as a composition's: it holds the value for the event it schedules.
void countUpdatedWindow(ZelRenderedLayers renderedLayers)
{
    ZelRetain(renderedLayers);
    ++updatedWindowCount;
    ZelRelease(renderedLayers);
}

/// A new image of one opaque colour (BGRA bytes), not retained.
ZelImage makeImage(uint64_t width, uint64_t height, float scaleFactor, uint32_t bgra)
{
    std::vector<uint32_t> pixels(width * height, bgra);
    ZelImage image = ZelImage_makeFromBuffer(pixels.data(), GL_BGRA, width, height, ZelImageColorDepth_8, nullptr);
    if (image)
        image->scaleFactor = scaleFactor;
    return image;
}

ZelWindowProperty makeProperty(ZelWindowPropertyType type)
{
    ZelWindowProperty property = ZelWindowProperty_makeFromJson(nullptr);
    property.type = type;
    return property;
}

ZelWindowProperty sizeProperty(int64_t width, int64_t height)
{
    ZelWindowProperty property = makeProperty(ZelWindowPropertyType_Size);
    property.width = width;
    property.height = height;
    return property;
}

ZelWindowProperty titleProperty(const char *title)
{
    ZelWindowProperty property = makeProperty(ZelWindowPropertyType_Title);
    property.title = ZelText_make(title);
    return property;
}

ZelWindowProperty fullScreenProperty(ZelScreenType type)
{
    ZelWindowProperty property = makeProperty(ZelWindowPropertyType_FullScreen);
    property.fullScreen = true;
    property.screen = ZelScreen_makeFromJson(nullptr);
    property.screen.type = type;
    return property;
}

/// A new description of the properties, retained for the caller.
ZelWindowDescription describe(std::initializer_list<ZelWindowProperty> properties)
{
    ZelWindowDescription description = ZelWindowDescription_copy(nullptr);
    for (const ZelWindowProperty &property : properties)
        ZelWindowDescription_setProperty(description, property);
    ZelWindowDescription_retain(description);
    return description;
}

/// Waits until the main thread has run what was queued to it so far (an aspect-ratio request).
void drainMainQueue()
{
    ZelWindowTest_offMain([] { ZelApp_executeOnMainThread([] {}); });
}

/// The colour (0xRRGGBB) of a pixel of the window's content, read from the X server.
unsigned long pixelAt(ZelWindowOpenGl window, int x, int y)
{
    Display *display = ZelWindowSystem_getX11Display();
    XSync(display, False);
    XImage *image = XGetImage(display, window->nativeWindow()->x11Window(), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0xDEADBEEF;
    unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

/// One Render Image to Window node through its life, called as a composition calls it.
class ImageWindowNode
{
public:
    ImageWindowNode()
    {
        ZelWindowTest_offMain([&] {
            context = zel_image_render_window2__nodeInstanceInit();
            ZelRetain(context);  // the node context's reference
            zel_image_render_window2__nodeInstanceTriggerStart(&context, countUpdatedWindow);
        });
    }
    ~ImageWindowNode()
    {
        ZelWindowOpenGl window = context->window;
        ZelWindowTest_offMain([&] {
            zel_image_render_window2__nodeInstanceTriggerStop(&context);
            zel_image_render_window2__nodeInstanceFini(&context);
            ZelRelease(context);
        });
        // The record goes with the window's close completion, right after the window.
        EXPECT_TRUE(ZelWindowTest_pumpUntil([&] { return !ZelWindowReference_isAlive(window); }));
        ZelWindowTest_pumpFor(0.01);
    }
    void event(ZelImage image, ZelWindowDescription description = nullptr, bool descriptionEvent = false)
    {
        ZelWindowTest_offMain([&] {
            zel_image_render_window2__nodeInstanceEvent(&context, image, description, descriptionEvent,
                                                        countUpdatedWindow);
        });
        drainMainQueue();
    }
    ZelWindowOpenGl window() const { return context->window; }
    ZelPoint3d quadScale() const { return ZelSceneObject_getTransform(context->quad).scale; }
    ZelWindowSize aspectRatio() const { return context->window->contentAspectRatio(); }

    zel_image_render_window2_Context *context = nullptr;
};

}  // namespace

using ImageWindow = WindowTest;

TEST_F(ImageWindow, QuadAndAspectRatioFollowTheImage)
{
    struct Case
    {
        float scaleFactor;
        ZelWindowSize aspectRatio;
    } cases[] = {{1, {1920, 1080}}, {2, {960, 540}}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.scaleFactor);
        updatedWindowCount = 0;
        ImageWindowNode node;
        ASSERT_NE(node.window(), nullptr);
        EXPECT_EQ(updatedWindowCount, 1) << "trigger start hands the trigger to the window, which fires it";

        ZelTestHeld<ZelImage> red(makeImage(1920, 1080, c.scaleFactor, 0xFFFF0000));
        node.event(red);
        EXPECT_EQ(node.quadScale().x, 2);
        EXPECT_EQ(node.quadScale().y, 1.125f);
        EXPECT_EQ(node.quadScale().z, 1);
        EXPECT_EQ(node.aspectRatio(), c.aspectRatio);

        // The window shows the image across its width.
        ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return pixelAt(node.window(), 10, 10) == 0xFF0000; }));

        // No image: the quad keeps its scale and the window its aspect ratio.
        node.event(nullptr);
        EXPECT_EQ(node.quadScale().y, 1.125f);
        EXPECT_EQ(node.aspectRatio(), c.aspectRatio);
    }
}

TEST_F(ImageWindow, ADescriptionWithASizeOrAspectRatioPinsTheWindowsAspectRatio)
{
    ImageWindowNode node;
    ASSERT_NE(node.window(), nullptr);
    ZelTestHeld<ZelImage> wide(makeImage(200, 100, 1, 0xFF0000FF));
    ZelTestHeld<ZelImage> tall(makeImage(100, 200, 1, 0xFF0000FF));

    // A size last in the list pins as one first does.
    ZelWindowDescription sizedLast = describe({titleProperty("Projector"), sizeProperty(300, 300)});
    node.event(wide, sizedLast, true);
    EXPECT_TRUE(node.context->isAspectRatioPinned);
    EXPECT_EQ(node.aspectRatio(), (ZelWindowSize{0, 0}));
    EXPECT_EQ(node.quadScale().y, 1) << "the quad still follows the image";

    // A reset after the size unpins, from this event on; the last of them decides.
    ZelWindowDescription reset = describe({sizeProperty(300, 300), makeProperty(ZelWindowPropertyType_AspectRatioReset)});
    node.event(tall, reset, true);
    EXPECT_FALSE(node.context->isAspectRatioPinned);
    EXPECT_EQ(node.aspectRatio(), (ZelWindowSize{100, 200}));

    ZelWindowProperty square = makeProperty(ZelWindowPropertyType_AspectRatio);
    square.aspectRatio = 1;
    ZelWindowDescription lockedLast = describe({makeProperty(ZelWindowPropertyType_AspectRatioReset), square});
    node.event(wide, lockedLast, true);
    EXPECT_TRUE(node.context->isAspectRatioPinned);
    ZelWindowSize locked = node.aspectRatio();
    EXPECT_EQ(locked.width, locked.height) << "the description's ratio, not the image's";

    // Without an event at the description, the description is not looked at.
    node.event(tall, reset, false);
    EXPECT_TRUE(node.context->isAspectRatioPinned);
    EXPECT_EQ(node.aspectRatio(), locked);

    ZelWindowDescription_release(sizedLast);
    ZelWindowDescription_release(reset);
    ZelWindowDescription_release(lockedLast);
}

TEST_F(ImageWindow, ADescriptionIsAppliedOncePerEventAtItsPort)
{
    ImageWindowNode node;
    ASSERT_NE(node.window(), nullptr);
    ZelTestHeld<ZelImage> image(makeImage(64, 48, 1, 0xFF00FF00));
    ZelWindowDescription titled = describe({titleProperty("Projector")});
    node.event(image, titled, true);
    EXPECT_EQ(node.window()->title(), "Projector");

    node.window()->setTitle("Renamed");
    node.event(image, titled, false);
    EXPECT_EQ(node.window()->title(), "Renamed") << "an event at the image alone";
    node.event(image, titled, true);
    EXPECT_EQ(node.window()->title(), "Projector") << "the same description again, with an event";
    ZelWindowDescription_release(titled);
}

TEST_F(ImageWindow, FullScreenOnTheSecondaryScreenKeepsFollowingTheImage)
{
    ImageWindowNode node;
    ASSERT_NE(node.window(), nullptr);
    ZelTestHeld<ZelImage> image(makeImage(1920, 1080, 1, 0xFFFF0000));
    ZelWindowDescription fullScreen = describe({fullScreenProperty(ZelScreenType_Secondary)});
    node.event(image, fullScreen, true);
    EXPECT_TRUE(node.window()->isFullScreen());
    EXPECT_FALSE(node.context->isAspectRatioPinned);
    EXPECT_EQ(node.aspectRatio(), (ZelWindowSize{1920, 1080}));
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return pixelAt(node.window(), 1919, 1079) == 0xFF0000; }));
    ZelWindowDescription_release(fullScreen);
}

TEST_F(ImageWindow, AScaleFactorThatIsNoPositiveNumberLeavesTheAspectRatioAlone)
{
    const float scaleFactors[] = {0, -2, std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity(), 1e-30f};
    for (float scaleFactor : scaleFactors)
    {
        SCOPED_TRACE(scaleFactor);
        ImageWindowNode node;
        ASSERT_NE(node.window(), nullptr);
        ZelTestHeld<ZelImage> image(makeImage(200, 100, scaleFactor, 0xFF0000FF));
        ZelLogCapture log;
        node.event(image);
        node.event(image);
        EXPECT_EQ(node.aspectRatio(), (ZelWindowSize{0, 0}));
        EXPECT_EQ(node.quadScale().y, 1) << "the image is still shown";
        std::vector<std::string> messages = log.messages();
        ASSERT_EQ(messages.size(), 1u) << "logged once, not at every frame";
        EXPECT_NE(messages[0].find("Error: Couldn't lock the window's aspect ratio to a 200x100 image"),
                  std::string::npos)
            << messages[0];

        // A good image locks it again, and a later bad one is logged again.
        ZelTestHeld<ZelImage> good(makeImage(200, 100, 1, 0xFF0000FF));
        node.event(good);
        EXPECT_EQ(node.aspectRatio(), (ZelWindowSize{200, 100}));
        node.event(image);
        EXPECT_EQ(log.messages().size(), 2u);
    }
}
