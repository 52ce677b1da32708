// The console window's text view without a window: what typing reports and where it may
// edit, appending and clearing, selections, and where the view scrolls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZelTestSupport.h"
#include "library/ZelWindowTextInternal.h"

namespace {

std::string utf8(const icu::UnicodeString &units)
{
    std::string text;
    units.toUTF8String(text);
    return text;
}

/// Records reports as "c:x" (character), "w:x" (word) and "l:x" (line).
struct Reports
{
    std::vector<std::string> seen;
    ZelWindowTextReporter reporter = [this](ZelWindowTextTyped kind, const icu::UnicodeString &text) {
        const char *prefix = kind == ZelWindowTextTyped::character ? "c:" : kind == ZelWindowTextTyped::word ? "w:" : "l:";
        seen.push_back(prefix + utf8(text));
    };
};

/// Every paragraph 10 pixels high.
ZelWindowTextView fixedRows()
{
    return ZelWindowTextView([](size_t, double) { return 10.; });
}

}  // namespace

TEST(WindowTextView, TypingReportsCharactersThenTheWordsAndLinesTheyEnd)
{
    struct Case
    {
        const char *name;
        std::vector<const char *> before;  // lines appended first
        std::vector<const char *> keys;    // what each key types
        std::vector<std::string> expected;
    } cases[] = {
        {"a word ends at a space, the last word and the line at Return",
         {},
         {"a", "b", " ", "c", "\n"},
         {"c:a", "c:b", "c: ", "w:ab", "c:c", "c:\n", "w:c", "l:ab c"}},
        {"a space after a space ends no word", {}, {"a", " ", " "}, {"c:a", "c: ", "w:a", "c: "}},
        {"Return on an empty line reports no line", {}, {"\n"}, {"c:\n"}},
        {"an appended line ends where typing starts", {"out put"}, {"x", "\n"}, {"c:x", "c:\n", "w:x", "l:x"}},
        {"a tab ends a word", {}, {"ab", "\t"}, {"c:a", "c:b", "c:\t", "w:ab"}},
        {"a character beyond the BMP is one character", {}, {"\xF0\x9F\x98\x80", " "},
         {"c:\xF0\x9F\x98\x80", "c: ", "w:\xF0\x9F\x98\x80"}},
        {"several characters of one key end words in order", {}, {"ab cd\n"},
         {"c:a", "c:b", "c: ", "w:ab", "c:c", "c:d", "c:\n", "w:cd", "l:ab cd"}},
    };
    for (const Case &c : cases)
    {
        ZelWindowTextView view = fixedRows();
        for (const char *line : c.before)
            view.appendLine(line);
        Reports reports;
        std::string typed;
        for (const char *key : c.keys)
        {
            EXPECT_TRUE(view.type(icu::UnicodeString::fromUTF8(key), &reports.reporter)) << c.name;
            typed += key;
        }
        EXPECT_EQ(reports.seen, c.expected) << c.name;
        std::string before;
        for (const char *line : c.before)
            before += std::string(line) + "\n";
        EXPECT_EQ(utf8(view.text()), before + typed) << c.name;
    }
}

TEST(WindowTextView, EditsHappenOnlyAtTheEndOfTheText)
{
    ZelWindowTextView view = fixedRows();
    view.appendLine("one");
    view.appendLine("two");
    view.appendLine("three");
    ASSERT_EQ(view.paragraphCount(), 4u);
    EXPECT_TRUE(view.isInsertionPointAtEnd()) << "appending keeps the insertion point at the end";

    Reports reports;
    // An insertion point in the middle (a click into the text) and a selection refuse typing,
    // silently.
    for (ZelWindowTextView::Range selection : {ZelWindowTextView::Range{4, 0}, ZelWindowTextView::Range{0, 14}})
    {
        view.setSelection(selection);
        EXPECT_FALSE(view.type(icu::UnicodeString::fromUTF8("x"), &reports.reporter));
        EXPECT_FALSE(view.type(icu::UnicodeString::fromUTF8("x"), nullptr));
    }
    EXPECT_TRUE(reports.seen.empty());
    EXPECT_EQ(utf8(view.text()), "one\ntwo\nthree\n");

    // Whole paragraphs, dragged over in either direction, with their line feeds.
    view.selectParagraphs(2, 1);
    EXPECT_EQ(utf8(view.textInRange(view.selection())), "two\nthree\n");
    view.selectAll();
    EXPECT_EQ(utf8(view.textInRange(view.selection())), "one\ntwo\nthree\n");

    // Back at the end: without triggers the edit happens and nothing is reported.
    view.setSelection({view.length(), 0});
    EXPECT_TRUE(view.type(icu::UnicodeString::fromUTF8("x y"), nullptr));
    EXPECT_EQ(utf8(view.text()), "one\ntwo\nthree\nx y");
    EXPECT_TRUE(view.isInsertionPointAtEnd());
}

TEST(WindowTextView, AppendingAndClearing)
{
    ZelLogCapture log;
    ZelWindowTextView view = fixedRows();
    EXPECT_TRUE(view.appendLine(nullptr));
    EXPECT_TRUE(view.appendLine("gr\xC3\xBC\xC3\x9F" "e"));
    EXPECT_TRUE(view.appendLine("two\nlines"));
    EXPECT_EQ(utf8(view.text()), "\ngr\xC3\xBC\xC3\x9F" "e\ntwo\nlines\n");
    EXPECT_EQ(view.paragraphCount(), 5u);
    EXPECT_EQ(view.paragraphRange(2).location, 7);

    // Bytes that are not UTF-8 (a stray continuation byte, a surrogate) are refused whole.
    for (const char *bad : {"ok\x80", "\xED\xA0\x80"})
        EXPECT_FALSE(view.appendLine(bad));
    EXPECT_TRUE(log.contains("Warning: Attempting to write non-UTF-8 text to a console window.  Ignoring."));
    EXPECT_EQ(utf8(view.text()), "\ngr\xC3\xBC\xC3\x9F" "e\ntwo\nlines\n");

    view.selectAll();
    view.clear();
    EXPECT_EQ(view.length(), 0);
    EXPECT_EQ(view.paragraphCount(), 1u);
    EXPECT_TRUE(view.isInsertionPointAtEnd());
}

TEST(WindowTextView, AppendingFollowsTheEndOnlyWhenTheViewShowsIt)
{
    ZelWindowTextView view = fixedRows();
    view.layOut(100, 50);
    EXPECT_TRUE(view.showsBottom()) << "an empty view shows its bottom";
    for (int i = 0; i < 10; ++i)
        view.appendLine("line");
    view.layOut(100, 50);
    // Ten lines and the empty one after them: 110 pixels, 50 shown.
    EXPECT_EQ(view.contentHeight(), 110);
    EXPECT_EQ(view.scrollOffset(), 60);
    EXPECT_TRUE(view.showsBottom());
    EXPECT_EQ(view.paragraphAt(65), 6u);
    EXPECT_EQ(view.paragraphAt(200), view.paragraphCount());

    // Scrolled up, the view stays where the user put it.
    view.scrollTo(20);
    view.appendLine("more");
    view.layOut(100, 50);
    EXPECT_EQ(view.scrollOffset(), 20);
    EXPECT_FALSE(view.showsBottom());

    // Back at the bottom it follows again, also through several appends between two layouts.
    view.scrollTo(1e9);
    EXPECT_EQ(view.scrollOffset(), 70);
    view.appendLine("a");
    view.appendLine("b");
    view.layOut(100, 50);
    EXPECT_EQ(view.scrollOffset(), 90);

    // Typing follows the end as well.
    view.scrollTo(0);
    view.type(icu::UnicodeString::fromUTF8("\n"), nullptr);
    view.layOut(100, 50);
    EXPECT_EQ(view.scrollOffset(), 100);
}

TEST(WindowTextView, ParagraphsAreMeasuredAgainOnlyWhenTheyOrTheWidthChange)
{
    std::vector<size_t> measured;
    ZelWindowTextView view([&](size_t index, double width) {
        measured.push_back(index);
        return width < 100 ? 20. : 10.;
    });
    view.appendLine("a");
    view.appendLine("b");
    view.layOut(100, 50);
    EXPECT_EQ(measured, (std::vector<size_t>{0, 1, 2}));
    measured.clear();
    view.layOut(100, 50);
    EXPECT_EQ(measured, (std::vector<size_t>{2})) << "only the last paragraph, where the caret shows";
    measured.clear();
    view.layOut(50, 50);
    EXPECT_EQ(measured, (std::vector<size_t>{0, 1, 2}));
    EXPECT_EQ(view.contentHeight(), 60);
}
