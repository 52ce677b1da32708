// The keyboard-button class over the keyboard listeners, fed with events as the window layer
// dispatches them on the main thread.
#include <gtest/gtest.h>

#include "ZelTestSupport.h"
#include "framework/heap/ZelHeap.h"
#include "node/zel.keyboard/zel.keyboard.h"
#include "platform/events/ZelEventMonitor.h"

namespace {

constexpr uint16_t codeX = 0x07, codeA = 0x00;

int pressed, released;
void onPressed()
{
    ++pressed;
}
void onReleased()
{
    ++released;
}

void dispatch(ZelEventType type, uint16_t code, uint64_t flags = 0, bool isRepeat = false)
{
    ZelEvent event{};
    event.type = type;
    event.keyCode = code;
    event.modifierFlags = flags;
    event.isRepeat = isRepeat;
    ZelEventMonitor_dispatch(event);
}

/// One button node's instance through its lifecycle: init now, trigger stop and fini at the end.
struct Button
{
    zel_keyboard_button2_Instance *instance = zel_keyboard_button2__nodeInstanceInit();
    Button() { ZelRetain(instance); }
    ~Button()
    {
        zel_keyboard_button2__nodeInstanceTriggerStop(&instance);
        zel_keyboard_button2__nodeInstanceFini(&instance);
        ZelRelease(instance);
    }
    void start(ZelKey key, ZelModifierKey modifier, ZelBoolean repeat)
    {
        zel_keyboard_button2__nodeInstanceTriggerStart(&instance, nullptr, key, modifier, repeat, onPressed,
                                                       onReleased);
    }
    void event(ZelKey key, ZelModifierKey modifier, ZelBoolean repeat, void *window = nullptr)
    {
        zel_keyboard_button2__nodeInstanceEvent(&instance, window, key, modifier, repeat, onPressed, onReleased);
    }
    uint64_t monitor() const { return instance->listener->monitor; }
};

ZelKey keyX()
{
    return ZelKey_makeFromMacVirtualKeyCode(codeX);
}

}  // namespace

TEST(KeyboardButton, ListensFromTriggerStartToTriggerStop)
{
    pressed = released = 0;
    {
        Button button;
        EXPECT_TRUE(button.instance->stopped);
        EXPECT_EQ(button.monitor(), 0u);
        button.start(keyX(), ZelModifierKey_Shift, 1);
        EXPECT_FALSE(button.instance->stopped);

        dispatch(ZelEventType_keyDown, codeX, ZelEventModifier_shift);
        dispatch(ZelEventType_keyDown, codeX, ZelEventModifier_shift, true);  // a repeat
        dispatch(ZelEventType_keyUp, codeX, ZelEventModifier_shift);
        dispatch(ZelEventType_keyDown, codeX);  // no shift
        EXPECT_EQ(pressed, 2);
        EXPECT_EQ(released, 1);

        zel_keyboard_button2__nodeInstanceTriggerStop(&button.instance);
        EXPECT_EQ(button.monitor(), 0u);
        dispatch(ZelEventType_keyDown, codeX, ZelEventModifier_shift);
        EXPECT_EQ(pressed, 2);

        // Stopped: neither events nor updates start it again.
        button.event(keyX(), ZelModifierKey_None, 0);
        zel_keyboard_button2__nodeInstanceTriggerUpdate(&button.instance, nullptr, ZelKey(1), ZelModifierKey_Any, 1,
                                                        onPressed, onReleased);
        EXPECT_EQ(button.monitor(), 0u);
        EXPECT_EQ(ZelEventMonitor_getCount(), 0u);
    }
    EXPECT_EQ(ZelEventMonitor_getCount(), 0u);
}

TEST(KeyboardButton, RestartsOnlyWhenAnInputChanges)
{
    pressed = released = 0;
    Button button;
    button.start(keyX(), ZelModifierKey_None, 0);
    uint64_t first = button.monitor();
    ASSERT_NE(first, 0u);

    // The same inputs (and a rendered-layers value without a window) leave the listener as it was.
    int renderedLayers = 0;
    button.event(keyX(), ZelModifierKey_None, 0, &renderedLayers);
    EXPECT_EQ(button.monitor(), first);

    struct Change
    {
        const char *what;
        ZelKey key;
        ZelModifierKey modifier;
        ZelBoolean repeat;
    } changes[] = {
        {"key", ZelKey_makeFromMacVirtualKeyCode(codeA), ZelModifierKey_None, 0},
        {"modifier", ZelKey_makeFromMacVirtualKeyCode(codeA), ZelModifierKey_Shift, 0},
        {"repeat", ZelKey_makeFromMacVirtualKeyCode(codeA), ZelModifierKey_Shift, 1},
    };
    uint64_t previous = first;
    for (const Change &c : changes)
    {
        button.event(c.key, c.modifier, c.repeat);
        EXPECT_NE(button.monitor(), previous) << c.what;
        EXPECT_EQ(ZelEventMonitor_getCount(), 1u) << c.what;
        previous = button.monitor();
    }

    // The new values are the ones heard: Shift+A with repeats, no longer X.
    dispatch(ZelEventType_keyDown, codeX);
    dispatch(ZelEventType_keyDown, codeA, ZelEventModifier_shift);
    dispatch(ZelEventType_keyDown, codeA, ZelEventModifier_shift, true);
    EXPECT_EQ(pressed, 2);
}
