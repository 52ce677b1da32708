// Texts and layers through the scene renderer: what the control window's layers look like once
// drawn, read back from the frame.
#include <algorithm>
#include <cmath>
#include <vector>

#include "TextTestSupport.h"
#include "ZelSceneTestSupport.h"
#include "library/ZelImageCopy.h"
#include "library/ZelLayerShadow.h"
#include "library/ZelSceneRenderer.h"
#include "library/ZelSceneText.h"

using TextLayerRender = TextTest;

namespace {

/// A frame of the scene, `width` × `height` pixels at backing scale 1, as RGBA bytes with rows
/// from the top.
struct Frame
{
    uint64_t width = 0, height = 0;
    std::vector<unsigned char> rgba;
    const unsigned char *at(uint64_t x, uint64_t yFromTop) const { return &rgba[(yFromTop * width + x) * 4]; }
};

Frame render(ZelSceneObject root, unsigned width, unsigned height)
{
    ZelSceneRenderer renderer = ZelSceneRenderer_make(1);
    ZelRetain(renderer);
    ZelSceneRenderer_regenerateProjectionMatrix(renderer, width, height);
    ZelSceneRenderer_setRootSceneObject(renderer, root);
    ZelImage image = nullptr;
    ZelSceneRenderer_renderToImage(renderer, &image, ZelImageColorDepth_8, ZelMultisample_Off, nullptr, false);
    ZelImage_retain(image);
    Frame frame;
    if (image)
    {
        frame.width = image->pixelsWide;
        frame.height = image->pixelsHigh;
        const unsigned char *rgba = ZelImage_getBuffer(image, GL_RGBA);
        for (uint64_t y = 0; y < frame.height; ++y)
        {
            const unsigned char *row = rgba + (frame.height - 1 - y) * frame.width * 4;
            frame.rgba.insert(frame.rgba.end(), row, row + frame.width * 4);
        }
    }
    ZelImage_release(image);
    ZelRelease(renderer);
    return frame;
}

}  // namespace

TEST_F(TextLayerRender, ATwoLineTextHangsFromItsLeftTopAnchor)
{
    HeldFont red("DejaVu Sans", 24, ZelHorizontalAlignment_Left, 1, ZelColor{1, 0, 0, 1});
    HeldObject label(ZelSceneText_make(text("Hx\nHx"), red, false, INFINITY, 0));
    ZelSceneObject_setTranslation(label, ZelPoint3d{-0.8f, 0.3f, 0});
    Frame frame = render(label, 256, 128);
    ASSERT_EQ(frame.width, 256u);

    // The anchor point: x = (−0.8 + 1) × 128 = 25.6, y = (0.5 − 0.3) × 128 = 25.6 from the top.
    uint64_t minX = frame.width, minY = frame.height, maxX = 0, maxY = 0, inked = 0;
    std::vector<bool> rows(frame.height, false);
    for (uint64_t y = 0; y < frame.height; ++y)
        for (uint64_t x = 0; x < frame.width; ++x)
        {
            const unsigned char *p = frame.at(x, y);
            if (p[0] < 64)
                continue;
            ASSERT_LE(p[1], 8);
            ASSERT_LE(p[2], 8);
            ++inked;
            rows[y] = true;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    ASSERT_GT(inked, 50u);
    EXPECT_GE(minX, 25u);
    EXPECT_LE(minX, 32u);
    EXPECT_GE(minY, 25u);
    EXPECT_LE(minY, 36u);  // the capitals' top lies below the line's ascent
    EXPECT_LT(maxX, 25u + 60u);
    // Two lines: ink, a gap, ink.
    int bands = 0;
    for (uint64_t y = 1; y < frame.height; ++y)
        bands += rows[y] && !rows[y - 1];
    EXPECT_EQ(bands, 2);
}

TEST_F(TextLayerRender, ALayersShadowShowsBesideItInTheShadowColour)
{
    ZelImage white = ZelImage_makeColorImage(ZelColor{1, 1, 1, 1}, 16, 16);
    ZelImage_retain(white);
    // A layer 0.25 wide at the centre; its shadow one layer width to the right (0.25 units).
    HeldObject card(
        ZelLayer_makeWithShadow(text("card"), white, ZelPoint2d{0, 0}, 0, 0.25, 1, ZelColor{0, 0, 1, 1}, 1, 0, 1));
    ZelImage_release(white);
    Frame frame = render(card, 256, 256);
    ASSERT_EQ(frame.width, 256u);

    // Pixels: 1 unit = 128. The card spans x 112 … 144; the shadow is centred at x 160.
    const unsigned char *centre = frame.at(128, 128);
    EXPECT_GE(centre[0], 250);
    EXPECT_GE(centre[1], 250);
    EXPECT_GE(centre[2], 250);
    const unsigned char *shadow = frame.at(165, 128);
    EXPECT_LE(shadow[0], 8);
    EXPECT_LE(shadow[1], 8);
    EXPECT_GE(shadow[2], 200);
    const unsigned char *left = frame.at(100, 128);  // left of the card: no shadow there
    EXPECT_LE(left[2], 8);
    const unsigned char *below = frame.at(160, 170);
    EXPECT_LE(below[2], 8);
}
