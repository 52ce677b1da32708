#pragma once
// Turns the window system's key and pointer callbacks into ZelEvents as the event monitors
// expect them (platform/events/ZelEventMonitor.h):
// - keys by the system's virtual key code, from the X keycode;
// - the modifier flag word as it stands after the event. An X key event carries the state
//   before it, so the state of the modifier keys is kept here: pressing or releasing a
//   modifier key gives a flags-changed event with that key's code and the new flags, and no
//   key-down or key-up;
// - repeats of a held key as key-downs marked as repeats;
// - click counts: a press of the same button in the same window within the double-click
//   interval and distance (ZelEvent_doubleClickInterval, ZelEvent_doubleClickDistance, in
//   each axis) of the previous press counts one more; a release carries the count of its
//   press;
// - pointer positions in points from the content's top-left corner, y downward.
//
// One translator serves every window (modifiers belong to the keyboard, not to a window). It
// is not thread-safe: the window system calls it on the main thread.
#include <cstdint>
#include <set>
#include <vector>

#include "platform/events/ZelEventMonitor.h"

/// The window system's key and button actions (GLFW's numbers).
enum ZelInputAction
{
    ZelInputAction_release = 0,
    ZelInputAction_press = 1,
    ZelInputAction_repeat = 2,
};

/// The window system's modifier bits (GLFW's numbers): the state before the event.
enum ZelInputModifier
{
    ZelInputModifier_shift = 0x01,
    ZelInputModifier_control = 0x02,
    ZelInputModifier_alt = 0x04,
    ZelInputModifier_super = 0x08,
    ZelInputModifier_capsLock = 0x10,
    ZelInputModifier_numLock = 0x20,
};

class ZelInputEventTranslator
{
public:
    /// The modifier flag word of window-system modifier bits.
    static uint64_t flagsFromModifiers(int modifiers);

    /// The events of one key callback (none for a repeated modifier key or an unknown action).
    std::vector<ZelEvent> key(void *window, int x11Keycode, int action, int modifiers, double time);
    /// A button press or release at (x, y).
    ZelEvent mouseButton(void *window, int button, int action, int modifiers, double x, double y, double time);
    /// A pointer move: dragged while a button is held (the lowest one), else moved.
    ZelEvent pointerMoved(void *window, double x, double y, double time);
    /// A scroll by (dx, dy) with the pointer at (x, y).
    ZelEvent scroll(void *window, double dx, double dy, double x, double y, double time);
    /// A change of pressure (0 to 1 within the stage) with the pointer at (x, y); `button` is the
    /// lowest one held.
    ZelEvent pressure(void *window, double pressure, int stage, double x, double y, double time);

    /// Whether a button is held.
    bool isButtonHeld() const { return buttonsHeld != 0; }

    /// The flags after the last event.
    uint64_t modifierFlags() const { return flags; }
    /// Forgets held keys and buttons (the application lost the keyboard).
    void reset();

private:
    ZelEvent makeEvent(ZelEventType type, void *window, double time) const;
    /// Drops held modifier keys whose flag the window system no longer reports.
    void resync(uint64_t reported);
    uint64_t heldFlags() const;
    /// The lowest button held, or -1.
    int lowestButtonHeld() const;

    uint64_t flags = 0;
    std::set<uint16_t> heldModifierKeys;
    unsigned buttonsHeld = 0;

    struct LastPress
    {
        void *window = nullptr;
        int button = -1;
        double time = 0, x = 0, y = 0;
        int count = 0;
    } lastPress;
    int pressCount[32] = {};
};
