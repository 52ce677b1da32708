// Key and pointer callbacks turned into the events that the monitors see.
#include <gtest/gtest.h>

#include <vector>

#include "framework/window/ZelInputEvents.h"

namespace {

// X keycodes (evdev code + 8).
constexpr int leftShift = 50, rightShift = 62, leftControl = 37, capsLock = 66, keyX = 53, keyA = 38;

// Event-side modifier flags, compared with each event's modifierFlags; the ZelInputModifier_
// values further down are the callback-side masks that go in.
constexpr uint64_t shift = ZelEventModifier_shift, control = ZelEventModifier_control,
                   caps = ZelEventModifier_capsLock;

// One key callback fed to the translator, and the single event, or none, that must come back.
struct Step
{
    // The X keycode, a ZelInputAction_ value, and the modifier mask as the callback reports it,
    // which is the state before this key's own change: the shift press is fed 0 and its release
    // modShift.
    int keycode, action, modifiersBefore;
    // What comes out: no event (type 0), or one event of this type, key and flags.
    uint32_t type;
    // The key code the event carries, which differs from the X keycode fed in; left shift gives
    // 0x38 on both its press and its release.
    uint16_t keyCode;
    uint64_t flags;
    // True only on a repeat of an ordinary key.
    bool isRepeat;
};

// Each call builds a fresh translator, so modifier state carries from step to step within one
// scenario but never into the next; the step index is passed as the key call's last argument and
// labels every failure.
void play(const char *name, std::initializer_list<Step> steps)
{
    ZelInputEventTranslator translator;
    // Only its address is used: every event must name this same pointer as its window.
    int window = 0;
    int index = 0;
    for (const Step &s : steps)
    {
        std::vector<ZelEvent> events = translator.key(&window, s.keycode, s.action, s.modifiersBefore, index);
        if (s.type == 0)
        {
            EXPECT_TRUE(events.empty()) << name << " step " << index;
        }
        else if (events.size() != 1)
            ADD_FAILURE() << name << " step " << index << ": " << events.size() << " events";
        else
        {
            // The fields are read only when exactly one event came back, so a wrong count never
            // indexes past the vector.
            EXPECT_EQ(events[0].type, s.type) << name << " step " << index;
            EXPECT_EQ(events[0].keyCode, s.keyCode) << name << " step " << index;
            EXPECT_EQ(events[0].modifierFlags, s.flags) << name << " step " << index;
            EXPECT_EQ(events[0].isRepeat, s.isRepeat) << name << " step " << index;
            EXPECT_EQ(events[0].window, &window) << name << " step " << index;
        }
        ++index;
    }
}

// Callback-side action and modifier values for the step tables below.
constexpr int press = ZelInputAction_press, release = ZelInputAction_release, repeat = ZelInputAction_repeat;
constexpr int modShift = ZelInputModifier_shift, modControl = ZelInputModifier_control,
              modCaps = ZelInputModifier_capsLock;
constexpr uint32_t down = ZelEventType_keyDown, up = ZelEventType_keyUp, flagsChanged = ZelEventType_flagsChanged;

}  // namespace

// Traced through "shift x": the shift press, fed 0, reports shift, and its release, fed modShift,
// reports 0, so a modifier event carries the flags after its change; x reports whatever is held
// when it goes down.
TEST(InputEvents, ModifierKeysGiveFlagsChangedWithTheFlagsAfterThem)
{
    play("shift x", {
                        {leftShift, press, 0, flagsChanged, 0x38, shift, false},
                        {keyX, press, modShift, down, 0x07, shift, false},
                        {keyX, repeat, modShift, down, 0x07, shift, true},
                        {keyX, release, modShift, up, 0x07, shift, false},
                        {leftShift, release, modShift, flagsChanged, 0x38, 0, false},
                        {keyX, press, 0, down, 0x07, 0, false},
                    });
    // Releasing one shift while the other is down keeps the shift flag, and only the second
    // release clears it; each event keeps its own side's key code, 0x38 or 0x3C.
    play("both shifts", {
                            {leftShift, press, 0, flagsChanged, 0x38, shift, false},
                            {rightShift, press, modShift, flagsChanged, 0x3C, shift, false},
                            {leftShift, release, modShift, flagsChanged, 0x38, shift, false},
                            {rightShift, release, modShift, flagsChanged, 0x3C, 0, false},
                        });
    // A repeat of a held control yields no event, yet the next key still carries the control flag.
    play("held modifiers do not repeat", {
                                             {leftControl, press, 0, flagsChanged, 0x3B, control, false},
                                             {leftControl, repeat, modControl, 0, 0, 0, false},
                                             {keyA, press, modControl, down, 0x00, control, false},
                                         });
    // Caps lock flips on each press and its release yields nothing: the first press sets caps, and
    // the second, fed modCaps, clears it.
    play("caps lock toggles on its press", {
                                               {capsLock, press, 0, flagsChanged, 0x39, caps, false},
                                               {capsLock, release, modCaps, 0, 0, 0, false},
                                               {keyA, press, modCaps, down, 0x00, caps, false},
                                               {capsLock, press, modCaps, flagsChanged, 0x39, 0, false},
                                           });
    // A shift released while another application had the keyboard: the next key's state tells.
    play("missed release", {
                               {leftShift, press, 0, flagsChanged, 0x38, shift, false},
                               {keyX, press, 0, down, 0x07, 0, false},
                               {leftControl, press, 0, flagsChanged, 0x3B, control, false},
                           });
}

// Traced through the table: gaps of 0.3 s and 0.4 s, about 3.6 units from the first press, build
// the count up to 3. A move of 18 units, a 0.6 s gap, another button or another window each start
// the count again at 1.
TEST(InputEvents, ClickCountsFollowTimeDistanceAndButton)
{
    ZelInputEventTranslator translator;
    int window = 0, otherWindow = 0;
    struct Press
    {
        void *window;
        int button;
        double x, y, time;
        int count;
    } presses[] = {
        {&window, 0, 10, 10, 0.0, 1},
        {&window, 0, 12, 13, 0.3, 2},        // close in time and place
        {&window, 0, 12, 13, 0.7, 3},
        {&window, 0, 30, 13, 0.9, 1},        // too far
        {&window, 0, 30, 13, 1.5, 1},        // too late
        {&window, 1, 30, 13, 1.6, 1},        // another button
        {&otherWindow, 1, 30, 13, 1.7, 1},   // another window
    };
    for (const Press &p : presses)
    {
        // The release comes at the same place and time as its press and must report the same
        // clickCount.
        ZelEvent pressed = translator.mouseButton(p.window, p.button, ZelInputAction_press, 0, p.x, p.y, p.time);
        EXPECT_EQ(pressed.type, ZelEventType_mouseDown);
        EXPECT_EQ(pressed.clickCount, p.count) << p.time;
        ZelEvent released = translator.mouseButton(p.window, p.button, ZelInputAction_release, 0, p.x, p.y, p.time);
        EXPECT_EQ(released.type, ZelEventType_mouseUp);
        EXPECT_EQ(released.clickCount, p.count) << p.time;
    }
}

// Between a button's press and its release, moves become drags that carry that button and the
// shift flag given with the press; after the release they are plain moves again.
TEST(InputEvents, PointerMovesDragsAndScrolls)
{
    ZelInputEventTranslator translator;
    int window = 0;
    EXPECT_EQ(translator.pointerMoved(&window, 5, 6, 0).type, ZelEventType_mouseMoved);
    translator.mouseButton(&window, 1, ZelInputAction_press, ZelInputModifier_shift, 5, 6, 0);
    ZelEvent dragged = translator.pointerMoved(&window, 7, 8, 0);
    EXPECT_EQ(dragged.type, ZelEventType_mouseDragged);
    EXPECT_EQ(dragged.button, 1);
    EXPECT_EQ(dragged.x, 7);
    EXPECT_EQ(dragged.y, 8);
    EXPECT_EQ(dragged.modifierFlags, uint64_t(ZelEventModifier_shift));
    translator.mouseButton(&window, 1, ZelInputAction_release, ZelInputModifier_shift, 7, 8, 0);
    EXPECT_EQ(translator.pointerMoved(&window, 9, 9, 0).type, ZelEventType_mouseMoved);

    // Deltas (0, -1) at position (3, 4): scrollY comes back as -1 unscaled, and x as the pointer
    // position.
    ZelEvent scrolled = translator.scroll(&window, 0, -1, 3, 4, 0);
    EXPECT_EQ(scrolled.type, ZelEventType_scrollWheel);
    EXPECT_EQ(scrolled.scrollY, -1);
    EXPECT_EQ(scrolled.x, 3);
}
