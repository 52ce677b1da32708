#pragma once
// ZelModifierKey: the modifier key that a keyboard or mouse trigger requires. The numbers
// are bit masks, but only the six values below are values of the type: a combination of
// bits (shift with control, 6) writes "", has the empty summary and matches no event.
#include <cstdint>

#include "type/list/ZelList.h"

struct json_object;

enum ZelModifierKey : uint32_t
{
    ZelModifierKey_None = 0,
    ZelModifierKey_Shift = 2,
    ZelModifierKey_Control = 4,
    ZelModifierKey_Option = 8,
    ZelModifierKey_Command = 16,
    ZelModifierKey_Any = 0xffff,
};
ZEL_LIST_TYPE(ZelModifierKey)

/// A JSON string naming one of the six values gives it (exact, case-sensitive); anything
/// else, and no JSON, gives any.
ZelModifierKey ZelModifierKey_makeFromJson(struct json_object *js);
struct json_object *ZelModifierKey_getJson(ZelModifierKey value);
char *ZelModifierKey_getSummary(ZelModifierKey value);
char *ZelModifierKey_getString(ZelModifierKey value);
/// Any, command, option, control, shift and none, in that order.
ZelList_ZelModifierKey ZelModifierKey_getAllowedValues(void);
inline void ZelModifierKey_retain(ZelModifierKey) {}
inline void ZelModifierKey_release(ZelModifierKey) {}

/// Event modifier flags as key events carry them (the same bits in both event flag words).
enum : uint64_t
{
    ZelModifierKey_FlagShift = 0x20000,
    ZelModifierKey_FlagControl = 0x40000,
    ZelModifierKey_FlagOption = 0x80000,
    ZelModifierKey_FlagCommand = 0x100000,
};

/// Whether an event with these modifier flags satisfies `value`: none wants none of the
/// four keys held; shift, control, option and command want that key held, whatever else is;
/// any always matches; any other number never does. Only the four bits above are read
/// (caps lock and the other bits never change the answer).
bool ZelModifierKey_doMacEventFlagsMatch(uint64_t flags, ZelModifierKey value);
