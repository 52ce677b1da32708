// Every conversion between the coordinate spaces of windows, as tables.
#include <gtest/gtest.h>

#include "framework/window/ZelWindowCoordinates.h"

namespace {

// The test server's primary screen, and one that does not sit at the root's origin.
constexpr ZelWindowRect primaryAtOrigin{0, 0, 1024, 768};
constexpr ZelWindowRect primaryElsewhere{1920, 300, 1024, 768};

}  // namespace

TEST(WindowCoordinates, RootAndGlobalRectangles)
{
    struct Case
    {
        ZelWindowRect root, primary, global;
    } cases[] = {
        // A window at the top-left corner of the primary screen.
        {{0, 0, 400, 300}, primaryAtOrigin, {0, 468, 400, 300}},
        // The primary screen itself sits at the global origin.
        {primaryAtOrigin, primaryAtOrigin, {0, 0, 1024, 768}},
        // The secondary screen at its right, taller: it reaches below the global origin.
        {{1024, 0, 1920, 1080}, primaryAtOrigin, {1024, -312, 1920, 1080}},
        // With the primary screen elsewhere on the root window.
        {{0, 0, 1920, 1080}, primaryElsewhere, {-1920, -12, 1920, 1080}},
        {primaryElsewhere, primaryElsewhere, {0, 0, 1024, 768}},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(ZelWindowCoordinates_rootToGlobal(c.root, c.primary), c.global) << c.root.x << "," << c.root.y;
        EXPECT_EQ(ZelWindowCoordinates_globalToRoot(c.global, c.primary), c.root) << c.root.x << "," << c.root.y;
    }
}

TEST(WindowCoordinates, TopLeftSpace)
{
    struct PointCase
    {
        ZelWindowPoint root, topLeft;
        ZelWindowRect primary;
    } points[] = {
        {{0, 0}, {0, 0}, primaryAtOrigin},
        {{1024, 0}, {1024, 0}, primaryAtOrigin},
        {{1920, 300}, {0, 0}, primaryElsewhere},
        {{0, 0}, {-1920, -300}, primaryElsewhere},
    };
    for (const PointCase &c : points)
    {
        EXPECT_EQ(ZelWindowCoordinates_rootToTopLeft(c.root, c.primary), c.topLeft);
        EXPECT_EQ(ZelWindowCoordinates_topLeftToRoot(c.topLeft, c.primary), c.root);
    }

    // A content rectangle's top-left corner and the origin that puts a corner there.
    struct CornerCase
    {
        ZelWindowRect global;
        ZelWindowPoint topLeft;
    } corners[] = {
        {{0, 468, 400, 300}, {0, 0}},      // touching the top of the first screen: y = 0
        {{100, 418, 400, 300}, {100, 50}},
        {{1024, -312, 1920, 1080}, {1024, 0}},
        {{0, 768, 10, 10}, {0, -10}},      // above the first screen
    };
    for (const CornerCase &c : corners)
    {
        EXPECT_EQ(ZelWindowCoordinates_globalTopLeft(c.global, 768), c.topLeft);
        EXPECT_EQ(ZelWindowCoordinates_globalOriginForTopLeft(c.topLeft, c.global.height, 768), c.global.origin());
        EXPECT_EQ(ZelWindowCoordinates_topLeftRectToGlobal(c.topLeft, c.global.size(), 768), c.global);
    }
}

TEST(WindowCoordinates, FramesCentringBackingAndOverlap)
{
    ZelWindowInsets decorations{2, 20, 3, 4};
    ZelWindowRect content{100, 100, 400, 300};
    ZelWindowRect frame{98, 96, 405, 324};
    EXPECT_EQ(ZelWindowCoordinates_frameForContent(content, decorations), frame);
    EXPECT_EQ(ZelWindowCoordinates_contentForFrame(frame, decorations), content);
    EXPECT_EQ(ZelWindowCoordinates_frameForContent(content, {}), content);

    EXPECT_EQ(ZelWindowCoordinates_resizedKeepingTopLeft({100, 418, 400, 300}, {500, 200}),
              (ZelWindowRect{100, 518, 500, 200}));
    EXPECT_EQ(ZelWindowCoordinates_centered({400, 300}, {1024, -312, 1920, 1080}), (ZelWindowRect{1784, 78, 400, 300}));
    EXPECT_EQ(ZelWindowCoordinates_centered({2000, 1000}, primaryAtOrigin), (ZelWindowRect{-488, -116, 2000, 1000}));

    // A letterboxed viewport from the bottom of a 1600-high drawable, and from its top.
    EXPECT_EQ(ZelWindowCoordinates_flipWithin({0, 81, 2560, 1439}, 1600), (ZelWindowRect{0, 80, 2560, 1439}));
    EXPECT_EQ(ZelWindowCoordinates_flipWithin({0, 80, 2560, 1439}, 1600), (ZelWindowRect{0, 81, 2560, 1439}));
    EXPECT_EQ(ZelWindowCoordinates_flipWithin({240, 0, 1440, 1080}, 1080), (ZelWindowRect{240, 0, 1440, 1080}));

    EXPECT_EQ(ZelWindowCoordinates_toBacking({1, 2, 400, 300}, 2), (ZelWindowRect{2, 4, 800, 600}));
    EXPECT_EQ(ZelWindowCoordinates_fromBacking({2, 4, 800, 600}, 2), (ZelWindowRect{1, 2, 400, 300}));

    EXPECT_EQ(ZelWindowCoordinates_intersection({0, 0, 100, 100}, {50, 60, 100, 100}), (ZelWindowRect{50, 60, 50, 40}));
    EXPECT_TRUE(ZelWindowCoordinates_intersection({0, 0, 100, 100}, {100, 0, 10, 10}).isEmpty());
}
