/*
 * Checks ZelColor parsing from every JSON form and its string, hex and HTML summary output. It
 * also covers HSL conversion in both directions, averaging, opacity, ordering, equality,
 * premultiplication and brightness, and colour lists read from JSON and sorted. Helpers compare
 * colours exactly or within a tolerance and print both colours on failure, and Colors holds a
 * retained list for the scope of a test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GeometryTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "type/ZelColor.h"
#include "type/list/ZelList_ZelColor.h"

namespace {

::testing::AssertionResult sameColor(ZelColor c, float r, float g, float b, float a)
{
    // Exact float equality, used where the expected value must come out bit for bit.
    if (c.r == r && c.g == g && c.b == b && c.a == a)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ") != (" << r
                                         << ", " << g << ", " << b << ", " << a << ")";
}

::testing::AssertionResult nearColor(ZelColor c, float r, float g, float b, float a, float tolerance = 1e-5f)
{
    if (ZelColor_areEqualWithinTolerance(c, ZelColor{r, g, b, a}, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ") is not near ("
                                         << r << ", " << g << ", " << b << ", " << a << ")";
}

std::string hexOf(ZelColor c, bool includeAlpha)
{
    ZelText hex = ZelColor_getHex(c, includeAlpha);
    ZelRetain(hex);
    // The text is copied into a std::string before the retained ZelText is released.
    std::string s = hex;
    ZelRelease(hex);
    return s;
}

/// A colour list held for the test's duration.
struct Colors
{
    ZelList_ZelColor list;
    // std::data gives the initializer list's contiguous array; the list is retained here and
    // released in the destructor.
    Colors(std::initializer_list<ZelColor> values)
        : list(ZelListCreateWithValueArray_ZelColor(std::data(values), values.size()))
    {
        ZelRetain(list);
    }
    ~Colors() { ZelRelease(list); }
};

}  // namespace

TEST(Color, ReadsEveryJsonForm)
{
    struct Case
    {
        const char *json;
        float r, g, b, a;
    } cases[] = {
        {"\"#fc0\"", 1, 12 / 15.f, 0, 1},
        {"\"#fc08\"", 1, 12 / 15.f, 0, 8 / 15.f},
        {"\"#ff8000\"", 1, 128 / 255.f, 0, 1},
        {"\"#FF8000\"", 1, 128 / 255.f, 0, 1},
        {"\"#ff800080\"", 1, 128 / 255.f, 0, 128 / 255.f},
        {"\"#12345\"", 0, 0, 0, 1},
        {"\"#123456\"", 0x12 / 255.f, 0x34 / 255.f, 0x56 / 255.f, 1},
        {"\"#1234\"", 1 / 15.f, 2 / 15.f, 3 / 15.f, 4 / 15.f},
        {"\"#\"", 0, 0, 0, 1},
        {"\"#12\"", 0, 0, 0, 1},
        {"\"#1234567890\"", 0, 0, 0, 1},
        {"\"#GG0000\"", 0, 0, 0, 1},
        {"\"0.5, 0.25, 1\"", 0.5, 0.25, 1, 1},
        {"\"0.5,0.25\"", 0.5, 0.25, 0, 1},
        {"\"red\"", 0, 0, 0, 1},
        {"[0.1, 0.2]", 0.1f, 0.2f, 0, 1},
        {"[1, 1, 1, 0.5, 9]", 1, 1, 1, 0.5},
        {"{\"r\": 1}", 1, 0, 0, 1},
        {"{\"a\": 0}", 0, 0, 0, 0},
        {"{\"r\": \"0.5\", \"b\": 2, \"g\": -1}", 0.5, -1, 2, 1},
        {"null", 0, 0, 0, 1},
        {"3", 0, 0, 0, 1},
        {nullptr, 0, 0, 0, 1},
    };
    // Short hex digits scale by 15, so the c in "#fc0" gives 12/15, while digit pairs scale by
    // 255, so 80 gives 128/255. Lengths other than 3, 4, 6 or 8 digits, non-hex digits, names,
    // null, numbers and absent JSON all give opaque black. Text lists, arrays and objects fill a
    // missing red, green or blue with 0 and a missing alpha with 1, ignore extra array entries,
    // and do not clamp.
    for (const auto &c : cases)
        EXPECT_TRUE(sameColor(readJsonText(c.json, ZelColor_makeFromJson), c.r, c.g, c.b, c.a))
            << (c.json ? c.json : "(absent)");
}

TEST(Color, WritesObjectsAndHexadecimalText)
{
    ZelColor outOfRange{2, -1, 0, 1};
    std::string text = ZelTest_take(ZelColor_getString(outOfRange));
    // Out-of-range components are written unchanged and read back the same, while hex clamps 2 to
    // ff and -1 to 00.
    EXPECT_EQ(text, "{\"r\":2.0,\"g\":-1.0,\"b\":0.0,\"a\":1.0}");
    EXPECT_TRUE(sameColor(readJsonText(text.c_str(), ZelColor_makeFromJson), 2, -1, 0, 1));
    EXPECT_EQ(hexOf(outOfRange, false), "#ff0000");
    EXPECT_EQ(ZelTest_take(ZelColor_getString(ZelColor{NAN, 0, 0, 1})), "{\"r\":\"nan\",\"g\":0.0,\"b\":0.0,\"a\":1.0}");

    // 0.5 × 255 is 127.5, which is written as 7f, that is 127.
    EXPECT_EQ(hexOf(ZelColor{1, 0.5, 0, 1}, false), "#ff7f00");
    EXPECT_EQ(hexOf(ZelColor{1, 0.5, 0, 0.5}, true), "#ff7f007f");
    EXPECT_EQ(hexOf(ZelColor{NAN, 1, 1, 1}, false), "#00ffff");
}

TEST(Color, Summaries)
{
    EXPECT_EQ(ZelTest_take(ZelColor_getShortSummary(ZelColor{1, 0.5, 0, 1})),
              "<span style='background-color:#ff7f00;'>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</span> 1.00, 0.50, 0.00, 1.00");

    std::string half = ZelTest_take(ZelColor_getSummary(ZelColor{1, 0.5, 0, 0.5}));
    EXPECT_NE(half.find("<span style='background-color:#ff7f00;'>"), std::string::npos) << half;
    EXPECT_NE(half.find("<td width=40>1.000</td> <td width=40>0.500</td> <td width=40>0.000</td> <td width=40>0.500</td>"),
              std::string::npos)
        << half;
    EXPECT_NE(half.find("<td>255</td> <td>127</td> <td>0</td> <td>127</td>"), std::string::npos) << half;
    EXPECT_NE(half.find("<code>#ff7f007f</code></td> </tr> </table>"), std::string::npos) << half;
    EXPECT_EQ(std::count(half.begin(), half.end(), '\n'), 3);

    std::string opaque = ZelTest_take(ZelColor_getSummary(ZelColor{1, 0.5, 0, 1}));
    // An opaque colour's hex code leaves out the alpha pair.
    EXPECT_NE(opaque.find("<code>#ff7f00</code>"), std::string::npos) << opaque;
}

TEST(Color, FromHueSaturationLightness)
{
    struct Case
    {
        double h, s, l;
        float r, g, b;
    } cases[] = {
        {0, 1, 0.5, 1, 0, 0},
        {1. / 3, 1, 0.5, 0, 1, 0},
        {2. / 3, 1, 0.5, 0, 0, 1},
        {-0.25, 1, 0.5, 0.5, 0, 1},  // the same as hue 0.75
        {0.75, 1, 0.5, 0.5, 0, 1},
        {0, 0, 0.7, 0.7f, 0.7f, 0.7f},
        {0, 0, 1.5, 1.5, 1.5, 1.5},  // no clamping without saturation
        {0, 1, 0.25, 0.5, 0, 0},
        {0, 1, 0.75, 1, 0.5, 0.5},
    };
    // Hue is a fraction of a turn: 1/3 is green, 2/3 is blue, and -0.25 wraps to 0.75. Lightness
    // 0.25 darkens red to 0.5 and 0.75 lightens it towards white. With zero saturation the grey
    // equals the lightness, even when it is beyond 1.
    for (const auto &c : cases)
        EXPECT_TRUE(nearColor(ZelColor_makeWithHSLA(c.h, c.s, c.l, 0.5), c.r, c.g, c.b, 0.5))
            << c.h << ", " << c.s << ", " << c.l;
    // A hue below -2/3 wraps only once and leaves the range.
    EXPECT_NEAR(ZelColor_makeWithHSLA(-0.9, 1, 0.5, 1).b, -1.4, 1e-5);
}

TEST(Color, ToHueSaturationLightness)
{
    struct Case
    {
        ZelColor color;
        double h, s, l;
    } cases[] = {
        {{1, 0, 0, 1}, 0, 1, 0.5},
        {{0, 0, 1, 1}, 2. / 3, 1, 0.5},
        {{0.5, 0.5, 0.5, 1}, 0, 0, 0.5},
        {{1, 0, 1, 1}, 5. / 6, 1, 0.5},
        {{0.25, 0.5, 0.25, 1}, 1. / 3, 1. / 3, 0.375},
    };
    for (const auto &c : cases)
    {
        double h, s, l, a;
        // The outputs come back through the pointers, with hue again as a fraction of a turn, for
        // example 5/6 for magenta, and alpha passed through unchanged.
        ZelColor_getHSLA(c.color, &h, &s, &l, &a);
        EXPECT_NEAR(h, c.h, 1e-6);
        EXPECT_NEAR(s, c.s, 1e-6);
        EXPECT_NEAR(l, c.l, 1e-6);
        EXPECT_EQ(a, 1);
        // And back again.
        EXPECT_TRUE(nearColor(ZelColor_makeWithHSLA(h, s, l, a), c.color.r, c.color.g, c.color.b, 1));
    }
    // Lightness is the mean of the largest and smallest channels: (1 + 0) / 2 = 0.5.
    EXPECT_EQ(ZelColor_getLightness(ZelColor{1, 0.5, 0, 1}), 0.5);
}

TEST(Color, AveragesOpacityAndComparison)
{
    Colors mixed{{1, 0, 0, 1}, {0, 0, 1, 0}};
    // Alpha is the plain mean (1 + 0) / 2, while the fully transparent blue leaves the colour pure
    // red.
    EXPECT_TRUE(sameColor(ZelColor_average(mixed.list), 1, 0, 0, 0.5));
    Colors none{};
    // An empty list and a null list both average to transparent black.
    EXPECT_TRUE(sameColor(ZelColor_average(none.list), 0, 0, 0, 0));
    EXPECT_TRUE(sameColor(ZelColor_average(nullptr), 0, 0, 0, 0));

    // An empty list does not count as all opaque; alpha 0.999 is not opaque, while alpha 2 is.
    EXPECT_FALSE(ZelColor_areAllOpaque(none.list));
    Colors almost{{1, 1, 1, 1}, {0, 0, 0, 0.999f}};
    EXPECT_FALSE(ZelColor_areAllOpaque(almost.list));
    Colors opaque{{1, 1, 1, 1}, {0, 0, 0, 2}};
    EXPECT_TRUE(ZelColor_areAllOpaque(opaque.list));

    // Red is compared first, so 0 < 1 decides the order even though every later channel is larger;
    // equal colours are not less.
    EXPECT_TRUE(ZelColor_isLessThan(ZelColor{0, 1, 1, 1}, ZelColor{1, 0, 0, 0}));
    EXPECT_FALSE(ZelColor_isLessThan(ZelColor{0.5, 0.5, 0.5, 1}, ZelColor{0.5, 0.5, 0.5, 1}));
    // areEqual allows a difference of 0.000005 but not one of 0.0001, and NaN never equals NaN.
    EXPECT_TRUE(ZelColor_areEqual(ZelColor{0.5, 0, 0, 1}, ZelColor{0.500005f, 0, 0, 1}));
    EXPECT_FALSE(ZelColor_areEqual(ZelColor{0.5, 0, 0, 1}, ZelColor{0.5001f, 0, 0, 1}));
    EXPECT_FALSE(ZelColor_areEqual(ZelColor{NAN, 0, 0, 1}, ZelColor{NAN, 0, 0, 1}));
    EXPECT_FALSE(ZelColor_areEqualWithinTolerance(ZelColor{0, 0, 0, 1}, ZelColor{0, 0, 0.2f, 1}, 0.1f));
    EXPECT_EQ(ZelColor_premultiply(ZelColor{1, 0.5, 0, 0.5}).g, 0.25);
}

TEST(Color, BrightnessOfThePremultipliedColour)
{
    struct Case
    {
        ZelColor color;
        int32_t kind;
        double brightness;
    } cases[] = {
        {{1, 1, 1, 0.5}, 3, 0.5}, {{1, 1, 1, 0.5}, 6, 0.5}, {{1, 1, 1, 0.5}, 9, 0.5}, {{1, 1, 1, 0.5}, 42, 0.5},
        {{1, 1, 1, 1}, 0, 1},     {{1, 1, 1, 1}, 1, 1},     {{1, 0.5, 0, 1}, 2, 0.5}, {{1, 0.5, 0, 1}, 4, 1},
        {{1, 0.5, 0, 1}, 5, 0},   {{1, 0.5, 0, 1}, 7, 0.5}, {{1, 0.5, 0.25, 1}, 8, 0.25},
    };
    // Half-transparent white gives 0.5 for every kind listed, so each kind measures the
    // premultiplied colour.
    for (const auto &c : cases)
        EXPECT_NEAR(ZelColor_brightness(c.color, c.kind), c.brightness, 1e-6) << "kind " << c.kind;
}

TEST(ColorList, DefaultAndSummaryOfTwoColours)
{
    // A null list answers opaque black for any index.
    ZelColor fallback = ZelListGetValue_ZelColor(nullptr, 1);
    EXPECT_TRUE(sameColor(fallback, 0, 0, 0, 1));

    Colors two{{1, 0, 0, 1}, {0, 1, 0, 1}};
    std::string first = ZelTest_take(ZelColor_getSummary(ZelColor{1, 0, 0, 1}));
    // The list summary shows the first colour in full and an ellipsis in place of the rest.
    EXPECT_EQ(ZelTest_take(ZelList_ZelColor_getSummary(two.list)),
              "List containing 2 items: <ul>\n<li>" + first + "</li>\n<li>\u2026</li></ul>");

    json_object *js = json_tokener_parse("[\"#f00\", [0, 1], {\"b\": 1}]");
    ZelList_ZelColor read = ZelList_ZelColor_makeFromJson(js);
    json_object_put(js);
    ZelRetain(read);
    ASSERT_EQ(ZelListGetCount_ZelColor(read), 3u);
    // Sorting orders by red first, giving blue (0, 0, 1), then green (0, 1, 0), then red (1, 0,
    // 0).
    ZelListSort_ZelColor(read);
    const ZelColor *data = ZelListGetData_ZelColor(read);
    EXPECT_TRUE(sameColor(data[0], 0, 0, 1, 1));
    EXPECT_TRUE(sameColor(data[1], 0, 1, 0, 1));
    EXPECT_TRUE(sameColor(data[2], 1, 0, 0, 1));
    ZelRelease(read);
}
