/*
 * Implements an axis-aligned rectangle stored as a center and a size, both 2D points, under the
 * JSON members "center" and "size". Equality and order delegate to the point operations, with
 * center compared before size. Intersection and union work on edges and convert the result back to
 * a center and a size.
 */
#include "type/ZelRectangle.h"

#include <json-c/json.h>

#include <algorithm>
#include <cmath>

#include "type/ZelText.h"
#include "type/ZelTypeModule.h"

ZEL_MODULE(ZelRectangle,
           "{\"title\":\"Rectangle\",\"description\":\"A 2-dimensional axis-aligned box.\",\"keywords\":[\"coordinate\","
           "\"point\",\"size\",\"box\",\"square\"],\"version\":\"1.0.0\",\"dependencies\":[\"ZelPoint2d\",\"ZelReal\","
           "\"ZelText\"]}")

ZelRectangle ZelRectangle_makeFromJson(struct json_object *js)
{
    ZelRectangle r{};
    // Non-object JSON gives the zero rectangle, and a missing member leaves its field zero.
    if (!json_object_is_type(js, json_type_object))
        return r;
    json_object *member = nullptr;
    if (json_object_object_get_ex(js, "center", &member))
        r.center = ZelPoint2d_makeFromJson(member);
    if (json_object_object_get_ex(js, "size", &member))
        r.size = ZelPoint2d_makeFromJson(member);
    return r;
}

struct json_object *ZelRectangle_getJson(ZelRectangle value)
{
    json_object *js = json_object_new_object();
    json_object_object_add(js, "center", ZelPoint2d_getJson(value.center));
    json_object_object_add(js, "size", ZelPoint2d_getJson(value.size));
    return js;
}

char *ZelRectangle_getSummary(ZelRectangle value)
{
    // Size comes first, then center: a 4 by 2 rectangle at (1, 3) reads "4×2 @ 1,3".
    return ZelText_format("%g\u00d7%g @ %g,%g", double(value.size.x), double(value.size.y), double(value.center.x),
                          double(value.center.y));
}

char *ZelRectangle_getString(ZelRectangle value)
{
    return ZEL_TYPE_GET_STRING(ZelRectangle, value);
}

bool ZelRectangle_areEqual(ZelRectangle a, ZelRectangle b)
{
    return ZelPoint2d_areEqual(a.center, b.center) && ZelPoint2d_areEqual(a.size, b.size);
}

bool ZelRectangle_isLessThan(ZelRectangle a, ZelRectangle b)
{
    if (ZelPoint2d_isLessThan(a.center, b.center))
        return true;
    if (ZelPoint2d_isLessThan(b.center, a.center))
        return false;
    return ZelPoint2d_isLessThan(a.size, b.size);
}

bool ZelRectangle_isPointInside(ZelRectangle r, ZelPoint2d p)
{
    float left = r.center.x - r.size.x / 2;
    // Edges are inclusive. Each test is negated so that a NaN edge or coordinate returns false.
    // With center (0, 0) and size (2, 2), the point (1, 1) is inside and (1.1, 0) is not.
    if (!(p.x >= left))
        return false;
    float right = r.size.x / 2 + r.center.x;
    if (!(p.x <= right))
        return false;
    float bottom = r.center.y - r.size.y / 2;
    if (!(p.y >= bottom))
        return false;
    float top = r.size.y / 2 + r.center.y;
    return p.y <= top;
}

namespace {

struct Edges
{
    float left, right, bottom, top;
};

Edges edgesOf(ZelRectangle r)
{
    // Halves and adds in double, then narrows each edge to float.
    return Edges{float(double(r.center.x) - double(r.size.x) / 2.0), float(double(r.center.x) + double(r.size.x) / 2.0),
                 float(double(r.center.y) - double(r.size.y) / 2.0), float(double(r.center.y) + double(r.size.y) / 2.0)};
}

// A not-a-number edge on either side carries through to the result.
float greater(float a, float b)
{
    if (std::isnan(a))
        return a;
    return a > b ? a : b;
}

float lesser(float a, float b)
{
    if (std::isnan(a))
        return a;
    return a < b ? a : b;
}

}  // namespace

ZelRectangle ZelRectangle_intersection(ZelRectangle ra, ZelRectangle rb)
{
    const float tolerance = 0.00001f;
    Edges a = edgesOf(ra), b = edgesOf(rb);
    // The rectangles must overlap by more than the tolerance on both axes. If a spans 0 to 2 on x
    // and b spans 2 to 4, then b.left + tolerance exceeds a.right and the result is the zero
    // rectangle.
    if (b.left + tolerance > a.right || a.left + tolerance > b.right || b.bottom + tolerance > a.top ||
        a.bottom + tolerance > b.top)
        return ZelRectangle{};
    // The overlap's edges are the inner ones: the larger left and bottom, the smaller right and
    // top.
    float left = greater(a.left, b.left);
    float right = lesser(a.right, b.right);
    float bottom = greater(a.bottom, b.bottom);
    float top = lesser(a.top, b.top);
    // Converts back: edges 1 and 3 give center 2 and size 2.
    return ZelRectangle{ZelPoint2d{float(double(left + right) / 2.0), float(double(bottom + top) / 2.0)},
                        ZelPoint2d{right - left, top - bottom}};
}

ZelRectangle ZelRectangle_union(ZelRectangle a, ZelRectangle b)
{
    // Takes the outer edges in double. x spans of 0 to 2 and 5 to 6 unite as 0 to 6, giving center
    // 3 and size 6.
    double left = std::min(double(a.center.x) - double(a.size.x) / 2, double(b.center.x) - double(b.size.x) / 2);
    double right = std::max(double(a.center.x) + double(a.size.x) / 2, double(b.center.x) + double(b.size.x) / 2);
    double bottom = std::min(double(a.center.y) - double(a.size.y) / 2, double(b.center.y) - double(b.size.y) / 2);
    double top = std::max(double(a.center.y) + double(a.size.y) / 2, double(b.center.y) + double(b.size.y) / 2);
    return ZelRectangle{ZelPoint2d{float((left + right) / 2), float((bottom + top) / 2)},
                        ZelPoint2d{float(right - left), float(top - bottom)}};
}
