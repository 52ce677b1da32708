/*
 * Exercises the layer constructors and helpers by reading back the scene objects they return:
 * image, colour, shape and gradient layers, groups, anchoring, shadows and bounding rectangles.
 * Each test makes layers through the layer functions and wraps them in HeldObject or HeldImage, so
 * one reference lasts for the test's scope. It then checks transform scale, translation, names,
 * child lists and reference counts. Most bounding rectangles are asked for with an 800 by 800
 * viewport at scale 1, so their sizes compare directly with the widths and heights given to the
 * constructors.
 */
#include <cmath>
#include <string>

#include "TextTestSupport.h"
#include "ZelSceneTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "library/ZelImageCopy.h"
#include "library/ZelLayerBounds.h"
#include "library/ZelLayerShadow.h"
#include "library/ZelSceneText.h"
#include "type/list/ZelList_ZelColor.h"
#include "type/list/ZelList_ZelLayer.h"

using Layer = TextTest;

namespace {

/// Holds one reference on an image for its lifetime.
class HeldImage
{
public:
    // Retains on construction and releases in the destructor, so the image outlives every layer
    // made from it within the scope. Copying is deleted so that the retain and the release each
    // happen exactly once.
    explicit HeldImage(ZelImage image) : image(image) { ZelImage_retain(image); }
    HeldImage(const HeldImage &) = delete;
    HeldImage &operator=(const HeldImage &) = delete;
    ~HeldImage() { ZelImage_release(image); }
    // Converts implicitly, so a HeldImage can go straight into layer functions that take a
    // ZelImage.
    operator ZelImage() const { return image; }
    // Lets tests read image fields such as pixelsWide through the holder.
    ZelImage operator->() const { return image; }

    ZelImage image;
};

ZelTransform2d identity2d()
{
    return ZelTransform2d_makeIdentity();
}

// Child lists are indexed from 1: index 1 is the first child, as the group test reads a at 1 and b
// at 2.
ZelSceneObject child(ZelSceneObject group, uint64_t index)
{
    return ZelListGetValue_ZelSceneObject(ZelSceneObject_getChildObjects(group), index);
}

}  // namespace

TEST_F(Layer, ImageLayersTakeTheImagesAspectOrTheTransformsScale)
{
    // The image is 200 by 100, an aspect of 2:1, which the next two layers turn into their missing
    // dimension.
    HeldImage image(ZelImage_makeColorImage(ZelColor{1, 0, 0, 1}, 200, 100));
    ASSERT_NE(image.image, nullptr);
    HeldObject wide(ZelLayer_make(text("wide"), image, ZelPoint2d{0.25f, 0}, 30, 1, 0, 1));
    HeldObject high(ZelLayer_make(text("high"), image, ZelPoint2d{0, 0}, 0, 1, 1, 1));
    // Whichever axis receives the size 1, the other axis follows the 2:1 aspect: 1 by 0.5 for
    // wide, and 2 by 1 for high.
    EXPECT_FLOAT_EQ(ZelSceneObject_getTransform(wide).scale.x, 1);
    EXPECT_FLOAT_EQ(ZelSceneObject_getTransform(wide).scale.y, 0.5f);
    EXPECT_FLOAT_EQ(ZelSceneObject_getTransform(high).scale.x, 2);
    EXPECT_FLOAT_EQ(ZelSceneObject_getTransform(high).scale.y, 1);
    EXPECT_STREQ(ZelSceneObject_getName(wide), "wide");
    EXPECT_FLOAT_EQ(ZelSceneObject_getTranslation(wide).x, 0.25f);

    // With an explicit transform, the layer takes scale and rotation from that transform and
    // ignores the image's proportions.
    HeldObject placed(ZelLayer_makeWithTransform(
        text("placed"), image, 1, ZelTransform2d_make(ZelPoint2d{0.5f, -0.5f}, M_PI / 2, ZelPoint2d{0.3f, 0.7f})));
    ZelTransform t = ZelSceneObject_getTransform(placed);
    EXPECT_FLOAT_EQ(t.scale.x, 0.3f);  // not the image's aspect
    EXPECT_FLOAT_EQ(t.scale.y, 0.7f);
    EXPECT_NEAR(t.eulerRotation.z, M_PI / 2, 1e-5);  // the quarter turn, through degrees

    // A single real-size flag sets both the real-size and the preserve-physical-size properties.
    HeldObject real(ZelLayer_makeRealSize(text("real"), image, ZelPoint2d{0, 0}, true, 1));
    EXPECT_TRUE(ZelSceneObject_isRealSize(real));
    EXPECT_TRUE(ZelSceneObject_shouldPreservePhysicalSize(real));

    // Each image constructor, the shadow one included, returns null instead of a layer when given
    // no image.
    EXPECT_EQ(ZelLayer_make(text("none"), nullptr, ZelPoint2d{0, 0}, 0, 1, 0, 1), nullptr);
    EXPECT_EQ(ZelLayer_makeRealSize(text("none"), nullptr, ZelPoint2d{0, 0}, false, 1), nullptr);
    EXPECT_EQ(ZelLayer_makeWithShadow(text("none"), nullptr, ZelPoint2d{0, 0}, 0, 1, 1, ZelColor{0, 0, 0, 1}, 1, 0,
                                      0.1),
              nullptr);
}

TEST_F(Layer, GroupsHoldTheirLayersInOrderAndHandBackChildLists)
{
    HeldObject a(ZelLayer_makeColor(text("a"), ZelColor{1, 0, 0, 1}, ZelPoint2d{-0.5f, 0}, 0, 0.5, 0.5));
    HeldObject b(ZelLayer_makeColor(text("b"), ZelColor{0, 1, 0, 1}, ZelPoint2d{0.5f, 0.25f}, 0, 0.5, 1));
    HeldObject group(ZelLayer_makeGroup2(a, b, identity2d()));
    // A count of 2 shows that the group keeps a reference of its own on a, besides the test's.
    EXPECT_EQ(ZelHeap_getReferenceCount(a), 2);
    EXPECT_EQ(child(group, 1), a.get());
    EXPECT_EQ(child(group, 2), b.get());

    ZelList_ZelLayer children = ZelLayer_getChildLayers(group);
    // Retaining the child list raises a's count to 3, so the list holds its own references on the
    // layers it returns.
    ZelList_ZelLayer_retain(children);
    EXPECT_EQ(ZelListGetCount_ZelLayer(children), 2u);
    EXPECT_EQ(ZelHeap_getReferenceCount(a), 3);
    ZelList_ZelLayer_release(children);
    // A layer without children answers null, not an empty list.
    EXPECT_EQ(ZelLayer_getChildLayers(a), nullptr);

    // The group's rectangle is the union of both quads.
    ZelRectangle r = ZelLayer_getBoundingRectangle(group, 800, 800, 1);
    // Worked union: a spans x -0.75..-0.25 and y -0.25..0.25; b, at (0.5, 0.25) with size 0.5 by
    // 1, spans x 0.25..0.75 and y -0.25..0.75. Together that gives -0.75..0.75 by -0.25..0.75.
    EXPECT_FLOAT_EQ(r.center.x - r.size.x / 2, -0.75f);
    EXPECT_FLOAT_EQ(r.center.x + r.size.x / 2, 0.75f);
    EXPECT_FLOAT_EQ(r.center.y - r.size.y / 2, -0.25f);
    EXPECT_FLOAT_EQ(r.center.y + r.size.y / 2, 0.75f);

    // A group made from a null list has nothing to bound, so its rectangle has a NaN centre and
    // zero size.
    HeldObject empty(ZelLayer_makeGroup(nullptr, identity2d()));
    ZelRectangle none = ZelLayer_getBoundingRectangle(empty, 800, 800, 1);
    EXPECT_TRUE(std::isnan(none.center.x));
    EXPECT_EQ(none.size.x, 0);
}

TEST_F(Layer, AnchoringWrapsACopyAndLeavesTheLayerAsItWas)
{
    HeldObject square(ZelLayer_makeColor(text("square"), ZelColor{1, 1, 1, 1}, ZelPoint2d{0.3f, 0.2f}, 0, 1, 1));
    // Anchoring returns a new group that takes the square's name and translation; the square
    // itself is not reparented.
    HeldObject group(ZelLayer_setAnchor(square, 0, 800, 800, 1));  // left-top
    ASSERT_NE(group.get(), square.get());
    EXPECT_STREQ(ZelSceneObject_getName(group), "square");
    EXPECT_FLOAT_EQ(ZelSceneObject_getTranslation(group).x, 0.3f);
    EXPECT_FLOAT_EQ(ZelSceneObject_getTranslation(group).y, 0.2f);
    ZelSceneObject moved = child(group, 1);
    EXPECT_STREQ(ZelSceneObject_getName(moved), "square (Child)");
    // The copy moves by half its size 1 to the right and down, so its left-top corner sits at the
    // group origin: 0 + 0.3 and 0 + 0.2 in the scene.
    EXPECT_FLOAT_EQ(ZelSceneObject_getTranslation(moved).x, 0.5f);
    EXPECT_FLOAT_EQ(ZelSceneObject_getTranslation(moved).y, -0.5f);
    // The square's top-left corner is where the square was placed.
    ZelRectangle r = ZelLayer_getBoundingRectangle(group, 800, 800, 1);
    EXPECT_FLOAT_EQ(r.center.x - r.size.x / 2, 0.3f);
    EXPECT_FLOAT_EQ(r.center.y + r.size.y / 2, 0.2f);
    // The caller's layer is untouched (it may be a port's value or another group's child).
    EXPECT_FLOAT_EQ(ZelSceneObject_getTranslation(square).x, 0.3f);
    EXPECT_STREQ(ZelSceneObject_getName(square), "square");

    // A layer without a name (a shadow) anchors as well.
    HeldObject unnamed(ZelLayer_makeColor(nullptr, ZelColor{1, 1, 1, 1}, ZelPoint2d{0, 0}, 0, 1, 1));
    // The copy's name is the original name with " (Child)" appended, so a null name yields "
    // (Child)" and the group keeps the null name.
    HeldObject unnamedGroup(ZelLayer_setAnchor(unnamed, 10, 800, 800, 1));
    EXPECT_EQ(ZelSceneObject_getName(unnamedGroup), nullptr);
    EXPECT_STREQ(ZelSceneObject_getName(child(unnamedGroup, 1)), " (Child)");

    // For anchor 5 and for a null layer, the argument comes back unchanged with no wrapping group.
    EXPECT_EQ(ZelLayer_setAnchor(square, 5, 800, 800, 1), square.get());
    EXPECT_EQ(ZelLayer_setAnchor(nullptr, 0, 800, 800, 1), nullptr);
}

TEST_F(Layer, TextBoundsFollowTheTextAndItsAnchor)
{
    HeldFont font("DejaVu Sans", 24);
    // The false argument marks text that does not scale with the scene; the scaled case at the end
    // passes true.
    HeldObject shortText(ZelSceneText_make(text("Tab"), font, false, INFINITY, 0));
    HeldObject longText(ZelSceneText_make(text("Tab: coarse or fine"), font, false, INFINITY, 0));
    ZelSceneObject_setTranslation(longText, ZelPoint3d{-0.5f, 0.5f, 0});
    ZelRectangle s = ZelLayer_getBoundingRectangle(shortText, 800, 800, 1);
    ZelRectangle l = ZelLayer_getBoundingRectangle(longText, 800, 800, 1);
    // A longer string widens the rectangle, while one line keeps the same height.
    EXPECT_GT(l.size.x, s.size.x);
    EXPECT_FLOAT_EQ(l.size.y, s.size.y);
    // Left-top: the text hangs right and down from its position.
    EXPECT_FLOAT_EQ(l.center.x - l.size.x / 2, -0.5f);
    EXPECT_FLOAT_EQ(l.center.y + l.size.y / 2, 0.5f);
    // Twice the viewport, half the size in Zel units; a text that scales with the scene measures
    // against the default window width instead.
    EXPECT_NEAR(ZelLayer_getBoundingRectangle(shortText, 1600, 1600, 1).size.x, s.size.x / 2, 1e-6);
    HeldObject scaled(ZelSceneText_make(text("Tab"), font, true, INFINITY, 0));
    // Worked example: if s.size.x were 0.1, the scaled text would measure 0.1 × 800 / 1024 =
    // 0.078125 at any viewport.
    EXPECT_NEAR(ZelLayer_getBoundingRectangle(scaled, 1600, 1600, 1).size.x, s.size.x * 800 / 1024, 1e-6);
}

TEST_F(Layer, AShadowIsABlurredRecolouredCopyDrawnFirstAndOffsetWithTheLayer)
{
    HeldImage image(ZelImage_makeColorImage(ZelColor{1, 1, 1, 1}, 16, 16));
    const ZelColor blue{0, 0, 1, 1};
    HeldObject group(ZelLayer_makeWithShadow(text("card"), image, ZelPoint2d{0.1f, 0.2f}, 0, 2, 1, blue, 2, 0, 0.1));
    ASSERT_NE(group.get(), nullptr);
    // There are exactly two children: the shadow at index 1, which is drawn first, and the card at
    // index 2.
    ASSERT_EQ(ZelListGetCount_ZelSceneObject(ZelSceneObject_getChildObjects(group)), 2u);
    ZelSceneObject shadow = child(group, 1), card = child(group, 2);
    EXPECT_STREQ(ZelSceneObject_getName(card), "card");
    EXPECT_EQ(ZelSceneObject_getName(shadow), nullptr);
    // Angle 0, distance 0.1 of a layer 2 wide: 0.2 to the right.
    EXPECT_NEAR(ZelSceneObject_getTranslation(shadow).x - ZelSceneObject_getTranslation(card).x, 0.2, 1e-6);
    EXPECT_NEAR(ZelSceneObject_getTranslation(shadow).y, ZelSceneObject_getTranslation(card).y, 1e-6);

    // The shadow image: grown on every side so the blur fits, as much wider in the layer.
    ZelImage shadowImage = ZelShader_getUniform_ZelImage(ZelSceneObject_getShader(shadow), "texture");
    ASSERT_NE(shadowImage, nullptr);
    ASSERT_GT(shadowImage->pixelsWide, 16u);
    EXPECT_EQ(shadowImage->pixelsWide, shadowImage->pixelsHigh);
    // The margin added on each side, for example 4 if the shadow image is 24 pixels wide.
    uint64_t grown = (shadowImage->pixelsWide - 16) / 2;
    // The layer widens by the same ratio as the image: for a 24-pixel shadow, 2 × 24 / 16 = 3.
    EXPECT_NEAR(ZelSceneObject_getTransform(shadow).scale.x, 2. * double(shadowImage->pixelsWide) / 16, 1e-5);

    // Read back: blue in the shadow colour, opaque in the middle, fading across the image's edge
    // into the grown margin, clear at the far corner.
    const unsigned char *rgba = ZelImage_getBuffer(shadowImage, GL_RGBA);
    ASSERT_NE(rgba, nullptr);
    // Row-major addressing with four bytes per pixel in RGBA order.
    auto at = [&](uint64_t x, uint64_t y) { return rgba + (y * shadowImage->pixelsWide + x) * 4; };
    uint64_t middle = shadowImage->pixelsWide / 2;
    EXPECT_GE(at(middle, middle)[3], 250);
    EXPECT_GE(at(middle, middle)[2], 250);
    // Every pixel has zero red and green, and blue within 1 of alpha, so the colour is the shadow
    // blue scaled by coverage.
    for (uint64_t i = 0; i < shadowImage->pixelsWide * shadowImage->pixelsHigh; ++i)
    {
        const unsigned char *p = rgba + i * 4;
        ASSERT_EQ(p[0], 0);
        ASSERT_EQ(p[1], 0);
        ASSERT_NEAR(p[2], p[3], 1);
    }
    // Samples taken at the original image's left edge (column grown), halfway into the margin, and
    // at the far corner.
    int atEdge = at(grown, middle)[3], inMargin = at(grown / 2, middle)[3], corner = at(0, 0)[3];
    EXPECT_GT(atEdge, 60);
    EXPECT_LT(atEdge, 200);
    EXPECT_GT(inMargin, 0);
    EXPECT_LT(inMargin, atEdge);
    EXPECT_LE(corner, 2);

    // The card itself is drawn with its own image.
    EXPECT_EQ(ZelShader_getUniform_ZelImage(ZelSceneObject_getShader(card), "texture"), image.image);

    HeldObject real(ZelLayer_makeRealSizeWithShadow(text("real"), image, ZelPoint2d{0, 0}, 1, true, blue, 0, 90, 0.1));
    ASSERT_NE(real.get(), nullptr);
    // The real-size flags reach both children: the shadow reports real size and the card reports
    // physical-size preservation.
    EXPECT_TRUE(ZelSceneObject_isRealSize(child(real, 1)));
    EXPECT_TRUE(ZelSceneObject_shouldPreservePhysicalSize(child(real, 2)));
    EXPECT_NEAR(ZelSceneObject_getTranslation(child(real, 1)).y, 0.1, 1e-6);  // 90 degrees: up
}

TEST_F(Layer, ShapeLayersDrawTheirShapeAtTheGivenSize)
{
    ZelList_ZelColor colors = ZelListCreate_ZelColor();
    // Retained across the table, whose gradient rows read it, and released after the loop.
    ZelList_ZelColor_retain(colors);
    ZelListAppendValue_ZelColor(colors, ZelColor{1, 0, 0, 1});
    ZelListAppendValue_ZelColor(colors, ZelColor{0, 0, 1, 1});
    const ZelColor red{1, 0, 0, 1}, black{0, 0, 0, 1};
    const ZelPoint2d at{0.2f, -0.1f};
    struct
    {
        const char *what;
        ZelSceneObject layer;
        float quadWidth, quadHeight;  // the oval and the rounded rectangle draw in half their quad
    } table[] = {
        {"colour", ZelLayer_makeColor(text("colour"), red, at, 0, 0.5, 0.25), 0.5f, 0.25f},
        {"oval", ZelLayer_makeOval(text("oval"), red, at, 0, 0.5, 0.25, 1), 1, 0.5f},
        {"checkmark", ZelLayer_makeCheckmark(text("checkmark"), red, black, 0.1, at, 0, 0.5, 0.25), 0.5f, 0.25f},
        {"rounded rectangle", ZelLayer_makeRoundedRectangle(text("rounded"), red, at, 0, 0.5, 0.25, 1, 0.5), 1, 0.5f},
        {"linear gradient",
         ZelLayer_makeLinearGradient(text("linear"), colors, ZelPoint2d{-1, 0}, ZelPoint2d{1, 0}, at, 0, 0.5, 0.25, 0),
         0.5f, 0.25f},
        {"radial gradient", ZelLayer_makeRadialGradient(text("radial"), colors, ZelPoint2d{0, 0}, 1, at, 0, 0.5, 0.25, 0),
         0.5f, 0.25f},
    };
    // Every row reports the same 0.5 by 0.25 bounds centred on at, even where the quad is doubled.
    for (auto &row : table)
    {
        SCOPED_TRACE(row.what);
        // Taking each row's layer here means it is released at the end of that iteration.
        HeldObject layer(row.layer);
        ZelTransform t = ZelSceneObject_getTransform(layer);
        EXPECT_FLOAT_EQ(t.scale.x, row.quadWidth);
        EXPECT_FLOAT_EQ(t.scale.y, row.quadHeight);
        ZelRectangle r = ZelLayer_getBoundingRectangle(layer, 800, 800, 1);
        EXPECT_FLOAT_EQ(r.center.x, at.x);
        EXPECT_FLOAT_EQ(r.center.y, at.y);
        EXPECT_FLOAT_EQ(r.size.x, 0.5f);
        EXPECT_FLOAT_EQ(r.size.y, 0.25f);
    }
    ZelList_ZelColor_release(colors);
}
