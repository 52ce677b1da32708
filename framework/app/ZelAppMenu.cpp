/*
 * Keeps the main menu as a shared pointer to its top-level items and finds key equivalents by a
 * depth-first search through items and their submenus. Installing builds a fresh list headed by an
 * item titled with the application's name; callers keep the old pointer to reinstall it later with
 * ZelApp_setMenu.
 */
#include "framework/app/ZelAppMenu.h"

#include <cstdlib>

#include "framework/app/ZelApp.h"

namespace {

// Shift, control, option and command.
constexpr uint64_t comparedModifiers = 0x20000 | 0x40000 | 0x80000 | 0x100000;

ZelMenu &mainMenu()
{
    static ZelMenu *menu = new ZelMenu;  // never destroyed: windows may give menus back at exit
    return *menu;
}

const ZelMenuItem *findKeyEquivalent(const std::vector<ZelMenuItem> &items, uint16_t keyCode, uint64_t modifiers)
{
    for (const ZelMenuItem &item : items)
    {
        // An item with 0xFFFF has no key equivalent and never matches; the masked modifiers must
        // be equal, not merely contained.
        if (item.keyCode == keyCode && item.keyCode != 0xFFFF && item.keyEquivalentModifiers == modifiers)
            return &item;
        if (const ZelMenuItem *found = findKeyEquivalent(item.submenu, keyCode, modifiers))
            return found;
    }
    return nullptr;
}

}  // namespace

ZelMenu ZelApp_setMenuItems(std::vector<ZelMenuItem> items)
{
    auto menu = std::make_shared<std::vector<ZelMenuItem>>();
    ZelMenuItem application;
    char *name = ZelApp_getName();
    // The name's allocation is copied into the title and freed right after.
    application.title = name ? name : "";
    free(name);
    menu->push_back(std::move(application));
    for (ZelMenuItem &item : items)
        menu->push_back(std::move(item));
    ZelMenu previous = mainMenu();
    mainMenu() = menu;
    return previous;
}

void ZelApp_setMenu(ZelMenu menu)
{
    if (menu)
        mainMenu() = std::move(menu);
}

ZelMenu ZelApp_getMainMenu(void)
{
    return mainMenu();
}

ZelMenuItem *ZelMenu_itemWithTag(std::vector<ZelMenuItem> &items, int tag)
{
    for (ZelMenuItem &item : items)
        if (item.tag == tag)
            return &item;
    return nullptr;
}

bool ZelApp_performKeyEquivalent(uint16_t keyCode, uint64_t modifierFlags)
{
    // The copy keeps the items alive while the action runs even if the action installs another
    // menu; the action itself is also copied before it is called.
    ZelMenu menu = mainMenu();  // the action may install another menu
    if (!menu)
        return false;
    const ZelMenuItem *item = findKeyEquivalent(*menu, keyCode, modifierFlags & comparedModifiers);
    if (!item)
        return false;
    std::function<void()> action = item->action;
    if (action)
        action();
    return true;
}
