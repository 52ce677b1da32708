/*
 * Checks the rectangle value type, stored as a centre point and a size, through its C functions.
 * The tests cover reading from JSON, writing text and summaries, tolerant equality, a
 * lexicographic order, point containment, intersection and union. sameRectangle compares all four
 * values exactly and prints the centre and size on failure. Intersection cases run in both operand
 * orders, so each expected result also shows the operation is symmetric.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "GeometryTestSupport.h"
#include "type/ZelRectangle.h"

namespace {

::testing::AssertionResult sameRectangle(ZelRectangle r, float cx, float cy, float w, float h)
{
    if (r.center.x == cx && r.center.y == cy && r.size.x == w && r.size.y == h)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "centre (" << r.center.x << ", " << r.center.y << ") size (" << r.size.x
                                         << ", " << r.size.y << ")";
}

}  // namespace

// Missing parts stay 0. Centre and size accept every point form, including upper-case keys and a
// "3, 4" string, and a size object with only x leaves the height at 0.
TEST(Rectangle, JsonForms)
{
    struct Case
    {
        const char *json;
        float cx, cy, w, h;
    } cases[] = {
        {nullptr, 0, 0, 0, 0},
        {"5", 0, 0, 0, 0},
        {"{}", 0, 0, 0, 0},
        {"{\"size\": [2, 1]}", 0, 0, 2, 1},
        {"{\"center\": {\"X\": 1, \"Y\": 2}}", 1, 2, 0, 0},
        {"{\"center\": \"3, 4\", \"size\": {\"x\": 5}}", 3, 4, 5, 0},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(sameRectangle(readJsonText(c.json, ZelRectangle_makeFromJson), c.cx, c.cy, c.w, c.h))
            << (c.json ? c.json : "(absent)");

    // make takes centre x, centre y, width and height, as the written text shows.
    ZelRectangle r = ZelRectangle_make(0.5, 0.25, 2.5, 1.5);
    std::string text = ZelTest_take(ZelRectangle_getString(r));
    EXPECT_EQ(text, "{\"center\":{\"x\":0.5,\"y\":0.25},\"size\":{\"x\":2.5,\"y\":1.5}}");
    EXPECT_TRUE(sameRectangle(readJsonText(text.c_str(), ZelRectangle_makeFromJson), 0.5, 0.25, 2.5, 1.5));
    // The summary gives width × height, then the centre after @.
    EXPECT_EQ(ZelTest_take(ZelRectangle_getSummary(r)), "2.5\u00d71.5 @ 0.5,0.25");
}

TEST(Rectangle, EqualityAndOrder)
{
    // Each field is compared with a tolerance: differences of 0.000005 pass, while 0.0001 in
    // height fails.
    EXPECT_TRUE(ZelRectangle_areEqual(ZelRectangle_make(1, 1, 2, 2), ZelRectangle_make(1.000005f, 1, 2, 2.000005f)));
    EXPECT_FALSE(ZelRectangle_areEqual(ZelRectangle_make(1, 1, 2, 2), ZelRectangle_make(1, 1, 2, 2.0001f)));
    // The order compares centre x, then centre y, then the size: centre x 0 before 1 decides the
    // first pair whatever the sizes.
    EXPECT_TRUE(ZelRectangle_isLessThan(ZelRectangle_make(0, 5, 9, 9), ZelRectangle_make(1, 0, 1, 1)));
    EXPECT_FALSE(ZelRectangle_isLessThan(ZelRectangle_make(1, 0, 1, 1), ZelRectangle_make(0, 5, 9, 9)));
    // Equal centres pass the decision to the size, and an identical rectangle is not less than
    // itself.
    EXPECT_TRUE(ZelRectangle_isLessThan(ZelRectangle_make(1, 1, 1, 1), ZelRectangle_make(1, 1, 1, 2)));
    EXPECT_FALSE(ZelRectangle_isLessThan(ZelRectangle_make(1, 1, 1, 1), ZelRectangle_make(1, 1, 1, 1)));
}

TEST(Rectangle, PointInsideIncludesEveryEdge)
{
    // Centre (0, 0) and size (2, 2) span -1 to 1 on both axes, and all four edges count as inside.
    ZelRectangle box = ZelRectangle_make(0, 0, 2, 2);
    struct Case
    {
        float x, y;
        bool inside;
    } cases[] = {
        {0, 0, true}, {1, 0, true}, {-1, -1, true}, {1, 1, true}, {1.0001f, 0, false}, {0, -1.0001f, false}, {NAN, 0, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZelRectangle_isPointInside(box, ZelPoint2d_make(c.x, c.y)), c.inside) << c.x << ", " << c.y;
    // A negative width contains nothing, not even its centre. A zero-size rectangle contains its
    // centre exactly and nothing 0.0001 away.
    EXPECT_FALSE(ZelRectangle_isPointInside(ZelRectangle_make(0, 0, -2, 2), ZelPoint2d_make(0, 0)));
    EXPECT_TRUE(ZelRectangle_isPointInside(ZelRectangle_make(3, 4, 0, 0), ZelPoint2d_make(3, 4)));
    EXPECT_FALSE(ZelRectangle_isPointInside(ZelRectangle_make(3, 4, 0, 0), ZelPoint2d_make(3, 4.0001f)));
}

TEST(Rectangle, Intersection)
{
    struct Case
    {
        const char *what;
        // The expected result, where the all-zero rectangle means no intersection.
        ZelRectangle a, b, expected;
    } cases[] = {
        {"touching boxes", ZelRectangle_make(0, 0, 1, 1), ZelRectangle_make(1, 0, 1, 1), ZelRectangle{}},
        {"overlapping boxes", ZelRectangle_make(0, 0, 1, 1), ZelRectangle_make(0.5, 0, 1, 1),
         ZelRectangle_make(0.25, 0, 0.5, 1)},
        {"a box inside another", ZelRectangle_make(0, 0, 4, 4), ZelRectangle_make(1, -1, 1, 0.5),
         ZelRectangle_make(1, -1, 1, 0.5)},
        {"boxes apart on y alone", ZelRectangle_make(0, 0, 1, 1), ZelRectangle_make(0, 3, 1, 1), ZelRectangle{}},
        {"overlap below the tolerance", ZelRectangle_make(0, 0, 1, 1), ZelRectangle_make(0.999995f, 0, 1, 1),
         ZelRectangle{}},
        {"a point inside a box", ZelRectangle_make(0.5, 0.5, 0, 0), ZelRectangle_make(0, 0, 2, 2),
         ZelRectangle_make(0.5, 0.5, 0, 0)},
        {"two equal points", ZelRectangle_make(0.5, 0.5, 0, 0), ZelRectangle_make(0.5, 0.5, 0, 0), ZelRectangle{}},
    };
    // Worked case: (0, 0, 1, 1) spans x from -0.5 to 0.5 and (0.5, 0, 1, 1) spans 0 to 1, so the
    // overlap from 0 to 0.5 gives centre 0.25 and width 0.5. An overlap of 0.000005 counts as
    // none. A point inside a box comes back as that point, yet two equal points give the all-zero
    // rectangle.
    for (const auto &c : cases)
    {
        ZelRectangle r = ZelRectangle_intersection(c.a, c.b);
        EXPECT_TRUE(sameRectangle(r, c.expected.center.x, c.expected.center.y, c.expected.size.x, c.expected.size.y))
            << c.what;
        r = ZelRectangle_intersection(c.b, c.a);
        EXPECT_TRUE(sameRectangle(r, c.expected.center.x, c.expected.center.y, c.expected.size.x, c.expected.size.y))
            << c.what << " (swapped)";
    }
    // A NaN centre in either operand carries into the result's centre.
    ZelRectangle withNan = ZelRectangle_intersection(ZelRectangle_make(NAN, 0, 1, 1), ZelRectangle_make(0, 0, 1, 1));
    EXPECT_TRUE(std::isnan(withNan.center.x));
    withNan = ZelRectangle_intersection(ZelRectangle_make(0, 0, 1, 1), ZelRectangle_make(NAN, 0, 1, 1));
    EXPECT_TRUE(std::isnan(withNan.center.x));
}

TEST(Rectangle, Union)
{
    // (0, 0, 1, 1) and (2, 0, 1, 1) span x from -0.5 to 2.5, giving centre 1 and width 3. In the
    // next case, 1.5 to 2.5 joined with the origin spans 0 to 2.5, giving centre 1.25 and size
    // 2.5.
    EXPECT_TRUE(
        sameRectangle(ZelRectangle_union(ZelRectangle_make(0, 0, 1, 1), ZelRectangle_make(2, 0, 1, 1)), 1, 0, 3, 1));
    // The all-zero rectangle is a point at the origin, not an empty operand.
    EXPECT_TRUE(sameRectangle(ZelRectangle_union(ZelRectangle_make(2, 2, 1, 1), ZelRectangle{}), 1.25, 1.25, 2.5, 2.5));
    // A rectangle inside the other leaves the outer one unchanged.
    EXPECT_TRUE(
        sameRectangle(ZelRectangle_union(ZelRectangle_make(0, 0, 4, 4), ZelRectangle_make(1, 1, 1, 1)), 0, 0, 4, 4));
}
