// The stateless value classes: lists, conversions, texts, summaries, selection, dictionaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "NodeTestSupport.h"
#include "ZelTestSupport.h"
#include "node/zel.data/zel.data.h"
#include "node/zel.dictionary/zel.dictionary.h"
#include "node/zel.list/zel.list.h"
#include "node/zel.select/zel.select.h"
#include "node/zel.text/zel.text.h"
#include "node/zel.type/zel.type.h"

namespace {

// Turns a node's text output into something EXPECT_EQ can compare: a null ZelText becomes
// std::nullopt and any other text is copied into a std::string, so "no text" and "empty text" stay
// distinct.
std::optional<std::string> textOf(ZelText text)
{
    return text ? std::optional<std::string>(text) : std::nullopt;
}

}  // namespace

// The get node reads items by a 1-based index and clamps it into the list: with three items, 0 and
// any negative index give the first item, and 4 or INT64_MAX give the last. A null list counts as
// 0 items, and a null or empty list gives a null item.
TEST(ListNodes, CountAndGet)
{
    // Starts at -1 so that a node that stored nothing would show as -1, not as the expected 0.
    ZelInteger count = -1;
    zel_list_count_ZelText__nodeEvent(nullptr, &count);
    EXPECT_EQ(count, 0);
    // Null items are still items: a list of three nulls counts 3.
    ZelList_ZelText nulls = ZelTest_makeTextList({nullptr, nullptr, nullptr});
    zel_list_count_ZelText__nodeEvent(nulls, &count);
    EXPECT_EQ(count, 3);
    ZelList_ZelText_release(nulls);

    ZelList_ZelText list = ZelTest_makeTextList({"a", "b", "c"});
    struct Case
    {
        ZelInteger which;
        const char *item;
    } cases[] = {{0, "a"}, {-5, "a"}, {1, "a"}, {2, "b"}, {3, "c"}, {4, "c"}, {INT64_MAX, "c"}, {INT64_MIN, "a"}};
    for (const Case &c : cases)
    {
        ZelText item = nullptr;
        zel_list_get_ZelText__nodeEvent(list, c.which, &item);
        EXPECT_STREQ(item, c.item) << c.which;
        // The item itself, not a copy: the caller's retain gives the port its reference.
        EXPECT_EQ(item, ZelListGetValue_ZelText(list, uint64_t(std::max<ZelInteger>(c.which, 0))));
    }
    ZelList_ZelText_release(list);

    ZelList_ZelText empty = ZelTest_makeTextList({});
    // Preset to a non-null value so the test proves the node writes null on an empty list, rather
    // than leaving the old value.
    ZelText item = "unchanged";
    zel_list_get_ZelText__nodeEvent(empty, 1, &item);
    EXPECT_EQ(item, nullptr);
    item = "unchanged";
    zel_list_get_ZelText__nodeEvent(nullptr, 1, &item);
    EXPECT_EQ(item, nullptr);
    ZelList_ZelText_release(empty);
}

// The maker nodes take one value and one event flag per item. The flags never set the list event,
// and each run yields a new list rather than refilling the old one.
TEST(ListNodes, MakersBuildAFreshListEachRunAndTouchNoFlag)
{
    ZelText warped = ZelText_make("warped_"), seven = ZelText_make("7"), png = ZelText_make(".png");
    // The test's own reference to each text; with the list's reference this makes the count of 2
    // checked below.
    ZelText_retain(warped);
    ZelText_retain(seven);
    ZelText_retain(png);

    ZelTextListSlot list;
    bool listEvent = false;
    zel_list_make_3_ZelText__nodeEvent(warped, true, seven, false, png, true, list.slot(), &listEvent);
    list.settle();
    EXPECT_EQ(ZelTest_texts(list.value), (std::vector<std::string>{"warped_", "7", ".png"}));
    EXPECT_FALSE(listEvent);
    // The list holds its own reference to each counted item.
    EXPECT_EQ(ZelHeap_getReferenceCount(seven), 2);

    // A consumer that kept the first list still has it unchanged after the next run.
    ZelList_ZelText kept = list.value;
    // Retained so the first list outlives the slot taking the next run's list, and can be compared
    // with it.
    ZelList_ZelText_retain(kept);
    // Null items stay in place and read back as "<null>" from ZelTest_texts; only the middle item
    // is a real text.
    zel_list_make_3_ZelText__nodeEvent(nullptr, true, seven, true, nullptr, true, list.slot(), &listEvent);
    list.settle();
    EXPECT_NE(list.value, kept);
    EXPECT_EQ(ZelTest_texts(list.value), (std::vector<std::string>{"<null>", "7", "<null>"}));
    EXPECT_EQ(ZelTest_texts(kept), (std::vector<std::string>{"warped_", "7", ".png"}));
    ZelList_ZelText_release(kept);

    ZelRealListSlot reals;
    zel_list_make_2_ZelReal__nodeEvent(1.5, false, -2, false, reals.slot(), &listEvent);
    reals.settle();
    ASSERT_EQ(ZelListGetCount_ZelReal(reals.value), 2u);
    // Index 2 is the second item, -2, since list indices start at 1.
    EXPECT_EQ(ZelListGetValue_ZelReal(reals.value, 2), -2);

    ZelTextListSlot fifteen;
    // Fifteen items repeating warped, seven, png; since 15 is a multiple of 3, the fifteenth item
    // is ".png".
    zel_list_make_15_ZelText__nodeEvent(warped, 0, seven, 0, png, 0, warped, 0, seven, 0, png, 0, warped, 0, seven, 0,
                                        png, 0, warped, 0, seven, 0, png, 0, warped, 0, seven, 0, png, 0,
                                        fifteen.slot(), &listEvent);
    fifteen.settle();
    EXPECT_EQ(ZelListGetCount_ZelText(fifteen.value), 15u);
    EXPECT_STREQ(ZelListGetValue_ZelText(fifteen.value, 15), ".png");

    // Layers: each item held by the list, NULL items kept in place.
    ZelTestHeld<ZelLayer> layer(ZelSceneObject_makeEmpty());
    ZelOutputSlot<ZelList_ZelLayer, ZelList_ZelLayer_retain, ZelList_ZelLayer_release> layers;
    zel_list_make_2_ZelLayer__nodeEvent(layer, true, nullptr, false, layers.slot(), &listEvent);
    layers.settle();
    ASSERT_EQ(ZelListGetCount_ZelLayer(layers.value), 2u);
    EXPECT_EQ(ZelListGetValue_ZelLayer(layers.value, 1), layer.get());
    EXPECT_EQ(ZelListGetValue_ZelLayer(layers.value, 2), nullptr);
    // Two references: the test's holder and the new list's; the null second item adds none.
    EXPECT_EQ(ZelHeap_getReferenceCount(layer), 2);

    ZelText_release(warped);
    ZelText_release(seven);
    ZelText_release(png);
}

// The text-to-real node reads the longest leading number and ignores the rest: leading spaces are
// skipped, "-3e2x" gives -300, "1,5" stops at the comma and gives 1, and text with no number,
// including the empty text, gives 0.
TEST(ConversionNodes, TextToReal)
{
    struct Case
    {
        const char *text;
        double real;
    } cases[] = {
        {"  12.5abc", 12.5}, {"12.5", 12.5}, {"-3e2x", -300}, {"abc", 0}, {"", 0}, {"1,5", 1}, {"inf", INFINITY},
    };
    for (const Case &c : cases)
    {
        // 99 is a sentinel that no case expects, so a missing store is visible.
        ZelReal real = 99;
        zel_type_text_real__nodeEvent(c.text, &real);
        EXPECT_EQ(real, c.real) << c.text;
    }
    ZelReal real = 99;
    // NaN is checked apart from the table because NaN never compares equal to itself, so EXPECT_EQ
    // could not pass.
    zel_type_text_real__nodeEvent("nan", &real);
    EXPECT_TRUE(std::isnan(real));
    real = 99;
    zel_type_text_real__nodeEvent(nullptr, &real);
    // A null text leaves the output as it was.
    EXPECT_EQ(real, 99);  // nothing stored

    zel_type_integer_real__nodeEvent(-7, &real);
    EXPECT_EQ(real, -7.0);
}

TEST(ConversionNodes, DataAndText)
{
    ZelTextSlot text;
    struct Case
    {
        std::string bytes;
        std::optional<std::string> text;
    } cases[] = {
        {"hello", "hello"},
        {std::string("line\0rest", 9), "line"},  // up to the first NUL
        {"", std::nullopt},
        {"\xC3(", std::nullopt},  // not UTF-8
    };
    for (const Case &c : cases)
    {
        // One byte more than the content, so the empty case still asks malloc for a buffer of
        // nonzero size.
        unsigned char *copy = static_cast<unsigned char *>(malloc(c.bytes.size() + 1));
        memcpy(copy, c.bytes.data(), c.bytes.size());
        ZelData data = ZelData_make(int64_t(c.bytes.size()), copy);
        ZelData_retain(data);
        zel_type_data_text__nodeEvent(data, text.slot());
        text.settle();
        // The empty data and the invalid UTF-8 bytes both give a null text, not an empty one;
        // bytes with an embedded NUL give only the part before it.
        EXPECT_EQ(textOf(text.value), c.text) << c.bytes;
        ZelData_release(data);
    }

    ZelDataSlot data;
    zel_type_text_data__nodeEvent("abc", data.slot());
    data.settle();
    // Three bytes: the terminating NUL of "abc" is not part of the data.
    ASSERT_EQ(data.value.size, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(data.value.data), 3), "abc");
    ZelData before = data.value;
    zel_type_text_data__nodeEvent(nullptr, data.slot());
    data.settle();
    EXPECT_EQ(data.value.data, before.data);  // a NULL text stores nothing
}

// Split cuts at each separator. Adjacent separators and separators at either end make empty parts,
// which are kept only when includeEmptyParts is set: " a " gives "", "a", "" with it and just "a"
// without. A null text or separator gives an empty list, never a null one.
TEST(TextNodes, SplitAndAppend)
{
    struct Split
    {
        const char *text, *separator;
        bool includeEmptyParts;
        std::vector<std::string> parts;
    } splits[] = {
        {"a b", " ", false, {"a", "b"}},   {"a  b", " ", false, {"a", "b"}}, {"a  b", " ", true, {"a", "", "b"}},
        {" a ", " ", true, {"", "a", ""}}, {" a ", " ", false, {"a"}},       {"a b", nullptr, true, {}},
        {nullptr, " ", true, {}},
    };
    for (const Split &s : splits)
    {
        ZelTextListSlot parts;
        zel_text_split_ZelText__nodeEvent(s.text, s.separator, s.includeEmptyParts, parts.slot());
        parts.settle();
        // The output must be a list even when there is nothing to split.
        ASSERT_NE(parts.value, nullptr);
        EXPECT_EQ(ZelTest_texts(parts.value), s.parts) << (s.text ? s.text : "NULL") << " / " << s.includeEmptyParts;
    }

    ZelList_ZelText items = ZelTest_makeTextList({"a", "", "b"});
    ZelList_ZelText empty = ZelTest_makeTextList({});
    // Append joins the items with the separator. With includeEmptyParts false the empty middle
    // item is dropped, giving "a-b" rather than "a--b". An empty or null list gives a null text.
    struct Append
    {
        ZelList_ZelText texts;
        bool includeEmptyParts;
        std::optional<std::string> joined;
    } appends[] = {
        {items, false, "a-b"},
        {items, true, "a--b"},
        {empty, true, std::nullopt},
        {nullptr, true, std::nullopt},
    };
    for (const Append &a : appends)
    {
        ZelTextSlot joined;
        zel_text_append__nodeEvent(a.texts, "-", a.includeEmptyParts, joined.slot());
        joined.settle();
        EXPECT_EQ(textOf(joined.value), a.joined);
    }
    ZelList_ZelText_release(items);
    ZelList_ZelText_release(empty);
}

// Each case pads the integer part to minimumIntegerDigits and prints the given decimal places: 0
// with two integer digits gives "00", and -0.5 with one integer digit and three places gives
// "-0.500".
TEST(TextNodes, FormatNumber)
{
    struct Case
    {
        double value;
        ZelInteger minimumIntegerDigits, minimumDecimalPlaces, decimalPlaces;
        const char *text;
    } cases[] = {{0, 2, 0, 0, "00"}, {1, 2, 0, 0, "01"}, {-0.5, 1, 3, 3, "-0.500"}};
    for (const Case &c : cases)
    {
        ZelTextSlot text;
        zel_text_format_number__nodeEvent(c.value, ZelNumberFormat_Decimal, c.minimumIntegerDigits,
                                          c.minimumDecimalPlaces, c.decimalPlaces, 0, text.slot());
        text.settle();
        // The user's locale decides the decimal separator.
        std::string expected = c.text;
        // The expected text is written with a dot; if the output holds a comma, the dots in the
        // expected text become commas before comparing.
        if (text.value && strchr(text.value, ','))
            std::replace(expected.begin(), expected.end(), '.', ',');
        EXPECT_STREQ(text.value, expected.c_str());
    }
}

TEST(DataNodes, ShareAndSummarize)
{
    ZelReal real = 0;
    // Share nodes pass their input through unchanged, for scalars and for structs such as points.
    zel_data_share_ZelReal__nodeEvent(2.25, &real);
    EXPECT_EQ(real, 2.25);
    ZelPoint2d point{};
    zel_data_share_ZelPoint2d__nodeEvent({1.5f, -2}, &point);
    EXPECT_EQ(point.x, 1.5f);
    EXPECT_EQ(point.y, -2);

    ZelTextSlot summary;
    zel_data_summarize_ZelInteger__nodeEvent(-42, summary.slot());
    summary.settle();
    EXPECT_STREQ(summary.value, "-42");
    // Reals are summarized to eleven decimal places: one third gives "0.33333333333".
    zel_data_summarize_ZelReal__nodeEvent(1.0 / 3, summary.slot());
    summary.settle();
    EXPECT_STREQ(summary.value, "0.33333333333");
}

// Select-in passes on the option picked by a 1-based, clamped index: 0 and -1 pick option 1, and 7
// picks option 2. The out event follows the picked option's own event flag, whatever the other
// option's flag is.
TEST(SelectionNodes, SelectInput)
{
    ZelText one = ZelText_make("one"), two = ZelText_make("two");
    ZelText_retain(one);
    ZelText_retain(two);
    struct Case
    {
        ZelInteger which;
        bool option1Event, option2Event;
        ZelText out;
        bool outEvent;
    } cases[] = {
        {0, true, false, one, true}, {-1, false, true, one, false}, {1, true, true, one, true},
        {2, false, true, two, true}, {7, true, false, two, false},
    };
    for (const Case &c : cases)
    {
        ZelText out = nullptr;
        bool outEvent = false;
        zel_select_in_2_ZelText__nodeEvent(c.which, one, c.option1Event, two, c.option2Event, &out, &outEvent);
        EXPECT_EQ(out, c.out) << c.which;
        EXPECT_EQ(outEvent, c.outEvent) << c.which;
    }
    ZelText_release(one);
    ZelText_release(two);
}

// Select-out routes the input to the option picked by the same clamped index. The picked option
// gets the input and an event; the other keeps its old value and its event is left false.
TEST(SelectionNodes, SelectOutput)
{
    ZelText in = ZelText_make("in"), old = ZelText_make("old");
    ZelText_retain(in);
    ZelText_retain(old);
    struct Case
    {
        ZelInteger which;
        bool toFirst;
    } cases[] = {{0, true}, {-1, true}, {1, true}, {2, false}, {7, false}};
    for (const Case &c : cases)
    {
        // Both options start as "old" so the test can tell which one the node wrote.
        ZelText option1 = old, option2 = old;
        bool option1Event = false, option2Event = false;
        zel_select_out_2_ZelText__nodeEvent(c.which, true, in, false, &option1, &option1Event, &option2, &option2Event);
        EXPECT_EQ(option1, c.toFirst ? in : old) << c.which;
        EXPECT_EQ(option2, c.toFirst ? old : in) << c.which;
        EXPECT_EQ(option1Event, c.toFirst) << c.which;
        EXPECT_EQ(option2Event, !c.toFirst) << c.which;
    }
    ZelText_release(in);
    ZelText_release(old);
}

// The dictionary node stores the very key and value lists it is given, with no copy, even when
// their lengths differ (three keys, two values here).
TEST(DictionaryNodes, MakeKeepsTheListsThemselves)
{
    ZelList_ZelText keys = ZelTest_makeTextList({"A", "B", "C"});
    double numbers[] = {2, 3};
    ZelList_ZelReal values = ZelListCreateWithValueArray_ZelReal(numbers, 2);
    ZelList_ZelReal_retain(values);
    ZelDictionary_ZelText_ZelReal dictionary{};
    zel_dictionary_make_ZelText_ZelReal__nodeEvent(keys, values, &dictionary);
    EXPECT_EQ(dictionary.keys, keys);
    EXPECT_EQ(dictionary.values, values);
    // "B" is the second key, so its value is the second value, 3.
    EXPECT_EQ(ZelDictionaryGetValueForKey_ZelText_ZelReal(dictionary, "B"), 3);
    ZelList_ZelText_release(keys);
    ZelList_ZelReal_release(values);
}
