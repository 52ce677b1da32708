#pragma once
// ZelKey: one key of the keyboard. 0 is any key (a wildcard); 1 to 117 are the keys, named
// as in their JSON form ("A", "Return", "KeypadEnter", ...) and numbered group by group in
// ascending order of the platform's virtual key codes.
#include <cstdint>

#include "type/list/ZelList.h"

struct json_object;

enum ZelKey : int32_t
{
    ZelKey_Any = 0,
};
ZEL_LIST_TYPE(ZelKey)

/// The key whose name the JSON string is (exact, case-sensitive); anything else gives any.
ZelKey ZelKey_makeFromJson(struct json_object *js);
/// The key's name; "" for a number outside 0 to 117.
struct json_object *ZelKey_getJson(ZelKey key);
char *ZelKey_getString(ZelKey key);
/// The text shown for the key, which the caller frees: for the keys that type characters
/// (letters, digits, punctuation, the keypad and the Japanese keys) what the current layout
/// types for it without modifiers ("Keypad " in front for keypad keys); for the others, and
/// when the layout types nothing or a control character or space, a fixed text ("Keypad
/// Clear", "Keypad Enter", "Keypad ," for those three keypad keys, else the key's name, "any"
/// for any). The layout is read on the main thread; the caller waits for it.
char *ZelKey_getSummary(ZelKey key);
/// The 118 keys, 0 to 117.
ZelList_ZelKey ZelKey_getAllowedValues(void);
inline void ZelKey_retain(ZelKey) {}
inline void ZelKey_release(ZelKey) {}

/// The key of a virtual key code; a code without a key gives any.
ZelKey ZelKey_makeFromMacVirtualKeyCode(uint16_t keyCode);
/// True when `key` is any or is the key of `keyCode`.
bool ZelKey_doesMacVirtualKeyCodeMatch(uint16_t keyCode, ZelKey key);
/// The characters, as new UTF-8 that the caller frees, that the current keyboard layout types
/// for the key of `keyCode` with the modifier flags of a key event (shift 0x20000, control
/// 0x40000, option 0x80000, command 0x100000, caps lock 0x10000). `deadKeyState` is the
/// caller's dead-key state (0 when fresh), read and updated: a dead key types "" and stays in
/// the state until the next key, which types the composed character. NULL when no layout can
/// be had. The lookup runs on the main thread; the caller waits for it.
char *ZelKey_getCharactersForMacVirtualKeyCode(uint16_t keyCode, uint64_t modifierFlags, uint32_t *deadKeyState);
