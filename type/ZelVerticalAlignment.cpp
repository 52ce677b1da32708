/*
 * Maps the three vertical alignment codes to JSON keys and labels through a shared enumeration
 * table, and orders alignments by their numeric code.
 */
#include "type/ZelVerticalAlignment.h"

#include "type/ZelEnumeration.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelVerticalAlignment.h"

ZEL_MODULE(ZelVerticalAlignment,
           "{\"title\":\"Vertical Alignment\",\"description\":\"Vertical alignment.\",\"keywords\":[],"
           "\"version\":\"1.0.0\",\"dependencies\":[\"ZelList_ZelVerticalAlignment\"]}")

namespace {

// Each entry pairs a code with its JSON key and its label; Top is handed to the table as its
// default value.
constexpr ZelEnumerationEntry entries[] = {
    {ZelVerticalAlignment_Top, "top", "Top"},
    {ZelVerticalAlignment_Center, "center", "Center"},
    {ZelVerticalAlignment_Bottom, "bottom", "Bottom"},
};
constexpr ZelEnumeration table(entries, ZelVerticalAlignment_Top);

}  // namespace

ZEL_ENUMERATION_DEFINE(ZelVerticalAlignment, table)

bool ZelVerticalAlignment_areEqual(ZelVerticalAlignment a, ZelVerticalAlignment b)
{
    return a == b;
}

bool ZelVerticalAlignment_isLessThan(ZelVerticalAlignment a, ZelVerticalAlignment b)
{
    // Compares the numeric codes, so Top (0) < Center (1) < Bottom (2).
    return uint32_t(a) < uint32_t(b);
}
