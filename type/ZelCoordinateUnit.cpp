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
constexpr ZelEnumeration table(entries, ZelCoordinateUnit_Points);

}  // namespace

ZelCoordinateUnit ZelCoordinateUnit_makeFromJson(struct json_object *js)
{
    return ZelCoordinateUnit(table.fromJson(js));
}

struct json_object *ZelCoordinateUnit_getJson(ZelCoordinateUnit value)
{
    return table.getJson(value);
}

char *ZelCoordinateUnit_getSummary(ZelCoordinateUnit value)
{
    return table.getSummary(value);
}

char *ZelCoordinateUnit_getString(ZelCoordinateUnit value)
{
    return ZEL_TYPE_GET_STRING(ZelCoordinateUnit, value);
}

ZelList_ZelCoordinateUnit ZelCoordinateUnit_getAllowedValues(void)
{
    ZelList_ZelCoordinateUnit list = ZelListCreate_ZelCoordinateUnit();
    for (const ZelEnumerationEntry &e : entries)
        ZelListAppendValue_ZelCoordinateUnit(list, ZelCoordinateUnit(e.code));
    return list;
}

bool ZelCoordinateUnit_areEqual(ZelCoordinateUnit a, ZelCoordinateUnit b)
{
    return a == b;
}

bool ZelCoordinateUnit_isLessThan(ZelCoordinateUnit a, ZelCoordinateUnit b)
{
    return uint32_t(a) < uint32_t(b);
}
