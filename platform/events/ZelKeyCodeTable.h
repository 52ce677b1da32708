#pragma once
// The system's virtual key codes (by physical position: A is 0x00, Return 0x24, Escape 0x35)
// of the keys that the window system reports by X keycode (the Linux evdev code plus 8).
#include <cstdint>

extern "C" {
/// A code that names no key.
constexpr uint16_t ZelKeyCodeTable_noKey = 0xFFFF;

/// The virtual key code of an X keycode, or ZelKeyCodeTable_noKey for keys without one.
uint16_t ZelKeyCodeTable_virtualKeyCodeForX11Keycode(int x11Keycode);

/// The X keycode of a virtual key code (the first that maps to it), or 0 when none does.
int ZelKeyCodeTable_x11KeycodeForVirtualKeyCode(uint16_t virtualKeyCode);

/// The modifier flag (ZelEventModifier_*) that a modifier key's virtual key code stands for,
/// or 0 for other keys.
uint64_t ZelKeyCodeTable_modifierFlagForVirtualKeyCode(uint16_t virtualKeyCode);
}
