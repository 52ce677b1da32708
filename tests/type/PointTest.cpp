/*
 * Checks the 2D, 3D and 4D point value types and their lists through their public C functions. The
 * tests cover reading points from each JSON form, writing JSON and summary text, tolerant
 * equality, ordering, per-component minimum and maximum, range tests, list statistics, random
 * points and vector arithmetic. same2d compares exactly but counts two NaNs as a match, so
 * expectations can name NaN and infinite components. Points2d builds a retained list from braced
 * values and releases it at scope end. The list tests also fix the element layout in memory and
 * the 1-based indices that list functions take and report.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "GeometryTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "type/ZelPoint2d.h"
#include "type/ZelPoint3d.h"
#include "type/ZelPoint4d.h"
#include "type/list/ZelList_ZelPoint2d.h"
#include "type/list/ZelList_ZelPoint3d.h"
#include "type/list/ZelList_ZelPoint4d.h"

namespace {

// Infinity and quiet NaN as floats, used both as inputs and as expected components.
const float inf = INFINITY;
const float qnan = NAN;

/// A 2D point list held for the test's duration.
struct Points2d
{
    // Held for the object's lifetime: retained in the constructor and released in the destructor,
    // so the list stays valid for every use within one test.
    ZelList_ZelPoint2d list;
    // Copies the braced values into a new list; an empty brace list gives a list with no elements,
    // which the average and spread tests rely on.
    Points2d(std::initializer_list<ZelPoint2d> values)
        : list(ZelListCreateWithValueArray_ZelPoint2d(std::data(values), values.size()))
    {
        ZelRetain(list);
    }
    ~Points2d() { ZelRelease(list); }
};

::testing::AssertionResult same2d(ZelPoint2d actual, float x, float y)
{
    // A component matches if equal under == or if both sides are NaN; there is no tolerance, so 1
    // and 1.000005 differ here even though ZelPoint2d_areEqual accepts them.
    if ((actual.x == x || (std::isnan(actual.x) && std::isnan(x))) && (actual.y == y || (std::isnan(actual.y) && std::isnan(y))))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ") != (" << x << ", " << y << ")";
}

}  // namespace

// Absent and non-point JSON give the origin; strings are scanned as "x, y" numbers; arrays give
// their first two elements; objects take x and y keys, the lower-case key winning over its
// upper-case twin, as {"X": 3, "x": 4, "Y": 5} gives (4, 5).
TEST(Point, ReadsEveryJsonForm)
{
    struct Case
    {
        const char *json;
        float x, y;
    } cases[] = {
        {nullptr, 0, 0},
        {"null", 0, 0},
        {"3", 0, 0},
        {"true", 0, 0},
        {"{}", 0, 0},
        {"\"2.5\"", 2.5, 0},
        {"\"abc\"", 0, 0},
        {"\"1, 2\"", 1, 2},
        {"\"1,2\"", 1, 2},
        {"\"1,\\n\\t 2\"", 1, 2},
        {"\"1 , 2\"", 1, 0},  // white space before the comma ends the scan
        {"\"123456789012345678901, 5\"", 12345678901234567890.f, 0},  // cut after 20 characters
        {"[1]", 1, 0},
        {"[1, 2, 3]", 1, 2},
        {"[]", 0, 0},
        {"{\"X\": 3, \"x\": 4, \"Y\": 5}", 4, 5},
        {"{\"x\": \"inf\", \"y\": \"-2.5\"}", inf, -2.5},
        {"{\"x\": 0.1}", 0.1f, 0},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(same2d(readJsonText(c.json, ZelPoint2d_makeFromJson), c.x, c.y)) << (c.json ? c.json : "(absent)");

    // As in 2D, lower-case z wins over upper-case Z, so z is 4 rather than 3, while Y alone still
    // supplies y.
    ZelPoint3d p3 = readJsonText("{\"x\": 1, \"Y\": 2, \"Z\": 3, \"z\": 4}", ZelPoint3d_makeFromJson);
    EXPECT_EQ(p3.x, 1);
    EXPECT_EQ(p3.y, 2);
    EXPECT_EQ(p3.z, 4);
    // A string with three numbers fills z as well.
    p3 = readJsonText("\"1, 2, 3\"", ZelPoint3d_makeFromJson);
    EXPECT_EQ(p3.z, 3);
    ZelPoint4d p4 = readJsonText("{\"w\": \"nan\", \"x\": [7]}", ZelPoint4d_makeFromJson);
    EXPECT_TRUE(std::isnan(p4.w));
    EXPECT_EQ(p4.x, 0);  // an array is no number
    // Five array elements: the first four fill x, y, z and w in order, so w is 4 and the fifth is
    // ignored.
    p4 = readJsonText("[1, 2, 3, 4, 5]", ZelPoint4d_makeFromJson);
    EXPECT_EQ(p4.w, 4);
}

TEST(Point, WritesJsonAndSummaries)
{
    // Whole values are written with a trailing .0 (1.0) while 0.5 stays 0.5; non-finite components
    // become the strings "nan", "inf" and "-inf", because a JSON number cannot hold them.
    EXPECT_EQ(ZelTest_take(ZelPoint2d_getString(ZelPoint2d_make(0.5, -2.25))), "{\"x\":0.5,\"y\":-2.25}");
    EXPECT_EQ(ZelTest_take(ZelPoint2d_getString(ZelPoint2d_make(qnan, -inf))), "{\"x\":\"nan\",\"y\":\"-inf\"}");
    EXPECT_EQ(ZelTest_take(ZelPoint4d_getString(ZelPoint4d_make(1, 2, inf, 4))),
              "{\"x\":1.0,\"y\":2.0,\"z\":\"inf\",\"w\":4.0}");
    EXPECT_EQ(ZelTest_take(ZelPoint3d_getString(ZelPoint3d_make(1, 2.5, -3))), "{\"x\":1.0,\"y\":2.5,\"z\":-3.0}");

    // Summaries use a shorter number form: 0 with no decimal point, 0.1 rather than the float's
    // full expansion, and 1e7 in exponent form as 1e+07.
    EXPECT_EQ(ZelTest_take(ZelPoint2d_getSummary(ZelPoint2d_make(0.1f, 0))), "0.1, 0");
    EXPECT_EQ(ZelTest_take(ZelPoint3d_getSummary(ZelPoint3d_make(1, 2, 1e7))), "1, 2, 1e+07");
    EXPECT_EQ(ZelTest_take(ZelPoint4d_getSummary(ZelPoint4d_make(1, 2, 3, 4))), "1, 2, 3, 4");

    // What the writers produce reads back to the same point.
    ZelPoint2d p2 = ZelPoint2d_make(0.1f, -7.75f);
    // This round trip goes through json_object rather than text, and each getJson result is freed
    // with json_object_put once it has been read.
    json_object *js = ZelPoint2d_getJson(p2);
    EXPECT_TRUE(same2d(ZelPoint2d_makeFromJson(js), p2.x, p2.y));
    json_object_put(js);
    // These values are awkward in decimal: 0.3f, a tiny 1e-20f and a huge 3e30f must come back
    // equal under EXPECT_EQ, which has no tolerance.
    ZelPoint3d p3 = ZelPoint3d_make(0.3f, 1e-20f, 3e30f);
    js = ZelPoint3d_getJson(p3);
    ZelPoint3d back = ZelPoint3d_makeFromJson(js);
    json_object_put(js);
    EXPECT_EQ(back.x, p3.x);
    EXPECT_EQ(back.y, p3.y);
    EXPECT_EQ(back.z, p3.z);
}

TEST(Point, EqualityIsStrictIn2dAndTolerantOfInfinitiesIn3d)
{
    // 2D equality allows a small gap: 1.000005 against 1 passes but 1.00002 fails. In 2D an
    // infinite component never equals itself, and neither does NaN.
    EXPECT_TRUE(ZelPoint2d_areEqual(ZelPoint2d_make(1, 2), ZelPoint2d_make(1.000005f, 2)));
    EXPECT_FALSE(ZelPoint2d_areEqual(ZelPoint2d_make(1, 2), ZelPoint2d_make(1.00002f, 2)));
    EXPECT_FALSE(ZelPoint2d_areEqual(ZelPoint2d_make(inf, 0), ZelPoint2d_make(inf, 0)));
    EXPECT_FALSE(ZelPoint2d_areEqual(ZelPoint2d_make(0, qnan), ZelPoint2d_make(0, qnan)));

    // 3D and 4D equality accept matching infinities of the same sign, but still reject opposite
    // signs and NaN.
    EXPECT_TRUE(ZelPoint3d_areEqual(ZelPoint3d_make(inf, 0, 0), ZelPoint3d_make(inf, 0, 0)));
    EXPECT_FALSE(ZelPoint3d_areEqual(ZelPoint3d_make(inf, 0, 0), ZelPoint3d_make(-inf, 0, 0)));
    EXPECT_FALSE(ZelPoint3d_areEqual(ZelPoint3d_make(0, 0, qnan), ZelPoint3d_make(0, 0, qnan)));
    EXPECT_TRUE(ZelPoint3d_areEqual(ZelPoint3d_make(1, 2, 3), ZelPoint3d_make(1, 2, 3.000005f)));
    EXPECT_TRUE(ZelPoint4d_areEqual(ZelPoint4d_make(0, 0, 0, inf), ZelPoint4d_make(0, 0, 0, inf)));
    // A gap of 0.0001 in w is beyond the tolerance.
    EXPECT_FALSE(ZelPoint4d_areEqual(ZelPoint4d_make(0, 0, 0, 1), ZelPoint4d_make(0, 0, 0, 1.0001f)));
}

TEST(Point, OrderPassesUndecidedComponentsOn)
{
    // The order is lexicographic, with x deciding first, so (0, 5) comes before (1, 0) despite its
    // larger y.
    EXPECT_TRUE(ZelPoint2d_isLessThan(ZelPoint2d_make(0, 5), ZelPoint2d_make(1, 0)));
    EXPECT_FALSE(ZelPoint2d_isLessThan(ZelPoint2d_make(1, 0), ZelPoint2d_make(0, 5)));
    // With equal x and a NaN y on either side, neither point is less than the other.
    EXPECT_FALSE(ZelPoint2d_isLessThan(ZelPoint2d_make(1, qnan), ZelPoint2d_make(1, 5)));
    EXPECT_FALSE(ZelPoint2d_isLessThan(ZelPoint2d_make(1, 5), ZelPoint2d_make(1, qnan)));
    // A NaN x on both sides leaves x undecided, so the order falls to y, where 1 comes before 2.
    EXPECT_TRUE(ZelPoint2d_isLessThan(ZelPoint2d_make(qnan, 1), ZelPoint2d_make(qnan, 2)));
    // No tolerance in the order: equal points may still be ordered.
    EXPECT_TRUE(ZelPoint2d_isLessThan(ZelPoint2d_make(1, 2), ZelPoint2d_make(1.000005f, 2)));
    // In 4D, three equal leading components pass the decision to w.
    EXPECT_TRUE(ZelPoint4d_isLessThan(ZelPoint4d_make(1, 1, 1, 1), ZelPoint4d_make(1, 1, 1, 2)));
}

TEST(Point, MinimumMaximumAndRange)
{
    // Minimum and maximum work per component and skip a NaN in favour of the other value: the
    // minimum of (NaN, 1) and (2, 0) is (2, 0).
    EXPECT_TRUE(same2d(ZelPoint2d_min(ZelPoint2d_make(qnan, 1), ZelPoint2d_make(2, 0)), 2, 0));
    EXPECT_TRUE(same2d(ZelPoint2d_max(ZelPoint2d_make(1, 1), ZelPoint2d_make(qnan, 0)), 1, 1));
    // Components are chosen independently, so the result (1, -2) mixes both inputs.
    EXPECT_TRUE(same2d(ZelPoint2d_min(ZelPoint2d_make(1, 5), ZelPoint2d_make(3, -2)), 1, -2));

    ZelPoint2d lo = ZelPoint2d_make(0, 0), hi = ZelPoint2d_make(1, 1);
    // Both bounds are inclusive: lo and hi themselves count as within range.
    EXPECT_TRUE(ZelPoint2d_isWithinRange(lo, lo, hi));
    EXPECT_TRUE(ZelPoint2d_isWithinRange(hi, lo, hi));
    EXPECT_FALSE(ZelPoint2d_isWithinRange(ZelPoint2d_make(0.5, 1.5), lo, hi));
    // A NaN component fails the range test, and bounds given in reverse order contain nothing, not
    // even the point (0.5, 0.5) between them.
    EXPECT_FALSE(ZelPoint2d_isWithinRange(ZelPoint2d_make(qnan, 0.5), lo, hi));
    EXPECT_FALSE(ZelPoint2d_isWithinRange(ZelPoint2d_make(0.5, 0.5), hi, lo));
}

TEST(Point, LeastAndGreatestOfAList)
{
    // The index starts at 99 so the test can see that a null list overwrites it with 0 and yields
    // the origin.
    uint64_t index = 99;
    EXPECT_TRUE(same2d(ZelPoint2d_minList(nullptr, &index), 0, 0));
    EXPECT_EQ(index, 0u);

    // Indices are 1-based. The duplicate (0, 5) at indices 2 and 3 reports the first, 2, as the
    // minimum. (1, 2) at index 1 is the maximum, because x decides.
    Points2d points{{1, 2}, {0, 5}, {0, 5}};
    EXPECT_TRUE(same2d(ZelPoint2d_minList(points.list, &index), 0, 5));
    EXPECT_EQ(index, 2u);
    EXPECT_TRUE(same2d(ZelPoint2d_maxList(points.list, &index), 1, 2));
    EXPECT_EQ(index, 1u);

    // The list holds one point with infinite x. The maximum finds it at index 1, but the minimum
    // comes back as (FLT_MAX, FLT_MAX) with index 0, the same index a null list gives, so no
    // element was taken.
    Points2d infinite{{inf, 0}};
    EXPECT_TRUE(same2d(ZelPoint2d_maxList(infinite.list, &index), inf, 0));
    EXPECT_EQ(index, 1u);
    EXPECT_TRUE(same2d(ZelPoint2d_minList(infinite.list, &index), FLT_MAX, FLT_MAX));
    EXPECT_EQ(index, 0u);
}

TEST(Point, AverageAndSpread)
{
    Points2d two{{1, 2}, {2, 4}};
    // The average is taken per component: ((1 + 2) / 2, (2 + 4) / 2) = (1.5, 3). An empty list
    // gives the origin.
    EXPECT_TRUE(same2d(ZelPoint2d_average(two.list), 1.5, 3));
    Points2d none{};
    EXPECT_TRUE(same2d(ZelPoint2d_average(none.list), 0, 0));

    // Lists of zero or one point count as within tolerance even with a negative tolerance, as
    // there is no second point to compare.
    EXPECT_TRUE(ZelPoint2d_areEqualListWithinTolerance(none.list, ZelPoint2d_make(-1, -1)));
    Points2d one{{5, 5}};
    EXPECT_TRUE(ZelPoint2d_areEqualListWithinTolerance(one.list, ZelPoint2d_make(-1, -1)));
    Points2d spread{{0, 0}, {0.5, 0}};
    // The x spread of 0.5 passes a tolerance of exactly 0.5, so that bound is inclusive. It fails
    // at 0.4, and a NaN tolerance in y fails even though the y spread is 0.
    EXPECT_TRUE(ZelPoint2d_areEqualListWithinTolerance(spread.list, ZelPoint2d_make(0.5, 0)));
    EXPECT_FALSE(ZelPoint2d_areEqualListWithinTolerance(spread.list, ZelPoint2d_make(0.4f, 0)));
    EXPECT_FALSE(ZelPoint2d_areEqualListWithinTolerance(spread.list, ZelPoint2d_make(0.5, qnan)));
}

TEST(Point, RandomPointsStayWithinTheirBounds)
{
    // Equal bounds leave no room, so the point equals them.
    ZelPoint3d fixed = ZelPoint3d_random(ZelPoint3d_make(1, 2, 3), ZelPoint3d_make(1, 2, 3));
    EXPECT_EQ(fixed.x, 1);
    EXPECT_EQ(fixed.z, 3);
    for (int i = 0; i < 100; ++i)
    {
        // Each of 100 draws must land inside the inclusive box from (-1, 10) to (1, 20).
        ZelPoint2d p = ZelPoint2d_random(ZelPoint2d_make(-1, 10), ZelPoint2d_make(1, 20));
        EXPECT_TRUE(ZelPoint2d_isWithinRange(p, ZelPoint2d_make(-1, 10), ZelPoint2d_make(1, 20)));
    }
    // Two state arrays with the same starting content must give the same point on every call.
    unsigned short a[3] = {1, 2, 3}, b[3] = {1, 2, 3};
    for (int i = 0; i < 5; ++i)
    {
        ZelPoint4d pa = ZelPoint4d_randomWithState(a, ZelPoint4d_make(0, 0, 0, 0), ZelPoint4d_make(1, 1, 1, 1));
        ZelPoint4d pb = ZelPoint4d_randomWithState(b, ZelPoint4d_make(0, 0, 0, 0), ZelPoint4d_make(1, 1, 1, 1));
        EXPECT_EQ(pa.x, pb.x);
        EXPECT_EQ(pa.w, pb.w);
    }
}

TEST(Point, VectorOperations)
{
    // Normalizing the zero vector gives NaN in every component, not the zero vector.
    ZelPoint3d n = ZelPoint3d_normalize(ZelPoint3d_make(0, 0, 0));
    EXPECT_TRUE(std::isnan(n.x) && std::isnan(n.y) && std::isnan(n.z));
    ZelPoint3d c = ZelPoint3d_crossProduct(ZelPoint3d_make(1, 0, 0), ZelPoint3d_make(0, 1, 0));
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.y, 0);
    EXPECT_EQ(c.z, 1);
    // (3, -4, 12) has length 13; once normalized, its magnitude is 1 within float rounding.
    EXPECT_FLOAT_EQ(ZelPoint3d_magnitude(ZelPoint3d_normalize(ZelPoint3d_make(3, -4, 12))), 1);
    // 1·4 + 2·5 + 3·6 = 32.
    EXPECT_EQ(ZelPoint3d_dotProduct(ZelPoint3d_make(1, 2, 3), ZelPoint3d_make(4, 5, 6)), 32);
    EXPECT_EQ(ZelPoint2d_distance(ZelPoint2d_make(0, 0), ZelPoint2d_make(3, 4)), 5);
    // 4D normalize takes w into account: (0, 0, 0, 2) becomes w = 1.
    ZelPoint4d q = ZelPoint4d_normalize(ZelPoint4d_make(0, 0, 0, 2));
    EXPECT_EQ(q.w, 1);
}

TEST(PointList, ElementsAreContiguousVectorsAndGrownSlotsAreZero)
{
    ZelList_ZelPoint3d list = ZelListCreate_ZelPoint3d();
    ZelRetain(list);
    ZelListAppendValue_ZelPoint3d(list, ZelPoint3d_make(1, 2, 3));
    // Setting index 3 of a one-element list with growth allowed adds the missing slot 2 as zeros.
    ZelListSetValue_ZelPoint3d(list, ZelPoint3d_make(7, 8, 9), 3, true);
    // Raw floats let the test check the layout: 1-based slot i starts at float (i - 1) × 4, so
    // index 3 begins at float 8.
    const float *data = reinterpret_cast<const float *>(ZelListGetData_ZelPoint3d(list));
    // One four-float slot per point: x, y, z at 0..2, the next point at 4.
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(data[2], 3);
    // Floats 4 to 6 are the grown slot 2, all zero.
    EXPECT_EQ(data[4], 0);
    EXPECT_EQ(data[5], 0);
    EXPECT_EQ(data[6], 0);
    EXPECT_EQ(data[8], 7);
    EXPECT_EQ(data[10], 9);
    ZelRelease(list);

    // Reading from a null list gives the zero point.
    ZelPoint4d empty = ZelListGetValue_ZelPoint4d(nullptr, 1);
    EXPECT_EQ(empty.x, 0);
    EXPECT_EQ(empty.w, 0);
}

TEST(PointList, JsonSortAndSummary)
{
    // Four entries of different forms; the last is a JSON null, which becomes the origin in the
    // list.
    json_object *js = json_tokener_parse("[{\"x\": 3, \"y\": 1}, [1, 9], \"2, 2\", null]");
    ZelList_ZelPoint2d list = ZelList_ZelPoint2d_makeFromJson(js);
    json_object_put(js);
    ZelRetain(list);
    ASSERT_EQ(ZelListGetCount_ZelPoint2d(list), 4u);
    // The sort uses the point order, x first, so (1, 9) precedes (2, 2).
    ZelListSort_ZelPoint2d(list);
    EXPECT_EQ(ZelTest_take(ZelList_ZelPoint2d_getString(list)),
              "[{\"x\":0.0,\"y\":0.0},{\"x\":1.0,\"y\":9.0},{\"x\":2.0,\"y\":2.0},{\"x\":3.0,\"y\":1.0}]");
    // The summary puts a count header before an HTML list of the point summaries.
    EXPECT_EQ(ZelTest_take(ZelList_ZelPoint2d_getSummary(list)),
              "List containing 4 items: <ul>\n<li>0, 0</li>\n<li>1, 9</li>\n<li>2, 2</li>\n<li>3, 1</li></ul>");
    ZelRelease(list);
}
