// The view's touch, pinch and swipe triggers (called through the main queue).
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "ZelTestSupport.h"
#include "framework/app/ZelEventLoop.h"
#include "library/ZelGraphicsView.h"

namespace {

std::vector<ZelPoint2d> lastTouches;
int touchCalls = 0, otherTouchCalls = 0, zoomCalls = 0;

void touches(void *points)
{
    auto list = static_cast<ZelList_ZelPoint2d>(points);
    ++touchCalls;
    lastTouches.clear();
    for (uint64_t i = 1; i <= ZelListGetCount_ZelPoint2d(list); ++i)
        lastTouches.push_back(ZelListGetValue_ZelPoint2d(list, i));
}
void otherTouches(void *)
{
    ++otherTouchCalls;
}
void zoomed(double)
{
    ++zoomCalls;
}

void drainMainQueue()
{
    for (int i = 0; i < 3; ++i)
        ZelEventLoop_processEvent(ZelEventLoop_doNotWait);
}

}  // namespace

TEST(GraphicsView, TouchesGoLeftToRightInTrackpadUnits)
{
    touchCalls = otherTouchCalls = zoomCalls = 0;
    ZelGraphicsView view;
    view.addTouchesMovedTrigger(touches, zoomed, nullptr, nullptr);
    view.addTouchesMovedTrigger(otherTouches, nullptr, nullptr, nullptr);
    drainMainQueue();

    // Three fingers reported out of order on a trackpad 16 wide and 10 high; the last at the
    // top-right corner.
    view.touchesMoved({{0.5f, 0.5f, 16, 10}, {0.0f, 0.0f, 16, 10}, {1.0f, 1.0f, 16, 10}});
    drainMainQueue();
    ASSERT_EQ(lastTouches.size(), 3u);
    EXPECT_EQ(lastTouches[0].x, -1.f);
    EXPECT_EQ(lastTouches[0].y, -0.625f);
    EXPECT_EQ(lastTouches[1].x, 0.f);
    EXPECT_EQ(lastTouches[2].x, 1.f);
    EXPECT_EQ(lastTouches[2].y, 0.625f);

    // A pinch of exactly 0 calls nothing; removing one function leaves the other.
    view.magnify(0);
    view.magnify(0.1);
    view.removeTouchesMovedTrigger(touches, nullptr, nullptr, nullptr);
    view.touchesEnded({{0.2f, 0.2f, 16, 10}});
    drainMainQueue();
    EXPECT_EQ(zoomCalls, 1);
    EXPECT_EQ(touchCalls, 1);
    EXPECT_EQ(otherTouchCalls, 2);
}
