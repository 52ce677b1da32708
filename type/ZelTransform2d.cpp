/*
 * Handles a 2D placement made of a translation, a rotation in radians and a per-axis scale:
 * construction, identity tests, JSON reading and writing, and an HTML summary. Points are mapped
 * by lifting the placement to a 3D transform through ZelTransform_makeFrom2d, so 2D and 3D results
 * agree.
 */
#include "type/ZelTransform2d.h"

#include <json-c/json.h>

#include <cmath>

#include "type/ZelText.h"
#include "type/ZelTransform.h"
#include "type/ZelTypeModule.h"

ZEL_MODULE(ZelTransform2d,
           "{\"title\":\"2D Transform\",\"description\":\"A 2D transformation (scale, rotation, translation).\","
           "\"keywords\":[],\"version\":\"1.0.0\",\"dependencies\":[\"ZelPoint2d\",\"ZelReal\",\"ZelText\","
           "\"ZelTransform\"]}")

namespace {

bool near(double value, double reference)
{
    // This uses the same tolerance as the 3D identity test: 0.00001 rounded to float, compared
    // strictly.
    return std::fabs(value - reference) < double(0.00001f);
}

/// Elements 0 and 1 of an array member; missing elements (or a member that is not an array)
/// read as 0.
ZelPoint2d readPoint2d(json_object *member)
{
    float c[2] = {0, 0};
    if (json_object_is_type(member, json_type_array))
        for (size_t i = 0; i < 2 && i < json_object_array_length(member); ++i)
            c[i] = float(json_object_get_double(json_object_array_get_idx(member, i)));
    return ZelPoint2d{c[0], c[1]};
}

json_object *arrayOf(ZelPoint2d p)
{
    json_object *array = json_object_new_array_ext(2);
    json_object_array_add(array, json_object_new_double(double(p.x)));
    json_object_array_add(array, json_object_new_double(double(p.y)));
    return array;
}

}  // namespace

ZelTransform2d ZelTransform2d_make(ZelPoint2d translation, double rotation, ZelPoint2d scale)
{
    return ZelTransform2d{translation, rotation, scale};
}

ZelTransform2d ZelTransform2d_makeIdentity(void)
{
    return ZelTransform2d_make(ZelPoint2d{0, 0}, 0, ZelPoint2d{1, 1});
}

bool ZelTransform2d_isIdentity(ZelTransform2d t)
{
    // The angle is tested as stored, so a full turn of 2π does not count as the identity.
    return near(t.translation.x, 0) && near(t.translation.y, 0) && near(t.scale.x, 1) && near(t.scale.y, 1) &&
           near(t.rotation, 0);
}

ZelPoint2d ZelTransform2d_transform_ZelPoint2d(ZelTransform2d transform, ZelPoint2d point)
{
    // A Euler-kind 3D transform is built on every call.
    return ZelTransform_transform_ZelPoint2d(ZelTransform_makeFrom2d(transform), point);
}

ZelPoint3d ZelTransform2d_transform_ZelPoint3d(ZelTransform2d transform, ZelPoint3d point)
{
    // The lifted transform has z scale 1 and no z translation, so z passes through unchanged.
    return ZelTransform_transform_ZelPoint3d(ZelTransform_makeFrom2d(transform), point);
}

ZelTransform2d ZelTransform2d_makeFromJson(struct json_object *js)
{
    // Starting from identity means a non-object input, including the "identity" string getJson
    // writes, reads back as the identity, and absent members keep identity values.
    ZelTransform2d t = ZelTransform2d_makeIdentity();
    if (!json_object_is_type(js, json_type_object))
        return t;
    json_object *member = nullptr;
    if (json_object_object_get_ex(js, "rotation", &member))
        t.rotation = json_object_get_double(member);
    if (json_object_object_get_ex(js, "translation", &member))
        t.translation = readPoint2d(member);
    if (json_object_object_get_ex(js, "scale", &member))
        t.scale = readPoint2d(member);
    return t;
}

struct json_object *ZelTransform2d_getJson(ZelTransform2d t)
{
    if (ZelTransform2d_isIdentity(t))
        return json_object_new_string("identity");
    json_object *js = json_object_new_object();
    json_object_object_add(js, "translation", arrayOf(t.translation));
    // Unlike the 3D writer, values here are written without flushing tiny ones to zero.
    json_object_object_add(js, "rotation", json_object_new_double(t.rotation));
    json_object_object_add(js, "scale", arrayOf(t.scale));
    return js;
}

char *ZelTransform2d_getSummary(ZelTransform2d t)
{
    if (ZelTransform2d_isIdentity(t))
        return ZelText_format("identity transform (no change)");
    return ZelText_format("<div>translation (%g, %g)</div>\n<div>rotation %g\u00b0</div>\n<div>scale (%g, %g)</div>",
                          double(t.translation.x), double(t.translation.y), 180 * t.rotation / 3.141592653589793,
                          double(t.scale.x), double(t.scale.y));
}

char *ZelTransform2d_getString(ZelTransform2d value)
{
    return ZEL_TYPE_GET_STRING(ZelTransform2d, value);
}
