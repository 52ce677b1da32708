/*
 * Implements the keyboard listeners on the application's event monitor. A button start records the
 * listener in a shared, mutex-guarded list and adds a handler for key-down, key-up and flag
 * changes. A typing start gives the context a word buffer and a line buffer and adds a key-down
 * handler that turns each key into characters. Each start first stops what the context was doing,
 * and stopping removes the monitor before it deletes the buffers and drops the context's list
 * entries. The shared list serves only to warn about a button with the modifier rule "any" beside
 * another button of the same key.
 */
#include "node/zel.keyboard/ZelKeyboard.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "floor/ZelModule.h"
#include "framework/app/ZelApp.h"
#include "platform/events/ZelEventMonitor.h"
#include "platform/events/ZelWindowHooks.h"

ZEL_MODULE(ZelKeyboard,
           "{\"title\":\"ZelKeyboard\",\"dependencies\":[\"ZelKey\",\"ZelModifierKey\",\"ZelText\",\"ZelWindow\","
           "\"ZelWindowReference\",\"AppKit.framework\"]}")

namespace {

/// Whether an event of `eventWindow` counts for a listener of `window`: every event when no
/// window was given; else the window's own events, and every event while the window is full
/// screen.
bool windowCounts(void *window, void *eventWindow)
{
    if (!window || eventWindow == window)
        return true;
    ZelWindowFacts facts;
    return ZelWindowHooks_getFacts(window, &facts) && facts.isFullScreen;
}

/// The modifier flag that a modifier key sets while it is down; 0 for other keys.
uint64_t flagOfModifierKey(ZelKey key)
{
    // Left and right Shift, Option and Control share one flag each, so either side counts as that
    // modifier.
    switch (int(key))
    {
        case 71: return ZelEventModifier_command;   // Command
        case 72:                                    // Shift
        case 76: return ZelEventModifier_shift;     // RightShift
        case 73: return ZelEventModifier_capsLock;  // CapsLock
        case 74:                                    // Option
        case 77: return ZelEventModifier_option;    // RightOption
        case 75:                                    // Control
        case 78: return ZelEventModifier_control;   // RightControl
        case 79: return ZelEventModifier_function;  // Function
        default: return 0;
    }
}

// The buttons listening now, to notice one that fires for every modifier state beside
// another button of the same key: with a missing or misspelt modifier text a button reads as
// "any", and both buttons of a shift/no-shift pair then fire on one press.
struct ButtonListener
{
    ZelKeyboard *context;
    void *window;
    ZelKey key;
    ZelModifierKey modifierKey;
};
// Guards every access to the list; addButton and removeButton hold it for their whole scan.
std::mutex buttonsLock;
std::vector<ButtonListener> &buttons()
{
    // Allocated once and never deleted, so the list outlives static destruction at exit.
    static std::vector<ButtonListener> *list = new std::vector<ButtonListener>;
    return *list;
}

// Warns at most once per context, because the flag lives on the context: a context that stops and
// starts again stays quiet.
void warnAboutModifier(ButtonListener &button)
{
    // A context freed while still listening (never stopped) is not written to.
    if (!ZelHeap_isRegistered(button.context) || button.context->warnedAboutModifier)
        return;
    button.context->warnedAboutModifier = true;
    // The key's name is owned here and freed after logging.
    char *keyName = ZelKey_getString(button.key);
    ZelLogHere("Warning: the keyboard button for the key %s fires whatever modifier keys are held (modifier \"any\"), "
               "so it fires together with another button of the same key. If its modifier text is missing or "
               "misspelt, give it one of \"none\", \"shift\", \"control\", \"option\" or \"command\".",
               keyName);
    free(keyName);
}

// Adds the listener, then checks each other entry of the same key whose windows can overlap
// (equal, or either NULL for every window); on each side of such a pair with the rule "any", that
// side's context is warned. Example: Space with "none" and Space with "any" on one window warns
// the second context. A listener for any key is stored but never checked.
void addButton(const ButtonListener &added)
{
    std::lock_guard<std::mutex> guard(buttonsLock);
    std::vector<ButtonListener> &list = buttons();
    list.push_back(added);
    // The reference stays valid because nothing is pushed while the loop uses it.
    ButtonListener &self = list.back();
    if (self.key == ZelKey_Any)
        return;
    for (ButtonListener &other : list)
    {
        if (&other == &self || other.key != self.key)
            continue;
        if (self.window && other.window && self.window != other.window)
            continue;
        if (self.modifierKey == ZelModifierKey_Any)
            warnAboutModifier(self);
        if (other.modifierKey == ZelModifierKey_Any)
            warnAboutModifier(other);
    }
}

// Erases every entry of the context, whatever its key or window, so a restarted button keeps a
// single entry.
void removeButton(ZelKeyboard *context)
{
    std::lock_guard<std::mutex> guard(buttonsLock);
    std::vector<ButtonListener> &list = buttons();
    for (auto i = list.begin(); i != list.end();)
        i = i->context == context ? list.erase(i) : i + 1;
}

bool isNewline(UChar c)
{
    // U+000A to U+000D, U+0085, and the line and paragraph separators U+2028 and U+2029.
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhiteSpaceOrNewline(UChar c)
{
    if (c == 0x09 || isNewline(c))
        return true;
    // Beyond tab and newlines, any character of Unicode's space, line or paragraph separator
    // categories counts.
    int8_t type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

/// Calls a text callback with a new text made from `units`, holding it for the call.
void callWithText(const ZelKeyboardTypedText &callback, const icu::UnicodeString &units)
{
    // An empty std::function means no callback was given for this kind of text.
    if (!callback)
        return;
    ZelText text = ZelText_makeFromCFString(&units);
    // Held across the call so the text lives while the callback runs; a callback that keeps it
    // retains it itself.
    ZelRetain(text);
    callback(text);
    ZelRelease(text);
}

/// Takes back the last unit of a buffer (nothing when it is empty).
void removeLastUnit(icu::UnicodeString &buffer)
{
    // Removes one UTF-16 unit.
    if (!buffer.isEmpty())
        buffer.truncate(buffer.length() - 1);
}

void stopMonitor(ZelKeyboard *context)
{
    // Both the removal and the reset to 0 run on the main thread, where the handlers run.
    ZelApp_executeOnMainThread([context] {
        if (context->monitor)
        {
            ZelEventMonitor_remove(context->monitor);
            context->monitor = 0;
        }
    });
}

}  // namespace

ZelKeyboard *ZelKeyboard_make(void)
{
    // The application shell is prepared before any monitor can be added.
    ZelApp_init(true);
    // Zero-filled: monitor 0 and both buffer pointers NULL, so stopping a context that never
    // started deletes nothing.
    ZelKeyboard *context = static_cast<ZelKeyboard *>(calloc(1, sizeof(ZelKeyboard)));
    ZelRegister(context, free, "context");
    return context;
}

void ZelKeyboard_startListeningForButtons(ZelKeyboard *context, void (*pressed)(void), void (*released)(void),
                                          void *window, ZelKey key, ZelModifierKey modifierKey, bool repeatWhenHeld)
{
    if (!context)
        return;
    // One listener per context: stopping the running one also drops its list entry and any typing
    // buffers.
    if (context->monitor)
        ZelKeyboard_stopListening(context);
    // Recorded before the monitor exists, so the modifier warning comes at start rather than at
    // the first key.
    addButton({context, window, key, modifierKey});

    // 0 unless the listened key is itself a modifier key.
    uint64_t keyFlag = flagOfModifierKey(key);
    context->monitor = ZelEventMonitor_add(
        ZelEventType_keyDown | ZelEventType_keyUp | ZelEventType_flagsChanged, [=](const ZelEvent &event) {
            bool isKeyDown = event.type == ZelEventType_keyDown;
            // Flag changes never count as repeats; key events that are automatic repeats pass only
            // with repeatWhenHeld.
            bool isFresh = event.type == ZelEventType_flagsChanged || !event.isRepeat;
            if (!windowCounts(window, event.window))
                return;
            if (!ZelKey_doesMacVirtualKeyCodeMatch(event.keyCode, key) || !(isFresh || repeatWhenHeld))
                return;
            uint64_t flags = event.modifierFlags;
            // Example: Shift with the rule "none". Pressing Shift sends a flag change with the
            // shift flag set, so pressed fires although the rule fails. Releasing clears the flag,
            // the remaining flags match "none", and released fires.
            bool modifierWentDown = event.type == ZelEventType_flagsChanged && keyFlag && (flags & keyFlag);
            if (!modifierWentDown && !ZelModifierKey_doMacEventFlagsMatch(flags, modifierKey))
                return;
            // Any other passing event, a key-up or a flag change with the key's flag clear, counts
            // as the release.
            if (isKeyDown || modifierWentDown)
            {
                if (pressed)
                    pressed();
            }
            else if (released)
                released();
        });
}

void ZelKeyboard_startListeningForTypingWithCallback(ZelKeyboard *context, ZelKeyboardTypedText typedLine,
                                                     ZelKeyboardTypedText typedWord,
                                                     ZelKeyboardTypedCharacter typedCharacter, void *window)
{
    if (!context)
        return;
    if (context->monitor)
        ZelKeyboard_stopListening(context);
    // Fresh buffers on each start; the stop above deleted any earlier ones.
    context->typedWord = new icu::UnicodeString;
    context->typedLine = new icu::UnicodeString;
    // No dead key is pending at start.
    context->deadKeyState = 0;

    context->monitor = ZelEventMonitor_add(ZelEventType_keyDown, [=](const ZelEvent &event) {
        if (!windowCounts(window, event.window))
            return;
        // The dead-key state goes in and comes back by pointer, so a dead key carries into the
        // next key; no characters means nothing to report.
        char *typed = ZelKey_getCharactersForMacVirtualKeyCode(event.keyCode, event.modifierFlags,
                                                               &context->deadKeyState);
        if (!typed)
            return;
        icu::UnicodeString units = icu::UnicodeString::fromUTF8(typed);
        free(typed);
        // Keeps bits 17 to 20 of the event flags as the values 2, 4, 8 and 16, which the header
        // gives as shift, control, option and command.
        ZelModifierKey modifierKeys = ZelModifierKey((event.modifierFlags >> 16) & 0x1E);
        icu::UnicodeString &word = *context->typedWord;
        icu::UnicodeString &line = *context->typedLine;
        for (int32_t i = 0; i < units.length(); ++i)
        {
            // A backspace (U+0008) is neither appended nor a word end. After "ab " it leaves the
            // empty word alone and takes the space off the line.
            UChar c = units.charAt(i);
            icu::UnicodeString unit(c);
            if (typedCharacter)
            {
                ZelText text = ZelText_makeFromCFString(&unit);
                ZelRetain(text);
                typedCharacter(text, modifierKeys);
                ZelRelease(text);
            }

            // A newline is also white space, so it ends the word before it ends the line. Typing
            // "hi there" then Return reports the words "hi" and "there" and the line "hi there".
            if (isWhiteSpaceOrNewline(c))
            {
                // Repeated spaces report no empty words.
                if (!word.isEmpty())
                    callWithText(typedWord, word);
                word.remove();
            }
            else if (c == 0x08)
                removeLastUnit(word);
            else
                word.append(c);

            // A line is reported even when empty, so Return alone reports an empty line.
            if (isNewline(c))
            {
                callWithText(typedLine, line);
                line.remove();
            }
            else if (c == 0x08)
                removeLastUnit(line);
            else
                line.append(c);
        }
    });
}

void ZelKeyboard_startListeningForTyping(ZelKeyboard *context, void (*typedLine)(ZelText),
                                         void (*typedWord)(ZelText), void (*typedCharacter)(ZelText), void *window)
{
    ZelKeyboardTypedText line, word;
    ZelKeyboardTypedCharacter character;
    // Null functions leave their std::function empty, which the handler treats as no callback; the
    // character wrapper drops the modifier keys.
    if (typedLine)
        line = [typedLine](ZelText text) { typedLine(text); };
    if (typedWord)
        word = [typedWord](ZelText text) { typedWord(text); };
    if (typedCharacter)
        character = [typedCharacter](ZelText text, ZelModifierKey) { typedCharacter(text); };
    ZelKeyboard_startListeningForTypingWithCallback(context, line, word, character, window);
}

void ZelKeyboard_stopListening(ZelKeyboard *context)
{
    if (!context)
        return;
    // The monitor goes first so that no handler reaches the buffers deleted below.
    stopMonitor(context);
    removeButton(context);
    // Deleting NULL does nothing, so stopping twice, or stopping a button listener, deletes no
    // buffer.
    delete context->typedWord;
    delete context->typedLine;
    context->typedWord = nullptr;
    context->typedLine = nullptr;
}
