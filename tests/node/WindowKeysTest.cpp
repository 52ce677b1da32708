// Keys typed on the test X server reach the keyboard listeners through a graphics window.
#include "ZelWindowTestSupport.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "floor/heap/ZelHeap.h"
#include "library/ZelRenderedLayers.h"
#include "node/zel.keyboard/ZelKeyboard.h"
#include "node/zel.keyboard/zel.keyboard.h"

namespace {

// Globals so the callbacks, which capture nothing, can count and collect; each test resets the
// ones it uses.
int shiftX = 0, plainX = 0, buttonX = 0;
std::vector<std::string> words, lines;

// Makes the window on the ZelWindowTest_offMain path and retains it, so the test holds a reference
// until closeWindow releases it.
ZelWindowOpenGl openWindow()
{
    ZelWindowOpenGl window = nullptr;
    ZelWindowTest_offMain([&] {
        window = ZelWindowOpenGl_make(nullptr, nullptr, nullptr, nullptr, nullptr);
        ZelRetain(window);
    });
    return window;
}

/// Types into `window`: the focus is given to it in the same xdotool run, right before the keys,
/// so that a window another test opens meanwhile does not take them.
void type(ZelWindowOpenGl window, const char *xdotoolArguments)
{
    std::string command = "xdotool windowfocus --sync " + std::to_string(window->nativeWindow()->x11Window()) + " " +
                          xdotoolArguments;
    // Run through ZelWindowTest_offMain; a nonzero exit status from xdotool fails the test, with
    // the command in the message.
    ZelWindowTest_offMain([&] { EXPECT_EQ(std::system(command.c_str()), 0) << command; });
}

// Asks the window to close, drops the test's reference, then pumps until the close callback has
// run. The ASSERT fails if the pump gives up before that.
void closeWindow(ZelWindowOpenGl window)
{
    std::atomic<bool> closed{false};
    ZelWindowTest_offMain([&] {
        ZelWindowOpenGl_close(window, [&] { closed = true; });
        ZelRelease(window);
    });
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return closed.load(); }));
}

}  // namespace

using WindowKeys = WindowTest;

TEST_F(WindowKeys, TypedKeysReachTheListeners)
{
    // Reset first because the globals keep their values from any earlier test in the process.
    shiftX = plainX = 0;
    words.clear();
    lines.clear();
    ZelWindowOpenGl window = openWindow();
    ASSERT_NE(window, nullptr);
    // Typing starts only once the window is the main window, so the first keys are not lost while
    // it comes up.
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return window->isMainWindow(); }));

    ZelKeyboard *withShift = ZelKeyboard_make(), *withoutShift = ZelKeyboard_make(), *typing = ZelKeyboard_make();
    for (ZelKeyboard *k : {withShift, withoutShift, typing})
        ZelRetain(k);
    ZelKey x = ZelKey_makeFromMacVirtualKeyCode(0x07);
    // Two listeners for the same key, one requiring Shift and one requiring no modifier: shift+x
    // must count only for the first, and a plain x only for the second.
    ZelKeyboard_startListeningForButtons(withShift, [] { ++shiftX; }, nullptr, window, x, ZelModifierKey_Shift, false);
    ZelKeyboard_startListeningForButtons(withoutShift, [] { ++plainX; }, nullptr, window, x, ZelModifierKey_None,
                                         false);
    type(window, "key shift+x");
    ASSERT_TRUE(ZelWindowTest_pumpUntil([] { return shiftX == 1; }));
    EXPECT_EQ(plainX, 0);
    type(window, "key x");
    ASSERT_TRUE(ZelWindowTest_pumpUntil([] { return plainX == 1; }));
    EXPECT_EQ(shiftX, 1);

    // The typing listener reports words and whole lines: typing "ab cd" then Return must give the
    // words "ab" and "cd" and one line "ab cd".
    ZelKeyboard_startListeningForTypingWithCallback(
        typing, [](ZelText line) { lines.push_back(line); }, [](ZelText word) { words.push_back(word); }, nullptr,
        window);
    type(window, "type 'ab cd'");
    type(window, "key Return");
    // Waiting for the line is enough, because the words are checked as they stand at that point.
    ASSERT_TRUE(ZelWindowTest_pumpUntil([] { return !lines.empty(); }));
    EXPECT_EQ(words, (std::vector<std::string>{"ab", "cd"}));
    EXPECT_EQ(lines, (std::vector<std::string>{"ab cd"}));

    // Listening stops before each keyboard is released, on the same off-main path where they were
    // made.
    ZelWindowTest_offMain([&] {
        for (ZelKeyboard *k : {withShift, withoutShift, typing})
        {
            ZelKeyboard_stopListening(k);
            ZelRelease(k);
        }
    });
    std::atomic<bool> closed{false};
    ZelWindowTest_offMain([&] {
        ZelWindowOpenGl_close(window, [&] { closed = true; });
        ZelRelease(window);
    });
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return closed.load(); }));
}

// A keyboard button node whose window input comes from the first window's rendered layers must
// count the x typed into that window and ignore the one typed into the second window.
TEST_F(WindowKeys, AKeyboardButtonOfOneWindowHearsOnlyThatWindowsKeys)
{
    buttonX = 0;
    ZelWindowOpenGl first = openWindow(), second = openWindow();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    // The button's window input: what the first window rendered.
    ZelRenderedLayers rendered = ZelRenderedLayers_makeEmpty();
    ZelRenderedLayers_retain(rendered);
    ZelRenderedLayers_setWindow(rendered, first);
    zel_keyboard_button2_Instance *button = zel_keyboard_button2__nodeInstanceInit();
    ZelRetain(button);
    ZelWindowTest_offMain([&] {
        // Starts the button with no modifier and a callback that counts presses into buttonX.
        zel_keyboard_button2__nodeInstanceTriggerStart(&button, rendered, ZelKey_makeFromMacVirtualKeyCode(0x07),
                                                       ZelModifierKey_None, 0, [] { ++buttonX; }, nullptr);
    });

    // The second window is made key and main first, so its x arrives before the first window's x.
    second->makeKeyWindow();
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return second->isMainWindow(); }));
    type(second, "key x");
    first->makeKeyWindow();
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return first->isMainWindow(); }));
    type(first, "key x");
    ASSERT_TRUE(ZelWindowTest_pumpUntil([] { return buttonX >= 1; }));
    // The key typed into the second window came first and was not heard.
    ZelWindowTest_pumpUntil([] { return false; }, 0.2);
    EXPECT_EQ(buttonX, 1);

    // Stop, then fini, then the release of the test's reference, in that order.
    ZelWindowTest_offMain([&] {
        zel_keyboard_button2__nodeInstanceTriggerStop(&button);
        zel_keyboard_button2__nodeInstanceFini(&button);
        ZelRelease(button);
    });
    // The rendered layers go before the windows are closed.
    ZelRenderedLayers_release(rendered);
    closeWindow(first);
    closeWindow(second);
}
