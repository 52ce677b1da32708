/*
 * Implements the keyboard key type. Key numbers come from a compile-time table that walks runs of
 * virtual key codes and numbers each code in turn, so the names array and the runs must list keys
 * in the same order. JSON uses the key names, while the summary asks the current keyboard layout,
 * on the main thread, what the key types.
 */
#include "type/ZelKey.h"

#include <json-c/json.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "framework/app/ZelApp.h"
#include "platform/events/ZelKeyboardLayout.h"
#include "type/ZelText.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelKey.h"

ZEL_MODULE(ZelKey,
           "{\"title\":\"Key\",\"version\":\"1.0.0\","
           "\"dependencies\":[\"ZelText\",\"ZelList_ZelKey\",\"Carbon.framework\"]}")

namespace {

constexpr int keyCount = 118;

// Indexed by key number; the order must match the key order that codeRuns produces.
constexpr const char *names[keyCount] = {
    "any", "A", "S", "D", "F", "H", "G", "Z", "X", "C", "V", "B", "Q", "W", "E", "R", "Y", "T", "1", "2", "3", "4",
    "6", "5", "Equal", "9", "7", "Minus", "8", "0", "RightBracket", "O", "U", "LeftBracket", "I", "P", "L", "J",
    "Quote", "K", "Semicolon", "Backslash", "Comma", "Slash", "N", "M", "Period", "Grave", "KeypadDecimal",
    "KeypadMultiply", "KeypadPlus", "KeypadClear", "KeypadDivide", "KeypadEnter", "KeypadMinus", "KeypadEquals",
    "Keypad0", "Keypad1", "Keypad2", "Keypad3", "Keypad4", "Keypad5", "Keypad6", "Keypad7", "Keypad8", "Keypad9",
    "Return", "Tab", "Space", "Delete", "Escape", "Command", "Shift", "CapsLock", "Option", "Control", "RightShift",
    "RightOption", "RightControl", "Function", "F17", "VolumeUp", "VolumeDown", "Mute", "F18", "F19", "F20", "F5",
    "F6", "F7", "F3", "F8", "F9", "F11", "F13", "F16", "F14", "F10", "F12", "F15", "Help", "Home", "PageUp",
    "ForwardDelete", "F4", "End", "F2", "PageDown", "F1", "LeftArrow", "RightArrow", "DownArrow", "UpArrow", "Yen",
    "Underscore", "KeypadComma", "Eisu", "Kana",
};

/// Runs of virtual key codes, in key order from key 1 on.
struct CodeRun
{
    uint16_t first, last;
};
// Each code in a run gets the next key number: the first run gives codes 0x00 to 0x09 keys 1 to
// 10, and code 0x0A gets none. The groups hold 47, 18, 47 and 5 keys, hence the ranges below.
constexpr CodeRun codeRuns[] = {
    // Letters, digits and punctuation.
    {0x00, 0x09}, {0x0B, 0x23}, {0x25, 0x2F}, {0x32, 0x32},
    // Keypad.
    {0x41, 0x41}, {0x43, 0x43}, {0x45, 0x45}, {0x47, 0x47}, {0x4B, 0x4C}, {0x4E, 0x4E}, {0x51, 0x59}, {0x5B, 0x5C},
    // Keys that every layout shares.
    {0x24, 0x24}, {0x30, 0x31}, {0x33, 0x33}, {0x35, 0x35}, {0x37, 0x40}, {0x48, 0x4A}, {0x4F, 0x50}, {0x5A, 0x5A},
    {0x60, 0x65}, {0x67, 0x67}, {0x69, 0x6B}, {0x6D, 0x6D}, {0x6F, 0x6F}, {0x71, 0x7E},
    // Japanese keyboards.
    {0x5D, 0x5F}, {0x66, 0x66}, {0x68, 0x68},
};

constexpr int codeTableSize = 0x80;

/// The key of each virtual key code below 0x80 (0, any, for the codes without a key).
constexpr std::array<int8_t, codeTableSize> makeKeyOfCode()
{
    // Zero-initialized, so every code left out of the runs maps to 0, any.
    std::array<int8_t, codeTableSize> keyOfCode{};
    int key = 1;
    for (const CodeRun &run : codeRuns)
        for (int code = run.first; code <= run.last; ++code)
            keyOfCode[code] = int8_t(key++);
    // Throwing during constant evaluation fails the build unless the runs assign exactly keys 1 to
    // 117.
    return key == keyCount ? keyOfCode : throw "every key needs a code";
}
constexpr std::array<int8_t, codeTableSize> keyOfCode = makeKeyOfCode();

bool isKey(ZelKey key)
{
    return key >= 0 && key < keyCount;
}

// Value ranges of the groups.
constexpr int firstKeypadKey = 48, lastKeypadKey = 65;
constexpr int firstFixedKey = 66, lastFixedKey = 112;
// Listed among the Japanese keys, yet its summary gets the "Keypad " prefix too.
constexpr ZelKey keypadCommaKey = ZelKey(115);

/// The virtual key code of a key (its first code; 0xFFFF for any).
uint16_t codeOfKey(ZelKey key)
{
    // Each key from 1 to 117 sits at exactly one code, so the first match is the only one.
    for (int code = 0; code < codeTableSize; ++code)
        if (keyOfCode[code] == key)
            return uint16_t(code);
    return 0xFFFF;
}

char *fixedSummary(ZelKey key)
{
    const char *name = names[key];
    if (strcmp(name, "KeypadClear") == 0)
        return strdup("Keypad Clear");
    if (strcmp(name, "KeypadEnter") == 0)
        return strdup("Keypad Enter");
    if (strcmp(name, "KeypadComma") == 0)
        return strdup("Keypad ,");
    return strdup(name);
}

}  // namespace

ZelKey ZelKey_makeFromJson(struct json_object *js)
{
    if (!js || !json_object_is_type(js, json_type_string))
        return ZelKey_Any;
    const char *text = json_object_get_string(js);
    for (int i = 0; i < keyCount; ++i)
        if (strcmp(text, names[i]) == 0)
            return ZelKey(i);
    return ZelKey_Any;
}

struct json_object *ZelKey_getJson(ZelKey key)
{
    return json_object_new_string(isKey(key) ? names[key] : "");
}

char *ZelKey_getString(ZelKey key)
{
    return ZEL_TYPE_GET_STRING(ZelKey, key);
}

char *ZelKey_getSummary(ZelKey key)
{
    if (!isKey(key))
        return strdup("");
    if (key == ZelKey_Any || (key >= firstFixedKey && key <= lastFixedKey))
        return fixedSummary(key);

    // A fresh dead-key state per call: the summary shows what one press types, and any pending
    // dead key is dropped.
    uint32_t deadKeyState = 0;
    char *typed = ZelKey_getCharactersForMacVirtualKeyCode(codeOfKey(key), 0, &deadKeyState);
    // Missing means no text, empty text, or a single byte below '!' (a control character or
    // space). The cast keeps UTF-8 lead bytes of 0x80 and above from counting as small.
    bool missing = !typed || !typed[0] || (!typed[1] && uint8_t(typed[0]) < uint8_t('!'));
    if (missing)
    {
        free(typed);
        return fixedSummary(key);
    }
    if ((key >= firstKeypadKey && key <= lastKeypadKey) || key == keypadCommaKey)
    {
        char *summary = ZelText_format("Keypad %s", typed);
        free(typed);
        return summary;
    }
    // The layout's string goes to the caller, who frees it.
    return typed;
}

ZelList_ZelKey ZelKey_getAllowedValues(void)
{
    ZelList_ZelKey list = ZelListCreate_ZelKey();
    for (int i = 0; i < keyCount; ++i)
        ZelListAppendValue_ZelKey(list, ZelKey(i));
    return list;
}

ZelKey ZelKey_makeFromMacVirtualKeyCode(uint16_t keyCode)
{
    // Codes of 0x80 and above, like codes in no run, give any.
    return keyCode < codeTableSize ? ZelKey(keyOfCode[keyCode]) : ZelKey_Any;
}

bool ZelKey_doesMacVirtualKeyCodeMatch(uint16_t keyCode, ZelKey key)
{
    return key == ZelKey_Any || key == ZelKey_makeFromMacVirtualKeyCode(keyCode);
}

char *ZelKey_getCharactersForMacVirtualKeyCode(uint16_t keyCode, uint64_t modifierFlags, uint32_t *deadKeyState)
{
    char *characters = nullptr;
    // characters is captured by reference and read after the call returns, which relies on the
    // main-thread block having run by then.
    ZelApp_executeOnMainThread(
        [&] { characters = ZelKeyboardLayout_copyCharacters(keyCode, modifierFlags, deadKeyState); });
    return characters;
}
