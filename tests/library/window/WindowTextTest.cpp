// The console window on the test X server: appended lines show as text drawn by the text
// renderer, typed keys reach the triggers, the Edit menu works while the window has the focus,
// and a long text follows its end.
#include "ZelWindowTestSupport.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "ZelFontTestSupport.h"
#include "framework/app/ZelAppMenu.h"
#include "floor/heap/ZelHeap.h"
#include "library/ZelImageText.h"
#include "library/ZelWindowTextInternal.h"

// After every other header: Xlib's macros (None, Bool, Status) clash with them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

std::vector<std::string> lines, words, characters;

void recordLine(ZelText text)
{
    lines.push_back(text);
}
void recordWord(ZelText text)
{
    words.push_back(text);
}
void recordCharacter(ZelText text)
{
    characters.push_back(text);
}

class WindowText : public WindowTest
{
protected:
    void SetUp() override
    {
        ZelTest_pinFonts();
        WindowTest::SetUp();
        lines.clear();
        words.clear();
        characters.clear();
    }
    void TearDown() override
    {
        ZelImageTextCache_removeAll();  // the paragraphs' images
        WindowTest::TearDown();
    }

    /// A console made on another thread, retained, with the keyboard focus.
    ZelWindowText open()
    {
        ZelWindowText window = nullptr;
        ZelWindowTest_offMain([&] {
            window = ZelWindowText_make();
            ZelRetain(window);
        });
        if (window)
        {
            EXPECT_TRUE(ZelWindowTest_pumpUntil([&] { return window->nativeWindow()->isFocused(); }));
        }
        return window;
    }

    void closeAndRelease(ZelWindowText window)
    {
        ZelWindowTest_offMain([&] {
            ZelWindowText_disableTriggers(window);
            ZelWindowText_close(window);
            ZelWindowText_close(window);  // while the first one fades: changes nothing
        });
        EXPECT_TRUE(ZelWindowTest_pumpUntil([&] { return window->isClosed(); }));
        EXPECT_FALSE(window->nativeWindow()->isVisible());
        EXPECT_EQ(ZelHeap_getReferenceCount(window), 1) << "the close let go of its own reference";
        ZelRelease(window);
    }

    static void run(const char *xdotoolArguments)
    {
        std::string command = std::string("xdotool ") + xdotoolArguments;
        ZelWindowTest_offMain([&] { EXPECT_EQ(std::system(command.c_str()), 0) << command; });
    }
};

/// The dark pixels (text) in a band of the window's content, from the X server.
int darkPixels(ZelWindowText window, int x, int y, int width, int height)
{
    return ZelWindowTest_countPixels(window->nativeWindow()->x11Window(), x, y, width, height, [](unsigned long pixel) {
        return ((pixel >> 16) & 0xFF) < 0x60 && ((pixel >> 8) & 0xFF) < 0x60 && (pixel & 0xFF) < 0x60;
    });
}

/// The colour (0xRRGGBB) of a pixel of the window's content.
unsigned long pixelAt(ZelWindowText window, int x, int y)
{
    return ZelWindowTest_pixelAt(window->nativeWindow()->x11Window(), x, y);
}

// The scroller's colours.
constexpr unsigned long track = 0xF5F5F5, knob = 0x9E9E9E;

std::string textOf(ZelWindowText window)
{
    std::string text;
    window->textView().text().toUTF8String(text);
    return text;
}

}  // namespace

TEST_F(WindowText, AppendedLinesShowAsTextAndClearingRemovesThem)
{
    ZelWindowText window = open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ZelHeap_getReferenceCount(window), 1);
    char *title = nullptr;
    XFetchName(ZelWindowSystem_getX11Display(), window->nativeWindow()->x11Window(), &title);
    char *name = ZelApp_getName();
    EXPECT_STREQ(title, name);
    free(name);
    if (title)
        XFree(title);
    ZelWindowRect content = window->nativeWindow()->contentRect();
    EXPECT_EQ(content.width, 400);
    EXPECT_EQ(content.height, 600);

    ZelWindowTest_offMain([&] {
        ZelWindowText_appendLine(window, "Hello, console");
        ZelWindowText_appendLine(window, "WWWWWWWWWWWWWWWW");
        ZelWindowText_appendLine(window, "#### #### ####");
    });
    // The second and third rows, below the first: the caret alone can't make them dark.
    int rows = 0;
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] {
        double row = window->textView().paragraphCount() == 4 ? window->textView().paragraphHeight(0) : 0;
        rows = int(row);
        return row > 0 && darkPixels(window, 0, rows + 1, 380, 2 * rows) > 100;
    })) << "no text drawn below the first row";
    EXPECT_EQ(window->textView().paragraphTop(1), rows);
    EXPECT_EQ(darkPixels(window, 0, 5 * rows, 380, 600 - 5 * rows), 0) << "the rest is background";
    EXPECT_EQ(pixelAt(window, 392, 590), track) << "the scroller shows no knob";

    ZelWindowTest_offMain([&] { ZelWindowText_clear(window); });
    EXPECT_EQ(textOf(window), "");
    EXPECT_TRUE(ZelWindowTest_pumpUntil([&] { return darkPixels(window, 0, rows + 1, 380, 2 * rows) == 0; }));
    closeAndRelease(window);
}

TEST_F(WindowText, TypedKeysReachTheTriggersAndTheEditMenuWorks)
{
    ZelWindowText window = open();
    ASSERT_NE(window, nullptr);
    ZelMenu menu = ZelApp_getMainMenu();
    ASSERT_TRUE(menu);
    ASSERT_FALSE(menu->empty());
    const ZelMenuItem &edit = menu->back();
    EXPECT_EQ(edit.title, "Edit");
    std::vector<std::string> titles;
    for (const ZelMenuItem &item : edit.submenu)
        titles.push_back(item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Copy", "Select All", "Clear"}));

    ZelWindowTest_offMain([&] {
        ZelWindowText_appendLine(window, "output");
        ZelWindowText_enableTriggers(window, recordLine, recordWord, recordCharacter);
    });
    run("type 'ab c'");
    run("key Return");
    ASSERT_TRUE(ZelWindowTest_pumpUntil([] { return !lines.empty(); }));
    EXPECT_EQ(characters, (std::vector<std::string>{"a", "b", " ", "c", "\n"}));
    EXPECT_EQ(words, (std::vector<std::string>{"ab", "c"}));
    EXPECT_EQ(lines, (std::vector<std::string>{"ab c"}));
    EXPECT_EQ(textOf(window), "output\nab c\n");

    // Control+A and Control+C copy the whole text; Control+K clears it.
    run("key ctrl+a ctrl+c");
    ZelWindowTest_pumpFor(0.1);
    std::string copied = ZelTest_take(ZelWindowSystem_copyClipboardText());
    EXPECT_EQ(copied, "output\nab c\n");
    characters.clear();
    run("key x");
    ZelWindowTest_pumpFor(0.1);
    EXPECT_TRUE(characters.empty()) << "typing over a selection changes nothing";
    run("key ctrl+k");
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return textOf(window).empty(); }));

    // Without triggers typing still edits, and reports nothing.
    ZelWindowTest_offMain([&] { ZelWindowText_disableTriggers(window); });
    run("type 'z '");
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return textOf(window) == "z "; }));
    EXPECT_TRUE(characters.empty());
    EXPECT_EQ(words.size(), 2u);

    closeAndRelease(window);
    ZelMenu after = ZelApp_getMainMenu();
    ASSERT_TRUE(after);
    for (const ZelMenuItem &item : *after)
        EXPECT_NE(item.title, "Edit") << "the Edit menu went with the window";
}

TEST_F(WindowText, ALongTextFollowsItsEndUnlessScrolledUp)
{
    ZelWindowText window = open();
    ASSERT_NE(window, nullptr);
    ZelWindowTest_offMain([&] {
        for (int i = 1; i <= 100; ++i)
            ZelWindowText_appendLine(window, ("line " + std::to_string(i)).c_str());
    });
    ZelWindowTextView &view = window->textView();
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return view.paragraphCount() == 101 && view.contentHeight() > 600; }));
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return view.scrollOffset() == view.maximumOffset(); }));
    EXPECT_GT(view.scrollOffset(), 0);
    // The knob sits at the bottom of the scroller.
    EXPECT_TRUE(ZelWindowTest_pumpUntil([&] { return pixelAt(window, 392, 590) == knob; }));
    EXPECT_EQ(pixelAt(window, 392, 10), track);

    // The wheel scrolls up (the window lies at the bottom-left corner of the 768 pixels high
    // screen); new lines then leave the view where it is.
    run("mousemove 100 468 click 4 click 4 click 4");
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return view.scrollOffset() < view.maximumOffset(); }));
    double scrolled = view.scrollOffset();
    ZelWindowTest_offMain([&] { ZelWindowText_appendLine(window, "more"); });
    ASSERT_TRUE(ZelWindowTest_pumpUntil([&] { return view.paragraphCount() == 102; }));
    ZelWindowTest_pumpFor(0.1);
    EXPECT_EQ(view.scrollOffset(), scrolled);
    closeAndRelease(window);
}
