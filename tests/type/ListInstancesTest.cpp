// What differs between the list instances over the core value types: the element an empty
// list gives, how an item looks in the summary, and the order and equality that sorting and
// duplicate removal use.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <string>
#include <vector>

#include "ZelTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "type/list/ZelList_ZelAnchor.h"
#include "type/list/ZelList_ZelBoolean.h"
#include "type/list/ZelList_ZelColor.h"
#include "type/list/ZelList_ZelFileType.h"
#include "type/list/ZelList_ZelHorizontalAlignment.h"
#include "type/list/ZelList_ZelInteger.h"
#include "type/list/ZelList_ZelNumberFormat.h"
#include "type/list/ZelList_ZelPoint2d.h"
#include "type/list/ZelList_ZelPoint3d.h"
#include "type/list/ZelList_ZelPoint4d.h"
#include "type/list/ZelList_ZelReal.h"
#include "type/list/ZelList_ZelSceneObject.h"
#include "type/list/ZelList_ZelScreen.h"
#include "type/list/ZelList_ZelText.h"
#include "type/list/ZelList_ZelTextCase.h"
#include "type/list/ZelList_ZelTime.h"
#include "type/list/ZelList_ZelTimeUnit.h"
#include "type/list/ZelList_ZelUrl.h"
#include "type/list/ZelList_ZelUuid.h"
#include "type/list/ZelList_ZelVerticalAlignment.h"
#include "type/list/ZelList_ZelWindowProperty.h"

namespace {

// The results of reading an instance's default in three ways, compared against one table row. The
// summary comes from a list made by appending the value read at index 1 of the empty list.
struct Defaults
{
    std::string name;
    std::string ofNull, ofEmpty, ofNullItem;  // each element's JSON text
    std::string summary;                      // of a list holding the default once
};

/// The default an instance gives for a NULL list, an empty list (index past the end) and a
/// JSON null item, and the summary of a list of that default.
#define DEFAULTS_OF(T)                                                                     \
    [] {                                                                                   \
        Defaults d;                                                                        \
        d.name = #T;                                                                       \
        d.ofNull = ZelTest_take(T##_getString(ZelListGetValue_##T(nullptr, 1)));          \
        ZelList_##T list = ZelListCreate_##T();                                            \
        ZelRetain(list);                                                                   \
        d.ofEmpty = ZelTest_take(T##_getString(ZelListGetValue_##T(list, 3)));             \
        ZelListAppendValue_##T(list, ZelListGetValue_##T(list, 1));                        \
        d.summary = ZelTest_take(ZelList_##T##_getSummary(list));                          \
        ZelRelease(list);                                                                  \
        json_object *js = json_tokener_parse("[null]");                                    \
        ZelList_##T read = ZelList_##T##_makeFromJson(js);                                 \
        json_object_put(js);                                                               \
        ZelRetain(read);                                                                   \
        d.ofNullItem = ZelTest_take(T##_getString(ZelListGetValue_##T(read, 1)));          \
        ZelRelease(read);                                                                  \
        return d;                                                                          \
    }()

// The exact summary text of a one-item list, with the item wrapped in a single list entry.
std::string summaryOfOne(const std::string &item)
{
    return "List containing 1 item: <ul>\n<li>" + item + "</li></ul>";
}

// The written JSON of a sorted list and of a list with its duplicates removed, each next to the
// written JSON of its expectation.
struct Ordering
{
    std::string name;
    // Duplicates are removed from the unsorted input, and the result is retained as a new list, so
    // the deduplicated expectation keeps the input's order of first occurrences. Expectations are
    // read and written again, so a colour written "#0000ff" and one written [0, 0, 1] both come
    // out as "#00f".
    std::string sorted, expectedSorted, deduplicated, expectedDeduplicated;
};

/// Reads `input` as a list, sorts a copy and removes duplicates from it; the expectations are
/// read the same way so that every form an element accepts is written in its one form.
#define ORDERING_OF(T, input, sortedJson, deduplicatedJson)                                             \
    [] {                                                                                                \
        auto read = [](const char *text) {                                                              \
            json_object *js = json_tokener_parse(text);                                                 \
            ZelList_##T l = ZelList_##T##_makeFromJson(js);                                             \
            json_object_put(js);                                                                        \
            ZelRetain(l);                                                                               \
            return l;                                                                                   \
        };                                                                                              \
        auto text = [](ZelList_##T l) {                                                                 \
            std::string s = ZelTest_take(ZelList_##T##_getString(l));                                  \
            ZelRelease(l);                                                                              \
            return s;                                                                                   \
        };                                                                                              \
        Ordering o;                                                                                     \
        o.name = #T;                                                                                    \
        ZelList_##T list = read(input);                                                                 \
        ZelList_##T unique = ZelListRemoveDuplicates_##T(list);                                         \
        ZelRetain(unique);                                                                              \
        o.deduplicated = text(unique);                                                                  \
        ZelListSort_##T(list);                                                                          \
        o.sorted = text(list);                                                                          \
        o.expectedSorted = text(read(sortedJson));                                                      \
        o.expectedDeduplicated = text(read(deduplicatedJson));                                          \
        return o;                                                                                       \
    }()

}  // namespace

TEST(ListInstances, EmptyListsGiveTheElementDefault)
{
    struct Case
    {
        Defaults got;
        // The expected JSON for all three readings of the default, and the expected summary item.
        // An empty item means the summary is checked further down.
        std::string json, item;
    } cases[] = {
        {DEFAULTS_OF(ZelAnchor), "\"center-center\"", "Center"},
        {DEFAULTS_OF(ZelBoolean), "false", "False"},
        {DEFAULTS_OF(ZelColor), "{\"r\":0.0,\"g\":0.0,\"b\":0.0,\"a\":1.0}", ""},
        {DEFAULTS_OF(ZelFileType), "\"any\"", "Any File"},
        {DEFAULTS_OF(ZelHorizontalAlignment), "\"left\"", "Left"},
        {DEFAULTS_OF(ZelInteger), "0", "0"},
        {DEFAULTS_OF(ZelNumberFormat), "\"decimal\"", "Decimal"},
        {DEFAULTS_OF(ZelPoint2d), "{\"x\":0.0,\"y\":0.0}", "0, 0"},
        {DEFAULTS_OF(ZelPoint3d), "{\"x\":0.0,\"y\":0.0,\"z\":0.0}", "0, 0, 0"},
        {DEFAULTS_OF(ZelPoint4d), "{\"x\":0.0,\"y\":0.0,\"z\":0.0,\"w\":0.0}", "0, 0, 0, 0"},
        {DEFAULTS_OF(ZelReal), "0.0", "0"},
        {DEFAULTS_OF(ZelText), "null", "<code>&#0;</code>"},
        {DEFAULTS_OF(ZelTextCase), "\"sentence\"", "Uppercase first letter of each sentence"},
        {DEFAULTS_OF(ZelTime), "0.0", ""},
        {DEFAULTS_OF(ZelTimeUnit), "\"millennium\"", "Millennium"},
        {DEFAULTS_OF(ZelUuid), "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]", "00000000-0000-0000-0000-000000000000"},
        {DEFAULTS_OF(ZelVerticalAlignment), "\"top\"", "Top"},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(c.got.ofNull, c.json) << c.got.name;
        EXPECT_EQ(c.got.ofEmpty, c.json) << c.got.name;
        EXPECT_EQ(c.got.ofNullItem, c.json) << c.got.name;
        // ZelColor and ZelTime have no item text in the table. Their summaries are compared below
        // with what their own summary functions give.
        if (!c.item.empty())
        {
            EXPECT_EQ(c.got.summary, summaryOfOne(c.item)) << c.got.name;
        }
    }

    // The two items whose text depends on more than the table: the colour's table and the
    // date-time in local time.
    // The URL list's default is the empty URL, the text list's a NULL text.
    ZelList_ZelUrl urls = ZelListCreate_ZelUrl();
    ZelRetain(urls);
    // EXPECT_STREQ compares the element as a C string.
    EXPECT_STREQ(ZelListGetValue_ZelUrl(urls, 1), "");
    ZelRelease(urls);

    // cases[2] is the ZelColor row, whose default is opaque black {0, 0, 0, 1}; its summary must
    // match the colour's own summary and contain "#000000".
    EXPECT_EQ(cases[2].got.summary, summaryOfOne(ZelTest_take(ZelColor_getSummary(ZelColor{0, 0, 0, 1}))));
    EXPECT_NE(cases[2].got.summary.find("#000000"), std::string::npos);
    // cases[13] is the ZelTime row, whose default is time 0.
    EXPECT_EQ(cases[13].got.summary, summaryOfOne(ZelTest_take(ZelTime_getSummary(0))));
}

// The default of an instance over counted elements is handed out unretained, so reading it
// must not make a heap value each time.
TEST(ListInstances, ReadingTheDefaultOfCountedElementsMakesNothingThatStays)
{
// A captureless lambda, so it converts to the function pointer in Case. It reads the default from
// a null list and from past the end of an empty list, three times each, and keeps neither result.
#define READ_DEFAULTS(T)                                                            \
    [] {                                                                            \
        ZelList_##T empty = ZelListCreate_##T();                                    \
        ZelRetain(empty);                                                           \
        for (int i = 0; i < 3; ++i)                                                 \
        {                                                                           \
            ZelListGetValue_##T(nullptr, 1);                                        \
            ZelListGetValue_##T(empty, 2);                                          \
        }                                                                           \
        ZelRelease(empty);                                                          \
    }
    struct Case
    {
        const char *name;
        // Runs every read for one instance; each entry is a READ_DEFAULTS lambda.
        void (*read)();
    } cases[] = {
        {"ZelText", READ_DEFAULTS(ZelText)},       {"ZelUrl", READ_DEFAULTS(ZelUrl)},
        {"ZelScreen", READ_DEFAULTS(ZelScreen)},   {"ZelWindowProperty", READ_DEFAULTS(ZelWindowProperty)},
        {"ZelSceneObject", READ_DEFAULTS(ZelSceneObject)},
    };
#undef READ_DEFAULTS
    for (const Case &c : cases)
    {
        c.read();  // a default made once for the process may be made here
        uint64_t before = ZelHeap_getLiveCount();
        c.read();
        // A value made on each read and never freed would raise the live count between the two
        // runs.
        EXPECT_EQ(ZelHeap_getLiveCount(), before) << c.name;
    }
}

TEST(ListInstances, SortingAndDuplicateRemovalFollowTheElementOrder)
{
    // Every ORDERING_OF runs while the array is initialised. Examples: ZelInteger [3, -1, 3, 2]
    // sorts to [-1, 2, 3, 3] and loses its second 3, giving [3, -1, 2]. 1.000005 and 2.000001 stay
    // apart from 1 and 2, so neither sorting nor duplicate removal treats them as equal. A null
    // text sorts after "a" and "b". The anchor object with right and bottom counts as a duplicate
    // of "right-bottom". Enumerations follow their own order, such as second, day, millennium.
    Ordering cases[] = {
        ORDERING_OF(ZelAnchor, "[\"right-bottom\", \"left-top\", {\"horizontalAlignment\": \"right\", \"verticalAlignment\": \"bottom\"}]",
                    "[\"left-top\", \"right-bottom\", \"right-bottom\"]", "[\"right-bottom\", \"left-top\"]"),
        ORDERING_OF(ZelBoolean, "[true, false, true]", "[false, true, true]", "[true, false]"),
        ORDERING_OF(ZelColor, "[\"#0000ff\", \"#f00\", [0, 0, 1]]", "[\"#00f\", \"#00f\", \"#f00\"]", "[\"#00f\", \"#f00\"]"),
        ORDERING_OF(ZelHorizontalAlignment, "[\"right\", \"left\", \"center\", \"left\"]",
                    "[\"left\", \"left\", \"center\", \"right\"]", "[\"right\", \"left\", \"center\"]"),
        ORDERING_OF(ZelInteger, "[3, -1, 3, 2]", "[-1, 2, 3, 3]", "[3, -1, 2]"),
        ORDERING_OF(ZelPoint2d, "[[1, 2], [0, 5], \"1, 1\", {\"x\": 0, \"y\": 5}]", "[[0, 5], [0, 5], [1, 1], [1, 2]]",
                    "[[1, 2], [0, 5], [1, 1]]"),
        ORDERING_OF(ZelPoint3d, "[[1, 2, 3], [1, 2, 1], [1, 2, 3]]", "[[1, 2, 1], [1, 2, 3], [1, 2, 3]]",
                    "[[1, 2, 3], [1, 2, 1]]"),
        ORDERING_OF(ZelPoint4d, "[[0, 0, 0, 2], [0, 0, 0, 1], [0, 0, 0, 2.000001]]",
                    "[[0, 0, 0, 1], [0, 0, 0, 2], [0, 0, 0, 2.000001]]", "[[0, 0, 0, 2], [0, 0, 0, 1]]"),
        ORDERING_OF(ZelReal, "[2, 1, 1.000005, 0.5]", "[0.5, 1, 1.000005, 2]", "[2, 1, 0.5]"),
        ORDERING_OF(ZelText, "[\"b\", null, \"a\", \"b\"]", "[\"a\", \"b\", \"b\", null]", "[\"b\", null, \"a\"]"),
        ORDERING_OF(ZelTime, "[2, 1, 1.000005, 1]", "[1, 1, 1.000005, 2]", "[2, 1, 1.000005]"),
        ORDERING_OF(ZelTimeUnit, "[\"millennium\", \"second\", \"day\", \"second\"]",
                    "[\"second\", \"second\", \"day\", \"millennium\"]", "[\"millennium\", \"second\", \"day\"]"),
        ORDERING_OF(ZelNumberFormat, "[\"currency\", \"decimal\", \"percentage\", \"decimal\"]",
                    "[\"decimal\", \"decimal\", \"percentage\", \"currency\"]", "[\"currency\", \"decimal\", \"percentage\"]"),
        ORDERING_OF(ZelUrl, "[\"http://b\", \"http://a\", \"http://b\"]", "[\"http:\\/\\/a\", \"http:\\/\\/b\", \"http:\\/\\/b\"]",
                    "[\"http:\\/\\/b\", \"http:\\/\\/a\"]"),
        ORDERING_OF(ZelVerticalAlignment, "[\"bottom\", \"top\", \"center\", \"top\"]",
                    "[\"top\", \"top\", \"center\", \"bottom\"]", "[\"bottom\", \"top\", \"center\"]"),
    };
    for (const Ordering &o : cases)
    {
        // A mismatch names the instance, so a failing row can be found in the table.
        EXPECT_EQ(o.sorted, o.expectedSorted) << o.name;
        EXPECT_EQ(o.deduplicated, o.expectedDeduplicated) << o.name;
    }
}
