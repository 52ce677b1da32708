#pragma once
// Window geometry, and every conversion between the coordinate spaces that windows mix:
//
// - root: X root-window pixels, origin at the root window's top-left corner, y downward. X
//   and GLFW place windows and monitors here.
// - global: where window frames and screen frames live, origin at the bottom-left corner of
//   the primary screen, y upward. A window's frame, content rectangle and the rectangles it
//   remembers for leaving full screen are kept here.
// - screen top-left: origin at the primary screen's top-left corner, y downward. Screen
//   values give their corners here; window positions (the position property, a window
//   reference's position) place the content area's top-left corner here.
//
// Points and pixels differ by the backing scale factor (pixels = points x scale).

struct ZelWindowPoint
{
    double x = 0, y = 0;
    bool operator==(const ZelWindowPoint &) const = default;
};

struct ZelWindowSize
{
    double width = 0, height = 0;
    bool isZero() const { return width == 0 && height == 0; }
    bool operator==(const ZelWindowSize &) const = default;
};

struct ZelWindowRect
{
    double x = 0, y = 0, width = 0, height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    ZelWindowPoint origin() const { return {x, y}; }
    ZelWindowSize size() const { return {width, height}; }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const ZelWindowRect &) const = default;
};

/// How far a window's frame reaches beyond its content area on each side (the window
/// manager's decorations; zero without one).
struct ZelWindowInsets
{
    double left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const ZelWindowInsets &) const = default;
};

/// Root rectangle -> global rectangle; `primaryRoot` is the primary screen's frame in root
/// coordinates.
ZelWindowRect ZelWindowCoordinates_rootToGlobal(ZelWindowRect root, ZelWindowRect primaryRoot);
/// Global rectangle -> root rectangle.
ZelWindowRect ZelWindowCoordinates_globalToRoot(ZelWindowRect global, ZelWindowRect primaryRoot);

/// Root point -> screen top-left point, and back.
ZelWindowPoint ZelWindowCoordinates_rootToTopLeft(ZelWindowPoint root, ZelWindowRect primaryRoot);
ZelWindowPoint ZelWindowCoordinates_topLeftToRoot(ZelWindowPoint topLeft, ZelWindowRect primaryRoot);

/// The top-left corner, in screen top-left space, of a global rectangle:
/// (x, primary height - height - y).
ZelWindowPoint ZelWindowCoordinates_globalTopLeft(ZelWindowRect global, double primaryHeight);
/// The global origin of a rectangle of `height` whose top-left corner lies at `topLeft`
/// (screen top-left space): (x, primary height - height - y).
ZelWindowPoint ZelWindowCoordinates_globalOriginForTopLeft(ZelWindowPoint topLeft, double height,
                                                           double primaryHeight);
/// A rectangle given by its top-left corner in screen top-left space and its size, in the
/// global space (a screen value's bounds).
ZelWindowRect ZelWindowCoordinates_topLeftRectToGlobal(ZelWindowPoint topLeft, ZelWindowSize size,
                                                       double primaryHeight);

/// A rectangle measured from the bottom-left corner of a container `containerHeight` high (y
/// upward: drawable pixels, viewports), measured from the container's top-left corner (y
/// downward), and back: the same conversion both ways.
ZelWindowRect ZelWindowCoordinates_flipWithin(ZelWindowRect rect, double containerHeight);

/// A window's frame around a content rectangle and the content inside a frame (global
/// space: the top inset is above the content, at larger y).
ZelWindowRect ZelWindowCoordinates_frameForContent(ZelWindowRect content, ZelWindowInsets insets);
ZelWindowRect ZelWindowCoordinates_contentForFrame(ZelWindowRect frame, ZelWindowInsets insets);

/// A global rectangle given a new size with its top-left corner kept (y upward: the origin
/// moves by the change of height).
ZelWindowRect ZelWindowCoordinates_resizedKeepingTopLeft(ZelWindowRect rect, ZelWindowSize size);

/// A rectangle of `size` centred on `container`: origin = container centre - size / 2.
ZelWindowRect ZelWindowCoordinates_centered(ZelWindowSize size, ZelWindowRect container);

/// Points -> pixels and pixels -> points: every value times, or divided by, the scale.
ZelWindowRect ZelWindowCoordinates_toBacking(ZelWindowRect points, double scale);
ZelWindowRect ZelWindowCoordinates_fromBacking(ZelWindowRect pixels, double scale);

/// The overlap of two rectangles; an empty rectangle (zero size) when they do not overlap.
ZelWindowRect ZelWindowCoordinates_intersection(ZelWindowRect a, ZelWindowRect b);
