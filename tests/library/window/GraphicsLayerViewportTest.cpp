// Where the drawing layer puts a frame: letterboxing, and the windowed size in full screen.
#include <gtest/gtest.h>

#include "library/ZelGraphicsLayer.h"

TEST(GraphicsLayerViewport, Letterboxing)
{
    struct Case
    {
        double W, H;
        bool fullScreen;
        ZelWindowSize ratio;
        bool windowedResizable;
        ZelWindowSize windowedPixels;
        ZelGraphicsLayerViewport expected;
    } cases[] = {
        // The float value of 16:9 makes the height 1439.99999 before truncation.
        {2560, 1600, true, {1920, 1080}, true, {}, {0, 81, 2560, 1439}},
        {1920, 1080, true, {4, 3}, true, {}, {240, 0, 1440, 1080}},
        {1920, 1080, true, {1920, 1080}, true, {}, {0, 0, 1920, 1080}},
        {1921, 1081, true, {1, 1}, true, {}, {420, 0, 1081, 1081}},
        // Windowed, or full screen without a locked ratio: the whole drawable.
        {1024, 768, false, {4, 3}, true, {}, {0, 0, 1024, 768}},
        {1920, 1080, true, {0, 0}, true, {}, {0, 0, 1920, 1080}},
        // Full screen, windowed style not resizable: the windowed pixel size, centred.
        {1920, 1080, true, {0, 0}, false, {800, 600}, {560, 240, 800, 600}},
        {1920, 1080, true, {4, 3}, false, {801, 601}, {560, 240, 801, 601}},
        {1920, 1080, false, {0, 0}, false, {800, 600}, {0, 0, 1920, 1080}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZelGraphicsLayer_computeViewport(c.W, c.H, c.fullScreen, c.ratio, c.windowedResizable,
                                                   c.windowedPixels),
                  c.expected)
            << c.W << "x" << c.H << " ratio " << c.ratio.width << ":" << c.ratio.height;
}
