// The render-to-window node classes on the test X server: each node runs its class functions
// from another thread, as a composition does, while the test thread runs the event loop.
#include "ZelWindowTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "ZelFontTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "library/ZelImageText.h"
#include "library/ZelRenderedLayers.h"
#include "node/zel.image/zel.image.h"
#include "node/zel.layer/zel.layer.h"
#include "type/ZelPoint3d.h"
#include "type/ZelTransform.h"
#include "type/list/ZelList_ZelSceneObject.h"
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
    return ZelWindowTest_pixelAt(window->nativeWindow()->x11Window(), x, y);
}

/// How many pixels of the window's content, in the rectangle, are not black.
int countLitPixels(ZelWindowOpenGl window, int x, int y, int width, int height)
{
    return ZelWindowTest_countPixels(window->nativeWindow()->x11Window(), x, y, width, height,
                                     [](unsigned long pixel) { return pixel != 0; });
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

namespace {

/// The values a layer window's trigger fired, each held until the list goes.
class Fired
{
public:
    Fired() = default;
    Fired(Fired &&other) noexcept : values(std::move(other.values)) {}
    Fired(const Fired &) = delete;
    ~Fired()
    {
        for (ZelRenderedLayers value : values)
            ZelRenderedLayers_release(value);
    }
    size_t size() const { return values.size(); }
    ZelRenderedLayers operator[](size_t i) const { return values[i]; }
    std::vector<ZelRenderedLayers> values;
};

std::mutex firedMutex;
std::vector<std::pair<ZelRenderedLayers, std::thread::id>> firedValues;

void recordUpdatedWindow(ZelRenderedLayers renderedLayers)
{
    ZelRenderedLayers_retain(renderedLayers);
    std::lock_guard<std::mutex> lock(firedMutex);
    firedValues.emplace_back(renderedLayers, std::this_thread::get_id());
}

/// What was fired so far, from any thread, or only from `thread`; the rest is let go.
Fired takeFired(std::optional<std::thread::id> thread = std::nullopt)
{
    std::vector<std::pair<ZelRenderedLayers, std::thread::id>> taken;
    {
        std::lock_guard<std::mutex> lock(firedMutex);
        taken.swap(firedValues);
    }
    Fired fired;
    for (auto &[value, from] : taken)
        if (!thread || from == *thread)
            fired.values.push_back(value);
        else
            ZelRenderedLayers_release(value);
    return fired;
}

ZelWindowProperty interactionProperty(ZelInteraction interaction)
{
    ZelWindowProperty property = makeProperty(ZelWindowPropertyType_Interaction);
    property.interaction = interaction;
    return property;
}

bool sameInteraction(ZelInteraction a, ZelInteraction b)
{
    return memcmp(a.uuid.bytes, b.uuid.bytes, sizeof a.uuid.bytes) == 0 && ZelInteraction_areEqual(a, b);
}

/// Moves the X server's pointer to the point of the root window.
void movePointer(int x, int y)
{
    std::string command = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y);
    ZelWindowTest_offMain([&] { EXPECT_EQ(std::system(command.c_str()), 0) << command; });
}

/// One Render Layers to Window node through its life, called as a composition calls it.
class LayerWindowNode
{
public:
    LayerWindowNode()
    {
        takeFired();
        ZelWindowTest_offMain([&] {
            context = zel_layer_render_window2__nodeInstanceInit();
            ZelRetain(context);  // the node context's reference
            zel_layer_render_window2__nodeInstanceTriggerStart(&context, recordUpdatedWindow);
        });
    }
    ~LayerWindowNode()
    {
        ZelWindowOpenGl window = context->window;
        ZelWindowTest_offMain([&] {
            zel_layer_render_window2__nodeInstanceTriggerStop(&context);
            zel_layer_render_window2__nodeInstanceFini(&context);
            ZelRelease(context);
        });
        takeFired();  // the fired values hold the window
        EXPECT_TRUE(ZelWindowTest_pumpUntil([&] { return !ZelWindowReference_isAlive(window); }));
        ZelWindowTest_pumpFor(0.01);
    }
    /// One event; what it fired from its own thread.
    Fired event(ZelList_ZelLayer layers, ZelMultisample multisampling = ZelMultisample_Off,
                ZelWindowDescription description = nullptr, bool descriptionEvent = false)
    {
        takeFired();
        std::thread::id thread;
        ZelWindowTest_offMain([&] {
            thread = std::this_thread::get_id();
            zel_layer_render_window2__nodeInstanceEvent(&context, layers, multisampling, description,
                                                        descriptionEvent, recordUpdatedWindow);
        });
        return takeFired(thread);
    }
    ZelWindowOpenGl window() const { return context->window; }

    zel_layer_render_window2_Context *context = nullptr;
};

}  // namespace

using LayerWindow = WindowTest;

TEST_F(LayerWindow, EachEventShowsTheLayersAndFiresOnce)
{
    LayerWindowNode node;
    ASSERT_NE(node.window(), nullptr);
    ZelTestHeld<ZelList_ZelLayer> layers(ZelListCreate_ZelLayer());
    ZelLayer red = ZelLayer_makeColor(ZelText_make("red"), ZelColor{1, 0, 0, 1}, ZelPoint2d{0, 0}, 0, 2, 2);
    ZelListAppendValue_ZelLayer(layers, red);

    // The same list twice: each event fires once, with the layers grouped under a new root.
    ZelSceneObject previousRoot = nullptr;
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        Fired fired = node.event(layers, ZelMultisample_4);
        ASSERT_EQ(fired.size(), 1u);
        ZelSceneObject root = ZelRenderedLayers_getRootSceneObject(fired[0]);
        EXPECT_NE(root, previousRoot);
        previousRoot = root;
        ZelList_ZelSceneObject children = ZelSceneObject_getChildObjects(root);
        ASSERT_EQ(ZelListGetCount_ZelSceneObject(children), 1u);
        EXPECT_EQ(ZelListGetValue_ZelSceneObject(children, 1), red);
        ZelWindowReference window = nullptr;
        ASSERT_TRUE(ZelRenderedLayers_getWindow(fired[0], &window));
        EXPECT_EQ(window, node.window());
        EXPECT_EQ(ZelRenderedLayers_getInteractions(fired[0]), nullptr) << "no interaction properties";
    }
    EXPECT_EQ(node.context->multisample, 4) << "for the next draw";
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return pixelAt(node.window(), 512, 384) == 0xFF0000; }));

    // No layers: an empty root, and the window shows nothing.
    ZelTestHeld<ZelList_ZelLayer> none(ZelListCreate_ZelLayer());
    Fired fired = node.event(none);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(ZelListGetCount_ZelSceneObject(ZelSceneObject_getChildObjects(ZelRenderedLayers_getRootSceneObject(fired[0]))),
              0u);
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return pixelAt(node.window(), 512, 384) == 0x000000; }));
}

TEST_F(LayerWindow, TextLayersCombinedShowInTheWindow)
{
    ZelTest_pinFonts();
    std::optional<LayerWindowNode> node(std::in_place);
    ASSERT_NE(node->window(), nullptr);
    // Two texts from the layer makers, combined and moved to the right half, as the parameter
    // editors make their title and value.
    uint64_t titleId = zel_layer_make_text2__nodeInstanceInit(), combineId = zel_layer_combine__nodeInstanceInit();
    ZelFont font = ZelFont_makeFromJson(nullptr);
    font.pointSize = 48;
    ZelTestHeld<ZelText> title(ZelText_make("Dome radius")), value(ZelText_make("1.250"));
    ZelLayer titleLayer = nullptr, valueLayer = nullptr, combined = nullptr;
    zel_layer_make_text2__nodeInstanceEvent(&titleId, title, font, ZelAnchor_makeFromJson(nullptr),
                                            ZelPoint2d{0, 0.2f}, 0, INFINITY, 1, &titleLayer);
    zel_layer_make_text2__nodeInstanceEvent(&titleId, value, font, ZelAnchor_makeFromJson(nullptr),
                                            ZelPoint2d{0, -0.2f}, 0, INFINITY, 1, &valueLayer);
    ZelTestHeld<ZelList_ZelLayer> texts(ZelListCreate_ZelLayer());
    ZelListAppendValue_ZelLayer(texts, titleLayer);
    ZelListAppendValue_ZelLayer(texts, valueLayer);
    ZelTransform2d right = ZelTransform2d_makeIdentity();
    right.translation = ZelPoint2d{0.5f, 0};
    zel_layer_combine__nodeInstanceEvent(&combineId, right, texts, &combined);
    ZelTestHeld<ZelList_ZelLayer> layers(ZelListCreate_ZelLayer());
    ZelListAppendValue_ZelLayer(layers, combined);

    node->event(layers);
    EXPECT_TRUE(ZelWindowTest_pumpUntil([&] { return countLitPixels(node->window(), 512, 0, 512, 768) > 200; }));
    EXPECT_EQ(countLitPixels(node->window(), 0, 0, 400, 768), 0) << "nothing in the left half";
    node.reset();
    ZelImageTextCache_removeAll();  // the texts the window rendered
}

TEST_F(LayerWindow, InteractionsFromDescriptionsMergeByUuidAndOnlyChangesAreReported)
{
    LayerWindowNode node;
    ASSERT_NE(node.window(), nullptr);
    ZelTestHeld<ZelList_ZelLayer> layers(ZelListCreate_ZelLayer());

    ZelInteraction a = ZelInteraction_make(), b = ZelInteraction_make();
    a.type = b.type = ZelInteractionType_Move;
    ZelInteraction movedA = a, movedB = b;
    movedA.position = ZelPoint2d{0.5f, 0};
    movedB.position = ZelPoint2d{0.1f, 0.1f};
    struct Step
    {
        std::vector<ZelInteraction> sent;
        bool descriptionEvent;
        std::vector<ZelInteraction> reported;
        uint64_t stored;
    } steps[] = {
        {{a}, true, {a}, 1},                        // a new uuid is added and reported
        {{a}, true, {}, 1},                         // the same again is not reported
        {{movedA}, false, {movedA}, 1},             // changed: replaced in place, with or without an event
        {{b, movedB}, true, {b, movedB}, 2},        // a new uuid twice: added, then compared with itself
        {{movedB, movedA}, true, {}, 2},            // nothing new
    };
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        SCOPED_TRACE(i);
        const Step &step = steps[i];
        ZelWindowDescription description = ZelWindowDescription_copy(nullptr);
        for (const ZelInteraction &interaction : step.sent)
            ZelWindowDescription_setProperty(description, interactionProperty(interaction));
        ZelWindowDescription_retain(description);
        Fired fired = node.event(layers, ZelMultisample_Off, description, step.descriptionEvent);
        ZelWindowDescription_release(description);
        ASSERT_EQ(fired.size(), 1u);
        ZelList_ZelInteraction reported = ZelRenderedLayers_getInteractions(fired[0]);
        ASSERT_NE(reported, nullptr);
        ASSERT_EQ(ZelListGetCount_ZelInteraction(reported), step.reported.size());
        for (size_t j = 0; j < step.reported.size(); ++j)
            EXPECT_TRUE(sameInteraction(ZelListGetValue_ZelInteraction(reported, j + 1), step.reported[j])) << j;
        EXPECT_EQ(ZelListGetCount_ZelInteraction(node.context->interactions), step.stored);
    }

    // A pointer that keeps moving keeps one entry.
    for (int i = 0; i < 50; ++i)
    {
        movedA.position = ZelPoint2d{0.01f * float(i), 0};
        ZelWindowDescription description = describe({interactionProperty(movedA)});
        node.event(layers, ZelMultisample_Off, description, true);
        ZelWindowDescription_release(description);
    }
    EXPECT_EQ(ZelListGetCount_ZelInteraction(node.context->interactions), 2u);
    EXPECT_TRUE(sameInteraction(ZelListGetValue_ZelInteraction(node.context->interactions, 1), movedA));
}

TEST_F(LayerWindow, ThePointerIsReportedUntilDescriptionsBringInteractions)
{
    LayerWindowNode node;
    ASSERT_NE(node.window(), nullptr);
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return node.window()->isMainWindow(); }));
    auto pointerReports = [](const Fired &fired) {
        std::vector<ZelInteraction> reports;
        for (ZelRenderedLayers value : fired.values)
        {
            ZelList_ZelInteraction interactions = ZelRenderedLayers_getInteractions(value);
            ZelWindowReference window = nullptr;
            if (interactions && !ZelRenderedLayers_getWindow(value, &window))
                for (uint64_t i = 1; i <= ZelListGetCount_ZelInteraction(interactions); ++i)
                    reports.push_back(ZelListGetValue_ZelInteraction(interactions, i));
        }
        return reports;
    };

    // The pointer may already be over the window where an earlier test left it, and the first
    // move is reported too: wait for the report of the last move.
    movePointer(100, 100);
    movePointer(300, 200);
    // (300, 200) in a 1024-point-wide window at the screen's top-left corner.
    const double expectedX = 2 * 300.0 / 1024 - 1, expectedY = 0.75 - 2 * 200.0 / 1024;
    std::vector<ZelInteraction> reports;
    EXPECT_TRUE(ZelWindowTest_pumpUntil([&] {
        std::vector<ZelInteraction> more = pointerReports(takeFired());
        reports.insert(reports.end(), more.begin(), more.end());
        return !reports.empty() && std::fabs(reports.back().position.x - expectedX) < 0.01 &&
               std::fabs(reports.back().position.y - expectedY) < 0.01;
    }));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().type, ZelInteractionType_Move);
    EXPECT_NEAR(reports.back().position.x, expectedX, 0.01);
    EXPECT_NEAR(reports.back().position.y, expectedY, 0.01);

    ZelTestHeld<ZelList_ZelLayer> layers(ZelListCreate_ZelLayer());
    ZelWindowDescription description = describe({interactionProperty(ZelInteraction_make())});
    node.event(layers, ZelMultisample_Off, description, true);
    ZelWindowDescription_release(description);
    movePointer(500, 300);
    ZelWindowTest_pumpFor(0.3);
    EXPECT_TRUE(pointerReports(takeFired()).empty());
}
