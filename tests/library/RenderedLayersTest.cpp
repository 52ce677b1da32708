/*
 * Tests the rendered-layers record: its empty and JSON forms, hit testing of points against named
 * or numbered layers, mapping of points and corners through ancestor transforms, text measurement,
 * and updates from a newer record tied to a window. Records are kept by Held, which holds one
 * reference for the scope. Scenes are groups whose child lists are filled after the group is made,
 * with white squares as leaves. The update test installs StandInWindows as the window layer and
 * registers a heap block as a live window, putting the previous window layer back at the end.
 */
#include <json-c/json.h>

#include <cmath>
#include <cstring>
#include <string>

#include "TextTestSupport.h"
#include "ZelSceneTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "library/ZelRenderedLayers.h"
#include "library/ZelSceneText.h"
#include "type/ZelLayer.h"
#include "type/ZelWindowReference.h"

using RenderedLayers = TextTest;

namespace {

/// Holds one reference on a record for its lifetime.
class Held
{
public:
    // Retains on construction and releases in the destructor; copying is deleted so the release
    // happens once.
    explicit Held(ZelRenderedLayers rl) : rl(rl) { ZelRenderedLayers_retain(rl); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    ~Held() { ZelRenderedLayers_release(rl); }
    operator ZelRenderedLayers() const { return rl; }
    ZelRenderedLayers operator->() const { return rl; }

    ZelRenderedLayers rl;
};

std::string jsonText(ZelRenderedLayers rl)
{
    return ZelTest_take(ZelRenderedLayers_getString(rl));
}

// The test's reference to the parsed JSON is dropped right after the record is made from it.
// json-c parses "null" to a null pointer, so that input reaches the record as null.
ZelRenderedLayers fromJson(const char *text)
{
    json_object *js = json_tokener_parse(text);
    ZelRenderedLayers rl = ZelRenderedLayers_makeFromJson(js);
    json_object_put(js);
    return rl;
}

// A white square of the given side length, unrotated and centred at (x, y).
ZelSceneObject square(ZelText name, float x, float y, float side)
{
    return ZelLayer_makeColor(name, ZelColor{1, 1, 1, 1}, ZelPoint2d{x, y}, 0, side, side);
}

ZelInteraction interactionAt(float x, float y, bool pressed, ZelInteractionType type)
{
    // Starts from the default interaction, then sets only the fields the hit tests read.
    ZelInteraction i = ZelInteraction_make();
    i.position = ZelPoint2d{x, y};
    i.isPressed = pressed;
    i.type = type;
    return i;
}

/// A heap value that the window references take for a live window, as the window layer's are.
ZelWindowReference makeStandInWindow()
{
    void *window = calloc(1, 16);
    // The destructor unregisters the window before freeing it, so when the last reference goes,
    // references no longer find the window alive.
    ZelRegister(window, +[](void *w) {
        ZelWindowReference_unregisterWindow(static_cast<ZelWindowReference>(w));
        free(w);
    }, "window");
    // Registration makes window references treat this block as a live window.
    ZelWindowReference_registerWindow(static_cast<ZelWindowReference>(window));
    return static_cast<ZelWindowReference>(window);
}

/// The window layer's answers about the stand-in window: its title and content size.
class StandInWindows : public ZelWindowReferenceWindows
{
public:
    // Read by getContentSize. The update test changes scale to force a reported size change.
    int64_t wide = 800, high = 600;
    float scale = 1;
    // Returns a newly allocated copy; "stub" is the title the summary check expects.
    char *copyTitle(ZelWindowReference) override { return strdup("stub"); }
    void getContentSize(ZelWindowReference, int64_t *width, int64_t *height, float *s) override
    {
        *width = wide;
        *height = high;
        *s = scale;
    }
    ZelPoint2d getPosition(ZelWindowReference) override { return ZelPoint2d{0, 0}; }
    double getFirstScreenHeight() override { return 768; }
    bool isFocused(ZelWindowReference) override { return true; }
    bool isFullScreen(ZelWindowReference) override { return false; }
    ZelScreen getScreen(ZelWindowReference) override { return ZelScreen_makeFromJson(nullptr); }
    void addDragCallbacks(ZelWindowReference, ZelWindowReferenceDragTrigger, ZelWindowReferenceDragTrigger,
                          ZelWindowReferenceDragTrigger, ZelWindowReferenceDragTrigger) override
    {
    }
    void removeDragCallbacks(ZelWindowReference, ZelWindowReferenceDragTrigger, ZelWindowReferenceDragTrigger,
                             ZelWindowReferenceDragTrigger, ZelWindowReferenceDragTrigger) override
    {
    }
};

}  // namespace

TEST_F(RenderedLayers, AnEmptyRecordHasNothingAndItsJsonCarriesWhatIsKnown)
{
    Held empty(ZelRenderedLayers_makeEmpty());
    ZelWindowReference window = nullptr;
    // Preset values show that failing getters leave their outputs untouched; w stays 1.
    uint64_t w = 1, h = 1;
    float s = 5;
    EXPECT_FALSE(ZelRenderedLayers_getWindow(empty, &window));
    EXPECT_FALSE(ZelRenderedLayers_getRenderingDimensions(empty, &w, &h, &s));
    EXPECT_EQ(w, 1u);
    EXPECT_EQ(jsonText(empty), "{}");
    EXPECT_EQ(ZelTest_take(ZelRenderedLayers_getSummary(empty)), "");

    // No JSON, or JSON that is not an object, still reads as an empty record.
    for (const char *nothing : {static_cast<const char *>(nullptr), "3", "null"})
    {
        Held read(nothing ? fromJson(nothing) : ZelRenderedLayers_makeFromJson(nullptr));
        ASSERT_NE(read.rl, nullptr) << (nothing ? nothing : "no JSON");
        EXPECT_EQ(jsonText(read), "{}");
        EXPECT_FALSE(ZelRenderedLayers_getWindow(read, &window));
    }

    // A zero width counts as unknown, so no rendering dimensions are reported.
    Held half(fromJson("{\"pixelsWide\":0,\"pixelsHigh\":600}"));
    EXPECT_FALSE(ZelRenderedLayers_getRenderingDimensions(half, &w, &h, &s));
    Held sized(fromJson("{\"pixelsWide\":800,\"pixelsHigh\":600,\"backingScaleFactor\":2}"));
    ASSERT_TRUE(ZelRenderedLayers_getRenderingDimensions(sized, &w, &h, &s));
    EXPECT_EQ(w, 800u);
    EXPECT_EQ(h, 600u);
    EXPECT_EQ(s, 2);
    // The scale factor is written as a real number, so 2 becomes 2.0.
    EXPECT_EQ(jsonText(sized), "{\"pixelsWide\":800,\"pixelsHigh\":600,\"backingScaleFactor\":2.0}");
    EXPECT_EQ(ZelTest_take(ZelRenderedLayers_getSummary(sized)), "<p>Size: 800\u00d7600 @ 2x</p>");

    // A root that is populated travels in the JSON and comes back.
    HeldObject root(square(text("root"), 0, 0, 1));
    // Setting the root after making the record adds it to the JSON, which can be read back.
    ZelRenderedLayers_setRootSceneObject(sized, root);
    json_object *js = ZelRenderedLayers_getJson(sized);
    Held back(ZelRenderedLayers_makeFromJson(js));
    json_object_put(js);
    EXPECT_STREQ(ZelSceneObject_getName(ZelRenderedLayers_getRootSceneObject(back)), "root");
}

TEST_F(RenderedLayers, PointsHitALayersQuadOrItsDescendantsWithinTheViewport)
{
    ZelList_ZelSceneObject children = ZelListCreate_ZelSceneObject();
    HeldObject root(ZelSceneObject_makeGroup(children, ZelTransform_makeIdentity()));
    ZelSceneObject_setName(root, text("root"));
    ZelListAppendValue_ZelSceneObject(children, square(text("big"), 0, 0, 4));
    ZelList_ZelSceneObject inner = ZelListCreate_ZelSceneObject();
    ZelSceneObject group = ZelSceneObject_makeGroup(inner, translation(0.25f, 0, 0));
    ZelSceneObject_setName(group, text("group"));
    ZelListAppendValue_ZelSceneObject(inner, square(text("unit"), 0, 0, 0.5f));
    ZelListAppendValue_ZelSceneObject(children, group);
    // A 1000 by 500 viewport gives the aspect that limits hits to ±0.5 vertically.
    Held rl(ZelRenderedLayers_make(root, 1000, 500, 1, nullptr));

    // Within ±0.5 vertically (500 / 1000), whatever the layer covers.
    EXPECT_TRUE(ZelRenderedLayers_isPointInLayer(rl, text("big"), ZelPoint2d{0, 0.4f}));
    EXPECT_FALSE(ZelRenderedLayers_isPointInLayer(rl, text("big"), ZelPoint2d{0, 0.6f}));
    // A group without a quad of its own is hit through its child; edges and corners count.
    struct
    {
        float x, y;
        bool hit;
    } table[] = {{0.25f, 0}, {0.5f, 0.25f}, {0, -0.25f}, {0.5001f, 0}, {0.25f, 0.26f}, {-0.1f, 0}};
    // Rows left out of the initialiser default to false, so only these three rows expect a hit.
    table[0].hit = table[1].hit = table[2].hit = true;
    for (auto row : table)
        EXPECT_EQ(ZelRenderedLayers_isPointInLayer(rl, text("group"), ZelPoint2d{row.x, row.y}), row.hit)
            << row.x << ", " << row.y;
    EXPECT_FALSE(ZelRenderedLayers_isPointInLayer(rl, text("nobody"), ZelPoint2d{0, 0}));

    // By id, and the interactions that fall on a layer.
    ZelSceneObject_setId(group, 42);
    ZelList_ZelInteraction interactions = ZelListCreate_ZelInteraction();
    // The record reads this list as it changes: interactions appended afterwards change the
    // results below.
    ZelRenderedLayers_setInteractions(rl, interactions);
    bool hovering, pressed, released, clicked;
    // The click falls inside big but outside the group, so layer 42 sees nothing.
    ZelListAppendValue_ZelInteraction(interactions, interactionAt(-0.9f, 0, false, ZelInteractionType_Click));
    ZelRenderedLayers_getEventsInLayer(rl, 42, &hovering, &pressed, &released, &clicked);
    EXPECT_FALSE(hovering || pressed || released || clicked);
    ZelListAppendValue_ZelInteraction(interactions, interactionAt(0.3f, 0.1f, false, ZelInteractionType_Click));
    ZelRenderedLayers_getEventsInLayer(rl, 42, &hovering, &pressed, &released, &clicked);
    EXPECT_TRUE(hovering && clicked);
    EXPECT_FALSE(pressed || released);
    // Replaces the second interaction (index 2) with a pressed drag, which turns clicked into
    // pressed.
    ZelListSetValue_ZelInteraction(interactions, interactionAt(0.3f, 0.1f, true, ZelInteractionType_Drag), 2, false);
    ZelRenderedLayers_getEventsInLayer(rl, 42, &hovering, &pressed, &released, &clicked);
    EXPECT_TRUE(hovering && pressed);
    EXPECT_FALSE(released || clicked);
}

TEST_F(RenderedLayers, GeometryMapsLayersAndPointsThroughTheirAncestors)
{
    ZelList_ZelSceneObject children = ZelListCreate_ZelSceneObject();
    // The root moves everything up by 0.5, which the expected centre and corners include.
    HeldObject root(ZelSceneObject_makeGroup(children, translation(0, 0.5f, 0)));
    ZelSceneObject layer = square(text("layer"), 0.25f, 0, 0.5f);
    ZelSceneObject_setId(layer, 7);
    ZelListAppendValue_ZelSceneObject(children, layer);
    Held rl(ZelRenderedLayers_make(root, 800, 800, 1, nullptr));

    ZelList_ZelSceneObject ancestors = ZelListCreate_ZelSceneObject();
    ZelList_ZelSceneObject_retain(ancestors);
    ZelSceneObject found = nullptr;
    // Ancestors are filled with the path from the root, here just the root.
    ASSERT_TRUE(ZelRenderedLayers_findLayer(rl, text("layer"), ancestors, &found));
    EXPECT_EQ(found, layer);
    ASSERT_EQ(ZelListGetCount_ZelSceneObject(ancestors), 1u);

    ZelPoint2d center, corners[4];
    ASSERT_TRUE(ZelRenderedLayers_getTransformedLayer(rl, ancestors, layer, &center, corners, false));
    EXPECT_FLOAT_EQ(center.x, 0.25f);
    EXPECT_FLOAT_EQ(center.y, 0.5f);
    // Corner 0 is the lower left (0, 0.25) and corner 3 the upper right (0.5, 0.75): the square's
    // ±0.25 around its centre (0.25, 0.5).
    EXPECT_FLOAT_EQ(corners[0].x, 0);
    EXPECT_FLOAT_EQ(corners[0].y, 0.25f);
    EXPECT_FLOAT_EQ(corners[3].x, 0.5f);
    EXPECT_FLOAT_EQ(corners[3].y, 0.75f);

    // The layer's corner (0.5, 0.5) of its own frame on screen, and back.
    ZelPoint2d onScreen, back, inParent;
    ASSERT_TRUE(ZelRenderedLayers_getTransformedPoint(rl, ancestors, layer, &onScreen, ZelPoint2d{0.5f, 0.5f}));
    // Local (0.5, 0.5) scales by the side 0.5 to (0.25, 0.25), then adds (0.25, 0) and the root's
    // (0, 0.5), giving (0.5, 0.75).
    EXPECT_FLOAT_EQ(onScreen.x, 0.5f);
    EXPECT_FLOAT_EQ(onScreen.y, 0.75f);
    ASSERT_TRUE(ZelRenderedLayers_getInverseTransformedPoint(rl, ancestors, layer, &back, onScreen));
    EXPECT_NEAR(back.x, 0.5f, 1e-6);
    EXPECT_NEAR(back.y, 0.5f, 1e-6);
    // Looked up by id, the inverse stops at the parent frame: screen y 0 minus the root's 0.5
    // gives -0.5.
    ASSERT_TRUE(ZelRenderedLayers_getInverseTransformedPointLayer(rl, 7, &inParent, ZelPoint2d{0, 0}));
    EXPECT_NEAR(inParent.y, -0.5f, 1e-6);
    // No layer has id 8.
    EXPECT_FALSE(ZelRenderedLayers_getInverseTransformedPointLayer(rl, 8, &inParent, ZelPoint2d{0, 0}));
    ZelList_ZelSceneObject_release(ancestors);
}

TEST_F(RenderedLayers, ATextLayerIsHitWhereItsTextLies)
{
    HeldFont font("DejaVu Sans", 24);
    ZelList_ZelSceneObject children = ZelListCreate_ZelSceneObject();
    HeldObject root(ZelSceneObject_makeGroup(children, ZelTransform_makeIdentity()));
    ZelSceneObject label = ZelSceneText_make(text("Dome radius"), font, false, INFINITY, 0);  // left-top
    ZelSceneObject_setName(label, text("label"));
    ZelSceneObject_setTranslation(label, ZelPoint3d{-0.5f, 0.5f, 0});
    ZelListAppendValue_ZelSceneObject(children, label);
    Held rl(ZelRenderedLayers_make(root, 800, 800, 1, nullptr));

    ZelPoint2d size = ZelRenderedLayers_getTextSize(rl, ZelSceneObject_getText(label), false, false, 1, 0, INFINITY,
                                                    font);
    EXPECT_GT(size.x, size.y);
    // At 800 pixels across 2 scene units, 24 pixels is 0.06, so the line height is larger than the
    // font size.
    EXPECT_GT(size.y, 24 * 2. / 800);
    ZelText name = text("label");
    // The centre and a point just inside the left-top corner hit; points just outside to the left,
    // above and to the right miss.
    EXPECT_TRUE(ZelRenderedLayers_isPointInLayer(rl, name, ZelPoint2d{-0.5f + size.x / 2, 0.5f - size.y / 2}));
    EXPECT_TRUE(ZelRenderedLayers_isPointInLayer(rl, name, ZelPoint2d{-0.5f + 0.001f, 0.5f - 0.001f}));
    EXPECT_FALSE(ZelRenderedLayers_isPointInLayer(rl, name, ZelPoint2d{-0.51f, 0.49f}));
    EXPECT_FALSE(ZelRenderedLayers_isPointInLayer(rl, name, ZelPoint2d{-0.5f + size.x / 2, 0.51f}));
    EXPECT_FALSE(ZelRenderedLayers_isPointInLayer(rl, name, ZelPoint2d{-0.5f + size.x + 0.01f, 0.49f}));

    // Without a known viewport nothing is measured or hit.
    Held unsized(ZelRenderedLayers_makeEmpty());
    ZelRenderedLayers_setRootSceneObject(unsized, root);
    EXPECT_EQ(ZelRenderedLayers_getTextSize(unsized, ZelSceneObject_getText(label), false, false, 1, 0, INFINITY, font).x,
              0);
    EXPECT_FALSE(ZelRenderedLayers_isPointInLayer(unsized, text("label"), ZelPoint2d{0, 0}));
}

TEST_F(RenderedLayers, AnUpdateKeepsTheRootWhenNoneComesAndReportsSizeChanges)
{
    StandInWindows windows;
    // Returns the window layer in use before, which is restored at the end.
    ZelWindowReferenceWindows *previous = ZelWindowReference_setWindows(&windows);
    ZelWindowReference window = makeStandInWindow();
    ZelWindowReference_retain(window);
    HeldObject root(square(text("root"), 0, 0, 1));
    Held current(ZelRenderedLayers_makeEmpty());
    ZelRenderedLayers_setRootSceneObject(current, root);
    Held newer(ZelRenderedLayers_makeEmpty());
    ZelRenderedLayers_setWindow(newer, window);
    // The current record has no window, so the newer one differs.
    EXPECT_TRUE(ZelRenderedLayers_windowChanged(current, newer));

    bool changed = false;
    // The update takes the window and its 800 by 600 size from the newer record, while the root
    // stays because the newer record has none.
    ZelRenderedLayers_update(current, newer, &changed);
    EXPECT_TRUE(changed);  // nothing was known before
    EXPECT_EQ(ZelRenderedLayers_getRootSceneObject(current), root.get());
    EXPECT_EQ(current->pixelsWide, 800u);
    EXPECT_FALSE(ZelRenderedLayers_windowChanged(current, newer));
    // rfind from position 0 tests for a prefix: the title line, then the size.
    EXPECT_EQ(ZelTest_take(ZelRenderedLayers_getSummary(current)).rfind("<p>Title: \u201cstub\u201d</p><p>Size: 800", 0),
              0u);

    // The same size and scale a second time report no change.
    ZelRenderedLayers_update(current, newer, &changed);
    EXPECT_FALSE(changed);
    windows.scale = 2;
    ZelRenderedLayers_update(current, newer, &changed);
    EXPECT_TRUE(changed);
    windows.scale = NAN;  // never equal: always a change
    ZelRenderedLayers_update(current, newer, &changed);
    ZelRenderedLayers_update(current, newer, &changed);
    EXPECT_TRUE(changed);

    // The window travels in the JSON as a reference, and reads back while it lives.
    json_object *js = ZelRenderedLayers_getJson(current);
    {
        // The inner scope releases the read-back record before the JSON is released and before the
        // window's last release.
        Held back(ZelRenderedLayers_makeFromJson(js));
        ZelWindowReference read = nullptr;
        ASSERT_TRUE(ZelRenderedLayers_getWindow(back, &read));
        EXPECT_EQ(read, window);
    }
    json_object_put(js);

    ZelWindowReference_setWindows(previous);
    ZelWindowReference_release(window);
}
