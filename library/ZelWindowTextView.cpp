/*
 * Keeps the console text as paragraphs split at line feeds, each with its start offset in the text
 * and a cached pixel height (-1 while unmeasured). appendLine and type both grow the text through
 * appendUnits, which extends the last paragraph and opens a new one at each line feed. Heights
 * come only from the Measure callback inside layOut, so an append or a keystroke just sets
 * scrollToEndPending, and layOut must run before contentHeight, paragraphTop or paragraphAt
 * reflect the change. Typing is accepted only at the end of the text, and shouldChangeText reports
 * characters, words and lines before the text changes.
 */
#include "library/ZelWindowTextInternal.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>

#include "floor/ZelModule.h"

ZEL_MODULE_LOG_NAME()

namespace {

/// The text after the last character that `isBoundary` accepts (the whole text when none does).
icu::UnicodeString suffixAfterLast(const icu::UnicodeString &text, bool (*isBoundary)(UChar32))
{
    // Walks backward one code point at a time (U16_PREV steps over surrogate pairs); `end` is the
    // index just past the code point tested. For example, "ab cd" with white space as the boundary
    // gives "cd".
    const UChar *units = text.getBuffer();
    int32_t i = text.length();
    while (i > 0)
    {
        int32_t end = i;
        UChar32 c;
        U16_PREV(units, 0, i, c);
        if (isBoundary(c))
            return icu::UnicodeString(text, end);
    }
    return text;
}

}  // namespace

bool ZelWindowText_isNewline(UChar32 c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool ZelWindowText_isWhitespaceOrNewline(UChar32 c)
{
    if (c == 0x09 || ZelWindowText_isNewline(c))
        return true;
    // Tab is a control character rather than a space separator, so the check above covers it
    // separately.
    int8_t type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// The text view.

ZelWindowTextView::ZelWindowTextView(Measure measure) : measure(std::move(measure)), paragraphs(1)
{
}

icu::UnicodeString ZelWindowTextView::text() const
{
    icu::UnicodeString all;
    // A trailing empty paragraph stands for a text that ends with a line feed.
    for (size_t i = 0; i < paragraphs.size(); ++i)
    {
        if (i)
            all.append(UChar(u'\n'));
        all.append(paragraphs[i].units);
    }
    return all;
}

icu::UnicodeString ZelWindowTextView::textInRange(Range range) const
{
    // Rebuilds the whole text on every call, so the cost grows with the text's length.
    return icu::UnicodeString(text(), range.location, range.length);
}

ZelWindowTextView::Range ZelWindowTextView::paragraphRange(size_t index) const
{
    const Paragraph &p = paragraphs[index];
    // The +1 covers the line feed before the next paragraph. For "ab\ncd", paragraph 0 gives {0,
    // 3} and paragraph 1 gives {3, 2}.
    return {p.start, p.units.length() + (index + 1 < paragraphs.size() ? 1 : 0)};
}

void ZelWindowTextView::appendUnits(const icu::UnicodeString &units)
{
    int32_t from = 0;
    for (;;)
    {
        int32_t lineFeed = units.indexOf(UChar(u'\n'), from);
        int32_t to = lineFeed < 0 ? units.length() : lineFeed;
        Paragraph &last = paragraphs.back();
        // Each piece is added to the current last paragraph, and its height is reset so layOut
        // measures it again. For "x\ny", "x" ends the old last paragraph and "y" starts a new one.
        last.units.append(units, from, to - from);
        last.height = -1;
        if (lineFeed < 0)
            break;
        Paragraph next;
        // The start is taken from `last` before push_back, which may move the vector and leave
        // `last` dangling.
        next.start = last.start + last.units.length() + 1;
        paragraphs.push_back(std::move(next));
        from = lineFeed + 1;
    }
    textLength += units.length();
}

bool ZelWindowTextView::appendLine(const char *utf8)
{
    // Taken before the append: the new text changes the length, but the heights stay stale until
    // layOut.
    bool followBottom = showsBottom();
    icu::UnicodeString units;
    if (utf8 && *utf8)
    {
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = 0;
        // A first pass with no buffer only measures the length and reports
        // U_BUFFER_OVERFLOW_ERROR. Invalid UTF-8 reports a different error instead, which the
        // failure check below catches.
        u_strFromUTF8(nullptr, 0, &length, utf8, -1, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR)
        {
            status = U_ZERO_ERROR;
            UChar *buffer = units.getBuffer(length);
            u_strFromUTF8(buffer, length, &length, utf8, -1, &status);
            units.releaseBuffer(U_SUCCESS(status) ? length : 0);
        }
        if (U_FAILURE(status))
        {
            ZelLogHere("Warning: Attempting to write non-UTF-8 text to a console window.  Ignoring.");
            return false;
        }
    }
    // The trailing line feed leaves an empty last paragraph, so typing starts on a fresh line.
    units.append(UChar(u'\n'));
    // Typing goes on at the end: an insertion point there stays there.
    bool insertionPointAtEnd = isInsertionPointAtEnd();
    appendUnits(units);
    if (insertionPointAtEnd)
        selected = {textLength, 0};
    if (followBottom)
        scrollToEndPending = true;
    return true;
}

void ZelWindowTextView::clear()
{
    // One empty paragraph always remains, as after construction, so paragraphs.back() stays valid.
    paragraphs.assign(1, Paragraph{});
    textLength = 0;
    selected = {};
    offset = 0;
    totalHeight = 0;
    scrollToEndPending = false;
}

void ZelWindowTextView::setSelection(Range range)
{
    int32_t location = std::clamp(range.location, 0, textLength);
    // For example, {5, 10} on a text of length 8 becomes {5, 3}.
    selected = {location, std::clamp(range.length, 0, textLength - location)};
}

void ZelWindowTextView::selectParagraphs(size_t first, size_t last)
{
    if (paragraphs.empty())
        return;
    // Indices past the end clamp to the last paragraph, so a drag below the text selects through
    // to its end.
    first = std::min(first, paragraphs.size() - 1);
    last = std::min(last, paragraphs.size() - 1);
    if (first > last)
        std::swap(first, last);
    Range from = paragraphRange(first), to = paragraphRange(last);
    setSelection({from.location, to.location + to.length - from.location});
}

bool ZelWindowTextView::shouldChangeText(Range range, const icu::UnicodeString &replacement,
                                         const ZelWindowTextReporter *report) const
{
    // Only at the end of the text. (No input method composes text in this view, so there is
    // never a marked range to add to the location.)
    if (range.location != textLength)
        return false;
    // Without a reporter the end-of-text rule still applies, but nothing is reported.
    if (!report)
        return true;
    // What precedes each character: the text before the edit (everything after its last line
    // feed lies in the last paragraph), then the characters of the edit before this one.
    icu::UnicodeString current = paragraphs.back().units;
    for (int32_t i = 0; i < replacement.length();)
    {
        UChar32 c = replacement.char32At(i);
        i += U16_LENGTH(c);
        (*report)(ZelWindowTextTyped::character, icu::UnicodeString(c));
        if (ZelWindowText_isWhitespaceOrNewline(c))
        {
            // Example: the last paragraph is "say hi" and "\n" is typed. This reports the
            // character "\n", the word "hi" and the line "say hi". After "say hi " the word would
            // be empty and is skipped.
            icu::UnicodeString word = suffixAfterLast(current, ZelWindowText_isWhitespaceOrNewline);
            if (!word.isEmpty())
                (*report)(ZelWindowTextTyped::word, word);
        }
        if (ZelWindowText_isNewline(c))
        {
            icu::UnicodeString line = suffixAfterLast(current, ZelWindowText_isNewline);
            if (!line.isEmpty())
                (*report)(ZelWindowTextTyped::line, line);
        }
        current.append(c);
    }
    return true;
}

bool ZelWindowTextView::type(const icu::UnicodeString &typed, const ZelWindowTextReporter *report)
{
    // The current selection is the range tested, so typing works only when the selection starts at
    // the end of the text, and clamping keeps its length 0 there.
    if (typed.isEmpty() || !shouldChangeText(selected, typed, report))
        return false;
    appendUnits(typed);
    selected = {textLength, 0};
    scrollToEndPending = true;
    return true;
}

void ZelWindowTextView::layOut(double wrapWidth, double newVisibleHeight)
{
    shownHeight = std::max(0., newVisibleHeight);
    // A new wrap width invalidates every cached height. Otherwise only the paragraphs marked -1
    // are measured again.
    if (wrapWidth != measuredWrapWidth)
    {
        for (Paragraph &p : paragraphs)
            p.height = -1;
        measuredWrapWidth = wrapWidth;
    }
    // The last paragraph is where typing goes and where the caret shows.
    paragraphs.back().height = -1;
    double top = 0;
    for (size_t i = 0; i < paragraphs.size(); ++i)
    {
        Paragraph &p = paragraphs[i];
        if (p.height < 0)
            p.height = std::max(0., measure ? measure(i, wrapWidth) : 0.);
        p.top = top;
        top += p.height;
    }
    totalHeight = top;
    // The pending scroll resolves here, once the heights are known. The clamp below handles text
    // that shrank or a view that grew.
    if (scrollToEndPending)
        offset = maximumOffset();
    scrollToEndPending = false;
    offset = std::clamp(offset, 0., maximumOffset());
}

size_t ZelWindowTextView::paragraphAt(double y) const
{
    if (y >= totalHeight)
        return paragraphs.size();
    // Finds the first paragraph whose top lies below y. With tops 0, 20 and 40, y = 25 lands after
    // index 2 and returns paragraph 1. A negative y returns 0.
    auto after = std::upper_bound(paragraphs.begin(), paragraphs.end(), y,
                                  [](double value, const Paragraph &p) { return value < p.top; });
    return after == paragraphs.begin() ? 0 : size_t(after - paragraphs.begin()) - 1;
}

double ZelWindowTextView::maximumOffset() const
{
    // For example, a text 500 high in a 300 high view gives an offset of 200.
    return std::max(0., totalHeight - shownHeight);
}

void ZelWindowTextView::scrollTo(double newOffset)
{
    scrollToEndPending = false;
    offset = std::clamp(newOffset, 0., maximumOffset());
}

void ZelWindowTextView::scrollToEnd()
{
    offset = maximumOffset();
    scrollToEndPending = true;
}

bool ZelWindowTextView::showsBottom() const
{
    // Taking the larger of the two heights makes a text that fits count as showing its bottom. A
    // pending scroll also counts, so several appends before the next layOut keep following the
    // end.
    return scrollToEndPending || std::fabs(offset + shownHeight - std::max(totalHeight, shownHeight)) < 1;
}
