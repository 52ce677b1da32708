/*
 * Registers the wrap-mode module with its metadata text and builds a table of two entries, each
 * giving a value, an identifier and a display name, which it hands to ZEL_ENUMERATION_DEFINE.
 */
#include "type/ZelWrapMode.h"

#include "type/ZelEnumeration.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelWrapMode.h"

ZEL_MODULE(ZelWrapMode,
           "{\"title\":\"Wrap Mode\",\"description\":\"Controls what happens when a value exceeds a given range.\",\"keywords\":[\"loop\",\"overflow\",\"saturate\",\"stay\"],"
           "\"version\":\"1.0.0\",\"dependencies\":[\"ZelList_ZelWrapMode\"]}")

namespace {

constexpr ZelEnumerationEntry entries[] = {
    {ZelWrapMode_Wrap, "wrap", "Wrap"},
    {ZelWrapMode_Saturate, "saturate", "Saturate"},
};
// Wrap is the table's default value, and both out-of-range behaviours are set to writesEmpty.
constexpr ZelEnumeration table(entries, ZelWrapMode_Wrap, ZelEnumerationOutside::writesEmpty,
                               ZelEnumerationOutside::writesEmpty);

}  // namespace

ZEL_ENUMERATION_DEFINE(ZelWrapMode, table)

