#pragma once
// Inside the console window (library/ZelWindowText.h): its text view, which holds the text,
// the selection, the typing rules and the vertical layout without any window, and the window
// that shows the view, drawing each paragraph with the text renderer.
//
// Everything here runs on the main thread.
#include <unicode/unistr.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/app/ZelAppMenu.h"
#include "framework/gl/ZelGl.h"
#include "framework/window/ZelNativeWindow.h"
#include "library/ZelAlphaAnimation.h"
#include "library/ZelWindowText.h"
#include "platform/dispatch/ZelDispatch.h"
#include "type/ZelFont.h"
#include "type/ZelImage.h"

/// What typing reports, in the order it happens.
enum class ZelWindowTextTyped
{
    character,
    word,
    line,
};
typedef std::function<void(ZelWindowTextTyped kind, const icu::UnicodeString &text)> ZelWindowTextReporter;

/// Line breaks and white space as the console's typing rules count them.
bool ZelWindowText_isNewline(UChar32 c);
bool ZelWindowText_isWhitespaceOrNewline(UChar32 c);

/// The console's text view: the text (UTF-16, as paragraphs separated by line feeds), the
/// selection, and the paragraphs stacked from the top in pixels, scrolled by an offset.
class ZelWindowTextView
{
public:
    /// A run of the text in UTF-16 code units.
    struct Range
    {
        int32_t location = 0, length = 0;
        bool operator==(const Range &) const = default;
    };

    /// The height in pixels of paragraph `index` wrapped at `wrapWidth` pixels.
    typedef std::function<double(size_t index, double wrapWidth)> Measure;

    explicit ZelWindowTextView(Measure measure);

    // Text.
    /// UTF-16 code units, line feeds included.
    int32_t length() const { return textLength; }
    icu::UnicodeString text() const;
    icu::UnicodeString textInRange(Range range) const;
    size_t paragraphCount() const { return paragraphs.size(); }
    const icu::UnicodeString &paragraph(size_t index) const { return paragraphs[index].units; }
    /// The paragraph's text and its line feed (none after the last).
    Range paragraphRange(size_t index) const;

    /// Appends the text and a line feed; NULL reads as empty. Text that is not valid UTF-8 is
    /// logged and ignored (false). When the view showed its bottom it follows the new line.
    bool appendLine(const char *utf8);
    /// Removes all text.
    void clear();

    // Selection.
    Range selection() const { return selected; }
    void setSelection(Range range);
    void selectAll() { setSelection({0, textLength}); }
    /// Selects paragraphs `first` to `last` (either order) whole, with their line feeds.
    void selectParagraphs(size_t first, size_t last);
    /// The empty selection at the end of the text, where typing goes.
    bool isInsertionPointAtEnd() const { return selected == Range{textLength, 0}; }

    // Typing.
    /// Whether `replacement` may replace `range`: only at the end of the text. When `report`
    /// is given (the triggers are on), each character of the replacement is reported, then the
    /// word it ends (at white space or a line break) and the line it ends (at a line break),
    /// those not empty.
    bool shouldChangeText(Range range, const icu::UnicodeString &replacement,
                          const ZelWindowTextReporter *report) const;
    /// Types `typed` over the selection when shouldChangeText allows it (the selection is then
    /// the insertion point after it, and the view follows the end). Answers whether it did.
    bool type(const icu::UnicodeString &typed, const ZelWindowTextReporter *report);

    // Layout, in pixels, y downward from the top of the text.
    /// Measures what changed for a text area `wrapWidth` wide and `visibleHeight` high, then
    /// scrolls to the end when an append or typing asked for it, and keeps the offset within
    /// the text.
    void layOut(double wrapWidth, double visibleHeight);
    double contentHeight() const { return totalHeight; }
    double visibleHeight() const { return shownHeight; }
    double paragraphTop(size_t index) const { return paragraphs[index].top; }
    double paragraphHeight(size_t index) const { return paragraphs[index].height; }
    /// The paragraph at a height of the text; paragraphCount() below the last one.
    size_t paragraphAt(double y) const;
    double scrollOffset() const { return offset; }
    /// Scrolls (clamped to the text); a pending scroll to the end is dropped.
    void scrollTo(double newOffset);
    void scrollToEnd();
    /// The bottom of the text is within 1 pixel of the bottom of what is shown (always, when
    /// the text fits).
    bool showsBottom() const;
    double maximumOffset() const;

private:
    struct Paragraph
    {
        icu::UnicodeString units;
        int32_t start = 0;  // where it starts in the text
        double height = -1;  // unknown
        double top = 0;
    };

    void appendUnits(const icu::UnicodeString &units);

    Measure measure;
    std::vector<Paragraph> paragraphs;
    int32_t textLength = 0;
    Range selected;
    double offset = 0;
    double totalHeight = 0;
    double shownHeight = 0;
    double measuredWrapWidth = -1;
    bool scrollToEndPending = false;
};

/// The console window: a top-level window of the window system (ZelNativeWindow) with its own
/// GL drawing, showing a ZelWindowTextView in a fixed-width font beside a vertical scroller.
class ZelWindowTextInternal : public ZelNativeWindowClient
{
public:
    /// A hidden window, 400 x 600 points, titled with the application's name; NULL (logged)
    /// when the window system can't make one.
    static ZelWindowTextInternal *make();
    ~ZelWindowTextInternal() override;
    ZelWindowTextInternal(const ZelWindowTextInternal &) = delete;
    ZelWindowTextInternal &operator=(const ZelWindowTextInternal &) = delete;

    void enableTriggers(ZelWindowTextTrigger typedLine, ZelWindowTextTrigger typedWord,
                        ZelWindowTextTrigger typedCharacter);
    void disableTriggers();
    void appendLine(const char *text);
    void clear();
    void copyText();
    void selectAllText();
    /// The window got the focus: installs the Edit menu.
    void becomeMainWindow();
    /// The window lost the focus: the menu from before comes back.
    void resignMainWindow();
    void windowWillClose();
    /// Hides the window for good (no more drawing).
    void close();
    bool isClosed() const { return closed; }
    /// A close has started (the fade out runs).
    bool closing = false;
    /// Held weakly by work queued to the main queue: expired once the window is freed.
    std::weak_ptr<int> lifeToken() const { return alive; }

    /// Types the characters of a key-down (menu key equivalents first).
    void keyDown(const ZelEvent &event);

    void setAlphaValue(float alpha);
    /// Animates the opacity to `alpha` over `seconds`, then runs `completion` on the main
    /// thread; a new animation replaces a running one (whose completion does not run).
    void animateAlphaValue(float alpha, double seconds, std::function<void()> completion);
    void orderFront();
    void orderBelow(unsigned long x11Window);
    void makeKeyWindow();

    /// Asks for the window to be drawn again soon (coalesced).
    void setNeedsDisplay();
    /// Lays the text out and draws it now.
    void display();

    ZelWindowTextView &textView() { return view; }
    const ZelFont &textFont() const { return font; }
    ZelNativeWindow *nativeWindow() const { return native; }
    /// The width of the scroller at the right edge, and the space left and right of the text.
    static constexpr double scrollerWidth = 15, textPadding = 5;

private:
    ZelWindowTextInternal();
    double measure(size_t index, double wrapWidth);
    /// What paragraph `index` shows: its text, and the caret after the last one while the
    /// window has the focus and the insertion point is at the end.
    icu::UnicodeString shownText(size_t index) const;
    /// The image of a paragraph's text (the text renderer's cache holds it; NULL when empty).
    ZelImage paragraphImage(size_t index, double wrapWidth);
    double rowHeight();
    bool setUpContext();
    void fillRect(double x, double y, double width, double height, const float rgba[4]);
    void drawImage(ZelImage image, double x, double y);
    void report(ZelWindowTextTyped kind, const icu::UnicodeString &text) const;
    void pointer(const ZelEvent &event);
    void scrollFromScroller(double y);

    // ZelNativeWindowClient.
    void nativeWindowKey(const ZelEvent &event) override;
    void nativeWindowPointer(const ZelEvent &event) override;
    void nativeWindowResized() override;
    void nativeWindowExposed() override;
    void nativeWindowFocusChanged(bool focused) override;
    void nativeWindowCloseRequested() override;

    bool triggersEnabled = false;
    ZelWindowTextTrigger typedLine = nullptr, typedWord = nullptr, typedCharacter = nullptr;
    ZelMenu oldMenu;
    bool menusInstalled = false;
    ZelWindowTextView view;
    ZelFont font{};
    double cachedRowHeight = 0;
    ZelNativeWindow *native = nullptr;
    bool closed = false;
    bool focused = false;
    bool displayPending = false;
    uint32_t deadKeyState = 0;
    /// What a held left button drags: nothing, the scroller, or a selection of paragraphs from
    /// `anchorParagraph`.
    enum class Drag
    {
        none,
        scroller,
        selection,
    } drag = Drag::none;
    size_t anchorParagraph = 0;
    /// Blocks queued to the main queue hold this weakly: once the window is freed they do
    /// nothing.
    std::shared_ptr<int> alive = std::make_shared<int>(0);

    ZelAlphaAnimation animation;

    // GL state of the window's context.
    bool contextReady = false;
    GLuint program = 0, vertexArray = 0, vertexBuffer = 0;
    GLint viewSizeUniform = -1, texturedUniform = -1, colorUniform = -1, samplerUniform = -1;
    double drawWidth = 0, drawHeight = 0;
};
