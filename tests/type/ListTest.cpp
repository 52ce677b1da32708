/*
 * Exercises the ZelReal, ZelText and ZelInteger list functions through their C interface. It
 * checks how indices are clamped, refused or ignored, and how subsets, comparisons and duplicate
 * removal treat edge cases. It also checks that text elements hold one reference per slot, and how
 * lists are written as JSON, strings and HTML summaries. Positions are 1-based throughout. Reals
 * and take give each test an owned list and a plain vector of its values, so results compare with
 * EXPECT_EQ and no list outlives its test.
 */
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <cmath>
#include <string>
#include <vector>

#include "ZelTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "type/list/ZelList_ZelInteger.h"
#include "type/list/ZelList_ZelReal.h"
#include "type/list/ZelList_ZelText.h"

namespace {

/// A real list made from values and held for the test's duration.
struct Reals
{
    // Owns one reference, taken in the constructor and given back in the destructor.
    ZelList_ZelReal list;
    // Reals{} makes an empty list, which the tests use for their empty-input cases.
    Reals(std::initializer_list<double> values)
        : list(ZelListCreateWithValueArray_ZelReal(std::data(values), values.size()))
    {
        ZelRetain(list);
    }
    ~Reals() { ZelRelease(list); }
    std::vector<double> values() const
    {
        std::vector<double> v;
        // Runs from 1 to the count inclusive because positions are 1-based.
        for (uint64_t i = 1; i <= ZelListGetCount_ZelReal(list); ++i)
            v.push_back(ZelListGetValue_ZelReal(list, i));
        return v;
    }
};

// Reads a list returned by the call under test, then retains and releases it once, so a result
// that nothing else holds is released here. A null list has count 0 and reads as empty, which lets
// null subset results pass through.
std::vector<double> take(ZelList_ZelReal list)
{
    std::vector<double> v;
    for (uint64_t i = 1; i <= ZelListGetCount_ZelReal(list); ++i)
        v.push_back(ZelListGetValue_ZelReal(list, i));
    ZelRetain(list);
    ZelRelease(list);
    return v;
}

// Null elements become "(null)" so they compare like ordinary strings.
std::vector<std::string> texts(ZelList_ZelText list)
{
    std::vector<std::string> v;
    for (uint64_t i = 1; i <= ZelListGetCount_ZelText(list); ++i)
    {
        ZelText t = ZelListGetValue_ZelText(list, i);
        v.push_back(t ? t : "(null)");
    }
    return v;
}

}  // namespace

// Out-of-range reads clamp: in {7, 8, 9}, index 0 reads 7 and 99 reads 9. An empty or null list
// gives 0, or a null text.
TEST(List, GetValueClampsIndices)
{
    Reals empty{};
    EXPECT_EQ(ZelListGetValue_ZelReal(empty.list, 1), 0);
    EXPECT_EQ(ZelListGetValue_ZelReal(nullptr, 1), 0);
    EXPECT_EQ(ZelListGetValue_ZelText(nullptr, 1), nullptr);
    Reals three{7, 8, 9};
    EXPECT_EQ(ZelListGetValue_ZelReal(three.list, 0), 7);
    EXPECT_EQ(ZelListGetValue_ZelReal(three.list, 1), 7);
    EXPECT_EQ(ZelListGetValue_ZelReal(three.list, 99), 9);
    // An empty list has no backing array.
    EXPECT_EQ(ZelListGetData_ZelReal(empty.list), nullptr);
}

// Arguments are list, value, index and whether to grow.
TEST(List, SetValueWithAndWithoutGrowing)
{
    Reals empty{};
    // Without growing, an empty list has no slot to clamp to, so nothing is stored.
    ZelListSetValue_ZelReal(empty.list, 1, 3, false);
    EXPECT_TRUE(empty.values().empty());

    Reals grown{7, 8};
    // Growing pads the new positions 3 and 4 with zero before storing 5 at position 5.
    ZelListSetValue_ZelReal(grown.list, 5, 5, true);
    EXPECT_EQ(grown.values(), (std::vector<double>{7, 8, 0, 0, 5}));

    Reals replaced{7, 8};
    // Without growing, index 5 clamps to the last position 2 and replaces 8. Below, index 0 clamps
    // to position 1.
    ZelListSetValue_ZelReal(replaced.list, 5, 5, false);
    EXPECT_EQ(replaced.values(), (std::vector<double>{7, 5}));
    ZelListSetValue_ZelReal(replaced.list, 1, 0, false);
    EXPECT_EQ(replaced.values(), (std::vector<double>{1, 5}));
}

// Three log messages are expected, one per refusal: the growing set at UINT64_MAX, and the two
// subsets whose ranges lie wholly outside the list.
TEST(List, HugeIndicesAreRefusedAndLogged)
{
    ZelLogCapture capture;
    Reals list{1, 2};
    ZelListSetValue_ZelReal(list.list, 9, UINT64_MAX, true);
    EXPECT_EQ(list.values(), (std::vector<double>{1, 2}));
    EXPECT_EQ(ZelListSubset_ZelReal(list.list, INT64_MAX, INT64_MAX), nullptr);
    EXPECT_EQ(ZelListSubset_ZelReal(list.list, INT64_MIN, INT64_MIN), nullptr);
    EXPECT_EQ(capture.messages().size(), 3u);
    // A range starting far below the list and running far past it is clamped to the whole list
    // rather than refused.
    EXPECT_EQ(take(ZelListSubset_ZelReal(list.list, INT64_MIN + 5, INT64_MAX)), (std::vector<double>{1, 2}));
}

// Insert takes value then index. Index 0 puts 0 at the front, and index 99 lies past the end, so 9
// is appended.
TEST(List, InsertRemoveExchangeReverse)
{
    Reals list{1, 2, 3};
    ZelListInsertValue_ZelReal(list.list, 0, 0);
    ZelListInsertValue_ZelReal(list.list, 9, 99);
    ZelListInsertValue_ZelReal(list.list, 5, 5);  // before the last
    EXPECT_EQ(list.values(), (std::vector<double>{0, 1, 2, 3, 5, 9}));
    // Removal does not clamp: indices 0 and 7 lie outside the six values and are ignored, as the
    // size check shows.
    ZelListRemoveValue_ZelReal(list.list, 0);
    ZelListRemoveValue_ZelReal(list.list, 7);
    EXPECT_EQ(list.values().size(), 6u);
    // Position 2 holds 1, which leaves {0, 2, 3, 5, 9}; dropping the first and last then gives {2,
    // 3, 5}.
    ZelListRemoveValue_ZelReal(list.list, 2);
    ZelListRemoveFirstValue_ZelReal(list.list);
    ZelListRemoveLastValue_ZelReal(list.list);
    EXPECT_EQ(list.values(), (std::vector<double>{2, 3, 5}));
    // Exchange clamps both indices, so 0 and 99 swap the first and last values.
    ZelListExchangeValues_ZelReal(list.list, 0, 99);
    EXPECT_EQ(list.values(), (std::vector<double>{5, 3, 2}));
    ZelListReverse_ZelReal(list.list);
    EXPECT_EQ(list.values(), (std::vector<double>{2, 3, 5}));
    ZelListPrependValue_ZelReal(list.list, -1);
    EXPECT_EQ(list.values().front(), -1);
    ZelListRemoveAll_ZelReal(list.list);
    EXPECT_TRUE(list.values().empty());
    // NULL lists are left alone.
    ZelListAppendValue_ZelReal(nullptr, 1);
    ZelListRemoveAll_ZelReal(nullptr);
}

// Each case's range covers start to start + count - 1 and is cut to positions 1 to 4. Start -1
// with count 4 covers -1 to 2 and keeps {1, 2}. Start 5 lies past the end and count 0 covers
// nothing, so both give null.
TEST(List, Subset)
{
    struct Case
    {
        int64_t start, count;
        std::vector<double> expected;
        bool isNull;
    } cases[] = {
        {0, 3, {1, 2}, false},   {3, 5, {3, 4}, false}, {5, 1, {}, true},
        {1, 0, {}, true},        {2, 2, {2, 3}, false}, {-1, 4, {1, 2}, false},
    };
    Reals abcd{1, 2, 3, 4};
    for (const auto &c : cases)
    {
        ZelList_ZelReal subset = ZelListSubset_ZelReal(abcd.list, c.start, c.count);
        EXPECT_EQ(subset == nullptr, c.isNull) << c.start << "," << c.count;
        EXPECT_EQ(take(subset), c.expected) << c.start << "," << c.count;
    }
    Reals empty{};
    EXPECT_EQ(ZelListSubset_ZelReal(empty.list, 1, 1), nullptr);
    // Removing duplicates from an empty list gives null, while copying it gives a new empty list.
    // Only a null source copies to null.
    EXPECT_EQ(ZelListRemoveDuplicates_ZelReal(empty.list), nullptr);
    ZelList_ZelReal copy = ZelListCopy_ZelReal(empty.list);
    EXPECT_NE(copy, nullptr);
    EXPECT_EQ(take(copy), std::vector<double>{});
    EXPECT_EQ(ZelListCopy_ZelReal(nullptr), nullptr);
}

// Null equals null but not an empty list, and sorts before it. The one-value {5} sorts before {1,
// 1} despite its larger value, while {1, 2} and {1, 3} compare value by value. Values this close
// count as equal: 1.000001 matches 1, and duplicate removal drops 1.000005 after 1.
TEST(List, EqualityOrderAndDuplicates)
{
    Reals empty{}, five{5}, oneOne{1, 1}, oneTwo{1, 2}, oneThree{1, 3}, close{1, 1.000005, 2};
    EXPECT_TRUE(ZelList_ZelReal_areEqual(nullptr, nullptr));
    EXPECT_FALSE(ZelList_ZelReal_areEqual(nullptr, empty.list));
    EXPECT_TRUE(ZelList_ZelReal_isLessThan(nullptr, empty.list));
    EXPECT_FALSE(ZelList_ZelReal_isLessThan(empty.list, nullptr));
    EXPECT_TRUE(ZelList_ZelReal_isLessThan(five.list, oneOne.list));
    EXPECT_TRUE(ZelList_ZelReal_isLessThan(oneTwo.list, oneThree.list));
    EXPECT_FALSE(ZelList_ZelReal_isLessThan(oneThree.list, oneTwo.list));
    Reals oneTwoClose{1.000001, 2};
    EXPECT_TRUE(ZelList_ZelReal_areEqual(oneTwo.list, oneTwoClose.list));
    EXPECT_EQ(take(ZelListRemoveDuplicates_ZelReal(close.list)), (std::vector<double>{1, 2}));
}

// With NaN present only the count is checked: the sort must keep all six values, wherever NaN ends
// up.
TEST(List, SortIsSafeWithNaN)
{
    Reals list{3, NAN, 1, 2, NAN, 0};
    ZelListSort_ZelReal(list.list);
    EXPECT_EQ(list.values().size(), 6u);
    Reals plain{3, 1, 2, 1};
    ZelListSort_ZelReal(plain.list);
    EXPECT_EQ(plain.values(), (std::vector<double>{1, 1, 2, 3}));
}

TEST(List, Shuffle)
{
    Reals list{1, 2, 3, 4, 5};
    // Zero, negative and NaN chaos each leave the order as it is.
    for (double chaos : {0.0, -1.0, double(NAN)})
    {
        ZelListShuffle_ZelReal(list.list, chaos);
        EXPECT_EQ(list.values(), (std::vector<double>{1, 2, 3, 4, 5}));
    }
    // Chaos 0.5 draws positions 1 to 3 anew: positions 4 and 5 can only receive what was
    // there or was swapped from the first three.
    ZelListShuffle_ZelReal(list.list, 1);
    // Whatever order the shuffle gives, sorting must recover the same five values.
    std::vector<double> v = list.values();
    std::sort(v.begin(), v.end());
    EXPECT_EQ(v, (std::vector<double>{1, 2, 3, 4, 5}));
}

// Reals are written with a decimal point and NaN as the string "nan"; a null list writes "null".
TEST(List, JsonAndString)
{
    EXPECT_EQ(ZelTest_take(ZelList_ZelReal_getString(nullptr)), "null");
    Reals empty{};
    EXPECT_EQ(ZelTest_take(ZelList_ZelReal_getString(empty.list)), "[]");
    Reals withNan{1, NAN};
    EXPECT_EQ(ZelTest_take(ZelList_ZelReal_getString(withNan.list)), "[1.0,\"nan\"]");
    EXPECT_EQ(ZelList_ZelReal_makeFromJson(nullptr), nullptr);
    json_object *notArray = json_object_new_int(3);
    // A JSON value that is not an array reads as no values.
    EXPECT_EQ(take(ZelList_ZelReal_makeFromJson(notArray)), std::vector<double>{});
    json_object_put(notArray);
    json_object *array = json_tokener_parse("[1, \"2\", {}]");
    // The text "2" reads as the number 2, while the object reads as 0.
    EXPECT_EQ(take(ZelList_ZelReal_makeFromJson(array)), (std::vector<double>{1, 2, 0}));
    json_object_put(array);
    json_object *textArray = json_tokener_parse("[\"a\", 3]");
    // Only the text element is kept as text; the number 3 becomes a null text, written back as
    // JSON null.
    ZelList_ZelText t = ZelList_ZelText_makeFromJson(textArray);
    json_object_put(textArray);
    ZelRetain(t);
    EXPECT_EQ(texts(t), (std::vector<std::string>{"a", "(null)"}));
    EXPECT_EQ(ZelTest_take(ZelList_ZelText_getString(t)), "[\"a\",null]");
    ZelRelease(t);
}

// A summary is an HTML list headed by the item count, with "item" singular for one.
TEST(List, Summary)
{
    EXPECT_EQ(ZelTest_take(ZelList_ZelReal_getSummary(nullptr)), "Empty list");
    Reals one{1.5};
    EXPECT_EQ(ZelTest_take(ZelList_ZelReal_getSummary(one.list)), "List containing 1 item: <ul>\n<li>1.5</li></ul>");

    ZelList_ZelInteger twenty = ZelListCreateWithCount_ZelInteger(20, 7);
    ZelRetain(twenty);
    std::string s = ZelTest_take(ZelList_ZelInteger_getSummary(twenty));
    // Twenty items are all shown, with no ellipsis item.
    EXPECT_EQ(s.find("\u2026"), std::string::npos);
    EXPECT_EQ(s.rfind("List containing 20 items: <ul>", 0), 0u);
    // A twenty-first item is not shown: the summary keeps 20 items and ends with an ellipsis item.
    ZelListAppendValue_ZelInteger(twenty, 7);
    s = ZelTest_take(ZelList_ZelInteger_getSummary(twenty));
    EXPECT_NE(s.find("\n<li>\u2026</li></ul>"), std::string::npos);
    size_t items = 0;
    for (size_t p = s.find("<li>7</li>"); p != std::string::npos; p = s.find("<li>7</li>", p + 1))
        ++items;
    EXPECT_EQ(items, 20u);
    ZelRelease(twenty);

    // Items are shown until their summaries pass 400 bytes.
    ZelList_ZelText longTexts = ZelListCreate_ZelText();
    ZelRetain(longTexts);
    std::string long300(287, 'x');  // "<code>" + 287 + "</code>" is 300 bytes
    for (int i = 0; i < 3; ++i)
        ZelListAppendValue_ZelText(longTexts, ZelText_make(long300.c_str()));
    s = ZelTest_take(ZelList_ZelText_getSummary(longTexts));
    size_t shown = 0;
    for (size_t p = s.find("<li><code>"); p != std::string::npos; p = s.find("<li><code>", p + 1))
        ++shown;
    // Each item is 300 bytes, so the running size is 300 after the first and 600 after the second.
    // The item that passes 400 is still shown, and the third becomes the ellipsis.
    EXPECT_EQ(shown, 2u);
    EXPECT_NE(s.find("<li>\u2026</li>"), std::string::npos);
    ZelRelease(longTexts);

    ZelList_ZelText blanks = ZelListCreate_ZelText();
    ZelRetain(blanks);
    ZelListAppendValue_ZelText(blanks, nullptr);
    // A null text is shown as an escaped NUL inside code tags.
    EXPECT_EQ(ZelTest_take(ZelList_ZelText_getSummary(blanks)),
              "List containing 1 item: <ul>\n<li><code>&#0;</code></li></ul>");
    ZelRelease(blanks);
}

// After its own retain, a holds one reference, and each list slot holding it adds one more.
TEST(List, CountedElementsAreRetainedPerSlot)
{
    ZelText a = ZelText_make("a");
    ZelRetain(a);
    ZelList_ZelText list = ZelListCreate_ZelText();
    ZelRetain(list);
    ZelListAppendValue_ZelText(list, a);
    ZelListAppendValue_ZelText(list, a);
    // Two slots plus the test's own reference give 3, and removing a slot gives one back.
    EXPECT_EQ(ZelHeap_getReferenceCount(a), 3);
    ZelListRemoveValue_ZelText(list, 1);
    EXPECT_EQ(ZelHeap_getReferenceCount(a), 2);
    ZelListSetValue_ZelText(list, a, 1, false);  // storing a value over itself keeps it alive
    EXPECT_EQ(ZelHeap_getReferenceCount(a), 2);
    ZelListSetValue_ZelText(list, a, 4, true);  // grows with NULL slots, which are not retained
    EXPECT_EQ(ZelHeap_getReferenceCount(a), 3);
    EXPECT_EQ(texts(list), (std::vector<std::string>{"a", "(null)", "(null)", "a"}));
    // The copy retains a in each of its two non-null slots, giving 5. Releasing both lists returns
    // the count to 1.
    ZelList_ZelText copy = ZelListCopy_ZelText(list);
    ZelRetain(copy);
    EXPECT_EQ(ZelHeap_getReferenceCount(a), 5);
    ZelRelease(copy);
    ZelRelease(list);
    EXPECT_EQ(ZelHeap_getReferenceCount(a), 1);
    ZelRelease(a);
}

// The block returns whether to go on: true for 1, false for 2, so 3 and 4 are never visited.
TEST(List, ForeachStopsWhenTheBlockSaysSo)
{
    Reals list{1, 2, 3, 4};
    std::vector<double> seen;
    ZelListForeach_ZelReal(list.list, [&](double v) {
        seen.push_back(v);
        return v < 2;
    });
    EXPECT_EQ(seen, (std::vector<double>{1, 2}));
}
