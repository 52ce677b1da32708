#include <cmath>

#include "TextTestSupport.h"
#include "ZelSceneTestSupport.h"
#include "library/ZelSceneText.h"
#include "type/list/ZelList_ZelPoint2d.h"

using SceneText = TextTest;

namespace {

ZelPoint2d firstPosition(ZelSceneObject object)
{
    uint32_t count = 0;
    float *positions = nullptr;
    ZelMesh_getCPUBuffers(ZelSceneObject_getMesh(object), &count, &positions, nullptr, nullptr, nullptr, nullptr,
                          nullptr);
    return ZelPoint2d{positions[0], positions[1]};
}

}  // namespace

TEST_F(SceneText, EveryAnchorPlacesTheQuadAndReadsBackAsItself)
{
    HeldFont font("DejaVu Sans", 24);
    struct
    {
        ZelAnchor anchor;
        float firstX, firstY;  // the quad's first corner, (−0.5, −0.5) moved by the anchor's offset
        ZelAnchor readBack;
    } table[] = {
        {0, 0, -1, 0},         {1, -0.5f, -1, 1},     {2, -1, -1, 2},        {4, 0, -0.5f, 4},
        {5, -0.5f, -0.5f, 5},  {6, -1, -0.5f, 6},     {8, 0, 0, 8},          {9, -0.5f, 0, 9},
        {10, -1, 0, 10},       {3, -0.5f, -1, 1},  // horizontal part 3 counts as center
    };
    for (auto row : table)
    {
        SCOPED_TRACE(row.anchor);
        HeldObject object(ZelSceneText_make(text("Label"), font, false, INFINITY, row.anchor));
        ASSERT_EQ(ZelSceneObject_getType(object), ZelSceneObjectSubType_Text);
        ZelPoint2d first = firstPosition(object);
        EXPECT_FLOAT_EQ(first.x, row.firstX);
        EXPECT_FLOAT_EQ(first.y, row.firstY);
        EXPECT_EQ(ZelSceneText_getAnchor(object), row.readBack);
    }

    // Without a mesh: center-center. A replaced mesh is read as it lies.
    HeldObject bare(ZelSceneObject_makeText(text("Bare"), font, false, INFINITY));
    EXPECT_EQ(ZelSceneText_getAnchor(bare), 5);
    ZelList_ZelPoint2d points = ZelListCreateWithCount_ZelPoint2d(3, ZelPoint2d{0.25f, 0.25f});
    ZelList_ZelPoint2d_retain(points);
    ZelSceneObject_setMesh(bare, ZelMesh_make_ZelPoint2d(points, nullptr, ZelMesh_IndividualTriangles, 1));
    ZelList_ZelPoint2d_release(points);
    EXPECT_EQ(ZelSceneText_getAnchor(bare), 10);
}

TEST_F(SceneText, TheAnchorOffsetKeepsTheAnchorPointPutUnderRotation)
{
    HeldFont font("DejaVu Sans", 24);
    // Upright, the quad already puts the anchor point at the origin: no offset.
    for (ZelAnchor anchor : {0, 2, 5, 8, 10})
    {
        HeldObject object(ZelSceneText_make(text("Offset"), font, false, INFINITY, anchor));
        ZelPoint2d offset = ZelSceneText_getAnchorOffset(object, 800, 1, 1, 0, INFINITY);
        EXPECT_NEAR(offset.x, 0, 1e-6) << anchor;
        EXPECT_NEAR(offset.y, 0, 1e-6) << anchor;
    }
    // Turned a quarter turn, the text's box stands on its side: the left-top anchor moves up by the
    // text's width, in Zel units of an 800-pixel viewport.
    HeldObject leftTop(ZelSceneText_make(text("Offset"), font, false, INFINITY, 0));
    ZelImageTextData data = ZelImage_getTextImageData(text("Offset"), font, 1, 1, 0, false);
    ZelImageTextData_retain(data);
    double width = data->layoutBounds.size.x * 2 / 800;
    ZelImageTextData_release(data);
    ZelPoint2d turned = ZelSceneText_getAnchorOffset(leftTop, 800, 1, 1, float(M_PI / 2), INFINITY);
    EXPECT_NEAR(turned.x, 0, 1e-3);
    EXPECT_NEAR(turned.y, width, 1e-3);
    // Center-center never lays the text out.
    HeldObject centered(ZelSceneText_make(text("Offset"), font, false, INFINITY, 5));
    ZelPoint2d none = ZelSceneText_getAnchorOffset(centered, 800, 1, 1, float(M_PI / 2), INFINITY);
    EXPECT_EQ(none.x, 0);
    EXPECT_EQ(none.y, 0);
}
