// Keyboard listeners fed with events as the window layer dispatches them on the main thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZelTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "node/zel.keyboard/ZelKeyboard.h"
#include "platform/events/ZelEventMonitor.h"
#include "platform/events/ZelKeyboardLayout.h"
#include "platform/events/ZelWindowHooks.h"

namespace {

// Mac virtual key codes. keyOf turns one into a ZelKey for a button, and key() puts the same
// number in an event's keyCode, so a button made from keyOf(codeX) is the one that can hear key(…,
// codeX).
constexpr uint16_t codeA = 0x00, codeB = 0x0B, codeC = 0x08, codeD = 0x02, codeX = 0x07, codeSpace = 0x31,
                   codeReturn = 0x24, codeDelete = 0x33, codeShift = 0x38, codeCommand = 0x37;

// Value-initialising the event zeroes every field not set below. The event is returned by value so
// the case tables can hold whole sequences before anything is dispatched.
ZelEvent key(ZelEventType type, uint16_t code, uint64_t flags = 0, bool isRepeat = false, void *window = nullptr)
{
    ZelEvent event{};
    event.type = type;
    event.keyCode = code;
    event.modifierFlags = flags;
    event.isRepeat = isRepeat;
    event.window = window;
    return event;
}

ZelKey keyOf(uint16_t code)
{
    return ZelKey_makeFromMacVirtualKeyCode(code);
}

// Counters for the plain trigger functions of two buttons.
int pressedA, releasedA, pressedB, releasedB;
// Counters shared by every test; SetUp zeroes them once per test, so a loop over cases must zero
// them again itself.
void onPressedA() { ++pressedA; }
void onReleasedA() { ++releasedA; }
void onPressedB() { ++pressedB; }
void onReleasedB() { ++releasedB; }

/// A keyboard context held for the test and stopped and freed after it.
struct Listener
{
    // The context is made, then retained for the life of the wrapper. The destructor stops
    // listening before the release, so no monitor outlives the wrapper, and TearDown's count of
    // zero depends on that.
    ZelKeyboard *context = ZelKeyboard_make();
    Listener() { ZelRetain(context); }
    ~Listener()
    {
        ZelKeyboard_stopListening(context);
        ZelRelease(context);
    }
};

class Keyboard : public testing::Test
{
protected:
    void SetUp() override { pressedA = releasedA = pressedB = releasedB = 0; }
    void TearDown() override
    {
        // Empty hooks and a reset layout keep the window hooks and layout from one test out of the
        // next. The final count checks that every listener started in the test was stopped again.
        ZelWindowHooks_install(ZelWindowHooks{});
        ZelKeyboardLayout_choose(true, nullptr, nullptr);
        EXPECT_EQ(ZelEventMonitor_getCount(), 0u);
    }
};

}  // namespace

TEST_F(Keyboard, ButtonsFollowTheModifierRulesAndRepeats)
{
    struct Case
    {
        const char *what;
        ZelKey key;
        ZelModifierKey modifier;
        bool repeatWhenHeld;
        std::vector<ZelEvent> events;
        // Expected calls of onPressedA and onReleasedA after all the events. With a repeating
        // button, the first down and its two repeats give 3 presses, while a non-repeating one
        // gives 1. In the Command+A case, only the down with Command presses; the up after Command
        // is released matches nothing, and A alone neither presses nor releases.
        int pressed, released;
    } cases[] = {
        {"held key, no repeat", keyOf(codeX), ZelModifierKey_None, false,
         {key(ZelEventType_keyDown, codeX), key(ZelEventType_keyDown, codeX, 0, true),
          key(ZelEventType_keyDown, codeX, 0, true), key(ZelEventType_keyUp, codeX)},
         1, 1},
        {"held key, repeat", keyOf(codeX), ZelModifierKey_None, true,
         {key(ZelEventType_keyDown, codeX), key(ZelEventType_keyDown, codeX, 0, true),
          key(ZelEventType_keyDown, codeX, 0, true), key(ZelEventType_keyUp, codeX)},
         3, 1},
        {"another key", keyOf(codeX), ZelModifierKey_Any, false,
         {key(ZelEventType_keyDown, codeA), key(ZelEventType_keyUp, codeA)}, 0, 0},
        {"Shift, none: down skips the rule, up leaves no flags", keyOf(codeShift), ZelModifierKey_None, false,
         {key(ZelEventType_flagsChanged, codeShift, ZelEventModifier_shift), key(ZelEventType_flagsChanged, codeShift)},
         1, 1},
        {"Shift, shift: up leaves no shift flag", keyOf(codeShift), ZelModifierKey_Shift, false,
         {key(ZelEventType_flagsChanged, codeShift, ZelEventModifier_shift), key(ZelEventType_flagsChanged, codeShift)},
         1, 0},
        {"any, none: a modifier never goes down for any", ZelKey_Any, ZelModifierKey_None, false,
         {key(ZelEventType_flagsChanged, codeShift, ZelEventModifier_shift), key(ZelEventType_flagsChanged, codeShift)},
         0, 1},
        {"A, command: Command+A, then A alone, then A up after command", keyOf(codeA), ZelModifierKey_Command, false,
         {key(ZelEventType_flagsChanged, codeCommand, ZelEventModifier_command),
          key(ZelEventType_keyDown, codeA, ZelEventModifier_command),
          key(ZelEventType_flagsChanged, codeCommand), key(ZelEventType_keyUp, codeA),
          key(ZelEventType_keyDown, codeA), key(ZelEventType_keyUp, codeA)},
         1, 0},
    };
    for (const Case &c : cases)
    {
        // Zeroed per case because SetUp runs once for the whole table.
        pressedA = releasedA = 0;
        // The listener is made inside the loop, so each case's button is stopped at the end of its
        // iteration and cannot hear the next case's events.
        Listener listener;
        // No window is given, so events are heard whatever window they name; all of these name
        // none.
        ZelKeyboard_startListeningForButtons(listener.context, onPressedA, onReleasedA, nullptr, c.key, c.modifier,
                                             c.repeatWhenHeld);
        // The counts are checked right after the loop, so dispatch must reach the listeners before
        // it returns.
        for (const ZelEvent &event : c.events)
            ZelEventMonitor_dispatch(event);
        EXPECT_EQ(pressedA, c.pressed) << c.what;
        EXPECT_EQ(releasedA, c.released) << c.what;
    }
}

TEST_F(Keyboard, ShiftXReachesTheShiftButtonOnlyAndXAloneTheOther)
{
    // Collects log output so the test can assert that this pair of buttons gives no warning.
    ZelLogCapture log;
    Listener shifted, plain;
    ZelKeyboard_startListeningForButtons(shifted.context, onPressedA, onReleasedA, nullptr, keyOf(codeX),
                                         ZelModifierKey_Shift, true);
    ZelKeyboard_startListeningForButtons(plain.context, onPressedB, onReleasedB, nullptr, keyOf(codeX),
                                         ZelModifierKey_None, true);

    // Shift+X, with the flags-changed events of the shift key around it.
    ZelEventMonitor_dispatch(key(ZelEventType_flagsChanged, codeShift, ZelEventModifier_shift));
    // The down and the up of X both carry the shift flag, so the Shift button presses and releases
    // while the None button hears neither.
    ZelEventMonitor_dispatch(key(ZelEventType_keyDown, codeX, ZelEventModifier_shift));
    ZelEventMonitor_dispatch(key(ZelEventType_keyUp, codeX, ZelEventModifier_shift));
    ZelEventMonitor_dispatch(key(ZelEventType_flagsChanged, codeShift));
    EXPECT_EQ(pressedA, 1);
    EXPECT_EQ(releasedA, 1);
    EXPECT_EQ(pressedB, 0);
    EXPECT_EQ(releasedB, 0);

    // X with no flags now reaches only the None button.
    ZelEventMonitor_dispatch(key(ZelEventType_keyDown, codeX));
    ZelEventMonitor_dispatch(key(ZelEventType_keyUp, codeX));
    EXPECT_EQ(pressedA, 1);
    EXPECT_EQ(pressedB, 1);
    EXPECT_EQ(releasedB, 1);
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(Keyboard, AButtonThatFiresForEveryModifierBesideItsPairIsReportedOnce)
{
    // A pair whose shift button read a misspelt modifier text ("Shift") as any.
    ZelLogCapture log;
    Listener misspelt, plain, elsewhere;
    ZelKeyboard_startListeningForButtons(plain.context, onPressedB, onReleasedB, nullptr, keyOf(codeX),
                                         ZelModifierKey_None, true);
    ZelKeyboard_startListeningForButtons(misspelt.context, onPressedA, onReleasedA, nullptr, keyOf(codeX),
                                         ZelModifierKey_Any, true);
    ZelKeyboard_startListeningForButtons(elsewhere.context, onPressedA, onReleasedA, nullptr, ZelKey_Any,
                                         ZelModifierKey_Any, true);
    // Three starts give exactly one message. The X button with Any, started beside the X button
    // with None, warns; the Any-key, Any-modifier button adds nothing.
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_NE(log.messages()[0].find("Warning: the keyboard button for the key \"X\""), std::string::npos);

    // The matching stays as it was: X alone fires both buttons.
    ZelEventMonitor_dispatch(key(ZelEventType_keyDown, codeX));
    // Both the misspelt X button and the any-key button call onPressedA, so one key down counts
    // twice here.
    EXPECT_EQ(pressedA, 2);  // the X button and the any-key button
    EXPECT_EQ(pressedB, 1);

    // Restarting (as the button node does when an input changes) does not warn again.
    ZelKeyboard_stopListening(misspelt.context);
    // A restart of the same context, with only the repeat changed, must not repeat the warning.
    ZelKeyboard_startListeningForButtons(misspelt.context, onPressedA, onReleasedA, nullptr, keyOf(codeX),
                                         ZelModifierKey_Any, false);
    EXPECT_EQ(log.messages().size(), 1u);
}

TEST_F(Keyboard, AGivenWindowHearsOnlyItsOwnKeysUnlessFullScreen)
{
    static bool fullScreen;
    fullScreen = false;
    int given = 0, other = 0;
    ZelWindowHooks hooks{};
    // A lambda without captures can convert to a plain function pointer, which is why fullScreen
    // is a static and not captured. The hook reports every window as full screen or not, whichever
    // window it is asked about.
    hooks.getFacts = [](void *, ZelWindowFacts *facts) {
        facts->isFullScreen = fullScreen;
        return true;
    };
    ZelWindowHooks_install(hooks);
    // The addresses of two locals serve only as two distinct non-null window identities in events.
    void *window = &given, *otherWindow = &other;

    Listener listener;
    ZelKeyboard_startListeningForButtons(listener.context, onPressedA, onReleasedA, window, keyOf(codeX),
                                         ZelModifierKey_Any, false);
    // Neither another window nor an event naming no window reaches a button given a window.
    ZelEventMonitor_dispatch(key(ZelEventType_keyDown, codeX, 0, false, otherWindow));
    ZelEventMonitor_dispatch(key(ZelEventType_keyDown, codeX, 0, false, nullptr));
    EXPECT_EQ(pressedA, 0);
    ZelEventMonitor_dispatch(key(ZelEventType_keyDown, codeX, 0, false, window));
    EXPECT_EQ(pressedA, 1);
    // With the hook now reporting full screen, a key from the other window is heard too.
    fullScreen = true;
    ZelEventMonitor_dispatch(key(ZelEventType_keyDown, codeX, 0, false, otherWindow));
    EXPECT_EQ(pressedA, 2);

    ZelKeyboard_stopListening(listener.context);
    // After stopping, even the button's own window is no longer heard.
    ZelEventMonitor_dispatch(key(ZelEventType_keyDown, codeX, 0, false, window));
    EXPECT_EQ(pressedA, 2);
}

TEST_F(Keyboard, TypingGivesCharactersWordsAndLines)
{
    // Typing is turned into characters through the "us" layout, chosen here and reset in TearDown.
    ZelKeyboardLayout_choose(false, "us", nullptr);
    std::vector<std::string> characters, words, lines;
    std::vector<int> modifierSets;
    Listener listener;
    // The callbacks, in order, receive lines, words, and each character with its modifiers.
    ZelKeyboard_startListeningForTypingWithCallback(
        listener.context, [&](ZelText text) { lines.push_back(text); }, [&](ZelText text) { words.push_back(text); },
        [&](ZelText text, ZelModifierKey modifiers) {
            characters.push_back(text);
            modifierSets.push_back(int(modifiers));
        },
        nullptr);

    for (uint16_t code : {codeA, codeB, codeSpace, codeSpace, codeC, codeD, codeReturn})
    {
        ZelEventMonitor_dispatch(key(ZelEventType_keyDown, code));
        ZelEventMonitor_dispatch(key(ZelEventType_keyUp, code));
    }
    EXPECT_EQ(characters, (std::vector<std::string>{"a", "b", " ", " ", "c", "d", "\r"}));
    // Words: the first space ends "ab", and Return ends "cd". The line keeps both spaces, and its
    // closing "\r" is reported only as a character.
    EXPECT_EQ(words, (std::vector<std::string>{"ab", "cd"}));  // the second space ends no word
    EXPECT_EQ(lines, (std::vector<std::string>{"ab  cd"}));

    // Backspace takes back what was typed, and does nothing on an empty word or line; shift
    // and control come with the character.
    characters.clear();
    words.clear();
    lines.clear();
    modifierSets.clear();
    // Every key down, even a Backspace on an empty word, reaches the character callback, which is
    // why modifierSets gets six entries. The first Backspace removes nothing; the second takes
    // back the b.
    for (uint16_t code : {codeDelete, codeA, codeB, codeDelete})
        ZelEventMonitor_dispatch(key(ZelEventType_keyDown, code));
    ZelEventMonitor_dispatch(key(ZelEventType_keyDown, codeC, ZelEventModifier_shift | ZelEventModifier_control));
    ZelEventMonitor_dispatch(key(ZelEventType_keyDown, codeReturn));
    EXPECT_EQ(words, (std::vector<std::string>{"a\x03"}));
    EXPECT_EQ(lines, (std::vector<std::string>{"a\x03"}));
    // Only the fifth character, the C typed with shift and control, carries a modifier set other
    // than 0.
    EXPECT_EQ(modifierSets, (std::vector<int>{0, 0, 0, 0, 6, 0}));
}

TEST_F(Keyboard, PlainTypingFunctionsAndDeadKeys)
{
    // The plain typing function takes bare function pointers, so the lambdas cannot capture, and
    // the vectors are statics, cleared by hand for each run.
    static std::vector<std::string> characters, lines;
    characters.clear();
    lines.clear();
    ZelKeyboardLayout_choose(false, "us", "intl");
    Listener listener;
    ZelKeyboard_startListeningForTyping(
        listener.context, [](ZelText text) { lines.push_back(text); }, nullptr,
        [](ZelText text) { characters.push_back(text); }, nullptr);
    // The apostrophe key is a dead acute in this layout: it types nothing until the e.
    for (uint16_t code : {uint16_t(0x27), uint16_t(0x0E), codeReturn})
        ZelEventMonitor_dispatch(key(ZelEventType_keyDown, code));
    // The dead key alone gives no character, so two key downs yield one character, then Return
    // gives "\r".
    EXPECT_EQ(characters, (std::vector<std::string>{"\u00e9", "\r"}));
    EXPECT_EQ(lines, (std::vector<std::string>{"\u00e9"}));
}
