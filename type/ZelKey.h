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
/// The text shown for the key: its fixed text ("Keypad Clear", "Keypad Enter", "Keypad ,"
/// for those three keypad keys, else its name; "any" for any). The caller frees it.
char *ZelKey_getSummary(ZelKey key);
/// The 118 keys, 0 to 117.
ZelList_ZelKey ZelKey_getAllowedValues(void);
inline void ZelKey_retain(ZelKey) {}
inline void ZelKey_release(ZelKey) {}

/// The key of a virtual key code; a code without a key gives any.
ZelKey ZelKey_makeFromMacVirtualKeyCode(uint16_t keyCode);
/// True when `key` is any or is the key of `keyCode`.
bool ZelKey_doesMacVirtualKeyCodeMatch(uint16_t keyCode, ZelKey key);
