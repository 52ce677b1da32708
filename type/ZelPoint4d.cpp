/*
 * Defines the 4D point's module operations. JSON members are read and written as reals, so
 * not-a-number and infinities travel as strings. Equality is the per-component real tolerance. The
 * rest comes from ZelPointFamily's list-operation macro.
 */
#include "type/ZelPoint4d.h"

#include "type/ZelPointFamily.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelPoint4d.h"

ZEL_MODULE(ZelPoint4d,
           "{\"title\":\"4D Point\",\"description\":\"A floating-point 4-dimensional Cartesian spatial location.\","
           "\"keywords\":[\"coordinate\"],\"version\":\"1.0.0\",\"dependencies\":[\"ZelList_ZelPoint4d\",\"ZelReal\","
           "\"ZelText\"]}")

ZelPoint4d ZelPoint4d_makeFromJson(struct json_object *js)
{
    return ZelPointFamily::makeFromJson<ZelPoint4d>(js, ZelPointFamily::Members::real);
}

struct json_object *ZelPoint4d_getJson(ZelPoint4d value)
{
    return ZelPointFamily::getJson(value, ZelPointFamily::Members::real);
}

bool ZelPoint4d_areEqual(ZelPoint4d a, ZelPoint4d b)
{
    return ZelPointFamily::areEqualAsReals(a, b);
}

ZEL_POINT_LIST_OPERATIONS(ZelPoint4d)
