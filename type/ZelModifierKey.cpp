/*
 * Gives the modifier-key enumeration its names and summaries through an enumeration table, and
 * checks a macOS event's modifier flags against the key a trigger requires.
 */
#include "type/ZelModifierKey.h"

#include "type/ZelEnumeration.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelModifierKey.h"

ZEL_MODULE(ZelModifierKey,
           "{\"title\":\"Modifier Key\",\"version\":\"1.0.0\","
           "\"dependencies\":[\"ZelList_ZelModifierKey\",\"Carbon.framework\"]}")

namespace {

// In the order of reading and of the allowed values.
constexpr ZelEnumerationEntry entries[] = {
    {ZelModifierKey_Any, "any", "Any"},
    {ZelModifierKey_Command, "command", "Command"},
    {ZelModifierKey_Option, "option", "Option"},
    {ZelModifierKey_Control, "control", "Control"},
    {ZelModifierKey_Shift, "shift", "Shift"},
    {ZelModifierKey_None, "none", "None"},
};
// Any is the table's fallback value, and the two writesEmpty settings make numbers outside the six
// entries, such as 6, come out as empty text.
constexpr ZelEnumeration table(entries, ZelModifierKey_Any, ZelEnumerationOutside::writesEmpty,
                               ZelEnumerationOutside::writesEmpty);

}  // namespace

ZEL_ENUMERATION_DEFINE(ZelModifierKey, table)

bool ZelModifierKey_doMacEventFlagsMatch(uint64_t flags, ZelModifierKey value)
{
    // Each masked test becomes its own bool, so one key's state is read apart from the others:
    // flags 0x60000 (shift and control held) match Shift and Control but not None.
    bool shift = flags & ZelModifierKey_FlagShift;
    bool control = flags & ZelModifierKey_FlagControl;
    bool option = flags & ZelModifierKey_FlagOption;
    bool command = flags & ZelModifierKey_FlagCommand;
    switch (value)
    {
        case ZelModifierKey_None: return !shift && !control && !option && !command;
        case ZelModifierKey_Shift: return shift;
        case ZelModifierKey_Control: return control;
        case ZelModifierKey_Option: return option;
        case ZelModifierKey_Command: return command;
        case ZelModifierKey_Any: return true;
    }
    return false;
}
