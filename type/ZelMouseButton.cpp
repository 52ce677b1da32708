/*
 * Gives the pointer-button enumeration its JSON names and summaries from the entry table below.
 */
#include "type/ZelMouseButton.h"

#include "type/ZelEnumeration.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelMouseButton.h"

ZEL_MODULE(ZelMouseButton,
           "{\"title\":\"Mouse Button\",\"version\":\"1.0.0\",\"dependencies\":[\"ZelList_ZelMouseButton\"]}")

namespace {

// The entries follow the enum's numbers 0 to 3, and this order is the order of the allowed values.
constexpr ZelEnumerationEntry entries[] = {
    {ZelMouseButton_Left, "left", "Left"},
    {ZelMouseButton_Middle, "middle", "Middle"},
    {ZelMouseButton_Right, "right", "Right"},
    {ZelMouseButton_Any, "any", "Any"},
};
constexpr ZelEnumeration table(entries, ZelMouseButton_Left, ZelEnumerationOutside::writesEmpty,
                               ZelEnumerationOutside::writesEmpty);

}  // namespace

ZEL_ENUMERATION_DEFINE(ZelMouseButton, table)

