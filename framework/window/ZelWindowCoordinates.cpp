/*
 * Converts rectangles and points between the root, global and screen top-left spaces, and adjusts
 * them for window decorations, sizes, centring, backing scale and overlap. Each function is a pure
 * calculation on plain values. The root/global pair flips y against the primary screen's bottom
 * edge, while root to top-left only shifts by the primary screen's origin.
 */
#include "framework/window/ZelWindowCoordinates.h"

#include <algorithm>

// Example: primary root {0,200,1920,1080} has maxY 1280; root {100,250,800,600} has maxY 850, so
// global y = 1280 - 850 = 430 and x = 100.
ZelWindowRect ZelWindowCoordinates_rootToGlobal(ZelWindowRect root, ZelWindowRect primaryRoot)
{
    return {root.x - primaryRoot.x, primaryRoot.maxY() - root.maxY(), root.width, root.height};
}

// Inverse of rootToGlobal: global {100,430,800,600} with the primary above gives 1280 - 1030 = 250
// as the root y.
ZelWindowRect ZelWindowCoordinates_globalToRoot(ZelWindowRect global, ZelWindowRect primaryRoot)
{
    return {global.x + primaryRoot.x, primaryRoot.maxY() - global.maxY(), global.width, global.height};
}

ZelWindowPoint ZelWindowCoordinates_rootToTopLeft(ZelWindowPoint root, ZelWindowRect primaryRoot)
{
    return {root.x - primaryRoot.x, root.y - primaryRoot.y};
}

ZelWindowPoint ZelWindowCoordinates_topLeftToRoot(ZelWindowPoint topLeft, ZelWindowRect primaryRoot)
{
    return {topLeft.x + primaryRoot.x, topLeft.y + primaryRoot.y};
}

ZelWindowPoint ZelWindowCoordinates_globalTopLeft(ZelWindowRect global, double primaryHeight)
{
    return {global.x, primaryHeight - global.height - global.y};
}

ZelWindowPoint ZelWindowCoordinates_globalOriginForTopLeft(ZelWindowPoint topLeft, double height,
                                                           double primaryHeight)
{
    return {topLeft.x, primaryHeight - height - topLeft.y};
}

ZelWindowRect ZelWindowCoordinates_topLeftRectToGlobal(ZelWindowPoint topLeft, ZelWindowSize size,
                                                       double primaryHeight)
{
    ZelWindowPoint origin = ZelWindowCoordinates_globalOriginForTopLeft(topLeft, size.height, primaryHeight);
    return {origin.x, origin.y, size.width, size.height};
}

ZelWindowRect ZelWindowCoordinates_flipWithin(ZelWindowRect rect, double containerHeight)
{
    return {rect.x, containerHeight - rect.maxY(), rect.width, rect.height};
}

// Example: content {100,100,800,600} with insets left 2, right 2, top 30, bottom 2 gives frame
// {98,98,804,632}; y moves only by the bottom inset because y grows upward.
ZelWindowRect ZelWindowCoordinates_frameForContent(ZelWindowRect content, ZelWindowInsets insets)
{
    return {content.x - insets.left, content.y - insets.bottom, content.width + insets.left + insets.right,
            content.height + insets.top + insets.bottom};
}

ZelWindowRect ZelWindowCoordinates_contentForFrame(ZelWindowRect frame, ZelWindowInsets insets)
{
    return {frame.x + insets.left, frame.y + insets.bottom, frame.width - insets.left - insets.right,
            frame.height - insets.top - insets.bottom};
}

// Example: {0,100,400,300} has its top at 400; resizing to 500x200 puts y at 400 - 200 = 200.
ZelWindowRect ZelWindowCoordinates_resizedKeepingTopLeft(ZelWindowRect rect, ZelWindowSize size)
{
    return {rect.x, rect.maxY() - size.height, size.width, size.height};
}

// Example: an 800x600 size in container {0,0,1920,1080} lands at {560,240}.
ZelWindowRect ZelWindowCoordinates_centered(ZelWindowSize size, ZelWindowRect container)
{
    return {container.midX() - size.width / 2, container.midY() - size.height / 2, size.width, size.height};
}

ZelWindowRect ZelWindowCoordinates_toBacking(ZelWindowRect points, double scale)
{
    return {points.x * scale, points.y * scale, points.width * scale, points.height * scale};
}

ZelWindowRect ZelWindowCoordinates_fromBacking(ZelWindowRect pixels, double scale)
{
    // A zero scale returns the input unchanged rather than dividing by zero.
    if (scale == 0)
        return pixels;
    return {pixels.x / scale, pixels.y / scale, pixels.width / scale, pixels.height / scale};
}

ZelWindowRect ZelWindowCoordinates_intersection(ZelWindowRect a, ZelWindowRect b)
{
    double left = std::max(a.minX(), b.minX()), right = std::min(a.maxX(), b.maxX());
    double bottom = std::max(a.minY(), b.minY()), top = std::min(a.maxY(), b.maxY());
    // Rectangles that only touch at an edge (right == left) also give the zero rectangle.
    if (right <= left || top <= bottom)
        return {};
    return {left, bottom, right - left, top - bottom};
}
