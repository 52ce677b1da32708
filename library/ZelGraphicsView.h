#pragma once
// ZelGraphicsView: a graphics window's content view. It hosts the drawing layer, keeps the
// viewport into which the last frame was drawn (pointer conversions read it), shows the
// window's cursor, and calls registered trigger functions with trackpad touches, pinches
// and swipes.
//
// The window's touches, pinches and swipes come from XInput 2 through the native window; the
// window takes the touches of trackpads only, and only while a touch function is registered.
// A touch screen's touches stay pointer clicks. Everything runs on the main thread.
#include <memory>
#include <set>
#include <vector>

#include "framework/window/ZelWindowCoordinates.h"
#include "type/list/ZelList_ZelPoint2d.h"

class ZelGraphicsWindow;
class ZelGraphicsLayer;

/// Called with the touches, a ZelList_ZelPoint2d (as the mouse listeners register it).
typedef void (*ZelGraphicsViewTouchTrigger)(void *touches);
typedef void (*ZelGraphicsViewZoomedTrigger)(double magnification);
typedef void (*ZelGraphicsViewSwipeTrigger)(void);

/// One finger on a trackpad: its position normalised to 0...1 (y upward) and the
/// trackpad's size.
struct ZelGraphicsViewTouch
{
    float normalizedX = 0, normalizedY = 0;
    float deviceWidth = 1, deviceHeight = 1;
};

class ZelGraphicsView
{
public:
    /// A view with its circle cursor's picture ready. Main thread.
    ZelGraphicsView();

    /// The view's window is set: the viewport becomes the view's frame (points).
    void viewDidMoveToWindow(ZelGraphicsWindow *window);
    /// The backing scale may have changed: the layer reacts, then is marked for display.
    void viewDidChangeBackingProperties();
    /// Shows the window's cursor over the content: none (invisible), pointer, crosshair,
    /// open hand, closed hand, i-beam, circle (the 48 x 48 picture, hot spot at its centre);
    /// any other value leaves the platform's default cursor.
    void resetCursorRects();
    bool acceptsFirstResponder() const { return true; }
    /// A drag in the content never moves the window.
    bool mouseDownCanMoveWindow() const { return false; }

    /// Calls the touch triggers, through the main queue, with the touches ordered from left to
    /// right: x = 2 nx - 1, y = (2 ny - 1) x height / width.
    void fireTouches(std::vector<ZelGraphicsViewTouch> touches);
    void touchesBegan(std::vector<ZelGraphicsViewTouch> touches) { fireTouches(std::move(touches)); }
    void touchesMoved(std::vector<ZelGraphicsViewTouch> touches) { fireTouches(std::move(touches)); }
    void touchesEnded(std::vector<ZelGraphicsViewTouch> touches) { fireTouches(std::move(touches)); }
    void touchesCancelled(std::vector<ZelGraphicsViewTouch> touches) { fireTouches(std::move(touches)); }
    /// A pinch: unless the magnification is 0, calls the zoomed triggers (main queue).
    void magnify(double magnification);
    /// A swipe: a positive horizontal delta calls the swiped-left triggers, a negative one the
    /// swiped-right triggers (main queue); a vertical swipe calls nothing.
    void swipe(double deltaX);

    /// Adds (removes) each function to (from) its set, through the main queue. Any thread.
    void addTouchesMovedTrigger(ZelGraphicsViewTouchTrigger touches, ZelGraphicsViewZoomedTrigger zoomed,
                                ZelGraphicsViewSwipeTrigger swipedLeft, ZelGraphicsViewSwipeTrigger swipedRight);
    void removeTouchesMovedTrigger(ZelGraphicsViewTouchTrigger touches, ZelGraphicsViewZoomedTrigger zoomed,
                                   ZelGraphicsViewSwipeTrigger swipedLeft, ZelGraphicsViewSwipeTrigger swipedRight);

    /// Orders two touches by the x of their normalised positions: -1, 0 or 1.
    static int touchComparator(const ZelGraphicsViewTouch &a, const ZelGraphicsViewTouch &b);

    /// The circle cursor's picture: 48 x 48 non-premultiplied RGBA, top row first.
    static const uint8_t *circleImage();

    // Properties.
    ZelGraphicsWindow *window = nullptr;
    std::shared_ptr<ZelGraphicsLayer> layer;
    /// The view's frame (points) once in a window; from the first frame on, the rectangle in
    /// layer pixels (from the bottom-left) into which the frames are drawn.
    ZelWindowRect viewport;
    ZelWindowRect circleRect{0, 0, 48, 48};
    // The trigger sets, read and changed on the main thread only. Functions are kept as
    // plain pointers; null ones are kept too but skipped when firing.
    std::set<ZelGraphicsViewTouchTrigger> touchTriggers;
    std::set<ZelGraphicsViewZoomedTrigger> zoomedTriggers;
    std::set<ZelGraphicsViewSwipeTrigger> swipedLeftTriggers;
    std::set<ZelGraphicsViewSwipeTrigger> swipedRightTriggers;

private:
    /// Has the window take touches while a touch function is registered.
    void updateTouchesWanted();

    /// Keeps the view alive for blocks queued to the main queue.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};
