/*
 * Defines the coordinate unit's table and generates its JSON, summary and allowed-values functions
 * from it. Equality compares the numbers, and ordering compares them as unsigned values.
 */
#include "type/ZelCoordinateUnit.h"

#include "type/ZelEnumeration.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelCoordinateUnit.h"

ZEL_MODULE(ZelCoordinateUnit,
           "{\"title\":\"Coordinate Unit\",\"description\":\"The unit a coordinate uses.\",\"keywords\":[],"
           "\"version\":\"1.0.0\",\"dependencies\":[\"ZelList_ZelCoordinateUnit\"]}")

namespace {

constexpr ZelEnumerationEntry entries[] = {
    {ZelCoordinateUnit_Points, "points", "Points"},
    {ZelCoordinateUnit_Pixels, "pixels", "Pixels"},
    {ZelCoordinateUnit_Zel, "zel", "Zel Coordinates"},
};
// Points is the value that unreadable JSON falls back to.
constexpr ZelEnumeration table(entries, ZelCoordinateUnit_Points);

}  // namespace

ZEL_ENUMERATION_DEFINE(ZelCoordinateUnit, table)

bool ZelCoordinateUnit_areEqual(ZelCoordinateUnit a, ZelCoordinateUnit b)
{
    return a == b;
}

bool ZelCoordinateUnit_isLessThan(ZelCoordinateUnit a, ZelCoordinateUnit b)
{
    // The cast makes the comparison use the underlying unsigned numbers.
    return uint32_t(a) < uint32_t(b);
}
