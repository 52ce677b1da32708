/*
 * Defines the real type's module. JSON conversion carries not-a-number and infinities as strings
 * and reads them back in the C locale. It pairs a tolerant equality with an exact order and adds
 * wrapping and scaled random draws. ZEL_NUMBER_FAMILY_DEFINE builds the list operations with the
 * ZelNumberTraits specialisation.
 */
#include "type/ZelReal.h"

#include <json-c/json.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "type/ZelInteger.h"
#include "type/ZelNumberFamily.h"
#include "type/ZelNumberLocale.h"
#include "type/ZelText.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelReal.h"

ZEL_MODULE(ZelReal,
           "{\"title\":\"Real\",\"description\":\"A floating-point number.\",\"keywords\":[\"double\",\"float\","
           "\"number\"],\"version\":\"1.0.0\",\"dependencies\":[\"ZelList_ZelReal\",\"ZelInteger\",\"ZelText\"]}")

template <>
struct ZelNumberTraits<ZelReal>
{
    using Wide = double;
    static constexpr ZelReal lowest = -DBL_MAX;
    static constexpr ZelReal highest = DBL_MAX;
    static ZelReal average(Wide sum, uint64_t count) { return sum / double(count); }
};

locale_t ZelNumber_cLocale(void)
{
    // Created on the first call and never freed, so every caller shares one handle.
    static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return c;
}

ZelReal ZelReal_makeFromJson(struct json_object *js)
{
    if (!js)
        return 0;
    if (json_object_is_type(js, json_type_double))
        return json_object_get_double(js);
    if (json_object_is_type(js, json_type_int))
        return double(json_object_get_int64(js));
    const char *text = json_object_get_string(js);
    // strtod_l reads back the "nan", "inf" and "-inf" strings that getJson writes. Text not
    // starting with a number gives 0.
    return text ? strtod_l(text, nullptr, ZelNumber_cLocale()) : 0;
}

struct json_object *ZelReal_getJson(ZelReal value)
{
    if (std::isnan(value))
        return json_object_new_string("nan");
    if (std::isinf(value))
        return json_object_new_string(value > 0 ? "inf" : "-inf");
    return json_object_new_double(value);
}

char *ZelReal_getSummary(ZelReal value)
{
    return ZelText_format("%.11g", value);
}

char *ZelReal_getString(ZelReal value)
{
    return ZEL_TYPE_GET_STRING(ZelReal, value);
}

bool ZelReal_areEqual(ZelReal a, ZelReal b)
{
    // NaN equals nothing, itself included.
    if (std::isnan(a) || std::isnan(b))
        return false;
    if (std::isinf(a) || std::isinf(b))
        return a == b;
    return std::fabs(a - b) <= 0.00001;
}

bool ZelReal_isLessThan(ZelReal a, ZelReal b)
{
    return a < b;
}

ZelReal ZelReal_wrap(ZelReal value, ZelReal minimum, ZelReal maximum)
{
    ZelReal range = maximum - minimum;
    // fmod keeps the sign of value - minimum, so a negative remainder is moved up by one range. A
    // zero range makes fmod return NaN.
    ZelReal r = std::fmod(value - minimum, range);
    if (r < 0)
        r += range;
    ZelReal result = minimum + r;
    // Turns a negative zero into positive zero.
    return result == 0 ? +0.0 : result;
}

ZelReal ZelReal_random(ZelReal minimum, ZelReal maximum)
{
    ZelInteger n = ZelInteger_random(0, 2147483647);
    // With n between 0 and 2147483647, the result runs from minimum (n = 0) to maximum (n =
    // 2147483647).
    return minimum + (maximum - minimum) * (double(n) / 2147483647.);
}

ZelReal ZelReal_randomWithState(unsigned short state[3], ZelReal minimum, ZelReal maximum)
{
    ZelInteger n = ZelInteger_randomWithState(state, 0, 2147483647);
    return minimum + (maximum - minimum) * (double(n) / 2147483647.);
}

ZEL_NUMBER_FAMILY_DEFINE(ZelReal)
