// Screens: display names, the screen rules over a display source the test makes, the
// debounce of change notices, and the X server's own displays.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ZelTestSupport.h"
#include "library/ZelScreenCommon.h"
#include "library/ZelScreenXrandr.h"
#include "type/list/ZelList_ZelScreen.h"

// After every other header: Xlib's macros clash with them.
#include <X11/Xlib.h>

namespace {

/// A 128-byte EDID block: manufacturer (three letters), product code, serial, week, year and
/// an optional product-name descriptor.
std::vector<uint8_t> edid(const char *manufacturer, uint32_t serial, int week, int year, const char *productName)
{
    // Starts from 128 zero bytes, so every field the helper does not set, including the checksum,
    // stays zero.
    std::vector<uint8_t> e(128, 0);
    // The fixed eight-byte header that opens every EDID block.
    const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    memcpy(e.data(), header, 8);
    // Each letter minus 0x40 gives 1 for A through 26 for Z, packed five bits apiece with the
    // first letter highest. For "DEL": D=4, E=5, L=12 gives 4<<10 | 5<<5 | 12 = 0x10AC, stored
    // high byte first in bytes 8 and 9.
    uint16_t id = uint16_t((manufacturer[0] - 0x40) << 10 | (manufacturer[1] - 0x40) << 5 | (manufacturer[2] - 0x40));
    e[8] = uint8_t(id >> 8);
    e[9] = uint8_t(id);
    // Both product-code bytes are the same for every block built here; none of the expected names
    // shows them.
    e[10] = 0xB1;
    e[11] = 0xA0;
    // The serial goes in low byte first: 1234 puts 0xD2 in byte 12, 0x04 in byte 13 and zero in
    // the other two.
    for (int i = 0; i < 4; ++i)
        e[12 + i] = uint8_t(serial >> (8 * i));
    e[16] = uint8_t(week);
    // The year is stored as an offset from 1990, so 2019 becomes 29; week and year must each fit
    // in one byte.
    e[17] = uint8_t(year - 1990);
    // A range-limits descriptor first, then the name, as monitors usually order them.
    e[54 + 3] = 0xFD;
    if (productName)
    {
        // The name goes in the descriptor slot at byte 72, after the range-limits slot at 54. Its
        // text starts five bytes in and has room for 13 characters, padded with spaces.
        uint8_t *d = &e[72];
        d[3] = 0xFC;
        memset(d + 5, ' ', 13);
        size_t length = strlen(productName);
        memcpy(d + 5, productName, length);
        // A name of exactly 13 characters fills the field and gets no 0x0A terminator; the
        // "ABCDEFGHIJKLM" case checks that it is still read whole.
        if (length < 13)
            d[5 + length] = 0x0A;
    }
    return e;
}

// An empty block is passed as a null pointer with size 0, so the cases without EDID reach the
// vendor, model and serial fallback.
std::string name(const std::vector<uint8_t> &block, uint32_t vendor = 0, uint32_t model = 0, uint32_t serial = 0,
                 const char *transport = nullptr)
{
    return ZelTest_take(
        ZelScreen_nameDisplay(block.empty() ? nullptr : block.data(), block.size(), vendor, model, serial, transport));
}

// A realized 1024×768 screen at 72 dpi, matched by id. `left` lets the fake source place displays
// side by side.
ZelScreen display(int64_t id, const char *text, float left)
{
    ZelScreen s{};
    s.type = ZelScreenType_MatchId;
    s.id = id;
    s.name = ZelText_make(text);
    s.isRealized = true;
    s.topLeft = ZelPoint2d_make(left, 0);
    s.width = 1024;
    s.height = 768;
    s.dpiHorizontal = s.dpiVertical = 72;
    return s;
}

// Stands in for the platform's display listing. getList gives `count` displays with ids 1 to
// count, display i at x = (i−1)·1024, named "first" for id 1 and "second" otherwise. getActive and
// getPrimary always give display 1.
class FakeDisplays : public ZelScreenDisplaySource
{
public:
    int count = 1;
    bool listingFails = false;
    ZelScreen getActive() override { return display(1, "first", 0); }
    ZelScreen getPrimary() override { return display(1, "first", 0); }
    ZelList_ZelScreen getList() override
    {
        // A null list, not an empty one, is how this source reports a failed listing.
        if (listingFails)
            return nullptr;
        ZelList_ZelScreen list = ZelListCreate_ZelScreen();
        for (int i = 1; i <= count; ++i)
            ZelListAppendValue_ZelScreen(list, display(i, i == 1 ? "first" : "second", float(i - 1) * 1024));
        return list;
    }
};

// Each test installs the fake as the display source and puts back the one it replaced, so later
// tests see the real displays again.
class Screens : public testing::Test
{
protected:
    FakeDisplays fake;
    ZelScreenDisplaySource *previous = nullptr;
    void SetUp() override { previous = ZelScreen_setDisplaySource(&fake); }
    void TearDown() override { ZelScreen_setDisplaySource(previous); }
};

/// Frees what a maker gave, unretained.
void drop(ZelList_ZelScreen list)
{
    ZelList_ZelScreen_retain(list);
    ZelList_ZelScreen_release(list);
}
void drop(ZelScreen screen)
{
    ZelScreen_retain(screen);
    ZelScreen_release(screen);
}

// Written by the change trigger and read by the test while it polls, so they are atomics.
std::atomic<int> changes{0};
std::atomic<uint64_t> lastScreenCount{0};
std::atomic<int64_t> changedAt{0};
int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
// Records how many screens were reported and when, then counts the call.
void devicesChanged(ZelList_ZelScreen screens)
{
    lastScreenCount = ZelListGetCount_ZelScreen(screens);
    changedAt = nowMs();
    ++changes;
}

}  // namespace

TEST(ScreenNames, FromEdidOrNumbers)
{
    struct Case
    {
        std::string name;
        const char *expected;
    } cases[] = {
        {name(edid("DEL", 1234, 7, 2019, "DELL U2720Q")), "Dell Inc.: DELL U2720Q (1234, 2019-W07)"},
        {name(edid("DEL", 0, 52, 2021, "Projector")), "Dell Inc.: Projector (2021-W52)"},
        {name(edid("DEL", 9, 1, 2010, nullptr)), "Dell Inc. (9, 2010-W01)"},
        {name(edid("DEL", 0, 1, 2010, "ABCDEFGHIJKLM")), "Dell Inc.: ABCDEFGHIJKLM (2010-W01)"},
        // The connector tells apart only displays that say nothing of themselves.
        {name(edid("DEL", 0, 1, 2010, "X"), 0, 0, 0, "HDMI-1"), "Dell Inc.: X (2010-W01)"},
        {name({}, 0, 0, 0, "DUMMY1"), "Unknown display (vendor 0x0000, model 0x0000) (DUMMY1)"},
        {name({}, 0x10ac, 0xa0b1, 77, nullptr), "Unknown display (vendor 0x10ac, model 0xa0b1) (77)"},
        {name(std::vector<uint8_t>(128, 0xFF), 1, 2, 0, nullptr), "Unknown display (vendor 0x0001, model 0x0002)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.name, c.expected);
}

// With one display, the secondary is an unrealized match-by-name screen with -1 ids and no name.
TEST_F(Screens, OneDisplayHasNoSecondaryScreen)
{
    ZelList_ZelScreen list = ZelScreen_getList();
    EXPECT_EQ(ZelListGetCount_ZelScreen(list), 1u);
    drop(list);

    ZelScreen secondary = ZelScreen_getSecondary();
    EXPECT_FALSE(secondary.isRealized);
    EXPECT_EQ(secondary.type, ZelScreenType_MatchName);
    EXPECT_EQ(secondary.id, -1);
    EXPECT_EQ(secondary.glDisplayMask, -1);
    EXPECT_EQ(secondary.name, nullptr);

    // A second listed display becomes the secondary, with id 2.
    fake.count = 2;
    secondary = ZelScreen_getSecondary();
    EXPECT_TRUE(secondary.isRealized);
    EXPECT_EQ(secondary.id, 2);
    drop(secondary);

    // When the displays can't be listed: an empty list, and the primary for the secondary.
    fake.listingFails = true;
    list = ZelScreen_getList();
    EXPECT_EQ(ZelListGetCount_ZelScreen(list), 0u);
    drop(list);
    secondary = ZelScreen_getSecondary();
    EXPECT_EQ(secondary.id, 1);
    drop(secondary);
}

// Five notices 100 ms apart make one burst of about 400 ms. The single report must come 240 to 600
// ms after the last notice and carry the two-display list.
TEST_F(Screens, ABurstOfChangeNoticesIsReportedOnceAfterItEnds)
{
    ZelLogCapture log;
    changes = 0;
    // Adding a trigger calls it once at once.
    ZelScreen_addDevicesChangedTriggers(devicesChanged);
    EXPECT_EQ(changes.load(), 1);  // at once, with the screens as they are
    EXPECT_EQ(lastScreenCount.load(), 1u);
    changes = 0;

    ZelScreen_reconfiguration(1, ZelScreenChange_beginConfiguration, nullptr);  // ignored
    // The change is made before the notices, so the later report must show two screens.
    fake.count = 2;
    int64_t last = 0;
    for (int i = 0; i < 5; ++i)
    {
        if (i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        last = nowMs();
        ZelScreen_reconfiguration(2, ZelScreenChange_setMode | ZelScreenChange_moved, nullptr);
    }
    // No report may arrive while the burst is still going.
    EXPECT_EQ(changes.load(), 0);
    // Polls every 5 ms, for at most 2 s, until the first report.
    for (int waited = 0; waited < 2000 && changes.load() == 0; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The extra wait gives a second, wrong report time to show up before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(changes.load(), 1);
    EXPECT_EQ(lastScreenCount.load(), 2u);
    EXPECT_GE(changedAt.load() - last, 240);
    EXPECT_LE(changedAt.load() - last, 600);
    ZelScreen_removeDevicesChangedTriggers(devicesChanged);

    // Each notice about a listed display is logged with its changes.
    EXPECT_EQ(log.messages().size(), 5u);
    EXPECT_TRUE(log.contains("Display \"second\": moved, set mode"));

    // Removed triggers hear nothing more.
    ZelScreen_reconfiguration(2, ZelScreenChange_added, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ZelScreen_removeDevicesChangedTriggers(devicesChanged);  // waits for the report's turn on the set
    EXPECT_EQ(changes.load(), 1);
}

// A disuse with no matching use logs an error; a balanced pair logs nothing.
TEST(ScreenUse, UnbalancedDisuseIsLogged)
{
    ZelLogCapture log;
    ZelScreen_disuse();
    EXPECT_TRUE(log.contains("Error: Unbalanced ZelScreen_use() / _disuse() calls."));
    log.clear();
    ZelScreen_use();
    ZelScreen_disuse();
    EXPECT_TRUE(log.messages().empty());
}

namespace {

/// Why the X server's displays can't be read here: no server, or one without RandR (which
/// alone tells them); empty when they can.
std::string withoutXrandr()
{
    // A null name opens the display named by the DISPLAY environment variable. The connection is
    // closed again before returning.
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return "no X server";
    int opcode = 0, event = 0, error = 0;
    bool hasRandr = XQueryExtension(display, "RANDR", &opcode, &event, &error);
    XCloseDisplay(display);
    return hasRandr ? "" : "the X server has no RandR";
}

}  // namespace

// Expects a test server with exactly two displays, 1024×768 and 1920×1080, and skips when there is
// no server or no RandR. List indices start at 1 here.
TEST(XServerScreens, TheTwoScreensOfTheTestServer)
{
    if (std::string why = withoutXrandr(); !why.empty())
        GTEST_SKIP() << why;
    ZelList_ZelScreen list = ZelScreen_getList();
    ZelList_ZelScreen_retain(list);
    ASSERT_EQ(ZelListGetCount_ZelScreen(list), 2u);
    ZelScreen primary = ZelListGetValue_ZelScreen(list, 1);
    ZelScreen second = ZelListGetValue_ZelScreen(list, 2);
    EXPECT_TRUE(primary.isRealized);
    EXPECT_EQ(primary.type, ZelScreenType_MatchId);
    EXPECT_EQ(primary.width, 1024);
    EXPECT_EQ(primary.height, 768);
    EXPECT_EQ(second.width, 1920);
    EXPECT_EQ(second.height, 1080);
    EXPECT_FLOAT_EQ(second.topLeft.x, 1024);
    EXPECT_EQ(second.dpiHorizontal, 72);
    EXPECT_STREQ(second.name, "Unknown display (vendor 0x0000, model 0x0000) (DUMMY1)");

    // The secondary rule gives the second display, and its monitor for full screen.
    ZelScreen rule = ZelScreen_makeFromJson(nullptr);
    rule.type = ZelScreenType_Secondary;
    ZelScreenMonitor monitor;
    ASSERT_TRUE(ZelScreen_getNSScreen(rule, &monitor));
    EXPECT_STREQ(monitor.outputName, "DUMMY1");
    EXPECT_EQ(monitor.left, 1024);
    EXPECT_NEAR(monitor.refreshRate, 60, 0.5);
    drop(rule);

    // A screen made from the second display's id must compare equal to the listed one.
    ZelScreen byId = ZelScreen_makeFromCGDirectDisplay(second.id);
    EXPECT_TRUE(ZelScreen_areEqual(byId, second));
    drop(byId);
    ZelScreen active = ZelScreen_getActive();
    EXPECT_TRUE(active.isRealized);
    drop(active);
    ZelList_ZelScreen_release(list);

    // Watching for changes starts and stops.
    ZelScreen_use();
    ZelScreen_disuse();
}

// Lists the displays twice, through monitors and through outputs with their CRTCs. The two lists
// must match entry by entry, in the same order, and the first output must be primary.
TEST(XServerScreens, OlderServersListTheSameDisplaysFromOutputsAndTheCoreScreenIsTheWholeRoot)
{
    if (std::string why = withoutXrandr(); !why.empty())
        GTEST_SKIP() << why;
    std::vector<ZelXrandrDisplay> monitors, outputs;
    std::string reason;
    ASSERT_TRUE(ZelXrandr_getDisplays(&monitors, &reason)) << reason;
    ASSERT_TRUE(ZelXrandr_getDisplays(&outputs, &reason, ZelXrandrListing::outputsAndCrtcs)) << reason;
    ASSERT_EQ(outputs.size(), monitors.size());
    for (size_t i = 0; i < monitors.size(); ++i)
    {
        const ZelXrandrDisplay &m = monitors[i], &o = outputs[i];
        EXPECT_EQ(o.id, m.id) << i;
        EXPECT_EQ(o.outputName, m.outputName) << i;
        EXPECT_EQ(o.isPrimary, m.isPrimary) << i;
        EXPECT_EQ(o.left, m.left) << i;
        EXPECT_EQ(o.top, m.top) << i;
        EXPECT_EQ(o.width, m.width) << i;
        EXPECT_EQ(o.height, m.height) << i;
        EXPECT_EQ(o.modeWidth, m.modeWidth) << i;
        EXPECT_EQ(o.refreshRate, m.refreshRate) << i;
    }
    EXPECT_TRUE(outputs.front().isPrimary);

    // The core protocol's screen spans every display, at the standard resolution.
    ZelXrandrDisplay core;
    ASSERT_TRUE(ZelXrandr_getCoreScreen(&core));
    // The core screen must cover the union of all displays. With the test server's displays, the
    // right edge is the larger of 0+1024 and 1024+1920, which is 2944.
    int64_t right = 0, bottom = 0;
    for (const ZelXrandrDisplay &m : monitors)
    {
        right = std::max(right, m.left + m.width);
        bottom = std::max(bottom, m.top + m.height);
    }
    EXPECT_EQ(core.left, 0);
    EXPECT_EQ(core.top, 0);
    EXPECT_EQ(core.width, right);
    EXPECT_EQ(core.height, bottom);
    EXPECT_GT(core.millimetresWide, 0);
    // The screen built from the core area must report 72 dpi and the full width.
    ZelScreen screen = ZelXrandr_makeScreen(core, 0);
    EXPECT_EQ(screen.dpiHorizontal, 72);
    EXPECT_EQ(screen.width, right);
    drop(screen);
}
