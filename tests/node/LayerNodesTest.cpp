// The layer makers: a text made into a layer, layers combined, and the id each node stamps on
// every layer it outputs.
#include <gtest/gtest.h>

#include <cmath>

#include "NodeTestSupport.h"
#include "ZelFontTestSupport.h"
#include "ZelTestSupport.h"
#include "node/zel.layer/zel.layer.h"
#include "type/ZelTransform.h"
#include "type/list/ZelList_ZelSceneObject.h"

namespace {

using ZelLayerSlot = ZelOutputSlot<ZelLayer, ZelLayer_retain, ZelLayer_release>;

ZelFont whiteFont()
{
    // The default font, made from no JSON, at 24 points; the opacity test below expects its colour
    // at full opacity to have red and alpha of 1.
    ZelFont font = ZelFont_makeFromJson(nullptr);
    font.pointSize = 24;
    return font;
}

/// One event of a Make Text Layer node, its output settled into `slot`.
void makeTextLayer(uint64_t id, ZelLayerSlot &slot, ZelReal opacity = 1, ZelPoint2d center = {0, 0},
                   ZelReal rotation = 0)
{
    // Held, so the text stays retained for the node's event call.
    ZelTestHeld<ZelText> text(ZelText_make("Dome radius"));
    zel_layer_make_text2__nodeInstanceEvent(&id, text, whiteFont(), ZelAnchor_makeFromJson(nullptr), center, rotation,
                                            INFINITY, opacity, slot.slot());
    // settle takes the value the event wrote into the slot, so slot.value can be read below.
    slot.settle();
}

}  // namespace

TEST(LayerNodes, EachNodeStampsItsOwnIdOnEveryLayer)
{
    ZelTest_pinFonts();
    // Each init gives the instance its id, nonzero and unlike the combine node's.
    uint64_t text = zel_layer_make_text2__nodeInstanceInit();
    uint64_t combine = zel_layer_combine__nodeInstanceInit();
    EXPECT_GT(text, 0u);
    EXPECT_NE(text, combine);

    ZelLayerSlot first, second;
    makeTextLayer(text, first);
    makeTextLayer(text, second);
    ASSERT_NE(first.value, nullptr);
    // Two events of the same instance yield two layers, both stamped with the same id.
    EXPECT_NE(first.value, second.value) << "a new layer at every event";
    EXPECT_EQ(ZelLayer_getId(first.value), text);
    EXPECT_EQ(ZelLayer_getId(second.value), text);

    ZelTestHeld<ZelList_ZelLayer> layers(ZelListCreate_ZelLayer());
    ZelListAppendValue_ZelLayer(layers, first.value);
    ZelListAppendValue_ZelLayer(layers, second.value);
    ZelLayerSlot group;
    zel_layer_combine__nodeInstanceEvent(&combine, ZelTransform2d_makeIdentity(), layers, group.slot());
    group.settle();
    EXPECT_EQ(ZelLayer_getId(group.value), combine);
    ZelList_ZelSceneObject children = ZelSceneObject_getChildObjects(group.value);
    ASSERT_EQ(ZelListGetCount_ZelSceneObject(children), 2u);
    // List indexes here start at 1: index 1 holds the first layer appended, index 2 the second.
    EXPECT_EQ(ZelListGetValue_ZelSceneObject(children, 1), first.value);
    EXPECT_EQ(ZelListGetValue_ZelSceneObject(children, 2), second.value);

    // No layers: a group all the same, with the id.
    ZelTestHeld<ZelList_ZelLayer> none(ZelListCreate_ZelLayer());
    // An empty list still yields a group layer, settled into the same slot as before.
    zel_layer_combine__nodeInstanceEvent(&combine, ZelTransform2d_makeIdentity(), none, group.slot());
    group.settle();
    ASSERT_NE(group.value, nullptr);
    EXPECT_EQ(ZelSceneObject_getType(group.value), ZelSceneObjectSubType_Group);
    EXPECT_EQ(ZelListGetCount_ZelSceneObject(ZelSceneObject_getChildObjects(group.value)), 0u);
    EXPECT_EQ(ZelLayer_getId(group.value), combine);
}

TEST(LayerNodes, TextLayerOpacityFadesTheFontsColour)
{
    ZelTest_pinFonts();
    uint64_t id = zel_layer_make_text2__nodeInstanceInit();
    const ZelReal opacities[] = {1, 0.5, 0};
    for (ZelReal opacity : opacities)
    {
        SCOPED_TRACE(opacity);
        ZelLayerSlot layer;
        makeTextLayer(id, layer, opacity);
        // Even at opacity 0 the layer is made; the opacity goes into the font colour's alpha only.
        ASSERT_NE(layer.value, nullptr) << "made even when fully transparent";
        ZelFont font = ZelSceneObject_getTextFont(layer.value);
        EXPECT_FLOAT_EQ(font.color.a, float(opacity));
        EXPECT_FLOAT_EQ(font.color.r, 1) << "the colour itself is left alone";
    }
}

TEST(LayerNodes, TextLayerTurnsAboutItsAnchorAtTheCenter)
{
    ZelTest_pinFonts();
    uint64_t id = zel_layer_make_text2__nodeInstanceInit();
    ZelLayerSlot layer;
    // The center sets the translation, and the rotation is given in degrees: 90 becomes π/2
    // radians about z.
    makeTextLayer(id, layer, 1, ZelPoint2d{0.25f, -0.5f}, 90);
    ZelTransform transform = ZelSceneObject_getTransform(layer.value);
    EXPECT_FLOAT_EQ(transform.translation.x, 0.25f);
    EXPECT_FLOAT_EQ(transform.translation.y, -0.5f);
    EXPECT_FLOAT_EQ(transform.translation.z, 0);
    EXPECT_FLOAT_EQ(transform.eulerRotation.z, float(M_PI / 2));
    EXPECT_FLOAT_EQ(transform.scale.x, 1);
    // A quarter turn counter-clockwise: the x axis now points up.
    EXPECT_NEAR(transform.rotation[0], 0, 1e-6);
    EXPECT_NEAR(transform.rotation[1], 1, 1e-6);
}
