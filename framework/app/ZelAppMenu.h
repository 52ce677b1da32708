#pragma once
// Menus. There is no global menu bar here: the main menu is a model that the window with
// the focus installs, whose items other code reads and retitles, and whose key equivalents
// that window hands its key-downs to (ZelApp_performKeyEquivalent).
//
// Everything here runs on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct ZelMenuItem
{
    std::string title;
    int tag = 0;
    /// The key equivalent: the system's virtual key code (0xFFFF for none), its text for
    /// display, and the modifier flags (ZelEventModifier_*) that must be held, exactly.
    uint16_t keyCode = 0xFFFF;
    std::string keyEquivalent;
    uint64_t keyEquivalentModifiers = 0;
    std::function<void()> action;
    std::vector<ZelMenuItem> submenu;
};

/// A main menu: its top-level items, each with its submenu.
typedef std::shared_ptr<std::vector<ZelMenuItem>> ZelMenu;

/// Installs a main menu made of the application's own menu (titled with its name) followed
/// by `items`, and returns the main menu that was installed before (NULL for none).
ZelMenu ZelApp_setMenuItems(std::vector<ZelMenuItem> items);

/// Installs `menu` (one that ZelApp_setMenuItems returned) as the main menu again; NULL
/// leaves the current main menu unchanged.
void ZelApp_setMenu(ZelMenu menu);

/// The main menu installed now (NULL for none).
ZelMenu ZelApp_getMainMenu(void);

/// The first item with the tag among `items` (not their submenus), or NULL.
ZelMenuItem *ZelMenu_itemWithTag(std::vector<ZelMenuItem> &items, int tag);

/// Runs the action of the first item of the main menu (searching the submenus in order)
/// whose key equivalent is this key with exactly these modifiers (shift, control, option
/// and command are compared; caps lock and the function key are not). Answers whether one
/// was found.
bool ZelApp_performKeyEquivalent(uint16_t keyCode, uint64_t modifierFlags);
