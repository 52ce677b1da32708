#include "platform/events/ZelKeyCodeTable.h"

#include <array>

#include "platform/events/ZelEventMonitor.h"

namespace {

struct Row
{
    uint16_t evdev;  // the Linux input event code
    uint16_t virtualKeyCode;
};

// Linux input event codes in ascending order, each with the virtual key code of the key at
// the same place on the keyboard.
constexpr Row rows[] = {
    {1, 0x35},   // Escape
    {2, 0x12},   {3, 0x13},   {4, 0x14},   {5, 0x15},   {6, 0x17},  // 1 2 3 4 5
    {7, 0x16},   {8, 0x1A},   {9, 0x1C},   {10, 0x19},  {11, 0x1D}, // 6 7 8 9 0
    {12, 0x1B},  // Minus
    {13, 0x18},  // Equal
    {14, 0x33},  // Backspace: Delete
    {15, 0x30},  // Tab
    {16, 0x0C},  {17, 0x0D},  {18, 0x0E},  {19, 0x0F},  {20, 0x11},  // Q W E R T
    {21, 0x10},  {22, 0x20},  {23, 0x22},  {24, 0x1F},  {25, 0x23},  // Y U I O P
    {26, 0x21},  // LeftBracket
    {27, 0x1E},  // RightBracket
    {28, 0x24},  // Return
    {29, 0x3B},  // left Control
    {30, 0x00},  {31, 0x01},  {32, 0x02},  {33, 0x03},  {34, 0x05},  // A S D F G
    {35, 0x04},  {36, 0x26},  {37, 0x28},  {38, 0x25},               // H J K L
    {39, 0x29},  // Semicolon
    {40, 0x27},  // Quote
    {41, 0x32},  // Grave
    {42, 0x38},  // left Shift
    {43, 0x2A},  // Backslash
    {44, 0x06},  {45, 0x07},  {46, 0x08},  {47, 0x09},  {48, 0x0B},  // Z X C V B
    {49, 0x2D},  {50, 0x2E},                                         // N M
    {51, 0x2B},  // Comma
    {52, 0x2F},  // Period
    {53, 0x2C},  // Slash
    {54, 0x3C},  // RightShift
    {55, 0x43},  // KeypadMultiply
    {56, 0x3A},  // left Alt: Option
    {57, 0x31},  // Space
    {58, 0x39},  // CapsLock
    {59, 0x7A},  {60, 0x78},  {61, 0x63},  {62, 0x76},  {63, 0x60},  // F1 to F5
    {64, 0x61},  {65, 0x62},  {66, 0x64},  {67, 0x65},  {68, 0x6D},  // F6 to F10
    {69, 0x47},  // Num Lock: KeypadClear, at the same place
    {71, 0x59},  {72, 0x5B},  {73, 0x5C},  // Keypad7 8 9
    {74, 0x4E},  // KeypadMinus
    {75, 0x56},  {76, 0x57},  {77, 0x58},  // Keypad4 5 6
    {78, 0x45},  // KeypadPlus
    {79, 0x53},  {80, 0x54},  {81, 0x55},  {82, 0x52},  // Keypad1 2 3 0
    {83, 0x41},  // KeypadDecimal
    {86, 0x0A},  // the ISO key left of Z: the section key
    {87, 0x67},  {88, 0x6F},  // F11 F12
    {89, 0x5E},  // Ro: Underscore
    {90, 0x68},  {91, 0x68},  {92, 0x68},  // Katakana, Hiragana, Henkan: Kana
    {93, 0x68},  // Katakana/Hiragana: Kana
    {94, 0x66},  // Muhenkan: Eisu
    {95, 0x5F},  // KeypadComma (Japanese)
    {96, 0x4C},  // KeypadEnter
    {97, 0x3E},  // RightControl
    {98, 0x4B},  // KeypadDivide
    {100, 0x3D}, // right Alt: RightOption
    {102, 0x73}, // Home
    {103, 0x7E}, // UpArrow
    {104, 0x74}, // PageUp
    {105, 0x7B}, // LeftArrow
    {106, 0x7C}, // RightArrow
    {107, 0x77}, // End
    {108, 0x7D}, // DownArrow
    {109, 0x79}, // PageDown
    {110, 0x72}, // Insert: Help, at the same place
    {111, 0x75}, // Delete: ForwardDelete
    {113, 0x4A}, // Mute
    {114, 0x49}, // VolumeDown
    {115, 0x48}, // VolumeUp
    {117, 0x51}, // KeypadEquals
    {121, 0x5F}, // KeypadComma
    {124, 0x5D}, // Yen
    {125, 0x37}, // left Super: Command
    {126, 0x36}, // right Super: the right command key
    {138, 0x72}, // Help
    {183, 0x69}, {184, 0x6B}, {185, 0x71}, {186, 0x6A},  // F13 F14 F15 F16
    {187, 0x40}, {188, 0x4F}, {189, 0x50}, {190, 0x5A},  // F17 F18 F19 F20
    {464, 0x3F}, // Fn: Function
};

}  // namespace

uint16_t ZelKeyCodeTable_virtualKeyCodeForX11Keycode(int x11Keycode)
{
    int evdev = x11Keycode - 8;
    for (const Row &row : rows)
        if (row.evdev == evdev)
            return row.virtualKeyCode;
    return ZelKeyCodeTable_noKey;
}

int ZelKeyCodeTable_x11KeycodeForVirtualKeyCode(uint16_t virtualKeyCode)
{
    for (const Row &row : rows)
        if (row.virtualKeyCode == virtualKeyCode)
            return row.evdev + 8;
    return 0;
}

uint64_t ZelKeyCodeTable_modifierFlagForVirtualKeyCode(uint16_t virtualKeyCode)
{
    switch (virtualKeyCode)
    {
        case 0x36:
        case 0x37:
            return ZelEventModifier_command;
        case 0x38:
        case 0x3C:
            return ZelEventModifier_shift;
        case 0x39:
            return ZelEventModifier_capsLock;
        case 0x3A:
        case 0x3D:
            return ZelEventModifier_option;
        case 0x3B:
        case 0x3E:
            return ZelEventModifier_control;
        case 0x3F:
            return ZelEventModifier_function;
        default:
            return 0;
    }
}
