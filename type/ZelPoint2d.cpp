/*
 * Defines the 2D point's module operations. JSON members pass through ZelReal, so not-a-number and
 * infinities travel as strings. Equality uses the strict single-precision test. The list, order,
 * range, summary and random operations come from ZelPointFamily's macro.
 */
#include "type/ZelPoint2d.h"

#include "type/ZelPointFamily.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelPoint2d.h"

ZEL_MODULE(ZelPoint2d,
           "{\"title\":\"2D Point\",\"description\":\"A floating-point 2-dimensional Cartesian spatial location.\","
           "\"keywords\":[\"coordinate\"],\"version\":\"1.0.0\",\"dependencies\":[\"ZelList_ZelPoint2d\",\"ZelReal\","
           "\"ZelText\"]}")

ZelPoint2d ZelPoint2d_makeFromJson(struct json_object *js)
{
    return ZelPointFamily::makeFromJson<ZelPoint2d>(js, ZelPointFamily::Members::real);
}

struct json_object *ZelPoint2d_getJson(ZelPoint2d value)
{
    return ZelPointFamily::getJson(value, ZelPointFamily::Members::real);
}

bool ZelPoint2d_areEqual(ZelPoint2d a, ZelPoint2d b)
{
    return ZelPointFamily::areEqualStrict(a, b);
}

ZEL_POINT_LIST_OPERATIONS(ZelPoint2d)
