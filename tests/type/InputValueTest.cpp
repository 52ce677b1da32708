/*
 * Checks the input value types: modifier keys, cursors, coordinate units, mouse buttons,
 * interaction types, keys, uuids and interactions. For each it checks JSON reading and writing,
 * summaries, lists of allowed values and list sorting, comparison and removal of duplicates.
 * Enumeration reads go through readJson and list contents are compared as codes through
 * LIST_CODES. The interaction tests swap in a clock with FakeClock and set fakeNow by hand before
 * each ZelInteraction_update, so every step happens at a known time.
 */
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ZelEnumerationTestSupport.h"
#include "ZelTestSupport.h"
#include "type/ZelCoordinateUnit.h"
#include "type/ZelCursor.h"
#include "type/ZelInteraction.h"
#include "type/ZelKey.h"
#include "type/ZelModifierKey.h"
#include "type/ZelMouseButton.h"
#include "type/ZelUuid.h"
#include "type/list/ZelList_ZelCoordinateUnit.h"
#include "type/list/ZelList_ZelCursor.h"
#include "type/list/ZelList_ZelInteraction.h"
#include "type/list/ZelList_ZelInteractionType.h"
#include "type/list/ZelList_ZelKey.h"
#include "type/list/ZelList_ZelModifierKey.h"
#include "type/list/ZelList_ZelMouseButton.h"

namespace {

/// A clock that tests set by hand.
double fakeNow = 0;
double fakeClock()
{
    // Returns whatever the test last stored in fakeNow.
    return fakeNow;
}

// Installs fakeClock for its lifetime and puts back the clock it replaced when it is destroyed.
struct FakeClock
{
    ZelInteractionClock previous;
    // setClock returns the clock it replaces, which is kept for the destructor; fakeNow starts at
    // `start`.
    explicit FakeClock(double start) : previous(ZelInteraction_setClock(fakeClock)) { fakeNow = start; }
    ~FakeClock() { ZelInteraction_setClock(previous); }
};

}  // namespace

TEST(ModifierKey, FlagMatching)
{
    // These bit values are the ones the cases combine.
    const uint64_t shift = 0x20000, control = 0x40000, option = 0x80000, command = 0x100000, capsLock = 0x10000;
    // The order matches the letters in each case's `matches` string.
    const ZelModifierKey values[] = {ZelModifierKey_None,   ZelModifierKey_Shift,   ZelModifierKey_Control,
                                     ZelModifierKey_Option, ZelModifierKey_Command, ZelModifierKey_Any};
    struct Case
    {
        uint64_t flags;
        const char *matches;  // one letter per value above: n s c o m a
    } cases[] = {
        {0, "n....a"},
        {capsLock, "n....a"},
        {0x100 | 0x20 | 0x800000, "n....a"},  // device bits, function key, numeric pad
        {shift, ".s...a"},
        {shift | capsLock, ".s...a"},
        {shift | command, ".s..ma"},
        {control | option, "..co.a"},
        {shift | control | option | command | capsLock, ".scoma"},
    };
    // Each of the 8 cases is checked against all 6 values, 48 checks in all. None matches only
    // when none of the four key bits is set, caps lock and other bits being ignored; each key
    // matches whenever its own bit is set, even among others; Any matches every case.
    for (const Case &c : cases)
        for (size_t i = 0; i < std::size(values); ++i)
            EXPECT_EQ(ZelModifierKey_doMacEventFlagsMatch(c.flags, values[i]), c.matches[i] != '.')
                << std::hex << "flags 0x" << c.flags << " value " << std::dec << values[i];

    // A combination of bits is not a value: it matches nothing, not even its own keys.
    for (uint64_t flags : {uint64_t(0), shift, shift | control, shift | control | option | command})
        EXPECT_FALSE(ZelModifierKey_doMacEventFlagsMatch(flags, ZelModifierKey(6)));
}

TEST(ModifierKey, JsonSummaryAndList)
{
    struct Case
    {
        const char *json;
        ZelModifierKey expected;
    } cases[] = {{"\"shift\"", ZelModifierKey_Shift}, {"\"none\"", ZelModifierKey_None},
                 {"\"command\"", ZelModifierKey_Command}, {"\"Shift\"", ZelModifierKey_Any},
                 {"\" shift\"", ZelModifierKey_Any}, {"\"\"", ZelModifierKey_Any},
                 {"2", ZelModifierKey_Any}, {"", ZelModifierKey_Any}};
    // Names must match exactly and in lower case: a capital, a leading space, an empty name, a
    // number and empty text all read as Any.
    for (const Case &c : cases)
        EXPECT_EQ(readJson(ZelModifierKey_makeFromJson, c.json), c.expected) << c.json;

    EXPECT_EQ(ZelTest_take(ZelModifierKey_getString(ZelModifierKey_Shift)), "\"shift\"");
    EXPECT_EQ(ZelTest_take(ZelModifierKey_getSummary(ZelModifierKey_Any)), "Any");
    // The value 6 has no name: its string is an empty JSON string and its summary is empty.
    EXPECT_EQ(ZelTest_take(ZelModifierKey_getString(ZelModifierKey(6))), "\"\"");
    EXPECT_EQ(ZelTest_take(ZelModifierKey_getSummary(ZelModifierKey(6))), "");

    ZelList_ZelModifierKey allowed = ZelModifierKey_getAllowedValues();
    EXPECT_EQ(ZelTest_take(ZelList_ZelModifierKey_getString(allowed)),
              "[\"any\",\"command\",\"option\",\"control\",\"shift\",\"none\"]");
    // The allowed values run from any down to none, in falling code order.
    EXPECT_EQ(LIST_CODES(ZelModifierKey, allowed), (std::vector<int64_t>{0xffff, 16, 8, 4, 2, 0}));

    // The default element (any) and the filler of growth (none) differ.
    ZelList_ZelModifierKey list = ZelListCreate_ZelModifierKey();
    // Reading past the end of an empty list gives the default, Any.
    EXPECT_EQ(ZelListGetValue_ZelModifierKey(list, 1), ZelModifierKey_Any);
    // Setting index 2 with growth fills index 1 with none, code 0, not with Any.
    ZelListSetValue_ZelModifierKey(list, ZelModifierKey_Shift, 2, true);
    EXPECT_EQ(LIST_CODES(ZelModifierKey, list), (std::vector<int64_t>{0, 2}));
    // An unknown name inside a list also reads as Any.
    EXPECT_EQ(LIST_CODES(ZelModifierKey, readJson(ZelList_ZelModifierKey_makeFromJson, "[\"any\",\"Shift\",\"shift\"]")),
              (std::vector<int64_t>{0xffff, 0xffff, 2}));
}

TEST(InputEnumerations, ReadingAndWriting)
{
    struct Read
    {
        // A lambda with no captures converts to this function pointer, so one table can hold
        // readers for every enumeration.
        int64_t (*read)(const char *);
        const char *json;
        int64_t expected;
    } reads[] = {
        {[](const char *j) { return int64_t(readJson(ZelCursor_makeFromJson, j)); }, "\"Pointer\"", 0},
        {[](const char *j) { return int64_t(readJson(ZelCursor_makeFromJson, j)); }, "\"arrow\"", 0},
        {[](const char *j) { return int64_t(readJson(ZelCursor_makeFromJson, j)); }, "1", 0},
        {[](const char *j) { return int64_t(readJson(ZelCursor_makeFromJson, j)); }, "\"i-beam\"", 5},
        {[](const char *j) { return int64_t(readJson(ZelCoordinateUnit_makeFromJson, j)); }, "\"Pixels\"", 0},
        {[](const char *j) { return int64_t(readJson(ZelCoordinateUnit_makeFromJson, j)); }, "\"\"", 0},
        {[](const char *j) { return int64_t(readJson(ZelCoordinateUnit_makeFromJson, j)); }, "\"zel\"", 2},
        {[](const char *j) { return int64_t(readJson(ZelMouseButton_makeFromJson, j)); }, "\"Left\"", 0},
        {[](const char *j) { return int64_t(readJson(ZelMouseButton_makeFromJson, j)); }, "\"right\"", 2},
        {[](const char *j) { return int64_t(readJson(ZelInteractionType_makeFromJson, j)); }, "\"Drag\"", 0},
        {[](const char *j) { return int64_t(readJson(ZelInteractionType_makeFromJson, j)); }, "\"dragFinish\"", 7},
        {[](const char *j) { return int64_t(readJson(ZelKey_makeFromJson, j)); }, "\"a\"", 0},
        {[](const char *j) { return int64_t(readJson(ZelKey_makeFromJson, j)); }, "\"A\"", 1},
        {[](const char *j) { return int64_t(readJson(ZelKey_makeFromJson, j)); }, "\"Kana\"", 117},
        {[](const char *j) { return int64_t(readJson(ZelKey_makeFromJson, j)); }, "null", 0},
    };
    // In these tables, reads that match no name, such as a number, null or an empty string, give
    // 0, where ModifierKey gave Any. Keys tell case apart: "a" gives 0 and "A" gives 1.
    for (const Read &c : reads)
        EXPECT_EQ(c.read(c.json), c.expected) << c.json;

    // Numbers outside each table.
    EXPECT_EQ(ZelTest_take(ZelCursor_getString(ZelCursor(7))), "\"none\"");
    EXPECT_EQ(ZelTest_take(ZelCursor_getSummary(ZelCursor(7))), "No cursor");
    EXPECT_TRUE(ZelCursor_isPopulated(ZelCursor(7)));
    EXPECT_FALSE(ZelCursor_isPopulated(ZelCursor_None));
    EXPECT_EQ(ZelTest_take(ZelCoordinateUnit_getString(ZelCoordinateUnit(3))), "\"points\"");
    EXPECT_EQ(ZelTest_take(ZelCoordinateUnit_getSummary(ZelCoordinateUnit(3))), "Points");
    // Other types write an empty string for a number outside their table, and InteractionType
    // writes "none" but an empty summary.
    EXPECT_EQ(ZelTest_take(ZelMouseButton_getString(ZelMouseButton(9))), "\"\"");
    EXPECT_EQ(ZelTest_take(ZelMouseButton_getSummary(ZelMouseButton(7))), "");
    EXPECT_EQ(ZelTest_take(ZelInteractionType_getString(ZelInteractionType(9))), "\"none\"");
    EXPECT_EQ(ZelTest_take(ZelInteractionType_getSummary(ZelInteractionType(9))), "");
    EXPECT_EQ(ZelTest_take(ZelKey_getString(ZelKey(118))), "\"\"");

    // These allowed lists run upward from 0, unlike ModifierKey's.
    EXPECT_EQ(LIST_CODES(ZelCursor, ZelCursor_getAllowedValues()), (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(LIST_CODES(ZelCoordinateUnit, ZelCoordinateUnit_getAllowedValues()), (std::vector<int64_t>{0, 1, 2}));
    EXPECT_EQ(LIST_CODES(ZelMouseButton, ZelMouseButton_getAllowedValues()), (std::vector<int64_t>{0, 1, 2, 3}));
    EXPECT_EQ(LIST_CODES(ZelInteractionType, ZelInteractionType_getAllowedValues()),
              (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(InputEnumerations, ListsShowOutOfRangeElements)
{
    ZelList_ZelCursor cursors = ZelListCreate_ZelCursor();
    ZelListAppendValue_ZelCursor(cursors, ZelCursor(9));
    EXPECT_EQ(ZelTest_take(ZelList_ZelCursor_getString(cursors)), "[\"none\"]");
    EXPECT_NE(ZelTest_take(ZelList_ZelCursor_getSummary(cursors)).find("<li>No cursor</li>"), std::string::npos);
    ZelList_ZelCursor_release(cursors);

    ZelList_ZelMouseButton buttons = ZelListCreate_ZelMouseButton();
    ZelListAppendValue_ZelMouseButton(buttons, ZelMouseButton(9));
    EXPECT_EQ(ZelTest_take(ZelList_ZelMouseButton_getString(buttons)), "[\"\"]");
    // The empty summary of an out-of-range button shows as &nbsp; in the list.
    EXPECT_NE(ZelTest_take(ZelList_ZelMouseButton_getSummary(buttons)).find("<li>&nbsp;</li>"), std::string::npos);
    ZelList_ZelMouseButton_release(buttons);
}

TEST(CoordinateUnit, ListOrderAndDuplicates)
{
    auto units = [](std::initializer_list<ZelCoordinateUnit> values) {
        // Builds a list from the braced values through their data pointer and count.
        return ZelListCreateWithValueArray_ZelCoordinateUnit(std::data(values), values.size());
    };
    const ZelCoordinateUnit points = ZelCoordinateUnit_Points, pixels = ZelCoordinateUnit_Pixels,
                            zel = ZelCoordinateUnit_Zel;

    ZelList_ZelCoordinateUnit list = units({zel, points, pixels, ZelCoordinateUnit(7)});
    ZelListSort_ZelCoordinateUnit(list);
    // Sorting goes by code, so the out-of-range 7 goes last.
    EXPECT_EQ(LIST_CODES(ZelCoordinateUnit, list), (std::vector<int64_t>{0, 1, 2, 7}));

    ZelList_ZelCoordinateUnit repeated = units({pixels, points, pixels, pixels});
    // Only the first of each value is kept, in first-seen order: pixels (1), then points (0).
    EXPECT_EQ(LIST_CODES(ZelCoordinateUnit, ZelListRemoveDuplicates_ZelCoordinateUnit(repeated)),
              (std::vector<int64_t>{1, 0}));
    ZelList_ZelCoordinateUnit_release(repeated);

    struct Case
    {
        ZelList_ZelCoordinateUnit a, b;
        bool less;
    } cases[] = {
        {units({points, zel}), units({pixels, points}), true},
        {units({pixels, points}), units({points, zel}), false},
        {units({pixels}), units({points, points}), true},
        {units({pixels}), units({pixels}), false},
        {nullptr, units({}), true},
        {units({}), nullptr, false},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(ZelList_ZelCoordinateUnit_isLessThan(c.a, c.b), c.less);
        ZelList_ZelCoordinateUnit_release(c.a);
        ZelList_ZelCoordinateUnit_release(c.b);
    }
    // A value is not less than itself.
    EXPECT_FALSE(ZelCoordinateUnit_isLessThan(pixels, pixels));
}

TEST(Key, VirtualKeyCodesNamesAndSummaries)
{
    struct Case
    {
        uint16_t code;
        const char *name;
    } cases[] = {
        {0x00, "A"},         {0x0B, "B"},       {0x25, "L"},        {0x32, "Grave"},  {0x41, "KeypadDecimal"},
        {0x5C, "Keypad9"},   {0x24, "Return"},  {0x37, "Command"},  {0x40, "F17"},    {0x5A, "F20"},
        {0x63, "F3"},        {0x71, "F15"},     {0x7E, "UpArrow"},  {0x5D, "Yen"},    {0x68, "Kana"},
        {0x0A, "any"},       {0x36, "any"},     {0x34, "any"},      {0x70, "any"},    {0x7F, "any"},
        {0xFFFF, "any"},
    };
    // Each code becomes a key whose JSON form is a string name; codes with no key give "any".
    for (const Case &c : cases)
    {
        ZelKey key = ZelKey_makeFromMacVirtualKeyCode(c.code);
        json_object *js = ZelKey_getJson(key);
        EXPECT_STREQ(json_object_get_string(js), c.name) << std::hex << c.code;
        json_object_put(js);
    }
    // A code with no key matches only Any; "X" matches code 0x07 but not 0x06.
    EXPECT_TRUE(ZelKey_doesMacVirtualKeyCodeMatch(0x0A, ZelKey_Any));
    EXPECT_FALSE(ZelKey_doesMacVirtualKeyCodeMatch(0x0A, ZelKey(1)));
    EXPECT_TRUE(ZelKey_doesMacVirtualKeyCodeMatch(0x07, readJson(ZelKey_makeFromJson, "\"X\"")));
    EXPECT_FALSE(ZelKey_doesMacVirtualKeyCodeMatch(0x06, readJson(ZelKey_makeFromJson, "\"X\"")));

    // Every name reads back, and every code from a key gives the key back.
    std::vector<int64_t> keys = LIST_CODES(ZelKey, ZelKey_getAllowedValues());
    ASSERT_EQ(keys.size(), 118u);
    std::vector<bool> seen(118, false);
    // Marks every key that some code from 0 to 0x7F produces.
    for (uint16_t code = 0; code < 0x80; ++code)
        seen[ZelKey_makeFromMacVirtualKeyCode(code)] = true;
    // Every allowed key must read back from its own JSON name and be produced by at least one
    // code.
    for (int64_t key : keys)
    {
        json_object *js = ZelKey_getJson(ZelKey(key));
        EXPECT_EQ(ZelKey_makeFromJson(js), key);
        json_object_put(js);
        EXPECT_TRUE(seen[key]) << "no code gives key " << key;
    }

    EXPECT_EQ(ZelTest_take(ZelKey_getSummary(ZelKey_Any)), "any");
    // Summaries split the words of a name, and KeypadComma shows as "Keypad ,".
    EXPECT_EQ(ZelTest_take(ZelKey_getSummary(readJson(ZelKey_makeFromJson, "\"KeypadEnter\""))), "Keypad Enter");
    EXPECT_EQ(ZelTest_take(ZelKey_getSummary(readJson(ZelKey_makeFromJson, "\"KeypadComma\""))), "Keypad ,");
    EXPECT_EQ(ZelTest_take(ZelKey_getSummary(readJson(ZelKey_makeFromJson, "\"Space\""))), "Space");

    ZelList_ZelKey all = ZelKey_getAllowedValues();
    std::string summary = ZelTest_take(ZelList_ZelKey_getSummary(all));
    ZelList_ZelKey_release(all);
    // The summary starts with the full count, 118, but lists only a prefix ending in an ellipsis
    // item.
    EXPECT_EQ(summary.rfind("List containing 118 items: <ul>", 0), 0u);
    EXPECT_NE(summary.find("\n<li>\u2026</li></ul>"), std::string::npos);
    size_t items = 0;
    // Each search starts one byte after the last hit, so every "<li>" is counted once: 20 keys and
    // the ellipsis make 21.
    for (size_t at = summary.find("<li>"); at != std::string::npos; at = summary.find("<li>", at + 1))
        ++items;
    EXPECT_EQ(items, 21u);
}

TEST(Uuid, Forms)
{
    ZelUuid counting{};
    for (int i = 0; i < 16; ++i)
        counting.bytes[i] = uint8_t(i);
    // The 16 bytes are written as lowercase hex in groups of 8, 4, 4, 4 and 12 digits.
    EXPECT_EQ(ZelTest_take(ZelUuid_getSummary(counting)), "00010203-0405-0607-0809-0a0b0c0d0e0f");
    EXPECT_EQ(ZelTest_take(ZelUuid_getSummary(ZelUuid{})), "00000000-0000-0000-0000-000000000000");

    ZelUuid read = readJson(ZelUuid_makeFromJson, "[1, 256, -1]");
    // Each number is cut to its low byte, so 256 gives 0 and -1 gives 255; missing bytes are 0.
    EXPECT_EQ(ZelTest_take(ZelUuid_getString(read)), "[1,0,255,0,0,0,0,0,0,0,0,0,0,0,0,0]");
    // Input that is not an array gives an all-zero uuid.
    for (const char *json : {"null", "{}", "\"x\"", ""})
        EXPECT_EQ(ZelTest_take(ZelUuid_getSummary(readJson(ZelUuid_makeFromJson, json))),
                  "00000000-0000-0000-0000-000000000000")
            << json;

    ZelUuid a = ZelUuid_make(), b = ZelUuid_make();
    EXPECT_NE(memcmp(a.bytes, b.bytes, 16), 0);
    json_object *js = ZelUuid_getJson(a);
    ZelUuid back = ZelUuid_makeFromJson(js);
    json_object_put(js);
    EXPECT_EQ(memcmp(a.bytes, back.bytes, 16), 0);
}

// One pointer sample: at time t, at (x, 0), pressed or not, with what the update must answer.
struct Step
{
    // Seconds after the scenario's start at 100.
    double t;
    float x;
    bool pressed;
    // What ZelInteraction_update must return for this step.
    bool reported;
    ZelInteractionType type;
    // The click count expected after the step.
    int64_t clickCount;
};

TEST(Interaction, ClickAndDragStateMachine)
{
    const ZelInteractionType none = ZelInteractionType_None, move = ZelInteractionType_Move,
                             press = ZelInteractionType_Press, release = ZelInteractionType_Release,
                             click = ZelInteractionType_Click, dragStart = ZelInteractionType_DragStart,
                             drag = ZelInteractionType_Drag, dragFinish = ZelInteractionType_DragFinish;
    struct Scenario
    {
        const char *name;
        std::vector<Step> steps;
    } scenarios[] = {
        {"nothing changes", {{0, 0, false, false, none, 0}}},
        {"move while released", {{0, 0.5f, false, true, move, 0}}},
        {"click", {{0, 0, true, true, press, 1}, {0.1, 0, false, true, click, 1}}},
        {"hold", {{0, 0, true, true, press, 1}, {0.3, 0, false, true, release, 1}}},
        {"double click",
         {{0, 0, true, true, press, 1}, {0.1, 0, false, true, click, 1}, {0.3, 0, true, true, press, 2},
          {0.35, 0, false, true, click, 2}}},
        {"two single clicks",
         {{0, 0, true, true, press, 1}, {0.1, 0, false, true, click, 1}, {0.6, 0, true, true, press, 1},
          {0.65, 0, false, true, click, 1}}},
        {"a move between clicks restarts the count",
         {{0, 0, true, true, press, 1}, {0.05, 0, false, true, click, 1}, {0.1, 0.01f, false, true, move, 0},
          {0.15, 0.01f, true, true, press, 1}}},
        {"fast drag",
         {{0, 0, true, true, press, 1}, {0.05, 0.1f, true, true, dragStart, 0}, {0.06, 0.1f, true, true, drag, 0},
          {0.07, 0, true, true, drag, 0}, {0.08, 0, false, true, dragFinish, 0}}},
        {"slow drag", {{0, 0, true, true, press, 1}, {0.3, 0.01f, true, true, dragStart, 0}}},
        {"small quick move then click",
         {{0, 0, true, true, press, 1}, {0.1, 0.01f, true, true, move, 0}, {0.15, 0.01f, false, true, click, 0}}},
        {"held still after a small move starts a drag",
         {{0, 0, true, true, press, 1}, {0.1, 0.05f, true, true, move, 0}, {0.3, 0.05f, true, true, dragStart, 0}}},
        {"within the slow-drag distance never drags",
         {{0, 0, true, true, press, 1}, {0.1, 0.0005f, true, true, move, 0}, {0.5, 0.0005f, true, false, none, 0},
          {2, 0.0005f, false, true, release, 0}}},
        {"jitter within the tolerance is no move", {{0, 0.000004f, false, false, none, 0}}},
    };

    for (const Scenario &s : scenarios)
    {
        // Each scenario gets its own clock, starting at 100, and a fresh interaction, so no state
        // carries over between scenarios.
        FakeClock clock(100);
        ZelInteraction interaction = ZelInteraction_make();
        for (size_t i = 0; i < s.steps.size(); ++i)
        {
            const Step &step = s.steps[i];
            fakeNow = 100 + step.t;
            // After each step the return value, type, click count and pressed state are all
            // checked.
            bool reported = ZelInteraction_update(ZelPoint2d_make(step.x, 0), step.pressed, &interaction);
            EXPECT_EQ(reported, step.reported) << s.name << ", step " << i;
            EXPECT_EQ(interaction.type, step.type) << s.name << ", step " << i;
            EXPECT_EQ(interaction.clickCount, step.clickCount) << s.name << ", step " << i;
            EXPECT_EQ(interaction.isPressed, step.pressed) << s.name << ", step " << i;
        }
    }

    // A press records where and when; its release changes neither.
    FakeClock clock(50);
    ZelInteraction interaction = ZelInteraction_make();
    ZelInteraction_update(ZelPoint2d_make(0.25f, 0.5f), true, &interaction);
    fakeNow = 51;
    ZelInteraction_update(ZelPoint2d_make(0.25f, 0.5f), false, &interaction);
    // The press at 50 set the timestamp and origin, and the release at 51 changed neither.
    EXPECT_EQ(interaction.timestamp, 50);
    EXPECT_EQ(interaction.origin.x, 0.25f);
    EXPECT_EQ(interaction.origin.y, 0.5f);
}

TEST(Interaction, JsonAndEquality)
{
    ZelInteraction made = ZelInteraction_make();
    std::string json = ZelTest_take(ZelInteraction_getString(made));
    // Fields are written in this order, and a new interaction has type "none" and a timestamp of
    // -1.
    EXPECT_NE(json.find("\"position\":{\"x\":0.0,\"y\":0.0},\"isPressed\":false,\"type\":\"none\",\"origin\":{"
                        "\"x\":0.0,\"y\":0.0},\"timestamp\":-1.0,\"clickCount\":0}"),
              std::string::npos)
        << json;
    EXPECT_EQ(ZelTest_take(ZelInteraction_getSummary(made)),
              "<div>Type: None</div><div>Position: 0.00, 0.00</div><div>Is Pressed: No</div><div>Click Count: 0</div>");

    ZelInteraction value = made;
    value.position = ZelPoint2d_make(0.5f, -0.25f);
    value.isPressed = true;
    value.type = ZelInteractionType_DragStart;
    value.origin = ZelPoint2d_make(1, 2);
    value.timestamp = 12.5;
    value.clickCount = 3;
    json_object *js = ZelInteraction_getJson(value);
    ZelInteraction back = ZelInteraction_makeFromJson(js);
    json_object_put(js);
    // The round trip keeps the uuid as well as every field set above.
    EXPECT_EQ(memcmp(back.uuid.bytes, value.uuid.bytes, 16), 0);
    EXPECT_TRUE(ZelInteraction_areEqual(back, value));
    EXPECT_EQ(back.clickCount, 3);

    ZelInteraction other = readJson(ZelInteraction_makeFromJson, "{\"isPressed\":true}");
    // Missing fields take defaults, the uuid is a new one, and the timestamp is -1.
    EXPECT_NE(memcmp(other.uuid.bytes, made.uuid.bytes, 16), 0);
    EXPECT_TRUE(other.isPressed);
    EXPECT_EQ(other.timestamp, -1);

    // Equality ignores the uuid and the click count, and positions within the tolerance.
    ZelInteraction a = ZelInteraction_make(), b = ZelInteraction_make();
    b.clickCount = 4;
    // An x of 0.000005 is within the tolerance of 0.
    b.position.x = 0.000005f;
    EXPECT_TRUE(ZelInteraction_areEqual(a, b));
    b.timestamp = 3;
    // The timestamp does count.
    EXPECT_FALSE(ZelInteraction_areEqual(a, b));
}

TEST(Interaction, OrderStaysStrictWeakWithNaN)
{
    const float nan = std::nanf("");
    std::vector<ZelInteraction> values;
    // Five x values by three timestamps make 15 interactions, NaN and both zeros among them.
    for (float x : {1.f, nan, 2.f, -0.f, 0.f})
        for (double t : {0.0, std::nan(""), 1.0})
        {
            ZelInteraction i = ZelInteraction_make();
            i.position.x = x;
            i.timestamp = t;
            values.push_back(i);
        }

    auto less = ZelInteraction_isLessThan;
    auto equivalent = [&](const ZelInteraction &a, const ZelInteraction &b) { return !less(a, b) && !less(b, a); };
    // Every pair and triple is checked, 15^3 = 3375 triples: no value is less than itself, no two
    // are less than each other, and both "less" and "equivalent" chain.
    for (const ZelInteraction &a : values)
    {
        EXPECT_FALSE(less(a, a));
        for (const ZelInteraction &b : values)
        {
            EXPECT_FALSE(less(a, b) && less(b, a));
            for (const ZelInteraction &c : values)
            {
                if (less(a, b) && less(b, c))
                {
                    EXPECT_TRUE(less(a, c));
                }
                if (equivalent(a, b) && equivalent(b, c))
                {
                    EXPECT_TRUE(equivalent(a, c));
                }
            }
        }
    }

    ZelList_ZelInteraction list = ZelListCreateWithValueArray_ZelInteraction(values.data(), values.size());
    ZelListShuffle_ZelInteraction(list, 1);
    ZelListSort_ZelInteraction(list);
    for (uint64_t i = 2; i <= ZelListGetCount_ZelInteraction(list); ++i)
        EXPECT_FALSE(less(ZelListGetValue_ZelInteraction(list, i), ZelListGetValue_ZelInteraction(list, i - 1)))
            << "at " << i;
    // -0 and 0 compare equal as floats, so this only checks that a zero comes first.
    EXPECT_EQ(ZelListGetValue_ZelInteraction(list, 1).position.x, -0.f);
    // The NaN x values sort last: element 15 of 15 has one.
    EXPECT_TRUE(std::isnan(ZelListGetValue_ZelInteraction(list, 15).position.x));
    ZelList_ZelInteraction_release(list);
}

TEST(Interaction, ListDefaultFillerAndDuplicates)
{
    ZelInteraction first = ZelListGetValue_ZelInteraction(nullptr, 1);
    // Each read from a NULL list makes a new default, so the two uuids differ; the timestamp is
    // -1.
    ZelInteraction second = ZelListGetValue_ZelInteraction(nullptr, 1);
    EXPECT_NE(memcmp(first.uuid.bytes, second.uuid.bytes, 16), 0);
    EXPECT_EQ(first.timestamp, -1);

    ZelList_ZelInteraction list = ZelListCreate_ZelInteraction();
    ZelListSetValue_ZelInteraction(list, first, 2, true);
    ZelInteraction filler = ZelListGetValue_ZelInteraction(list, 1);
    // The filler made by growth is not that default: its timestamp is 0 and its uuid is zeroed.
    EXPECT_EQ(filler.timestamp, 0);
    EXPECT_EQ(memcmp(filler.uuid.bytes, ZelUuid{}.bytes, 16), 0);

    // The two differ only in uuid: the first is kept.
    ZelList_ZelInteraction pair = ZelListCreate_ZelInteraction();
    ZelListAppendValue_ZelInteraction(pair, first);
    ZelListAppendValue_ZelInteraction(pair, second);
    // Equality ignores the uuid, so second counts as a duplicate of first and is dropped.
    ZelList_ZelInteraction unique = ZelListRemoveDuplicates_ZelInteraction(pair);
    ASSERT_EQ(ZelListGetCount_ZelInteraction(unique), 1u);
    EXPECT_EQ(memcmp(ZelListGetValue_ZelInteraction(unique, 1).uuid.bytes, first.uuid.bytes, 16), 0);

    // About 100 bytes per item: five items show four and the ellipsis.
    ZelList_ZelInteraction five = ZelListCreateWithCount_ZelInteraction(5, ZelInteraction_make());
    std::string summary = ZelTest_take(ZelList_ZelInteraction_getSummary(five));
    size_t items = 0;
    for (size_t at = summary.find("<li>"); at != std::string::npos; at = summary.find("<li>", at + 1))
        ++items;
    // Four items plus the ellipsis make the 5 "<li>" tags.
    EXPECT_EQ(items, 5u);
    EXPECT_NE(summary.find("<li>\u2026</li>"), std::string::npos);

    for (ZelList_ZelInteraction l : {list, pair, unique, five})
        ZelList_ZelInteraction_release(l);
}
