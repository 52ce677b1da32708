// The main menu model and its key equivalents.
#include <gtest/gtest.h>

#include "framework/app/ZelAppMenu.h"
#include "platform/events/ZelEventMonitor.h"

// Installs two top-level items through ZelApp_setMenuItems, then drives
// ZelApp_performKeyEquivalent with key code and modifier pairs and counts which item actions fire.
TEST(AppMenu, KeyEquivalentsNeedExactlyTheirModifiers)
{
    int toggled = 0, minimised = 0;
    ZelMenuItem toggle{"Enter Full Screen", 1001};
    toggle.keyCode = 0x03;
    toggle.keyEquivalentModifiers = ZelEventModifier_control;
    toggle.action = [&] { ++toggled; };
    ZelMenuItem view{"View", 1000};
    view.submenu.push_back(toggle);
    ZelMenuItem minimise{"Minimize"};
    minimise.keyCode = 0x2E;
    minimise.keyEquivalentModifiers = ZelEventModifier_control;
    minimise.action = [&] { ++minimised; };
    ZelMenuItem window{"Window"};
    window.submenu.push_back(minimise);

    // The returned menu is the one installed before, kept so that it can be put back at the end;
    // the check near the end allows it to be null.
    ZelMenu before = ZelApp_setMenuItems({view, window});
    ZelMenu installed = ZelApp_getMainMenu();
    ASSERT_EQ(installed->size(), 3u) << "the application's own menu comes first";
    ASSERT_NE(ZelMenu_itemWithTag(*installed, 1000), nullptr);
    EXPECT_EQ(ZelMenu_itemWithTag(*installed, 1001), nullptr) << "only the top-level items";

    struct Case
    {
        uint16_t keyCode;
        uint64_t flags;
        bool found;
    } cases[] = {
        {0x03, ZelEventModifier_control, true},
        {0x03, ZelEventModifier_control | ZelEventModifier_capsLock, true},  // caps lock is not compared
        {0x03, ZelEventModifier_control | ZelEventModifier_shift, false},
        {0x03, 0, false},
        {0x2E, ZelEventModifier_control, true},
        {0x0E, ZelEventModifier_control, false},
        {0xFFFF, 0, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZelApp_performKeyEquivalent(c.keyCode, c.flags), c.found) << c.keyCode << " " << c.flags;
    // The toggle's key matches only in the first two cases, because caps lock is ignored and shift
    // is not, so its action runs twice; the minimise key matches once.
    EXPECT_EQ(toggled, 2);
    EXPECT_EQ(minimised, 1);

    // Giving back no menu leaves the current one; giving back the earlier one installs it.
    ZelApp_setMenu(nullptr);
    EXPECT_EQ(ZelApp_getMainMenu(), installed);
    if (before)
    {
        ZelApp_setMenu(before);
        EXPECT_EQ(ZelApp_getMainMenu(), before);
    }
}
