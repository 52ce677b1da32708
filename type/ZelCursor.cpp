/*
 * Defines the cursor table and generates the cursor's JSON, summary and allowed-values functions
 * from it. isPopulated tells apart every cursor shape from none.
 */
#include "type/ZelCursor.h"

#include "type/ZelEnumeration.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelCursor.h"

ZEL_MODULE(ZelCursor,
           "{\"title\":\"Cursor\",\"description\":\"A mouse cursor.\",\"keywords\":[],"
           "\"version\":\"1.0.0\",\"dependencies\":[\"ZelList_ZelCursor\"]}")

namespace {

constexpr ZelEnumerationEntry entries[] = {
    {ZelCursor_None, "none", "No cursor"},
    {ZelCursor_Pointer, "pointer", "Pointer"},
    {ZelCursor_Crosshair, "crosshair", "Crosshair"},
    {ZelCursor_HandOpen, "hand-open", "Hand (open)"},
    {ZelCursor_HandClosed, "hand-closed", "Hand (closed)"},
    {ZelCursor_IBeam, "i-beam", "I-beam"},
    {ZelCursor_Circle, "circle", "Circle"},
};
// None is the value that unreadable JSON falls back to.
constexpr ZelEnumeration table(entries, ZelCursor_None);

}  // namespace

ZEL_ENUMERATION_DEFINE(ZelCursor, table)

bool ZelCursor_isPopulated(ZelCursor value)
{
    // Every value except none counts as populated, including numbers outside the table.
    return value != ZelCursor_None;
}
