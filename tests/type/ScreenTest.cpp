/*
 * Tests ZelScreen's JSON reading and writing, summary text, equality and ordering, realization
 * against a display source, and the screen list type. The ScreenRealize fixture installs
 * FakeDisplays in SetUp and restores the earlier source in TearDown. FakeDisplays answers active,
 * primary and listed displays from a vector the tests edit, and counts its listings so a test can
 * tell whether realize consulted it. readScreen builds unrealized screens from JSON text and
 * display builds realized ones; each test releases what it makes, and ZelHeap reference counts
 * check who owns each screen name.
 */
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <string>
#include <vector>

#include "ZelTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "type/ZelScreen.h"
#include "type/list/ZelList_ZelScreen.h"

namespace {

// Parses with json-c and hands the object to ZelScreen_makeFromJson, then puts the object, so the
// returned screen must not depend on the parse tree. An empty string skips parsing and passes
// null, which is how the JsonForms case "" reaches the null path.
ZelScreen readScreen(const char *jsonText)
{
    json_object *js = *jsonText ? json_tokener_parse(jsonText) : nullptr;
    ZelScreen screen = ZelScreen_makeFromJson(js);
    // json-c's put ignores null, so the empty-text case needs no separate branch.
    json_object_put(js);
    return screen;
}

/// A realized screen as the display layer makes it, with a new unretained name.
ZelScreen display(int64_t id, const char *name, float left = 0, int64_t width = 1024, int64_t dpi = 72)
{
    ZelScreen s{};
    s.type = ZelScreenType_MatchId;
    s.id = id;
    // The mask is the id plus 100, e.g. 42 gives 142. Writing a realized screen emits only the id,
    // and areEqual ignores the mask.
    s.glDisplayMask = id + 100;
    s.name = ZelText_make(name);
    s.isRealized = true;
    // getList passes id × 1024 here, so listed displays sit side by side; id 5 starts at x 5120.
    s.topLeft = ZelPoint2d_make(left, 0);
    s.width = width;
    // The fixed height and the single dpi value show up in summaries, e.g. "2560 x 768 points" and
    // "144 x 144 DPI".
    s.height = 768;
    s.dpiHorizontal = s.dpiVertical = dpi;
    return s;
}

/// Displays that tests choose, installed for the fixture's lifetime. Every answer is fresh,
/// as the display layer's are.
class FakeDisplays : public ZelScreenDisplaySource
{
public:
    // One entry the fake turns into a freshly realized screen on every call.
    struct Display
    {
        int64_t id;
        const char *name;
    };
    // Order matters: entry 0 answers both active and primary, and getList keeps this order, so
    // "secondary" finds the second entry.
    std::vector<Display> displays;
    // When set, getList returns a null list, as a display layer that cannot enumerate would.
    bool listingFails = false;
    // Counts only successful listings; a failing call returns before the increment.
    int listsMade = 0;

    // Both use the first entry at left 0; .at throws std::out_of_range if a test empties the
    // vector.
    ZelScreen getActive() override { return display(displays.at(0).id, displays.at(0).name); }
    ZelScreen getPrimary() override { return display(displays.at(0).id, displays.at(0).name); }
    // Builds a new list on every call with new names, so nothing survives between calls. Releasing
    // the list is left to the realize code that asked for it.
    ZelList_ZelScreen getList() override
    {
        if (listingFails)
            return nullptr;
        ++listsMade;
        ZelList_ZelScreen list = ZelListCreate_ZelScreen();
        for (const Display &d : displays)
            ZelListAppendValue_ZelScreen(list, display(d.id, d.name, float(d.id) * 1024));
        return list;
    }
};

// Restoring the earlier source in TearDown keeps a test that installs null, as
// RealizedScreensRoundTripAndFallbacks does, from affecting later tests.
class ScreenRealize : public testing::Test
{
protected:
    FakeDisplays fake;
    ZelScreenDisplaySource *previous = nullptr;
    void SetUp() override
    {
        // "DELL" occurs in two names, so a match-name search shows that the first display in list
        // order wins: 724861, not 5.
        fake.displays = {{69733382, "Color LCD"}, {724861, "DELL U2720Q"}, {5, "Projector DELL"}};
        previous = ZelScreen_setDisplaySource(&fake);
    }
    void TearDown() override { ZelScreen_setDisplaySource(previous); }
};

}  // namespace

// Each case reads JSON and checks the type, id and name it yields and the JSON it writes back.
// Reading never sets the mask or realizes. A missing, null or unrecognised type, including
// "Primary" with a capital, reads as active. A non-string name reads as a null name and is written
// as null, while a missing name reads as empty text. A primary screen keeps the id and name it was
// given but writes only its type.
TEST(Screen, JsonForms)
{
    struct Case
    {
        const char *json;
        ZelScreenType type;
        int64_t id;
        const char *name;  // NULL: no text
        const char *written;
    } cases[] = {
        {"{}", ZelScreenType_Active, -1, "", "{\"type\":\"active\"}"},
        {"", ZelScreenType_Active, -1, "", "{\"type\":\"active\"}"},
        {"{\"type\":\"Primary\"}", ZelScreenType_Active, -1, "", "{\"type\":\"active\"}"},
        {"{\"type\":null}", ZelScreenType_Active, -1, "", "{\"type\":\"active\"}"},
        {"{\"type\":\"secondary\"}", ZelScreenType_Secondary, -1, "", "{\"type\":\"secondary\"}"},
        {"{\"type\":\"match-id\",\"id\":5}", ZelScreenType_MatchId, 5, "", "{\"type\":\"match-id\",\"id\":5}"},
        {"{\"type\":\"match-name\"}", ZelScreenType_MatchName, -1, "", "{\"type\":\"match-name\",\"name\":\"\"}"},
        {"{\"type\":\"match-name\",\"name\":3}", ZelScreenType_MatchName, -1, nullptr,
         "{\"type\":\"match-name\",\"name\":null}"},
        {"{\"type\":\"primary\",\"id\":7,\"name\":\"X\"}", ZelScreenType_Primary, 7, "X", "{\"type\":\"primary\"}"},
    };
    for (const Case &c : cases)
    {
        ZelScreen s = readScreen(c.json);
        EXPECT_EQ(s.type, c.type) << c.json;
        EXPECT_EQ(s.id, c.id) << c.json;
        EXPECT_EQ(s.glDisplayMask, -1) << c.json;
        EXPECT_FALSE(s.isRealized) << c.json;
        // Expected text is compared by content; a null expectation demands a null pointer, not an
        // empty string.
        if (c.name)
            EXPECT_STREQ(s.name, c.name) << c.json;
        else
            EXPECT_EQ(s.name, nullptr) << c.json;
        // The written JSON is compared as a std::string with the expected text.
        EXPECT_EQ(ZelTest_take(ZelScreen_getString(s)), c.written) << c.json;
        ZelScreen_release(s);
    }

    // A realized screen writes only type and id, dropping its name, geometry and dpi.
    ZelScreen realized = display(42, "Built-in");
    EXPECT_EQ(ZelTest_take(ZelScreen_getString(realized)), "{\"type\":\"match-id\",\"id\":42}");
    ZelScreen_release(realized);
}

// Unrealized screens are summarised by their type alone; a realized one gives three div lines with
// name, size in points and dpi.
TEST(Screen, Summaries)
{
    struct Case
    {
        const char *json;
        const char *summary;
    } cases[] = {
        {"{}", "The screen with the active window."},
        {"{\"type\":\"primary\"}", "The primary screen (with the menu bar)."},
        {"{\"type\":\"secondary\"}", "A secondary screen."},
        {"{\"type\":\"match-id\",\"id\":12}", "Screen #12"},
        {"{\"type\":\"match-name\",\"name\":\"DELL\"}", "The first screen whose name contains \"DELL\""},
    };
    for (const Case &c : cases)
    {
        ZelScreen s = readScreen(c.json);
        EXPECT_EQ(ZelTest_take(ZelScreen_getSummary(s)), c.summary);
        ZelScreen_release(s);
    }
    // A zeroed screen with type 9, outside the named enum values, falls to the "Unknown" summary.
    ZelScreen unknown{};
    unknown.type = ZelScreenType(9);
    EXPECT_EQ(ZelTest_take(ZelScreen_getSummary(unknown)), "Unknown");

    ZelScreen realized = display(1, "DELL U2720Q", 0, 2560, 144);
    EXPECT_EQ(ZelTest_take(ZelScreen_getSummary(realized)),
              "<div>Screen \"DELL U2720Q\"</div>\n<div>2560 x 768 points</div>\n<div>144 x 144 DPI</div>");
    ZelScreen_release(realized);
}

// areEqual ignores type and glDisplayMask but compares dpi and isRealized, and tolerates a tiny
// float difference in topLeft. isLessThan puts id -2 before id 3 and treats the equal screens a
// and b as neither less than the other.
TEST(Screen, EqualityAndOrder)
{
    ZelScreen a = display(3, "A"), b = display(3, "A");
    b.type = ZelScreenType_Primary;
    b.glDisplayMask = 99;
    EXPECT_TRUE(ZelScreen_areEqual(a, b));
    b.dpiVertical = 144;
    EXPECT_FALSE(ZelScreen_areEqual(a, b));
    b.dpiVertical = a.dpiVertical;
    // Moves x from 0 to 1e-6; the screens still compare equal.
    b.topLeft.x += 0.000001f;
    EXPECT_TRUE(ZelScreen_areEqual(a, b));
    b.isRealized = false;
    EXPECT_FALSE(ZelScreen_areEqual(a, b));

    ZelScreen c = display(-2, "Z");
    EXPECT_TRUE(ZelScreen_isLessThan(c, a));
    EXPECT_FALSE(ZelScreen_isLessThan(a, b));
    EXPECT_FALSE(ZelScreen_isLessThan(b, a));
    for (ZelScreen s : {a, b, c})
        ZelScreen_release(s);
}

// Each case realizes into out, preset to id 1234. On success out must be realized, of type
// MatchId, with the found id; on failure it must be untouched. match-name is a case-sensitive
// substring test, so "dell" and "LCD " (trailing blank) fail, while a missing or null name matches
// the first display. match-id with no id (read as -1) or an absent id finds nothing.
TEST_F(ScreenRealize, Rules)
{
    struct Case
    {
        const char *json;
        bool realizes;
        int64_t id;  // of the display found
    } cases[] = {
        {"{\"type\":\"active\"}", true, 69733382},
        {"{\"type\":\"primary\"}", true, 69733382},
        {"{\"type\":\"secondary\"}", true, 724861},
        {"{\"type\":\"match-id\",\"id\":5}", true, 5},
        {"{\"type\":\"match-id\",\"id\":6}", false, 0},
        {"{\"type\":\"match-id\"}", false, 0},
        {"{\"type\":\"match-name\",\"name\":\"DELL\"}", true, 724861},
        {"{\"type\":\"match-name\",\"name\":\"Projector\"}", true, 5},
        {"{\"type\":\"match-name\",\"name\":\"dell\"}", false, 0},
        {"{\"type\":\"match-name\",\"name\":\"LCD \"}", false, 0},
        {"{\"type\":\"match-name\"}", true, 69733382},
        {"{\"type\":\"match-name\",\"name\":null}", true, 69733382},
    };
    for (const Case &c : cases)
    {
        ZelScreen sought = readScreen(c.json);
        ZelScreen out{};
        // The sentinel shows whether a failed realize wrote into out.
        out.id = 1234;
        bool realized = ZelScreen_realize(sought, &out);
        EXPECT_EQ(realized, c.realizes) << c.json;
        if (realized)
        {
            EXPECT_TRUE(out.isRealized) << c.json;
            EXPECT_EQ(out.id, c.id) << c.json;
            EXPECT_EQ(out.type, ZelScreenType_MatchId) << c.json;
            // The display list is gone: the name must be the screen's own.
            EXPECT_EQ(ZelHeap_getReferenceCount(out.name), 0) << c.json;
            ZelScreen_release(out);
        }
        else
            EXPECT_EQ(out.id, 1234) << c.json;  // left alone
        ZelScreen_release(sought);
    }
}

// Four behaviours in order. A realized screen's JSON finds the same display again, and realizing
// an already realized screen makes no listing. With one display, "secondary" succeeds but yields
// an unrealized match-name screen. When listing fails, "secondary" falls back to primary and
// match-id fails. With no source at all, unrealized screens cannot be realized.
TEST_F(ScreenRealize, RealizedScreensRoundTripAndFallbacks)
{
    // A realized screen's JSON finds the same display again.
    ZelScreen byProjectorId = readScreen("{\"type\":\"match-id\",\"id\":5}");
    ZelScreen projector{};
    ASSERT_TRUE(ZelScreen_realize(byProjectorId, &projector));
    ZelScreen_release(byProjectorId);
    // The taken string lives until the end of this full expression, so c_str stays valid for the
    // whole readScreen call.
    ZelScreen again = readScreen(ZelTest_take(ZelScreen_getString(projector)).c_str());
    ZelScreen found{};
    ASSERT_TRUE(ZelScreen_realize(again, &found));
    EXPECT_TRUE(ZelScreen_areEqual(found, projector));
    // Different pointers: each realization makes its own name text rather than sharing one.
    EXPECT_NE(found.name, projector.name);

    // Realizing a realized screen asks no display and copies the name.
    int lists = fake.listsMade;
    ZelScreen copy{};
    ASSERT_TRUE(ZelScreen_realize(projector, &copy));
    EXPECT_EQ(fake.listsMade, lists);
    EXPECT_TRUE(ZelScreen_areEqual(copy, projector));
    EXPECT_NE(copy.name, projector.name);
    for (ZelScreen s : {projector, again, found, copy})
        ZelScreen_release(s);

    // One display: secondary answers true with a screen that is not realized.
    fake.displays.resize(1);
    ZelScreen secondary = readScreen("{\"type\":\"secondary\"}");
    // Reused below; after the single-display case its name is null, so the next realize overwrites
    // nothing that needs releasing.
    ZelScreen out{};
    EXPECT_TRUE(ZelScreen_realize(secondary, &out));
    EXPECT_FALSE(out.isRealized);
    EXPECT_EQ(out.type, ZelScreenType_MatchName);
    EXPECT_EQ(out.id, -1);
    EXPECT_EQ(out.glDisplayMask, -1);
    EXPECT_EQ(out.name, nullptr);

    // When the displays can't be listed, secondary falls back to the primary screen and
    // by-id screens don't realize.
    fake.listingFails = true;
    EXPECT_TRUE(ZelScreen_realize(secondary, &out));
    EXPECT_TRUE(out.isRealized);
    EXPECT_EQ(out.id, 69733382);
    ZelScreen_release(out);
    ZelScreen byId = readScreen("{\"type\":\"match-id\",\"id\":69733382}");
    // This id is the primary display's, yet match-id still fails: it needs the list, which now
    // fails.
    EXPECT_FALSE(ZelScreen_realize(byId, &out));
    ZelScreen_release(byId);

    // Without a display source only realized screens realize.
    ZelScreen_setDisplaySource(nullptr);
    EXPECT_FALSE(ZelScreen_realize(secondary, &out));
    ZelScreen_release(secondary);
}

// Appending retains each name, sorting orders by id, and the list writes as a JSON array of its
// screens. Derived lists add their own references. A null list compares unequal to, and less than,
// an empty one. Growth leaves zeroed filler records, and a null list reads as the default screen.
TEST(ScreenList, OrderCountsAndJson)
{
    ZelList_ZelScreen list = ZelListCreate_ZelScreen();
    // The test holds the list's only reference from here to the release at the end.
    ZelList_ZelScreen_retain(list);
    std::vector<ZelText> names;
    for (int64_t id : {3, 1, 2})
    {
        ZelScreen s = display(id, "Display");
        names.push_back(s.name);
        ZelListAppendValue_ZelScreen(list, s);
    }
    // Count 1: the test never retained these names, so the only reference is the one the list took
    // on append.
    for (ZelText name : names)
        EXPECT_EQ(ZelHeap_getReferenceCount(name), 1);

    ZelListSort_ZelScreen(list);
    std::vector<int64_t> ids;
    // List indices run from 1 to the count inclusive.
    for (uint64_t i = 1; i <= ZelListGetCount_ZelScreen(list); ++i)
        ids.push_back(ZelListGetValue_ZelScreen(list, i).id);
    EXPECT_EQ(ids, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(ZelTest_take(ZelList_ZelScreen_getString(list)),
              "[{\"type\":\"match-id\",\"id\":1},{\"type\":\"match-id\",\"id\":2},{\"type\":\"match-id\",\"id\":3}]");

    // Every list made from it holds its own reference on each name.
    ZelList_ZelScreen copy = ZelListCopy_ZelScreen(list);
    // Starts at the second element and asks past the third. The counts below show the subset holds
    // id 3 but not id 1.
    ZelList_ZelScreen subset = ZelListSubset_ZelScreen(list, 2, 5);
    // All ids differ, so the de-duplicated list holds all three screens.
    ZelList_ZelScreen unique = ZelListRemoveDuplicates_ZelScreen(list);
    EXPECT_EQ(ZelHeap_getReferenceCount(names[0]), 4);  // id 3: list, copy, subset, unique
    EXPECT_EQ(ZelHeap_getReferenceCount(names[1]), 3);  // id 1: list, copy, unique
    EXPECT_TRUE(ZelList_ZelScreen_areEqual(list, copy));
    ZelList_ZelScreen empty = ZelListCreate_ZelScreen();
    EXPECT_FALSE(ZelList_ZelScreen_areEqual(nullptr, empty));
    EXPECT_TRUE(ZelList_ZelScreen_isLessThan(nullptr, empty));
    ZelList_ZelScreen_release(empty);
    ZelList_ZelScreen_release(copy);
    ZelList_ZelScreen_release(subset);
    ZelList_ZelScreen_release(unique);
    // Releasing the four derived lists returns every name to the original list's single reference.
    for (ZelText name : names)
        EXPECT_EQ(ZelHeap_getReferenceCount(name), 1);

    // Growth's filler records hold nothing; their removal is safe.
    ZelListSetValue_ZelScreen(list, display(9, "Nine"), 6, true);
    // Filler is a zeroed record (id 0, null name), unlike the default screen returned for a null
    // list further down (id -1, empty name).
    ZelScreen filler = ZelListGetValue_ZelScreen(list, 4);
    EXPECT_EQ(filler.name, nullptr);
    EXPECT_EQ(filler.type, ZelScreenType_Active);
    EXPECT_EQ(filler.id, 0);
    // Removing a filler must free no heap object, so the live count stays the same.
    uint64_t live = ZelHeap_getLiveCount();
    ZelListRemoveValue_ZelScreen(list, 4);
    EXPECT_EQ(ZelHeap_getLiveCount(), live);
    // After sorting the first element is id 1; removing it frees its name, the one object lost.
    ZelListRemoveFirstValue_ZelScreen(list);  // id 1: its name goes
    EXPECT_EQ(ZelHeap_getLiveCount(), live - 1);
    ZelList_ZelScreen_release(list);

    // A null list yields the default screen, whose empty name is a heap text and so needs a
    // release.
    ZelScreen unset = ZelListGetValue_ZelScreen(nullptr, 1);
    EXPECT_EQ(unset.type, ZelScreenType_Active);
    EXPECT_EQ(unset.id, -1);
    EXPECT_STREQ(unset.name, "");
    ZelScreen_release(unset);
}
