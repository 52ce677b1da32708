/*
 * Each template copies a point into a fixed-size float array with get, works on that array, and
 * builds the result back with make, so one body serves every point size. componentCount picks that
 * size at compile time. JSON reading accepts text, an array or an object, while writing always
 * produces an object keyed x, y, z and w. Ordering widens each component to double and uses
 * ZelReal's order. ZEL_POINT_LIST_OPERATIONS, expanded in each point module's source, turns the
 * templates into that module's exported functions.
 */
#pragma once
// The operations that the 2D, 3D and 4D point modules share, written once over the number of
// components. Only the point modules include this.
#include <json-c/json.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <locale.h>

#include "type/ZelNumberLocale.h"
#include "type/ZelReal.h"
#include "type/ZelText.h"

namespace ZelPointFamily {

template <class P>
constexpr int componentCount()
{
    // Compile-time requires-expressions test which members exist: a type with w counts 4,
    // otherwise one with z counts 3, otherwise 2.
    if constexpr (requires(P p) { p.w; })
        return 4;
    else if constexpr (requires(P p) { p.z; })
        return 3;
    else
        return 2;
}

// Components<ZelPoint3d> holds three floats, leaving out the padding slot.
template <class P>
using Components = std::array<float, componentCount<P>()>;

template <class P>
Components<P> get(P p)
{
    if constexpr (componentCount<P>() == 4)
        return {p.x, p.y, p.z, p.w};
    else if constexpr (componentCount<P>() == 3)
        return {p.x, p.y, p.z};
    else
        return {p.x, p.y};
}

template <class P>
P make(const Components<P> &c)
{
    P p{};
    p.x = c[0];
    p.y = c[1];
    if constexpr (componentCount<P>() >= 3)
        p.z = c[2];
    if constexpr (componentCount<P>() == 4)
        p.w = c[3];
    return p;
}

/// How a module reads and writes its object members: as reals (the strings "nan", "inf" and
/// "-inf" included) or as json-c's plain doubles.
enum class Members
{
    real,
    plainDouble
};

/// Scans "x, y[, z[, w]]" text in the "C" numeric locale; components past the first
/// mismatch stay 0.
template <class P>
Components<P> scan(const char *text)
{
    // sscanf writes only the fields it converts, so unconverted components keep these zeros.
    float c[4] = {0, 0, 0, 0};
    // uselocale changes only the calling thread, so '.' is the decimal point for this scan without
    // touching other threads.
    locale_t previous = uselocale(ZelNumber_cLocale());
    // Each %20g takes at most 20 characters, and ", " matches a comma followed by any whitespace.
    // For a 2D point, "1.5,2" and "1.5, 2" both give (1.5, 2), while "1.5; 2" gives (1.5, 0).
    if constexpr (componentCount<P>() == 4)
        sscanf(text, "%20g, %20g, %20g, %20g", &c[0], &c[1], &c[2], &c[3]);
    else if constexpr (componentCount<P>() == 3)
        sscanf(text, "%20g, %20g, %20g", &c[0], &c[1], &c[2]);
    else
        sscanf(text, "%20g, %20g", &c[0], &c[1]);
    uselocale(previous);
    Components<P> result{};
    for (size_t i = 0; i < result.size(); ++i)
        result[i] = c[i];
    return result;
}

template <class P>
P makeFromJson(json_object *js, Members members)
{
    static const char *const lower[] = {"x", "y", "z", "w"};
    static const char *const upper[] = {"X", "Y", "Z", "W"};
    Components<P> c{};
    if (json_object_is_type(js, json_type_string))
        return make<P>(scan<P>(json_object_get_string(js)));
    if (json_object_is_type(js, json_type_array))
    {
        // Shorter arrays leave the trailing components 0, and extra entries are ignored: [1, 2, 3]
        // read as a 2D point gives (1, 2).
        size_t n = json_object_array_length(js);
        for (size_t i = 0; i < c.size() && i < n; ++i)
            c[i] = float(json_object_get_double(json_object_array_get_idx(js, i)));
        return make<P>(c);
    }
    if (!json_object_is_type(js, json_type_object))
        return make<P>(c);
    for (size_t i = 0; i < c.size(); ++i)
    {
        json_object *member = nullptr;
        // Lower case is tried first, so when both "x" and "X" exist the lower-case one wins. A
        // component with neither name stays 0.
        if (!json_object_object_get_ex(js, lower[i], &member) && !json_object_object_get_ex(js, upper[i], &member))
            continue;
        c[i] = float(members == Members::real ? ZelReal_makeFromJson(member) : json_object_get_double(member));
    }
    return make<P>(c);
}

template <class P>
json_object *getJson(P p, Members members)
{
    static const char *const keys[] = {"x", "y", "z", "w"};
    // The caller owns the returned object, and json_object_object_add takes over each member's
    // reference.
    json_object *js = json_object_new_object();
    Components<P> c = get(p);
    for (size_t i = 0; i < c.size(); ++i)
        json_object_object_add(js, keys[i],
                               members == Members::real ? ZelReal_getJson(double(c[i])) : json_object_new_double(double(c[i])));
    return js;
}

template <class P>
char *getSummary(P p)
{
    Components<P> c = get(p);
    // %g keeps at most six significant digits, so 0.1234567 shows as 0.123457.
    if constexpr (componentCount<P>() == 4)
        return ZelText_format("%g, %g, %g, %g", double(c[0]), double(c[1]), double(c[2]), double(c[3]));
    else if constexpr (componentCount<P>() == 3)
        return ZelText_format("%g, %g, %g", double(c[0]), double(c[1]), double(c[2]));
    else
        return ZelText_format("%g, %g", double(c[0]), double(c[1]));
}

/// Strict single-precision test: each difference, taken in single precision, below 0.00001.
template <class P>
bool areEqualStrict(P a, P b)
{
    Components<P> ca = get(a), cb = get(b);
    for (size_t i = 0; i < ca.size(); ++i)
    {
        // Subtracting in float before widening means 1.0 and 1.000005 pass, while 1.0 and 1.0001
        // fail. A NaN component makes the negated test true, and so do two equal infinities, whose
        // difference is NaN.
        float difference = ca[i] - cb[i];
        if (!(std::fabs(double(difference)) < 0.00001))
            return false;
    }
    return true;
}

/// The real tolerance per component: within 0.00001 inclusive, infinities only when identical.
template <class P>
bool areEqualAsReals(P a, P b)
{
    Components<P> ca = get(a), cb = get(b);
    for (size_t i = 0; i < ca.size(); ++i)
        if (!ZelReal_areEqual(double(ca[i]), double(cb[i])))
            return false;
    return true;
}

template <class P>
bool isLessThan(P a, P b)
{
    // Lexicographic order: the first component where one point is less decides, so (1, 5) is less
    // than (2, 0). Equal points are not less. A NaN component is neither less nor greater, so the
    // decision passes to the next component.
    Components<P> ca = get(a), cb = get(b);
    for (size_t i = 0; i < ca.size(); ++i)
    {
        if (ZelReal_isLessThan(double(ca[i]), double(cb[i])))
            return true;
        if (ZelReal_isLessThan(double(cb[i]), double(ca[i])))
            return false;
    }
    return false;
}

template <class P>
bool isWithinRange(P value, P minimum, P maximum)
{
    Components<P> v = get(value), lo = get(minimum), hi = get(maximum);
    // Bounds are inclusive. A NaN in the value or in a bound fails the test, and so does any
    // component whose minimum exceeds its maximum.
    for (size_t i = 0; i < v.size(); ++i)
        if (!(lo[i] <= v[i] && v[i] <= hi[i]))
            return false;
    return true;
}

template <class P>
P min(P a, P b)
{
    Components<P> ca = get(a), cb = get(b);
    // Works per component rather than choosing one point: min((1, 5), (3, 2)) is (1, 2). A NaN in
    // a is replaced by b's component, and a NaN in b never wins the comparison, so NaN survives
    // only where both points have it.
    for (size_t i = 0; i < ca.size(); ++i)
        if (std::isnan(ca[i]) || cb[i] < ca[i])
            ca[i] = cb[i];
    return make<P>(ca);
}

template <class P>
P max(P a, P b)
{
    Components<P> ca = get(a), cb = get(b);
    for (size_t i = 0; i < ca.size(); ++i)
        if (std::isnan(ca[i]) || cb[i] > ca[i])
            ca[i] = cb[i];
    return make<P>(ca);
}

/// The least (or greatest) element in the order of isLessThan, starting from the largest
/// finite float (or its negation); the index stays 0 when no element is taken.
template <class P>
P extremeOfList(const P *data, uint64_t count, uint64_t *selectedIndex, bool least)
{
    // One-based: the chosen element's position counted from 1.
    uint64_t index = 0;
    P result{};
    if (count)
    {
        Components<P> start;
        // Only a strictly better element replaces the result, so among equal elements the first is
        // kept. Take the least of (2, 1), (1, 9), (1, 3): each beats the previous one, giving (1,
        // 3) with index 3.
        start.fill(least ? FLT_MAX : -FLT_MAX);
        result = make<P>(start);
        for (uint64_t i = 0; i < count; ++i)
            if (least ? isLessThan(data[i], result) : isLessThan(result, data[i]))
            {
                result = data[i];
                index = i + 1;
            }
    }
    if (selectedIndex)
        *selectedIndex = index;
    return result;
}

template <class P>
P average(const P *data, uint64_t count)
{
    // Sums in float, one total per component; an empty list returns the zero point before any
    // division. (0, 0) and (2, 4) average to (1, 2).
    Components<P> sum{};
    if (!count)
        return make<P>(sum);
    for (uint64_t i = 0; i < count; ++i)
    {
        Components<P> c = get(data[i]);
        for (size_t k = 0; k < sum.size(); ++k)
            sum[k] += c[k];
    }
    float n = float(count);
    for (float &s : sum)
        s /= n;
    return make<P>(sum);
}

template <class P>
bool areEqualListWithinTolerance(const P *data, uint64_t count, P tolerance)
{
    if (count < 2)
        return true;
    P low = data[0], high = data[0];
    for (uint64_t i = 1; i < count; ++i)
    {
        // Grows a component-wise bounding box.
        low = min(low, data[i]);
        high = max(high, data[i]);
    }
    Components<P> l = get(low), h = get(high), t = get(tolerance);
    // Each component's spread, high minus low, must not exceed its tolerance, and a NaN spread or
    // tolerance fails. For x values 1, 1.5 and 1.2 the spread is 0.5, so a tolerance of 0.5 passes
    // and 0.4 fails.
    for (size_t i = 0; i < t.size(); ++i)
        if (!(t[i] >= h[i] - l[i]))
            return false;
    return true;
}

template <class P, class Draw>
P random(P minimum, P maximum, Draw draw)
{
    Components<P> lo = get(minimum), hi = get(maximum), c{};
    // draw runs once per component in the order x, y, z, w, on that component's bounds widened to
    // double.
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = float(draw(double(lo[i]), double(hi[i])));
    return make<P>(c);
}

}  // namespace ZelPointFamily

/// Defines the operations that read lists of points, given the module's point type.
#define ZEL_POINT_LIST_OPERATIONS(P)                                                                            \
    P P##_minList(ZelList_##P values, uint64_t *selectedIndex)                                                  \
    {                                                                                                           \
        return ZelPointFamily::extremeOfList(ZelListGetData_##P(values), ZelListGetCount_##P(values), selectedIndex, true); \
    }                                                                                                           \
    P P##_maxList(ZelList_##P values, uint64_t *selectedIndex)                                                  \
    {                                                                                                           \
        return ZelPointFamily::extremeOfList(ZelListGetData_##P(values), ZelListGetCount_##P(values), selectedIndex, false); \
    }                                                                                                           \
    P P##_average(ZelList_##P values)                                                                           \
    {                                                                                                           \
        return ZelPointFamily::average(ZelListGetData_##P(values), ZelListGetCount_##P(values));                \
    }                                                                                                           \
    bool P##_areEqualListWithinTolerance(ZelList_##P values, P tolerance)                                       \
    {                                                                                                           \
        return ZelPointFamily::areEqualListWithinTolerance(ZelListGetData_##P(values), ZelListGetCount_##P(values), tolerance); \
    }                                                                                                           \
    bool P##_isWithinRange(P value, P minimum, P maximum) { return ZelPointFamily::isWithinRange(value, minimum, maximum); } \
    P P##_min(P a, P b) { return ZelPointFamily::min(a, b); }                                                   \
    P P##_max(P a, P b) { return ZelPointFamily::max(a, b); }                                                   \
    bool P##_isLessThan(P a, P b) { return ZelPointFamily::isLessThan(a, b); }                                  \
    char *P##_getSummary(P value) { return ZelPointFamily::getSummary(value); }                                 \
    char *P##_getString(P value) { return ZEL_TYPE_GET_STRING(P, value); }                                      \
    P P##_random(P minimum, P maximum) { return ZelPointFamily::random(minimum, maximum, ZelReal_random); }    \
    P P##_randomWithState(unsigned short state[3], P minimum, P maximum)                                        \
    {                                                                                                           \
        return ZelPointFamily::random(minimum, maximum,                                                         \
                                      [state](double lo, double hi) { return ZelReal_randomWithState(state, lo, hi); }); \
    }
