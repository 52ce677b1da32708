#pragma once
// What the current keyboard layout types: the XKB layout that the X server uses (its rules
// names and the active group), compiled with xkbcommon, with the locale's compose table for
// dead keys.
#include <cstdint>

extern "C" {

/// The characters, as new UTF-8 that the caller frees, that the key of a virtual key code
/// types with the modifier flags of a key event (ZelEventModifier_*: shift, control, option,
/// command, caps lock). `deadKeyState` carries pending dead keys from one call to the next
/// (0 for a fresh state): a dead key types "" and leaves itself in the state, and the next
/// key types the composed character. A code without a key types "". NULL when no layout can
/// be had (no X server and none chosen with ZelKeyboardLayout_choose).
char *ZelKeyboardLayout_copyCharacters(uint16_t virtualKeyCode, uint64_t modifierFlags, uint32_t *deadKeyState);

/// Chooses the layout by its XKB names in place of the X server's (for tests, and for a
/// program without a display): `layout` such as "us" or "de", `variant` such as "intl" or
/// NULL. `layout` NULL with `useServer` false means no layout at all; `useServer` true goes
/// back to the X server's layout.
void ZelKeyboardLayout_choose(bool useServer, const char *layout, const char *variant);
}
