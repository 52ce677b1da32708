/*
 * Gives the characters a key types under the current XKB layout, taking dead keys into account.
 * All shared state sits in one never-freed Layouts record, and every call holds its mutex. Each
 * call first resolves the layout names, either the server's or the ones set by
 * ZelKeyboardLayout_choose. It compiles a keymap for those names, or reuses the cached one when
 * the names are unchanged. It then builds a fresh xkb_state from the event's modifier flags and
 * the group. A compose state rebuilt from the caller's pending dead keys decides between composed
 * text, nothing, or the key's own characters.
 */
#include "platform/events/ZelKeyboardLayout.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/events/ZelEventMonitor.h"
#include "platform/events/ZelKeyCodeTable.h"
#include "platform/events/ZelX11Connection.h"

namespace {

/// The XKB names of a layout, as the server publishes them in _XKB_RULES_NAMES.
struct LayoutNames
{
    // The newline-joined key is the cache identity of a compiled keymap. For example, layout "de"
    // with variant "nodeadkeys" yields a key that differs from layout "de" with no variant.
    std::string rules, model, layout, variant, options;
    std::string key() const { return rules + '\n' + model + '\n' + layout + '\n' + variant + '\n' + options; }
};

// Every field is guarded by `lock`. The context, keymap and compose table persist across calls.
struct Layouts
{
    std::mutex lock;
    xkb_context *context = nullptr;
    std::string keymapKey;
    xkb_keymap *keymap = nullptr;
    // Set on the first attempt even if loading fails, so a missing compose table is not searched
    // for again on every key.
    bool composeTried = false;
    xkb_compose_table *compose = nullptr;

    // Written only by ZelKeyboardLayout_choose. `chosen` matters only while `useServer` is false
    // and `chosenNone` is false.
    bool useServer = true;
    bool chosenNone = false;
    LayoutNames chosen;
};

// Never destroyed, like the connection it reads from.
Layouts &layouts()
{
    // Allocated once and never deleted, so it stays valid for callers running during exit.
    static Layouts *l = new Layouts;
    return *l;
}

/// The server's layout names and active group; false without a server or without names.
bool readServerLayout(LayoutNames *names, uint32_t *group)
{
    // Stays false when ZelX11Connection_perform does not run the work, which happens when there is
    // no server.
    bool found = false;
    ZelX11Connection_perform([&](Display *display) {
        // With only-if-exists set, a server that never created the atom has no names to read.
        Atom property = XInternAtom(display, "_XKB_RULES_NAMES", True);
        if (property == None)
            return;
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1024, False, XA_STRING, &type,
                               &format, &count, &after, &data) != Success ||
            !data)
            return;
        // Five NUL-separated texts: rules, model, layout, variant, options.
        std::string *fields[] = {&names->rules, &names->model, &names->layout, &names->variant, &names->options};
        // Fields are split at NULs, and each length is bounded by the bytes left. For
        // "evdev\0pc105\0us\0\0" (16 bytes), `at` runs 0, 6, 12, 15 and 16. The loop stops before
        // options, leaving options empty.
        size_t at = 0;
        for (std::string *field : fields)
        {
            if (at >= count)
                break;
            const char *text = reinterpret_cast<const char *>(data) + at;
            size_t length = strnlen(text, count - at);
            field->assign(text, length);
            at += length + 1;
        }
        XFree(data);
        XkbStateRec state{};
        *group = XkbGetState(display, XkbUseCoreKbd, &state) == Success ? state.group : 0;
        // Names without a layout count as no layout at all.
        found = !names->layout.empty();
    });
    return found;
}

/// The compiled layout now in use (under the lock); NULL when there is none.
xkb_keymap *currentKeymap(Layouts &l, uint32_t *group)
{
    LayoutNames names;
    *group = 0;
    if (l.useServer)
    {
        if (!readServerLayout(&names, group))
            return nullptr;
    }
    else if (l.chosenNone)
        return nullptr;
    else
        names = l.chosen;

    // Names are re-read on every call, so a layout change on the server leads to a recompile on
    // the next key.
    if (l.keymap && l.keymapKey == names.key())
        return l.keymap;
    if (!l.context)
        l.context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (!l.context)
        return nullptr;
    xkb_rule_names rmlvo{};
    // An empty field becomes NULL, which lets xkbcommon choose its own default for it.
    auto orNull = [](const std::string &s) { return s.empty() ? nullptr : s.c_str(); };
    rmlvo.rules = orNull(names.rules);
    rmlvo.model = orNull(names.model);
    rmlvo.layout = orNull(names.layout);
    rmlvo.variant = orNull(names.variant);
    rmlvo.options = orNull(names.options);
    // The old keymap is released only after the new one compiles. On failure the cache is left as
    // it was, and the call answers NULL.
    xkb_keymap *keymap = xkb_keymap_new_from_names(l.context, &rmlvo, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return nullptr;
    xkb_keymap_unref(l.keymap);
    l.keymap = keymap;
    l.keymapKey = names.key();
    return keymap;
}

// Loaded lazily and at most once. It needs the context created by currentKeymap. The locale comes
// from the first non-empty of LC_ALL, LC_CTYPE and LANG, falling back to "C". If the locale's
// table doesn't load, the "C" table is tried instead.
xkb_compose_table *composeTable(Layouts &l)
{
    if (!l.composeTried && l.context)
    {
        l.composeTried = true;
        const char *locale = nullptr;
        for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"})
            if (!locale || !*locale)
                locale = getenv(name);
        if (!locale || !*locale)
            locale = "C";
        l.compose = xkb_compose_table_new_from_locale(l.context, locale, XKB_COMPOSE_COMPILE_NO_FLAGS);
        if (!l.compose)
            l.compose = xkb_compose_table_new_from_locale(l.context, "C", XKB_COMPOSE_COMPILE_NO_FLAGS);
    }
    return l.compose;
}

bool isDeadKey(xkb_keysym_t sym)
{
    return sym >= XKB_KEY_dead_grave && sym <= 0xfe93;
}

/// The modifier mask of the event's flags in this keymap. Option stands for both Alt and the
/// third level (AltGr), so it types the alternative characters that it types on the system
/// whose key codes we use; num lock is always on, as the keypad there always types digits.
xkb_mod_mask_t modifierMask(xkb_keymap *keymap, uint64_t flags)
{
    // Num lock is always set when the keymap has it. Option sets both Alt and Mod5. Any modifier
    // the keymap lacks is skipped. For example, if Shift, Alt, Num and Mod5 had indices 0, 3, 4
    // and 7, shift|option would give the mask 0x99.
    struct
    {
        uint64_t flag;
        const char *modifier;
    } const table[] = {
        {ZelEventModifier_shift, XKB_MOD_NAME_SHIFT}, {ZelEventModifier_capsLock, XKB_MOD_NAME_CAPS},
        {ZelEventModifier_control, XKB_MOD_NAME_CTRL}, {ZelEventModifier_option, XKB_MOD_NAME_ALT},
        {ZelEventModifier_option, "Mod5"},             {ZelEventModifier_command, XKB_MOD_NAME_LOGO},
    };
    xkb_mod_index_t numLock = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_NUM);
    xkb_mod_mask_t mask = numLock != XKB_MOD_INVALID ? xkb_mod_mask_t(1) << numLock : 0;
    for (const auto &row : table)
        if (flags & row.flag)
        {
            xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, row.modifier);
            if (index != XKB_MOD_INVALID)
                mask |= xkb_mod_mask_t(1) << index;
        }
    return mask;
}

char *keyCharacters(xkb_state *state, xkb_keycode_t keycode)
{
    // Returns a heap copy that the caller frees.
    char buffer[64];
    xkb_state_key_get_utf8(state, keycode, buffer, sizeof buffer);
    return strdup(buffer);
}

}  // namespace

char *ZelKeyboardLayout_copyCharacters(uint16_t virtualKeyCode, uint64_t modifierFlags, uint32_t *deadKeyState)
{
    Layouts &l = layouts();
    std::lock_guard<std::mutex> guard(l.lock);
    uint32_t group;
    xkb_keymap *keymap = currentKeymap(l, &group);
    if (!keymap)
        return nullptr;
    // A virtual code with no X key types "", which is not NULL, so the caller can tell it apart
    // from having no layout.
    int keycode = ZelKeyCodeTable_x11KeycodeForVirtualKeyCode(virtualKeyCode);
    if (keycode == 0)
        return strdup("");

    // A new state for each call means only the given flags and the server's group matter, not the
    // live keyboard.
    xkb_state *state = xkb_state_new(keymap);
    if (!state)
        return nullptr;
    // The flags count as depressed modifiers and the group as the locked layout.
    xkb_state_update_mask(state, modifierMask(keymap, modifierFlags), 0, 0, 0, 0, group);
    xkb_keysym_t sym = xkb_state_key_get_one_sym(state, keycode);
    uint32_t pending = deadKeyState ? *deadKeyState : 0;
    // The compose table is loaded only once a dead key is involved.
    xkb_compose_table *table = (pending || isDeadKey(sym)) ? composeTable(l) : nullptr;
    char *result = nullptr;
    if (!table)
        // Without a compose table a dead key types nothing and is forgotten.
        result = isDeadKey(sym) ? strdup("") : keyCharacters(state, keycode);
    else
    {
        // The state holds up to two pending dead keys, 16 bits each (their key symbols all
        // lie between 0xfe50 and 0xfe93).
        xkb_compose_state *compose = xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS);
        // The low half is fed first, then the high half, which matches their order of arrival. For
        // example, pending = a | (b << 16) feeds a, then b.
        for (uint32_t part = pending; part; part >>= 16)
            xkb_compose_state_feed(compose, part & 0xffff);
        xkb_compose_feed_result fed = xkb_compose_state_feed(compose, sym);
        if (fed == XKB_COMPOSE_FEED_IGNORED)
            result = keyCharacters(state, keycode);  // a modifier key: the dead keys wait on
        else
            switch (xkb_compose_state_get_status(compose))
            {
                // The key continues a sequence, so it types nothing. A dead key is appended as the
                // first or second pending key. A third dead key, or a non-dead key in
                // mid-sequence, leaves pending at 0.
                case XKB_COMPOSE_COMPOSING:
                    result = strdup("");
                    if (isDeadKey(sym) && pending <= 0xffff)
                        pending = pending ? (pending | (sym << 16)) : sym;
                    else
                        pending = 0;
                    break;
                case XKB_COMPOSE_COMPOSED:
                {
                    char buffer[64];
                    xkb_compose_state_get_utf8(compose, buffer, sizeof buffer);
                    result = strdup(buffer);
                    pending = 0;
                    break;
                }
                // The sequence failed or never began, so earlier dead keys are dropped. The key
                // types its own characters; if it is itself a dead key, it starts a new sequence
                // alone.
                case XKB_COMPOSE_CANCELLED:
                case XKB_COMPOSE_NOTHING:
                    result = isDeadKey(sym) ? strdup("") : keyCharacters(state, keycode);
                    pending = isDeadKey(sym) ? sym : 0;
                    break;
            }
        xkb_compose_state_unref(compose);
        // The state is written back only on this path. Without a table, `deadKeyState` is left
        // untouched.
        if (deadKeyState)
            *deadKeyState = pending;
    }
    xkb_state_unref(state);
    return result;
}

// Each call replaces all the chosen names. Because the cache compares keys, the next
// copyCharacters recompiles the keymap whenever the names differ.
void ZelKeyboardLayout_choose(bool useServer, const char *layout, const char *variant)
{
    Layouts &l = layouts();
    std::lock_guard<std::mutex> guard(l.lock);
    l.useServer = useServer;
    l.chosenNone = !useServer && !layout;
    l.chosen = LayoutNames{};
    if (layout)
        l.chosen.layout = layout;
    if (variant)
        l.chosen.variant = variant;
}
