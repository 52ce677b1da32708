/*
 * Backs a window's content with a layer and turns platform input into trigger calls. Touch,
 * magnify and swipe events are queued to the main queue, where the registered triggers run and
 * where add and remove change the trigger sets, so those sets are only touched there. Each queued
 * block holds a weak pointer to alive and does nothing once it has expired. Cursor updates map the
 * window's cursor value to a native shape or to a circle image drawn once in software.
 */
#include "library/ZelGraphicsView.h"

#include <algorithm>
#include <cmath>

#include "floor/ZelModule.h"
#include "library/ZelGraphicsLayer.h"
#include "library/ZelGraphicsWindow.h"
#include "platform/dispatch/ZelDispatch.h"
#include "type/list/ZelList_ZelPoint2d.h"

ZEL_MODULE(ZelGraphicsView, "{\"title\":\"ZelGraphicsView\"}")

namespace {

constexpr int circleSize = 48;

/// An oval inset by 1 point on every side: white at opacity 0.75 inside a black line at
/// opacity 0.15, anti-aliased.
std::vector<uint8_t> drawCircle()
{
    // RGBA starting transparent; with centre 24, radius 23 and a 1-pixel line, a sample within
    // 22.5 of the centre is fill and one within 23.5 is line.
    std::vector<uint8_t> pixels(size_t(circleSize) * circleSize * 4, 0);
    const double centre = circleSize / 2.0, radius = circleSize / 2.0 - 1, line = 1;
    for (int y = 0; y < circleSize; ++y)
        for (int x = 0; x < circleSize; ++x)
        {
            // Coverage from 4 x 4 samples of the pixel.
            int inside = 0, onLine = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                {
                    double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
                    double d = std::hypot(px - centre, py - centre);
                    if (d <= radius - line / 2)
                        ++inside;
                    else if (d <= radius + line / 2)
                        ++onLine;
                }
            // Example: 12 fill and 4 line samples give fill 0.5625, stroke 0.0375, alpha 0.6 and
            // white share 0.9375, stored as grey 239 and alpha 153; a pixel wholly inside is (255,
            // 255, 255, 191).
            double fill = inside / 16.0 * 0.75, stroke = onLine / 16.0 * 0.15;
            double alpha = fill + stroke;
            uint8_t *p = &pixels[(size_t(y) * circleSize + x) * 4];
            // Uncovered pixels stay all zero, which also keeps the division below from dividing by
            // zero.
            if (alpha <= 0)
                continue;
            double white = fill / alpha;  // white's share of the colour; the line is black
            p[0] = p[1] = p[2] = uint8_t(std::lround(255 * white));
            p[3] = uint8_t(std::lround(255 * std::min(1.0, alpha)));
        }
    return pixels;
}

}  // namespace

ZelGraphicsView::ZelGraphicsView()
{
    circleImage();
}

const uint8_t *ZelGraphicsView::circleImage()
{
    // Drawn on first use and never freed, so the pointer stays valid for the program's life; the
    // constructor calls this so drawing happens before any cursor needs it.
    static const std::vector<uint8_t> *pixels = new std::vector<uint8_t>(drawCircle());
    return pixels->data();
}

void ZelGraphicsView::viewDidMoveToWindow(ZelGraphicsWindow *newWindow)
{
    // A null window keeps the old viewport; otherwise it resets to the content size at origin
    // zero.
    window = newWindow;
    if (window)
    {
        ZelWindowRect content = window->contentRectForFrameRect(window->frame());
        viewport = {0, 0, content.width, content.height};
    }
}

void ZelGraphicsView::viewDidChangeBackingProperties()
{
    if (!layer)
        return;
    layer->viewDidChangeBackingProperties();
    layer->setNeedsDisplay();
}

void ZelGraphicsView::resetCursorRects()
{
    if (!window || !window->nativeWindow())
        return;
    ZelNativeWindow *native = window->nativeWindow();
    switch (uint32_t(window->cursor))
    {
    case ZelCursor_None:
        native->setCursorShape(ZelWindowCursorShape_blank);
        break;
    case ZelCursor_Pointer:
        native->setCursorShape(ZelWindowCursorShape_arrow);
        break;
    case ZelCursor_Crosshair:
        native->setCursorShape(ZelWindowCursorShape_crosshair);
        break;
    case ZelCursor_HandOpen:
        native->setCursorShape(ZelWindowCursorShape_openHand);
        break;
    case ZelCursor_HandClosed:
        native->setCursorShape(ZelWindowCursorShape_closedHand);
        break;
    case ZelCursor_IBeam:
        native->setCursorShape(ZelWindowCursorShape_iBeam);
        break;
    case ZelCursor_Circle:
        native->setCursorImage(circleImage(), circleSize, circleSize, int(circleRect.midX()), int(circleRect.midY()));
        break;
    default:
        native->setCursorShape(ZelWindowCursorShape_default);
        break;
    }
}

// Orders by x alone; ties compare as 0 and stable_sort keeps them in arrival order.
int ZelGraphicsView::touchComparator(const ZelGraphicsViewTouch &a, const ZelGraphicsViewTouch &b)
{
    if (a.normalizedX < b.normalizedX)
        return -1;
    if (a.normalizedX > b.normalizedX)
        return 1;
    return 0;
}

void ZelGraphicsView::fireTouches(std::vector<ZelGraphicsViewTouch> touches)
{
    std::stable_sort(touches.begin(), touches.end(),
                     [](const ZelGraphicsViewTouch &a, const ZelGraphicsViewTouch &b) { return touchComparator(a, b) < 0; });
    ZelList_ZelPoint2d points = ZelListCreate_ZelPoint2d();
    for (const ZelGraphicsViewTouch &t : touches)
    {
        // Maps x from 0..1 to -1..1 and scales y by height over width so both axes share one unit:
        // on a 1600 x 1000 device, normalized (0.75, 1) becomes (0.5, 0.625).
        float x = 2 * t.normalizedX - 1;
        float y = (2 * t.normalizedY - 1) * t.deviceHeight / t.deviceWidth;
        ZelListAppendValue_ZelPoint2d(points, ZelPoint2d_make(x, y));
    }
    // The extra retain keeps the list alive until the queued block releases it, which it does even
    // when the view is gone.
    ZelList_ZelPoint2d_retain(points);
    std::weak_ptr<bool> weak = alive;
    zel_dispatch_async(zel_dispatch_get_main_queue(), [this, weak, points] {
        if (weak.lock())
            for (ZelGraphicsViewTouchTrigger trigger : touchTriggers)
                if (trigger)
                    trigger(points);
        ZelList_ZelPoint2d_release(points);
    });
}

void ZelGraphicsView::magnify(double magnification)
{
    if (magnification == 0)
        return;
    std::weak_ptr<bool> weak = alive;
    zel_dispatch_async(zel_dispatch_get_main_queue(), [this, weak, magnification] {
        if (weak.lock())
            for (ZelGraphicsViewZoomedTrigger trigger : zoomedTriggers)
                if (trigger)
                    trigger(magnification);
    });
}

void ZelGraphicsView::swipe(double deltaX)
{
    if (deltaX == 0)
        return;
    std::weak_ptr<bool> weak = alive;
    // Positive deltaX fires the swiped-left triggers, negative the swiped-right ones.
    bool left = deltaX > 0;
    zel_dispatch_async(zel_dispatch_get_main_queue(), [this, weak, left] {
        if (weak.lock())
            for (ZelGraphicsViewSwipeTrigger trigger : left ? swipedLeftTriggers : swipedRightTriggers)
                if (trigger)
                    trigger();
    });
}

void ZelGraphicsView::addTouchesMovedTrigger(ZelGraphicsViewTouchTrigger touches, ZelGraphicsViewZoomedTrigger zoomed,
                                             ZelGraphicsViewSwipeTrigger swipedLeft,
                                             ZelGraphicsViewSwipeTrigger swipedRight)
{
    std::weak_ptr<bool> weak = alive;
    // Queued like the firing blocks, so the sets never change while one is iterated; null entries
    // may be stored and are skipped when firing.
    zel_dispatch_async(zel_dispatch_get_main_queue(), [=, this] {
        if (!weak.lock())
            return;
        touchTriggers.insert(touches);
        zoomedTriggers.insert(zoomed);
        swipedLeftTriggers.insert(swipedLeft);
        swipedRightTriggers.insert(swipedRight);
        updateTouchesWanted();
    });
}

void ZelGraphicsView::removeTouchesMovedTrigger(ZelGraphicsViewTouchTrigger touches,
                                                ZelGraphicsViewZoomedTrigger zoomed,
                                                ZelGraphicsViewSwipeTrigger swipedLeft,
                                                ZelGraphicsViewSwipeTrigger swipedRight)
{
    std::weak_ptr<bool> weak = alive;
    zel_dispatch_async(zel_dispatch_get_main_queue(), [=, this] {
        if (!weak.lock())
            return;
        touchTriggers.erase(touches);
        zoomedTriggers.erase(zoomed);
        swipedLeftTriggers.erase(swipedLeft);
        swipedRightTriggers.erase(swipedRight);
        updateTouchesWanted();
    });
}

// Touches are wanted while at least one non-null touch trigger is registered; without a native
// window nothing changes.
void ZelGraphicsView::updateTouchesWanted()
{
    if (!window || !window->nativeWindow())
        return;
    bool wanted = std::any_of(touchTriggers.begin(), touchTriggers.end(),
                              [](ZelGraphicsViewTouchTrigger t) { return t != nullptr; });
    window->nativeWindow()->setTouchesWanted(wanted);
}
