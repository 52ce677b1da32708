// Window-property and screen node classes: descriptions built one property at a time, and a
// screen's values by rule, over a display source the test makes and over the test X server.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "NodeTestSupport.h"
#include "ZelTestSupport.h"
#include "library/ZelScreenCommon.h"
#include "library/ZelScreenXrandr.h"
#include "node/zel.screen/zel.screen.h"
#include "node/zel.window/zel.window.h"
#include "type/list/ZelList_ZelScreen.h"

namespace {

using ZelDescriptionSlot =
    ZelOutputSlot<ZelWindowDescription, ZelWindowDescription_retain, ZelWindowDescription_release>;

// Reads the property at a 1-based index from the description's property list.
ZelWindowProperty propertyAt(ZelWindowDescription description, uint64_t index)
{
    return ZelListGetValue_ZelWindowProperty(ZelWindowDescription_getWindowProperties(description), index);
}

// A screen from null JSON with only its type set, so the screen nodes resolve it by rule, such as
// primary or secondary.
ZelScreen ruleScreen(ZelScreenType type)
{
    ZelScreen screen = ZelScreen_makeFromJson(nullptr);
    screen.type = type;
    return screen;
}

}  // namespace

// Each window-property node takes a description, where null starts an empty one, and passes on a
// new description with one more property appended. Title, size, aspect ratio, level and fullscreen
// end up in that order, and earlier descriptions keep their counts.
TEST(WindowPropertyNodes, AChainAppendsInOrderAndLeavesItsInputAlone)
{
    ZelText title = ZelText_make("Parameter control");
    ZelText_retain(title);
    ZelScreen primary = ruleScreen(ZelScreenType_Primary);
    ZelScreen_retain(primary);

    ZelDescriptionSlot titled, sized, locked, levelled, placed;
    zel_window_title2__nodeEvent(nullptr, title, titled.slot());
    titled.settle();
    ASSERT_EQ(ZelListGetCount_ZelWindowProperty(titled.value), 1u);
    zel_window_size2__nodeEvent(titled.value, 800, 800, ZelCoordinateUnit_Points, sized.slot());
    sized.settle();
    zel_window_aspectRatio2__nodeEvent(sized.value, 1, 1, locked.slot());
    locked.settle();
    zel_window_level__nodeEvent(locked.value, 20, levelled.slot());
    levelled.settle();
    zel_window_fullscreen2__nodeEvent(levelled.value, false, primary, placed.slot());
    placed.settle();

    // Each node passed on a new description; the one it received is as it was.
    EXPECT_EQ(ZelListGetCount_ZelWindowProperty(titled.value), 1u);
    // Four properties: title, size, aspect ratio and level; fullscreen is only in the next
    // description.
    EXPECT_EQ(ZelListGetCount_ZelWindowProperty(levelled.value), 4u);
    ASSERT_EQ(ZelListGetCount_ZelWindowProperty(placed.value), 5u);
    std::vector<ZelWindowPropertyType> types;
    for (uint64_t i = 1; i <= 5; ++i)
        types.push_back(propertyAt(placed.value, i).type);
    EXPECT_EQ(types, (std::vector<ZelWindowPropertyType>{ZelWindowPropertyType_Title, ZelWindowPropertyType_Size,
                                                          ZelWindowPropertyType_AspectRatio,
                                                          ZelWindowPropertyType_Level,
                                                          ZelWindowPropertyType_FullScreen}));
    EXPECT_STREQ(propertyAt(placed.value, 1).title, "Parameter control");
    EXPECT_EQ(propertyAt(placed.value, 2).width, 800);
    EXPECT_EQ(propertyAt(placed.value, 2).unit, ZelCoordinateUnit_Points);
    EXPECT_EQ(propertyAt(placed.value, 3).aspectRatio, 1.0);
    // A level of 20 is not 0 or 10, so it becomes Floating.
    EXPECT_EQ(propertyAt(placed.value, 4).level, ZelWindowLevel_Floating);
    EXPECT_FALSE(propertyAt(placed.value, 5).fullScreen);
    EXPECT_EQ(propertyAt(placed.value, 5).screen.type, ZelScreenType_Primary);

    ZelText_release(title);
    ZelScreen_release(primary);
}

// Level numbers map as 0 to Background and 10 to Normal; every other number tried, including 5, -1
// and 20, gives Floating.
TEST(WindowPropertyNodes, ValuesOfEachKind)
{
    ZelDescriptionSlot out;
    struct Level
    {
        ZelInteger level;
        ZelWindowLevel expected;
    } levels[] = {{0, ZelWindowLevel_Background}, {10, ZelWindowLevel_Normal}, {5, ZelWindowLevel_Floating},
                  {-1, ZelWindowLevel_Floating}, {20, ZelWindowLevel_Floating}};
    for (const Level &l : levels)
    {
        zel_window_level__nodeEvent(nullptr, l.level, out.slot());
        out.settle();
        EXPECT_EQ(propertyAt(out.value, 1).level, l.expected) << l.level;
    }

    zel_window_size2__nodeEvent(nullptr, 640, 480, ZelCoordinateUnit_Pixels, out.slot());
    out.settle();
    EXPECT_EQ(propertyAt(out.value, 1).unit, 1u);
    EXPECT_EQ(propertyAt(out.value, 1).height, 480);

    zel_window_aspectRatio2__nodeEvent(nullptr, 16, 9, out.slot());
    out.settle();
    // The ratio is width over height: 16 by 9 gives 16.0 / 9.
    EXPECT_DOUBLE_EQ(propertyAt(out.value, 1).aspectRatio, 16.0 / 9);
    // A zero height makes an infinite ratio, which the window refuses when it applies it.
    zel_window_aspectRatio2__nodeEvent(nullptr, 4, 0, out.slot());
    out.settle();
    EXPECT_TRUE(std::isinf(propertyAt(out.value, 1).aspectRatio));
}

// A 0 by 0 ratio is refused with a logged error. The incoming properties still go out, in a new
// description that has the title and no ratio.
TEST(WindowPropertyNodes, NoRatioForZeroByZero)
{
    ZelText title = ZelText_make("Projector");
    ZelText_retain(title);
    ZelDescriptionSlot titled, out;
    zel_window_title2__nodeEvent(nullptr, title, titled.slot());
    titled.settle();

    ZelLogCapture log;
    zel_window_aspectRatio2__nodeEvent(titled.value, 0, 0, out.slot());
    out.settle();
    EXPECT_TRUE(log.contains("Error: Couldn't lock the window's aspect ratio to 0:0."));
    // What came in goes on, without the ratio.
    ASSERT_EQ(ZelListGetCount_ZelWindowProperty(out.value), 1u);
    EXPECT_EQ(propertyAt(out.value, 1).type, ZelWindowPropertyType_Title);
    EXPECT_NE(out.value, titled.value);
    ZelText_release(title);
}

namespace {

/// Displays the test describes: each a realized screen.
class FakeDisplays : public ZelScreenDisplaySource
{
public:
    // Installs itself as the screen display source and keeps the one it replaced; the destructor
    // puts that one back, so each test block below uses its own displays only while it is in
    // scope.
    explicit FakeDisplays(size_t count) : count(count) { previous = ZelScreen_setDisplaySource(this); }
    ~FakeDisplays() override { ZelScreen_setDisplaySource(previous); }

    // Builds a realized screen matched by id, with its top-left corner at x = left, y = 0 and 96
    // dpi both ways.
    static ZelScreen display(int64_t id, const char *name, float left, int64_t width, int64_t height)
    {
        ZelScreen s = ZelScreen_makeFromJson(nullptr);
        ZelScreen_release(s);  // the empty name goes
        s.type = ZelScreenType_MatchId;
        s.id = id;
        s.name = ZelText_make(name);
        s.isRealized = true;
        s.topLeft = ZelPoint2d{left, 0};
        s.width = width;
        s.height = height;
        s.dpiHorizontal = s.dpiVertical = 96;
        return s;
    }
    ZelScreen getActive() override { return getPrimary(); }
    // The primary display is 1024 by 768 at x = 0.
    ZelScreen getPrimary() override { return display(1, "Control monitor", 0, 1024, 768); }
    ZelList_ZelScreen getList() override
    {
        ZelList_ZelScreen list = ZelListCreate_ZelScreen();
        ZelListAppendValue_ZelScreen(list, getPrimary());
        if (count > 1)
            ZelListAppendValue_ZelScreen(list, display(2, "Projector", 1024, 1920, 1080));
        return list;
    }

private:
    size_t count;
    ZelScreenDisplaySource *previous;
};

struct ScreenValues
{
    ZelTextSlot name;
    // Fields start at -1 so a value the screen node did not write is visible.
    ZelPoint2d topLeft{-1, -1};
    ZelInteger width = -1, height = -1, dpiHorizontal = -1, dpiVertical = -1;

    void get(ZelScreen screen)
    {
        // Fills every output from the screen node; settle is called so name.value can be read.
        zel_screen_get__nodeEvent(screen, name.slot(), &topLeft, &width, &height, &dpiHorizontal, &dpiVertical);
        name.settle();
    }
};

}  // namespace

// The secondary rule picks the second display when there is one. With one display it gives an
// all-empty screen. A name rule that matches nothing gives back the screen's own fields.
TEST(ScreenNode, ValuesOfTheScreenTheRulePicks)
{
    ZelScreen secondary = ruleScreen(ZelScreenType_Secondary);
    ZelScreen_retain(secondary);
    {
        FakeDisplays two(2);
        ScreenValues values;
        values.get(secondary);
        EXPECT_STREQ(values.name.value, "Projector");
        EXPECT_FLOAT_EQ(values.topLeft.x, 1024);
        EXPECT_EQ(values.width, 1920);
        EXPECT_EQ(values.height, 1080);
        EXPECT_EQ(values.dpiHorizontal, 96);
    }
    {
        // One display: the secondary rule gives the empty placeholder, never the primary's values.
        FakeDisplays one(1);
        ScreenValues values;
        values.get(secondary);
        EXPECT_TRUE(ZelText_isEmpty(values.name.value));
        EXPECT_FLOAT_EQ(values.topLeft.x, 0);
        EXPECT_EQ(values.width, 0);
        EXPECT_EQ(values.height, 0);
        EXPECT_EQ(values.dpiHorizontal, 0);
        EXPECT_EQ(values.dpiVertical, 0);
    }
    {
        // A name that matches no display: the screen's own fields as given.
        FakeDisplays one(1);
        ZelScreen byName = ruleScreen(ZelScreenType_MatchName);
        // Released before the name is swapped and retained after, so the references the test gives
        // and takes go to the name the screen now holds.
        ZelScreen_release(byName);
        byName.name = ZelText_make("Nowhere");
        ZelScreen_retain(byName);
        // A width of 7 set on the screen itself, expected back unchanged because no display
        // matches.
        byName.width = 7;
        ScreenValues values;
        values.get(byName);
        EXPECT_STREQ(values.name.value, "Nowhere");
        EXPECT_EQ(values.width, 7);
        ZelScreen_release(byName);
    }
    ZelScreen_release(secondary);
}

TEST(ScreenNode, TheTestServersSecondaryScreen)
{
    // Skipped without DISPLAY, since the Xrandr source needs a running X server.
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "no X server";
    // Swaps in the Xrandr source; the EXPECTs below do not stop the test, so the restore at the
    // end is always reached.
    ZelScreenDisplaySource *previous = ZelScreen_setDisplaySource(&ZelXrandr_displaySource());
    ZelScreen secondary = ruleScreen(ZelScreenType_Secondary);
    ZelScreen_retain(secondary);
    ScreenValues values;
    values.get(secondary);
    EXPECT_STREQ(values.name.value, "Unknown display (vendor 0x0000, model 0x0000) (DUMMY1)");
    // The test server's secondary output lies right of a display 1024 wide, at 1920 by 1080.
    EXPECT_FLOAT_EQ(values.topLeft.x, 1024);
    EXPECT_FLOAT_EQ(values.topLeft.y, 0);
    EXPECT_EQ(values.width, 1920);
    EXPECT_EQ(values.height, 1080);
    ZelScreen_release(secondary);
    ZelScreen_setDisplaySource(previous);
}
