/*
 * Checks the small enumeration types: how each reads its JSON key, writes its key and label, lists
 * its allowed codes, and what a null list hands back. readJson and LIST_CODES from the support
 * header turn JSON text into a value and a list into codes, and EXPECT_ROUND_TRIP writes each
 * allowed code to JSON and reads it back. The anchor, which joins a horizontal and a vertical
 * alignment, gets its own tests for both JSON forms, summaries, offsets and its partial order, and
 * the time unit is checked for its length in seconds.
 */
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <functional>
#include <string>
#include <vector>

#include "ZelEnumerationTestSupport.h"
#include "ZelTestSupport.h"
#include "type/ZelAnchor.h"
#include "type/ZelFileType.h"
#include "type/ZelHorizontalAlignment.h"
#include "type/ZelTextCase.h"
#include "type/ZelTimeUnit.h"
#include "type/ZelVerticalAlignment.h"
#include "type/list/ZelList_ZelAnchor.h"
#include "type/list/ZelList_ZelFileType.h"
#include "type/list/ZelList_ZelHorizontalAlignment.h"
#include "type/list/ZelList_ZelTextCase.h"
#include "type/list/ZelList_ZelTimeUnit.h"
#include "type/list/ZelList_ZelVerticalAlignment.h"

namespace {

/// Every allowed value reads back from the JSON that it writes.
#define EXPECT_ROUND_TRIP(T)                                                            \
    do                                                                                  \
    {                                                                                   \
        for (int64_t code : LIST_CODES(T, T##_getAllowedValues()))                      \
        {                                                                               \
            json_object *js = T##_getJson(T(code));                                     \
            EXPECT_EQ(int64_t(T##_makeFromJson(js)), code) << #T << " " << code;        \
            json_object_put(js);                                                        \
        }                                                                               \
    } while (0)

}  // namespace

TEST(Enumeration, ReadingKeys)
{
    struct Case
    {
        // Each lambda reads one type through its own makeFromJson, so cases of different types
        // share one table.
        std::function<int64_t(const char *)> read;
        const char *json;
        int64_t expected;
    } cases[] = {
        {[](const char *j) { return readJson(ZelHorizontalAlignment_makeFromJson, j); }, "\"right\"", 2},
        {[](const char *j) { return readJson(ZelHorizontalAlignment_makeFromJson, j); }, "\"Center\"", 0},
        {[](const char *j) { return readJson(ZelHorizontalAlignment_makeFromJson, j); }, "1", 0},
        {[](const char *j) { return readJson(ZelHorizontalAlignment_makeFromJson, j); }, "", 0},
        {[](const char *j) { return readJson(ZelVerticalAlignment_makeFromJson, j); }, "\"bottom\"", 2},
        {[](const char *j) { return readJson(ZelVerticalAlignment_makeFromJson, j); }, "\"middle\"", 0},
        {[](const char *j) { return readJson(ZelTextCase_makeFromJson, j); }, "\"word\"", 2},
        {[](const char *j) { return readJson(ZelTextCase_makeFromJson, j); }, "\"title\"", 3},
        {[](const char *j) { return readJson(ZelTextCase_makeFromJson, j); }, "\"\"", 3},
        {[](const char *j) { return readJson(ZelTextCase_makeFromJson, j); }, "", 3},
        {[](const char *j) { return readJson(ZelTimeUnit_makeFromJson, j); }, "\"week-monday\"", 7},
        {[](const char *j) { return readJson(ZelTimeUnit_makeFromJson, j); }, "\"quarter-hour\"", 11},
        {[](const char *j) { return readJson(ZelTimeUnit_makeFromJson, j); }, "\"Second\"", 0},
        {[](const char *j) { return readJson(ZelTimeUnit_makeFromJson, j); }, "13", 0},
        {[](const char *j) { return readJson(ZelFileType_makeFromJson, j); }, "\"xml\"", 12},
        {[](const char *j) { return readJson(ZelFileType_makeFromJson, j); }, "\"data\"", 9},
        {[](const char *j) { return readJson(ZelFileType_makeFromJson, j); }, "\"Image\"", 0},
        {[](const char *j) { return readJson(ZelFileType_makeFromJson, j); }, "", 0},
    };
    // Keys match case-sensitively: "Center", "Second" and "Image" read as 0, as do numbers and
    // empty text; the text case instead reads both an empty key and empty text as 3, the code
    // "title" gives.
    for (const auto &c : cases)
        EXPECT_EQ(c.read(c.json), c.expected) << c.json;

    EXPECT_ROUND_TRIP(ZelHorizontalAlignment);
    EXPECT_ROUND_TRIP(ZelVerticalAlignment);
    EXPECT_ROUND_TRIP(ZelTextCase);
    EXPECT_ROUND_TRIP(ZelTimeUnit);
    EXPECT_ROUND_TRIP(ZelFileType);
    EXPECT_ROUND_TRIP(ZelAnchor);
    // ZelFileType_Data gets a round trip of its own beside the allowed-value loop; the allowed
    // list below lacks 9, the code the "data" key reads as.
    json_object *data = ZelFileType_getJson(ZelFileType_Data);
    EXPECT_EQ(ZelFileType_makeFromJson(data), ZelFileType_Data);
    json_object_put(data);
}

TEST(Enumeration, WritingKeysAndLabels)
{
    // Keys are written lowercase, with hyphens between words, inside JSON quotes.
    EXPECT_EQ(ZelTest_take(ZelHorizontalAlignment_getString(ZelHorizontalAlignment_Right)), "\"right\"");
    EXPECT_EQ(ZelTest_take(ZelTimeUnit_getString(ZelTimeUnit_HalfHour)), "\"half-hour\"");
    EXPECT_EQ(ZelTest_take(ZelTimeUnit_getSummary(ZelTimeUnit_WeekSunday)), "Week (Sunday\xE2\x80\x93Saturday)");
    EXPECT_EQ(ZelTest_take(ZelFileType_getSummary(ZelFileType_Mesh)), "Projection Mesh");
    // Codes outside a table write the default's key and label.
    EXPECT_EQ(ZelTest_take(ZelTextCase_getString(ZelTextCase(7))), "\"sentence\"");
    EXPECT_EQ(ZelTest_take(ZelTextCase_getSummary(ZelTextCase(7))), "Uppercase first letter of each sentence");
    // Time unit 14 lies past the table and writes the millennium key and label, the same default a
    // null list returns below.
    EXPECT_EQ(ZelTest_take(ZelTimeUnit_getString(ZelTimeUnit(14))), "\"millennium\"");
    EXPECT_EQ(ZelTest_take(ZelTimeUnit_getSummary(ZelTimeUnit(14))), "Millennium");
    EXPECT_EQ(ZelTest_take(ZelFileType_getSummary(ZelFileType(20))), "Any File");
    EXPECT_EQ(ZelTest_take(ZelVerticalAlignment_getSummary(ZelVerticalAlignment(3))), "Top");
}

TEST(Enumeration, AllowedValuesAndListDefaults)
{
    // As the names in the order test show, anchor codes step by four per vertical part (0 to 2
    // top, 4 to 6 center, 8 to 10 bottom), so 3 and 7 are never allowed.
    EXPECT_EQ(LIST_CODES(ZelAnchor, ZelAnchor_getAllowedValues()), (std::vector<int64_t>{0, 1, 2, 4, 5, 6, 8, 9, 10}));
    EXPECT_EQ(LIST_CODES(ZelTextCase, ZelTextCase_getAllowedValues()), (std::vector<int64_t>{0, 1, 2, 3}));
    EXPECT_EQ(LIST_CODES(ZelHorizontalAlignment, ZelHorizontalAlignment_getAllowedValues()),
              (std::vector<int64_t>{0, 1, 2}));
    EXPECT_EQ(LIST_CODES(ZelTimeUnit, ZelTimeUnit_getAllowedValues()),
              (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    // File type codes come in the table's order, not sorted by number.
    EXPECT_EQ(LIST_CODES(ZelFileType, ZelFileType_getAllowedValues()),
              (std::vector<int64_t>{0, 6, 8, 1, 7, 2, 10, 3, 4, 5, 11, 12}));

    // A null list hands back each type's default for any index: anchor 5, and the same defaults
    // that out-of-table codes write above.
    EXPECT_EQ(ZelListGetValue_ZelAnchor(nullptr, 1), 5);
    EXPECT_EQ(ZelListGetValue_ZelTextCase(nullptr, 1), ZelTextCase_Sentence);
    EXPECT_EQ(ZelListGetValue_ZelTimeUnit(nullptr, 1), ZelTimeUnit_Millennium);
    EXPECT_EQ(ZelListGetValue_ZelFileType(nullptr, 1), ZelFileType_AnyFile);
    EXPECT_EQ(ZelListGetValue_ZelVerticalAlignment(nullptr, 1), ZelVerticalAlignment_Top);
}

TEST(Anchor, ReadsBothJsonForms)
{
    struct Case
    {
        const char *json;
        ZelAnchor expected;
    } cases[] = {
        {"\"right-bottom\"", 10},
        {"\"center-center\"", 5},
        {"\"left-center-more\"", 4},
        {"\"left-centerx\"", 4},  // a run ends after six letters
        {"\"Right-Bottom\"", 0},
        {"\"middle-top\"", 0},
        {"\"center\"", 1},
        {"\"\"", 0},
        {"{\"horizontalAlignment\":\"right\"}", 6},
        {"{\"verticalAlignment\":\"bottom\",\"horizontalAlignment\":\"left\"}", 8},
        {"{\"horizontalAlignment\":\"middle\"}", 4},
        {"{}", 5},
        {"7", 5},
        {"", 5},
    };
    // The text form reads a lowercase horizontal word, then a vertical one, ignores what follows,
    // and gives 0 for a part it lacks or does not know, so "center" alone is center-top (1) and an
    // empty string is 0. The object form makes a missing part center, but an unknown horizontal
    // word gives left: {} is 5 while "middle" gives 4. Any other JSON is center.
    for (const auto &c : cases)
        EXPECT_EQ(readJson(ZelAnchor_makeFromJson, c.json), c.expected) << c.json;

    ZelList_ZelAnchor list =
        readJson(ZelList_ZelAnchor_makeFromJson, "[\"left-top\",{\"horizontalAlignment\":\"right\"}]");
    // A list may mix both forms: left-top gives 0 and the object gives right-center, 6.
    EXPECT_EQ(LIST_CODES(ZelAnchor, list), (std::vector<int64_t>{0, 6}));
}

TEST(Anchor, WritesSummariesAndOffsets)
{
    EXPECT_EQ(ZelTest_take(ZelAnchor_getString(10)), "\"right-bottom\"");
    EXPECT_EQ(ZelTest_take(ZelAnchor_getSummary(5)), "Center");
    // Summaries put the vertical word first and use a single "Center" when both parts are center.
    EXPECT_EQ(ZelTest_take(ZelAnchor_getSummary(9)), "Bottom Center");
    EXPECT_EQ(ZelTest_take(ZelAnchor_getSummary(4)), "Center Left");
    // A horizontal code of 3, outside the table, is summarised as left.
    EXPECT_EQ(ZelTest_take(ZelAnchor_getSummary(ZelAnchor_make(ZelHorizontalAlignment(3), ZelVerticalAlignment_Top))),
              "Top Left");

    struct Case
    {
        ZelAnchor anchor;
        float x, y;
    } offsets[] = {{0, 0.5f, -0.5f}, {10, -0.5f, 0.5f}, {5, 0, 0}, {6, -0.5f, 0}, {1, 0, -0.5f}};
    // Left gives x 0.5 and right -0.5; top gives y -0.5 and bottom 0.5; a center part gives 0 on
    // its axis.
    for (const auto &c : offsets)
    {
        ZelPoint2d offset = ZelAnchor_getOffset(c.anchor);
        EXPECT_EQ(offset.x, c.x) << c.anchor;
        EXPECT_EQ(offset.y, c.y) << c.anchor;
    }

    ZelList_ZelAnchor list = ZelListCreate_ZelAnchor();
    ZelListAppendValue_ZelAnchor(list, 9);
    std::string summary = ZelTest_take(ZelList_ZelAnchor_getSummary(list));
    ZelList_ZelAnchor_release(list);
    EXPECT_NE(summary.find("<li>Bottom Center</li>"), std::string::npos) << summary;
}

TEST(Anchor, PartialOrderAndEquality)
{
    ZelAnchor leftTop = 0, centerTop = 1, leftCenter = 4, center = 5, rightBottom = 10, leftBottom = 8;
    // One anchor is below another only when both its parts are strictly lower: left-top is below
    // center, but left-top and left-bottom share a horizontal part and stay unordered, as do
    // left-center and center-top.
    EXPECT_TRUE(ZelAnchor_isLessThan(leftTop, center));
    EXPECT_TRUE(ZelAnchor_isLessThan(center, rightBottom));
    EXPECT_FALSE(ZelAnchor_isLessThan(leftCenter, centerTop));
    EXPECT_FALSE(ZelAnchor_isLessThan(centerTop, leftCenter));
    EXPECT_FALSE(ZelAnchor_isLessThan(leftTop, leftBottom));
    EXPECT_FALSE(ZelAnchor_areEqual(leftCenter, centerTop));
    EXPECT_TRUE(ZelAnchor_areEqual(center, center | 16));  // bits above the two parts are not compared
    EXPECT_EQ(ZelAnchor_makeCentered(), center);
    EXPECT_EQ(ZelAnchor_getVertical(rightBottom), ZelVerticalAlignment_Bottom);
    EXPECT_EQ(ZelAnchor_getHorizontal(rightBottom), ZelHorizontalAlignment_Right);
    EXPECT_TRUE(ZelHorizontalAlignment_isLessThan(ZelHorizontalAlignment_Left, ZelHorizontalAlignment_Center));
    EXPECT_FALSE(ZelHorizontalAlignment_isLessThan(ZelHorizontalAlignment_Center, ZelHorizontalAlignment_Center));
}

TEST(TimeUnit, SecondsAndOrder)
{
    struct Case
    {
        uint32_t unit;
        int64_t seconds;
    } cases[] = {{ZelTimeUnit_Millennium, 31536000000}, {ZelTimeUnit_Quarter, 10454400},
                 {ZelTimeUnit_Month, 2592000},          {ZelTimeUnit_WeekMonday, 604800},
                 {ZelTimeUnit_HalfHour, 1800},          {ZelTimeUnit_Second, 1},
                 {14, 1}};
    // A millennium is 365,000 days of 86,400 seconds, 31,536,000,000 in all; a quarter is 121 days
    // and a month 30. Code 14, past the table, gives 1 second though it writes as millennium.
    for (const auto &c : cases)
        EXPECT_EQ(ZelTimeUnit_getSeconds(ZelTimeUnit(c.unit)), c.seconds) << c.unit;

    EXPECT_TRUE(ZelTimeUnit_isLessThan(ZelTimeUnit_Second, ZelTimeUnit_Minute));
    EXPECT_FALSE(ZelTimeUnit_isLessThan(ZelTimeUnit_Minute, ZelTimeUnit_Second));
    EXPECT_FALSE(ZelTimeUnit_isLessThan(ZelTimeUnit_Day, ZelTimeUnit_Day));
    EXPECT_TRUE(ZelTimeUnit_isLessThan(ZelTimeUnit_WeekMonday, ZelTimeUnit_WeekSunday));

    ZelList_ZelTimeUnit list = ZelListCreate_ZelTimeUnit();
    for (ZelTimeUnit unit : {ZelTimeUnit_Millennium, ZelTimeUnit_Second, ZelTimeUnit_Day})
        ZelListAppendValue_ZelTimeUnit(list, unit);
    // Sorting works in place and ascending: second, day, millennium.
    ZelListSort_ZelTimeUnit(list);
    EXPECT_EQ(LIST_CODES(ZelTimeUnit, list),
              (std::vector<int64_t>{ZelTimeUnit_Second, ZelTimeUnit_Day, ZelTimeUnit_Millennium}));
}
