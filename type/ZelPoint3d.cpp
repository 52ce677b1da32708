/*
 * Defines the 3D point's module operations. Unlike the 2D and 4D points, its JSON members are
 * json-c's plain doubles rather than reals. Equality is the per-component real tolerance. The
 * remaining operations come from ZelPointFamily's list-operation macro.
 */
#include "type/ZelPoint3d.h"

#include "type/ZelPointFamily.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelPoint3d.h"

ZEL_MODULE(ZelPoint3d,
           "{\"title\":\"3D Point\",\"description\":\"A floating-point 3-dimensional Cartesian spatial location.\","
           "\"keywords\":[\"coordinate\"],\"version\":\"1.0.0\",\"dependencies\":[\"ZelList_ZelPoint3d\",\"ZelBoolean\","
           "\"ZelReal\",\"ZelText\"]}")

ZelPoint3d ZelPoint3d_makeFromJson(struct json_object *js)
{
    return ZelPointFamily::makeFromJson<ZelPoint3d>(js, ZelPointFamily::Members::plainDouble);
}

struct json_object *ZelPoint3d_getJson(ZelPoint3d value)
{
    return ZelPointFamily::getJson(value, ZelPointFamily::Members::plainDouble);
}

bool ZelPoint3d_areEqual(ZelPoint3d a, ZelPoint3d b)
{
    return ZelPointFamily::areEqualAsReals(a, b);
}

ZEL_POINT_LIST_OPERATIONS(ZelPoint3d)
