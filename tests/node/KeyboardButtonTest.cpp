// The keyboard-button class over the keyboard listeners, fed with events as the window layer
// dispatches them on the main thread.
#include <gtest/gtest.h>

#include "ZelTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "library/ZelRenderedLayers.h"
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

void dispatch(ZelEventType type, uint16_t code, uint64_t flags = 0, bool isRepeat = false, void *window = nullptr)
{
    ZelEvent event{};
    event.type = type;
    event.window = window;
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
    void start(ZelKey key, ZelModifierKey modifier, ZelBoolean repeat, void *window = nullptr)
    {
        zel_keyboard_button2__nodeInstanceTriggerStart(&instance, window, key, modifier, repeat, onPressed,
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

/// A heap value standing in for a window (events name it as theirs), one reference held.
void *makeStandInWindow()
{
    void *window = calloc(1, 16);
    ZelRegister(window, free, "window");
    ZelRetain(window);
    return window;
}

/// A rendered-layers value, held for the test, carrying `window` (or no window at all).
struct RenderedLayers
{
    ZelRenderedLayers value = ZelRenderedLayers_makeEmpty();
    explicit RenderedLayers(void *window = nullptr, bool hasWindow = false)
    {
        ZelRenderedLayers_retain(value);
        if (hasWindow)
            ZelRenderedLayers_setWindow(value, static_cast<ZelWindowReference>(window));
    }
    ~RenderedLayers() { ZelRenderedLayers_release(value); }
};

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
    RenderedLayers withoutWindow;
    button.event(keyX(), ZelModifierKey_None, 0, withoutWindow.value);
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

TEST(KeyboardButton, HearsOnlyTheWindowThatItsRenderedLayersCarry)
{
    pressed = released = 0;
    void *first = makeStandInWindow(), *second = makeStandInWindow();
    {
        RenderedLayers inFirst(first, true), inSecond(second, true), withoutWindow;
        Button button;
        button.start(keyX(), ZelModifierKey_None, 0, inFirst.value);
        EXPECT_EQ(button.instance->window, first);
        dispatch(ZelEventType_keyDown, codeX, 0, false, second);
        dispatch(ZelEventType_keyDown, codeX, 0, false, nullptr);
        EXPECT_EQ(pressed, 0);
        dispatch(ZelEventType_keyDown, codeX, 0, false, first);
        EXPECT_EQ(pressed, 1);

        // A value without a window keeps the window (and the listener); another window moves it.
        uint64_t listening = button.monitor();
        button.event(keyX(), ZelModifierKey_None, 0, withoutWindow.value);
        EXPECT_EQ(button.instance->window, first);
        EXPECT_EQ(button.monitor(), listening);
        button.event(keyX(), ZelModifierKey_None, 0, inSecond.value);
        EXPECT_EQ(button.instance->window, second);
        EXPECT_NE(button.monitor(), listening);
        dispatch(ZelEventType_keyDown, codeX, 0, false, first);
        dispatch(ZelEventType_keyDown, codeX, 0, false, second);
        EXPECT_EQ(pressed, 2);

        // Started again with a value without a window, or with none, it keeps the stored window.
        for (void *noWindow : {static_cast<void *>(withoutWindow.value), static_cast<void *>(nullptr)})
        {
            pressed = 0;
            zel_keyboard_button2__nodeInstanceTriggerStop(&button.instance);
            button.start(keyX(), ZelModifierKey_None, 0, noWindow);
            EXPECT_EQ(button.instance->window, second) << noWindow;
            dispatch(ZelEventType_keyDown, codeX, 0, false, first);
            EXPECT_EQ(pressed, 0) << noWindow;
            dispatch(ZelEventType_keyDown, codeX, 0, false, second);
            EXPECT_EQ(pressed, 1) << noWindow;
        }
    }
    ZelRelease(first);
    ZelRelease(second);
}
