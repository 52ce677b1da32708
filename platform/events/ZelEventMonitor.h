#pragma once
// Application-local event monitors: the window layer hands every key and pointer event that
// reaches one of the application's windows to ZelEventMonitor_dispatch on the main thread;
// the keyboard and mouse listeners add monitors that see them. Monitors only observe: every
// event still goes on to its window, whatever the monitors do.
//
// Key events carry the key by the system's virtual key code (by physical position: A is 0x00,
// Return 0x24) and the modifier flag word of the system (caps lock 0x10000, shift 0x20000,
// control 0x40000, option = Alt 0x80000, command = Super 0x100000, function 0x800000), as the
// flags stood after the event. A change of a modifier key alone arrives as a flags-changed
// event with that key's code.
#include <cstdint>
#include <functional>

enum ZelEventType : uint32_t
{
    ZelEventType_keyDown = 1u << 0,
    ZelEventType_keyUp = 1u << 1,
    ZelEventType_flagsChanged = 1u << 2,
    ZelEventType_mouseDown = 1u << 3,     ///< any button; `button` says which
    ZelEventType_mouseUp = 1u << 4,
    ZelEventType_mouseMoved = 1u << 5,    ///< no button held
    ZelEventType_mouseDragged = 1u << 6,  ///< a button held; `button` says which
    ZelEventType_scrollWheel = 1u << 7,
    ZelEventType_pressure = 1u << 8,      ///< a change of a pressure-sensing button's pressure
};

/// Every event type.
constexpr uint32_t ZelEventMask_any = 0xffffffffu;

enum
{
    ZelEventModifier_capsLock = 0x10000,
    ZelEventModifier_shift = 0x20000,
    ZelEventModifier_control = 0x40000,
    ZelEventModifier_option = 0x80000,
    ZelEventModifier_command = 0x100000,
    ZelEventModifier_function = 0x800000,
};

struct ZelEvent
{
    ZelEventType type;
    /// The window the event belongs to (the window layer's own window object), or NULL.
    void *window;
    /// Seconds on the monotonic clock.
    double timestamp;
    /// The modifier flag word after the event.
    uint64_t modifierFlags;

    // Keys.
    uint16_t keyCode;  ///< the virtual key code
    bool isRepeat;     ///< an automatic repeat of a held key (key-down and key-up only)

    // Pointer: position in the window's content in points from its top-left corner, y down;
    // for an event without a window, the global position (from the top-left corner of the X
    // screen).
    double x, y;
    int button;      ///< 0 left, 1 right, 2 and up the others
    int clickCount;  ///< counted by the window layer for mouse-down and mouse-up
    double scrollX, scrollY;  ///< GLFW's scroll offsets: y up for the wheel away from the user, x left

    // Pressure events: the pressure from 0 to 1 within the stage (0 none, 1 a click, 2 a
    // deeper press).
    double pressure;
    int stage;
};

/// Clicks closer than this in time (seconds) and in distance (points) count as one multiple
/// click: the window layer counts them so, and click listeners wait this long before deciding.
constexpr double ZelEvent_doubleClickInterval = 0.5;
constexpr double ZelEvent_doubleClickDistance = 4;

typedef std::function<void(const ZelEvent &)> ZelEventHandler;

extern "C" {
/// Adds a monitor for the event types in `mask` (ZelEventType bits) and returns its token
/// (never 0). Any thread; the handler runs on the main thread, inside ZelEventMonitor_dispatch.
uint64_t ZelEventMonitor_add(uint32_t mask, ZelEventHandler handler);

/// Removes a monitor. After it returns the handler is not called again; called on another
/// thread than the main thread it waits until a dispatch running there has returned. 0 and
/// unknown tokens are ignored.
void ZelEventMonitor_remove(uint64_t token);

/// Hands one event to every monitor whose mask includes its type, in the order they were
/// added. Called by the window layer on the main thread; a monitor added or removed by a
/// handler takes effect from the next event.
void ZelEventMonitor_dispatch(const ZelEvent &event);

/// The number of monitors installed (for tests).
unsigned ZelEventMonitor_getCount(void);
}
