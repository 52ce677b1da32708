/*
 * Runs a plain console window: a native window that shows the paragraphs held by a
 * ZelWindowTextView, drawn with a small GL program as text images plus flat rectangles for the
 * selection and the scroller. The plain C functions at the end move each request onto the main
 * thread, by a blocking hop or an async block, and every state change there ends in
 * setNeedsDisplay, which folds any number of changes into one later display. Native-window notices
 * feed keys, pointer events, focus and resizing into the view, and the Edit menu is put in while
 * the window has focus. The `alive` token is reset first in the destructor, so queued blocks and
 * menu actions that hold its weak copy skip a deleted window, and `closed` stops input and drawing
 * once the window is hidden.
 */
#include "library/ZelWindowText.h"

#include <fontconfig/fontconfig.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "floor/ZelModule.h"
#include "framework/app/ZelApp.h"
#include "framework/runtime/ZelCompositionRuntime.h"
#include "framework/window/ZelWindowSystem.h"
#include "library/ZelImageText.h"
#include "library/ZelWindowTextInternal.h"
#include "type/ZelKey.h"

ZEL_MODULE(ZelWindowText, "{\"title\":\"ZelWindowText\",\"description\":\"A plain console window.\"}")

namespace {

// Virtual key codes the view handles itself, and those of the Edit menu's key equivalents.
constexpr uint16_t keyA = 0x00, keyC = 0x08, keyK = 0x28, keyReturn = 0x24, keyKeypadEnter = 0x4C, keyHome = 0x73,
                   keyPageUp = 0x74, keyEnd = 0x77, keyPageDown = 0x79;

/// What the caret looks like: a thin bar drawn as a glyph after the last character.
const UChar32 caretCharacter = 0x258F;

// The font's point size, and the base of the fallback row height when "M" can't be rendered: 12 ×
// 1.25 = 15 pixels.
constexpr double defaultFontSize = 12;

// Maps pixel positions with the origin at the top-left to clip space. In a 400 × 600 view, (0, 0)
// gives (−1, 1), the top-left corner, and (200, 150) gives (0, 0.5).
const char *const vertexSource =
    "#version 120\n"
    "attribute vec2 position;\n"
    "attribute vec2 texCoord;\n"
    "uniform vec2 viewSize;\n"
    "varying vec2 coord;\n"
    "void main() {\n"
    "    coord = texCoord;\n"
    "    gl_Position = vec4(position.x / viewSize.x * 2. - 1., 1. - position.y / viewSize.y * 2., 0., 1.);\n"
    "}\n";
// One program serves both fills and text images: `textured` picks the sampled texel or the flat
// uniform colour, so display() never switches programs.
const char *const fragmentSource =
    "#version 120\n"
    "uniform sampler2D image;\n"
    "uniform vec4 color;\n"
    "uniform int textured;\n"
    "varying vec2 coord;\n"
    "void main() { gl_FragColor = textured != 0 ? texture2D(image, coord) : color; }\n";

// Colours, premultiplied.
const float backgroundColor[4] = {1, 1, 1, 1};
// Selected rows use this colour while the window has focus, and the grey below it when the window
// doesn't.
const float selectionColor[4] = {0.70f, 0.84f, 1, 1};
const float inactiveSelectionColor[4] = {0.86f, 0.86f, 0.86f, 1};
// The track, its one-pixel left edge and the knob of the always-shown scroller.
const float scrollerTrackColor[4] = {0.96f, 0.96f, 0.96f, 1};
const float scrollerEdgeColor[4] = {0.85f, 0.85f, 0.85f, 1};
const float scrollerKnobColor[4] = {0.62f, 0.62f, 0.62f, 1};

/// The face the console writes in: Monaco where it is installed, else the face fontconfig
/// gives for "monospace".
std::string consoleFontName()
{
    // Answered unchanged when fontconfig can't start, and also when neither family yields a usable
    // match.
    std::string name = "Monaco";
    if (!FcInit())
        return name;
    // Monaco is tried first; "monospace" is the fallback.
    for (const char *family : {"Monaco", "monospace"})
    {
        FcPattern *pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family));
        // The config and default substitutions fill in the pattern so FcFontMatch can pick a real
        // face.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern *match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        if (!match)
            continue;
        FcChar8 *found = nullptr;
        // fontconfig answers some face for any family, so Monaco counts only when the match's
        // family really is Monaco (case-insensitive). For "monospace", whatever family comes back
        // is taken.
        bool usable = FcPatternGetString(match, FC_FAMILY, 0, &found) == FcResultMatch && found &&
                      (strcmp(family, "monospace") == 0 ||
                       FcStrCmpIgnoreCase(found, reinterpret_cast<const FcChar8 *>(family)) == 0);
        if (usable)
            name = reinterpret_cast<const char *>(found);
        FcPatternDestroy(match);
        if (usable)
            break;
    }
    return name;
}

// A shader that fails to compile is still answered after its log is written; the link status
// checked in setUpContext decides whether drawing goes ahead.
GLuint compileShader(GLenum type, const char *source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled)
    {
        // glGetShaderInfoLog writes at most 1024 bytes, terminator included, so a longer log is
        // cut short.
        char log[1024] = "";
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        ZelLogHere("Error: Couldn't compile the console's shader: %s", log);
    }
    return shader;
}

}  // namespace

// The window.

ZelWindowTextInternal::ZelWindowTextInternal()
    : view([this](size_t index, double wrapWidth) { return measure(index, wrapWidth); })
{
}

// Answers a new window owned by the caller, or NULL when there is no window system or the native
// window can't be made.
ZelWindowTextInternal *ZelWindowTextInternal::make()
{
    if (!ZelWindowSystem_isAvailable())
    {
        ZelLogHere("Error: Couldn't open a console window: the window system isn't available.");
        return nullptr;
    }
    auto *window = new ZelWindowTextInternal;
    // Titled, closable and resizable, its frame at the bottom-left corner of the main screen.
    ZelWindowRect primaryRoot = ZelWindowSystem_getPrimaryRootFrame();
    ZelWindowRect frame{0, 0, 400, 600};
    char *name = ZelApp_getName();
    ZelGlPixelFormat pixelFormat = ZelGlContext_makePlatformPixelFormat(false, false, -1);
    window->native = ZelNativeWindow::make(window, window, ZelWindowCoordinates_globalToRoot(frame, primaryRoot),
                                           name, pixelFormat);
    ZelRelease(pixelFormat);
    free(name);
    // At this point `native` is null, so the destructor skips the GL and native-window teardown.
    if (!window->native)
    {
        delete window;
        return nullptr;
    }
    window->native->setDecorated(true);
    window->native->setResizable(true);
    // The frame holds the window manager's decorations, if any.
    window->native->setContentRect(ZelWindowCoordinates_globalToRoot(
        ZelWindowCoordinates_contentForFrame(frame, window->native->frameInsets()), primaryRoot));

    // The font is retained here so it lasts as long as the window; the destructor's
    // ZelFont_release balances this.
    ZelText fontName = ZelText_make(consoleFontName().c_str());
    window->font = ZelFont_make(fontName, defaultFontSize, false, ZelColor_makeWithRGBA(0, 0, 0, 1),
                                ZelHorizontalAlignment_Left, 1, 1);
    ZelFont_retain(window->font);
    return window;
}

// The order matters. Resetting `alive` first makes every queued block and menu action that holds
// its weak copy see it expired. Cancelling the animation stops further opacity callbacks into this
// object. GL objects are deleted only if the program was ever set up and the window's context can
// be made current.
ZelWindowTextInternal::~ZelWindowTextInternal()
{
    alive.reset();
    animation.cancel();
    resignMainWindow();
    if (native)
    {
        if (contextReady && native->makeCurrent())
        {
            glDeleteProgram(program);
            glDeleteBuffers(1, &vertexBuffer);
            glDeleteVertexArrays(1, &vertexArray);
            native->clearCurrent();
        }
        delete native;
    }
    ZelFont_release(font);
}

// The three callbacks are stored for report(), which runs on the main thread, where the public
// functions also set them.
void ZelWindowTextInternal::enableTriggers(ZelWindowTextTrigger line, ZelWindowTextTrigger word,
                                           ZelWindowTextTrigger character)
{
    typedLine = line;
    typedWord = word;
    typedCharacter = character;
    triggersEnabled = true;
}

void ZelWindowTextInternal::disableTriggers()
{
    triggersEnabled = false;
    typedLine = typedWord = typedCharacter = nullptr;
}

// The typed text is wrapped in a ZelText that is retained for the length of the trigger call.
// Nothing happens while triggers are off or the chosen trigger is empty.
void ZelWindowTextInternal::report(ZelWindowTextTyped kind, const icu::UnicodeString &text) const
{
    if (!triggersEnabled)
        return;
    // Any kind other than character or word goes to the line trigger.
    ZelWindowTextTrigger trigger = kind == ZelWindowTextTyped::character ? typedCharacter
                                   : kind == ZelWindowTextTyped::word    ? typedWord
                                                                         : typedLine;
    if (!trigger)
        return;
    ZelText value = ZelText_makeFromCFString(&text);
    ZelRetain(value);
    trigger(value);
    ZelRelease(value);
}

// The view answers whether anything shown changed; a redraw is asked for only then.
void ZelWindowTextInternal::appendLine(const char *text)
{
    if (view.appendLine(text))
        setNeedsDisplay();
}

void ZelWindowTextInternal::clear()
{
    view.clear();
    setNeedsDisplay();
}

// With an empty selection the clipboard is left as it was. The UTF-16 text is converted to UTF-8
// for the clipboard.
void ZelWindowTextInternal::copyText()
{
    ZelWindowTextView::Range selection = view.selection();
    if (selection.length == 0)
        return;
    std::string utf8;
    view.textInRange(selection).toUTF8String(utf8);
    ZelWindowSystem_setClipboardText(utf8.c_str());
}

void ZelWindowTextInternal::selectAllText()
{
    view.selectAll();
    setNeedsDisplay();
}

// Puts in the Edit menu once and keeps the application's previous menu in `oldMenu` so
// resignMainWindow can restore it. Each action holds a weak copy of `alive` and checks `closed`,
// so a menu item chosen after the window was deleted or closed does nothing.
void ZelWindowTextInternal::becomeMainWindow()
{
    if (menusInstalled)
        return;
    std::weak_ptr<int> token = alive;
    auto item = [&](const char *title, uint16_t keyCode, const char *key, void (ZelWindowTextInternal::*action)()) {
        ZelMenuItem i{title};
        i.keyCode = keyCode;
        i.keyEquivalent = key;
        // The key equivalents are Control chords (Control-C, Control-A, Control-K); keyDown offers
        // them to the application before anything else.
        i.keyEquivalentModifiers = ZelEventModifier_control;
        i.action = [this, token, action] {
            if (!token.expired() && !closed)
                (this->*action)();
        };
        return i;
    };
    ZelMenuItem edit{"Edit"};
    edit.submenu = {item("Copy", keyC, "c", &ZelWindowTextInternal::copyText),
                    item("Select All", keyA, "a", &ZelWindowTextInternal::selectAllText),
                    item("Clear", keyK, "k", &ZelWindowTextInternal::clear)};
    std::vector<ZelMenuItem> items;
    items.push_back(std::move(edit));
    oldMenu = ZelApp_setMenuItems(std::move(items));
    menusInstalled = true;
}

void ZelWindowTextInternal::resignMainWindow()
{
    if (!menusInstalled)
        return;
    // With no menu before, the application's own menu alone: the Edit menu goes either way.
    if (oldMenu)
        ZelApp_setMenu(oldMenu);
    else
        ZelApp_setMenuItems({});
    oldMenu = nullptr;
    menusInstalled = false;
}

void ZelWindowTextInternal::windowWillClose()
{
    resignMainWindow();
}

// Runs once: it hides the window and takes out its menu, but does not delete it; deletion comes
// from ZelWindowText_destroy.
void ZelWindowTextInternal::close()
{
    if (closed)
        return;
    closed = true;
    windowWillClose();
    animation.cancel();
    native->hide();
}

// Keys are handled in order. First, a non-repeating key is offered to the menus' key equivalents.
// Then the scrolling keys are handled. Then any remaining Control or Command chord is ignored.
// Whatever is left becomes typed characters for the view.
void ZelWindowTextInternal::keyDown(const ZelEvent &event)
{
    if (event.type != ZelEventType_keyDown || closed)
        return;
    if (!event.isRepeat && ZelApp_performKeyEquivalent(event.keyCode, event.modifierFlags))
        return;
    switch (event.keyCode)
    {
    case keyPageUp:
        // Page Up and Page Down move by one visible height; Home goes to the top and End to the
        // bottom.
        view.scrollTo(view.scrollOffset() - view.visibleHeight());
        setNeedsDisplay();
        return;
    case keyPageDown:
        view.scrollTo(view.scrollOffset() + view.visibleHeight());
        setNeedsDisplay();
        return;
    case keyHome:
        view.scrollTo(0);
        setNeedsDisplay();
        return;
    case keyEnd:
        view.scrollToEnd();
        setNeedsDisplay();
        return;
    default:
        break;
    }
    if (event.modifierFlags & (ZelEventModifier_control | ZelEventModifier_command))
        return;

    icu::UnicodeString typed;
    // Return and keypad Enter both type a newline, whatever the key mapping would give.
    if (event.keyCode == keyReturn || event.keyCode == keyKeypadEnter)
        typed = UChar(u'\n');
    else
    {
        // `deadKeyState` is kept between presses for the key mapping. NULL means the press gives
        // nothing to type.
        char *characters = ZelKey_getCharactersForMacVirtualKeyCode(event.keyCode, event.modifierFlags, &deadKeyState);
        if (!characters)
            return;
        icu::UnicodeString units = icu::UnicodeString::fromUTF8(characters);
        free(characters);
        // Control characters (backspace, escape, delete) and function-key characters edit
        // nothing here.
        for (int32_t i = 0; i < units.length();)
        {
            UChar32 c = units.char32At(i);
            i += U16_LENGTH(c);
            if ((c < 0x20 && c != u'\t') || c == 0x7F || (c >= 0xF700 && c <= 0xF8FF))
                continue;
            typed.append(c);
        }
    }
    ZelWindowTextReporter reporter = [this](ZelWindowTextTyped kind, const icu::UnicodeString &text) {
        report(kind, text);
    };
    // The reporter goes to the view only while triggers are on, so otherwise nothing is reported.
    if (view.type(typed, triggersEnabled ? &reporter : nullptr))
        setNeedsDisplay();
}

// Opacity and order.

void ZelWindowTextInternal::setAlphaValue(float alpha)
{
    // `native` is always set on a window that make() answered, so there is no null check here.
    native->setOpacity(alpha);
}

void ZelWindowTextInternal::animateAlphaValue(float alpha, double seconds, std::function<void()> completion)
{
    // The fade starts from the window's current opacity, so a fade-out that interrupts the fade-in
    // continues from where that one was.
    animation.start(native->opacity(), alpha, seconds, [this](float value) { setAlphaValue(value); },
                    std::move(completion));
}

void ZelWindowTextInternal::orderFront()
{
    native->show();
    ZelWindowSystem_raise(native->x11Window());
}

void ZelWindowTextInternal::orderBelow(unsigned long x11Window)
{
    native->show();
    native->orderBelow(x11Window);
}

void ZelWindowTextInternal::makeKeyWindow()
{
    native->focus();
}

// Layout and drawing.

icu::UnicodeString ZelWindowTextInternal::shownText(size_t index) const
{
    // The caret is added only to the last paragraph, and only while focused with the insertion
    // point at the end. Measuring goes through here too, so the caret's row height is counted in
    // the layout.
    icu::UnicodeString text = view.paragraph(index);
    if (index + 1 == view.paragraphCount() && focused && view.isInsertionPointAtEnd())
        text.append(caretCharacter);
    return text;
}

ZelImage ZelWindowTextInternal::paragraphImage(size_t index, double wrapWidth)
{
    icu::UnicodeString text = shownText(index);
    if (text.isEmpty())
        return nullptr;
    std::string utf8;
    text.toUTF8String(utf8);
    // The text renderer wraps at a width in Zel units: the default window width is 2.
    float wrap = float(2 * wrapWidth / std::max(1, int(ZelGraphicsWindowDefaultWidth)));
    return ZelImage_makeText(utf8.c_str(), font, 1, 1, 0, wrap, nullptr);
}

double ZelWindowTextInternal::rowHeight()
{
    if (cachedRowHeight <= 0)
    {
        // Measured once from "M" and cached; the 2 subtracted is the image's one-pixel margin
        // above and below.
        ZelImage image = ZelImage_makeText("M", font, 1, 1, 0, INFINITY, nullptr);
        cachedRowHeight = image ? double(image->pixelsHigh) - 2 : defaultFontSize * 1.25;
    }
    return cachedRowHeight;
}

double ZelWindowTextInternal::measure(size_t index, double wrapWidth)
{
    // A text's image has a pixel of margin on every side; paragraphs overlap by those margins.
    ZelImage image = paragraphImage(index, wrapWidth);
    // An empty paragraph gives no image and takes one row height.
    return image ? double(image->pixelsHigh) - 2 : rowHeight();
}

// Folds many changes into one redraw: `displayPending` stays true until display() runs. The token
// check skips drawing if the window was deleted before the block ran.
void ZelWindowTextInternal::setNeedsDisplay()
{
    if (closed || displayPending)
        return;
    displayPending = true;
    std::weak_ptr<int> token = alive;
    zel_dispatch_async(zel_dispatch_get_main_queue(), [this, token] {
        if (!token.expired())
            display();
    });
}

// Must run with the window's context current. `contextReady` is set before any work, so a failed
// link is not retried; later calls just answer whether a program exists.
bool ZelWindowTextInternal::setUpContext()
{
    if (contextReady)
        return program != 0;
    contextReady = true;
    GLuint vertexShader = compileShader(GL_VERTEX_SHADER, vertexSource);
    GLuint fragmentShader = compileShader(GL_FRAGMENT_SHADER, fragmentSource);
    program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    // The attributes are bound to 0 and 1 before linking so they match the vertex-array layout set
    // up below.
    glBindAttribLocation(program, 0, "position");
    glBindAttribLocation(program, 1, "texCoord");
    glLinkProgram(program);
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
    {
        ZelLogHere("Error: Couldn't link the console's shader.");
        glDeleteProgram(program);
        program = 0;
        return false;
    }
    viewSizeUniform = glGetUniformLocation(program, "viewSize");
    texturedUniform = glGetUniformLocation(program, "textured");
    colorUniform = glGetUniformLocation(program, "color");
    samplerUniform = glGetUniformLocation(program, "image");
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    // The vertices are interleaved as x, y, s, t: a 16-byte stride, with the texture coordinates 8
    // bytes in.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat),
                          reinterpret_cast<const void *>(2 * sizeof(GLfloat)));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    return true;
}

namespace {

/// Draws a rectangle (pixels from the top-left corner) with texture coordinates from the
/// bottom-left corner of the texture, as the text renderer's images store their rows.
void drawQuad(double x, double y, double width, double height)
{
    // Two triangles cover the rectangle. Texture t is 1 at the top edge and 0 at the bottom, which
    // flips the bottom-up rows of the images.
    GLfloat left = GLfloat(x), top = GLfloat(y), right = GLfloat(x + width), bottom = GLfloat(y + height);
    const GLfloat vertices[] = {left, top, 0, 1, right, top, 1, 1, left, bottom, 0, 0,
                                right, top, 1, 1, right, bottom, 1, 0, left, bottom, 0, 0};
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, 6);
}

}  // namespace

void ZelWindowTextInternal::fillRect(double x, double y, double width, double height, const float rgba[4])
{
    glUniform1i(texturedUniform, 0);
    glUniform4fv(colorUniform, 1, rgba);
    drawQuad(x, y, width, height);
}

// The image is drawn at its own pixel size, one texel per pixel, on texture unit 0, and its target
// is unbound afterwards.
void ZelWindowTextInternal::drawImage(ZelImage image, double x, double y)
{
    glUniform1i(texturedUniform, 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GLenum(image->glTextureTarget), image->glTextureName);
    glUniform1i(samplerUniform, 0);
    drawQuad(x, y, double(image->pixelsWide), double(image->pixelsHigh));
    glBindTexture(GLenum(image->glTextureTarget), 0);
}

// `displayPending` is cleared first, so a change made while drawing schedules another display. The
// text wraps at the width left after the scroller and the padding on both sides, at least 1 pixel.
void ZelWindowTextInternal::display()
{
    displayPending = false;
    if (closed || !native)
        return;
    ZelWindowRect content = native->knownContentRect();
    double width = content.width, height = content.height;
    double textWidth = std::max(1., width - scrollerWidth - 2 * textPadding);
    view.layOut(textWidth, height);
    drawWidth = width;
    drawHeight = height;

    // The paragraphs in sight, their images held while they are drawn.
    struct Shown
    {
        ZelImage image;
        double top, height;
        bool selected;
    };
    std::vector<Shown> shown;
    double offset = view.scrollOffset();
    ZelWindowTextView::Range selection = view.selection();
    // Starts at the paragraph under the scroll offset (clamped to 0) and stops at the first
    // paragraph whose top is below the view.
    for (size_t i = view.paragraphAt(std::max(0., offset)); i < view.paragraphCount(); ++i)
    {
        double top = view.paragraphTop(i) - offset;
        if (top >= height)
            break;
        ZelWindowTextView::Range range = view.paragraphRange(i);
        // An empty paragraph counts as one character wide, so a selection that touches it
        // highlights its row. For a paragraph at 10 of length 0, a selection {10, 1} overlaps
        // because 10 < 11 and 11 > 10.
        bool selected = selection.length > 0 && selection.location < range.location + std::max(range.length, 1) &&
                        selection.location + selection.length > range.location;
        ZelImage image = paragraphImage(i, textWidth);
        // Each image is held until the loop at the end, after the GPU has been given the draws
        // that read it.
        ZelImage_retain(image);
        shown.push_back({image, top, view.paragraphHeight(i), selected});
    }

    // The images were made on the shared context: the drawing waits for that work.
    GLsync rendered = nullptr;
    // The fence is made and flushed on the shared context so the window's context can wait for it.
    // glWaitSync makes the GPU wait, not the CPU.
    ZelGlContext_perform([&](ZelGlContext) {
        rendered = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        glFlush();
    });
    if (native->makeCurrent())
    {
        if (rendered)
            glWaitSync(rendered, 0, GL_TIMEOUT_IGNORED);
        if (setUpContext())
        {
            glUseProgram(program);
            glBindVertexArray(vertexArray);
            glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
            glViewport(0, 0, GLsizei(width), GLsizei(height));
            glUniform2f(viewSizeUniform, GLfloat(width), GLfloat(height));
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_SCISSOR_TEST);
            glClearColor(backgroundColor[0], backgroundColor[1], backgroundColor[2], backgroundColor[3]);
            glClear(GL_COLOR_BUFFER_BIT);
            glEnable(GL_BLEND);
            // This blend matches the premultiplied colours and images.
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            double textAreaWidth = width - scrollerWidth;
            for (const Shown &s : shown)
                if (s.selected)
                    fillRect(0, s.top, textAreaWidth, s.height, focused ? selectionColor : inactiveSelectionColor);
            // The image's margin lies outside the row: its first pixel of text is at the padding.
            for (const Shown &s : shown)
                if (s.image)
                    drawImage(s.image, textPadding - 1, s.top - 1);

            // The scroller, always shown; its knob when the text is taller than the view.
            fillRect(textAreaWidth, 0, scrollerWidth, height, scrollerTrackColor);
            fillRect(textAreaWidth, 0, 1, height, scrollerEdgeColor);
            if (view.maximumOffset() > 0)
            {
                // The knob's share of the track is the visible share of the text, at least 20
                // pixels. For a 600-pixel view over 1800 pixels of text, the knob is 200; at
                // offset 600 of a maximum of 1200, its top is 0.5 × 400 = 200.
                double knob = std::max(20., height * height / view.contentHeight());
                double knobTop = offset / view.maximumOffset() * (height - knob);
                fillRect(textAreaWidth + 4, knobTop + 2, scrollerWidth - 7, knob - 4, scrollerKnobColor);
            }
            glDisable(GL_BLEND);
            glBindVertexArray(0);
            glUseProgram(0);
            glFlush();
            native->swapBuffers();
        }
        // The context is released whether or not the program could be set up.
        native->clearCurrent();
    }
    if (rendered)
        ZelGlContext_perform([&](ZelGlContext) { glDeleteSync(rendered); });
    for (const Shown &s : shown)
        ZelImage_release(s.image);
}

// Pointer.

void ZelWindowTextInternal::scrollFromScroller(double y)
{
    double height = view.visibleHeight();
    if (view.maximumOffset() <= 0 || view.contentHeight() <= 0)
        return;
    double knob = std::max(20., height * height / view.contentHeight());
    double share = height > knob ? (y - knob / 2) / (height - knob) : 0;
    view.scrollTo(std::clamp(share, 0., 1.) * view.maximumOffset());
    setNeedsDisplay();
}

void ZelWindowTextInternal::pointer(const ZelEvent &event)
{
    // The scroller's edge comes from the width of the last display, the one the user sees.
    double textAreaWidth = drawWidth - scrollerWidth;
    size_t last = view.paragraphCount() - 1;
    switch (event.type)
    {
    case ZelEventType_mouseDown:
        if (event.button != 0)
            return;
        if (event.x >= textAreaWidth)
        {
            drag = Drag::scroller;
            scrollFromScroller(event.y);
            return;
        }
        drag = Drag::selection;
        // The anchor is the paragraph under the pointer in content coordinates; a press below the
        // text clamps to the last paragraph.
        anchorParagraph = std::min(view.paragraphAt(view.scrollOffset() + event.y), last);
        // A click in the last paragraph or below it goes back to the end, where typing goes;
        // elsewhere the insertion point moves to the start of the paragraph.
        view.setSelection({anchorParagraph == last ? view.length() : view.paragraphRange(anchorParagraph).location, 0});
        setNeedsDisplay();
        return;
    case ZelEventType_mouseDragged:
        if (event.button != 0)
            return;
        if (drag == Drag::scroller)
            scrollFromScroller(event.y);
        else if (drag == Drag::selection)
        {
            size_t at = std::min(view.paragraphAt(std::max(0., view.scrollOffset() + event.y)), last);
            // Dragging onto another paragraph selects whole paragraphs from the anchor through
            // that one; dragging back onto the anchor collapses the selection to an insertion
            // point again.
            if (at != anchorParagraph)
                view.selectParagraphs(anchorParagraph, at);
            else
                view.setSelection(
                    {anchorParagraph == last ? view.length() : view.paragraphRange(anchorParagraph).location, 0});
            setNeedsDisplay();
        }
        return;
    case ZelEventType_mouseUp:
        if (event.button == 0)
            drag = Drag::none;
        return;
    case ZelEventType_scrollWheel:
        // One unit of wheel scrolls three rows; a positive scrollY moves toward the top.
        view.scrollTo(view.scrollOffset() - event.scrollY * 3 * rowHeight());
        setNeedsDisplay();
        return;
    default:
        return;
    }
}

// Notices from the native window.

void ZelWindowTextInternal::nativeWindowKey(const ZelEvent &event)
{
    keyDown(event);
}

void ZelWindowTextInternal::nativeWindowPointer(const ZelEvent &event)
{
    if (!closed)
        pointer(event);
}

void ZelWindowTextInternal::nativeWindowResized()
{
    // A view that was showing the bottom stays pinned there after a resize, so new lines stay in
    // sight.
    if (view.showsBottom())
        view.scrollToEnd();
    setNeedsDisplay();
}

void ZelWindowTextInternal::nativeWindowExposed()
{
    setNeedsDisplay();
}

void ZelWindowTextInternal::nativeWindowFocusChanged(bool isFocused)
{
    // The focus is noted even when the window is closed; the menu and the redraw that changes the
    // caret and the selection colour follow only for an open window.
    focused = isFocused;
    if (closed)
        return;
    if (focused)
        becomeMainWindow();
    else
        resignMainWindow();
    setNeedsDisplay();
}

void ZelWindowTextInternal::nativeWindowCloseRequested()
{
    close();
}

// The plain interface.

ZelWindowText ZelWindowText_make(void)
{
    // The calling thread's composition state is copied into the main thread's thread-local storage
    // while the window is made, then removed there; the copy is freed here afterwards.
    ZelWindowSystem_install();
    void *compositionState = zelCopyCompositionStateFromThreadLocalStorage();
    ZelWindowTextInternal *window = nullptr;
    ZelApp_executeOnMainThread([&] {
        if (compositionState)
            zelAddCompositionStateToThreadLocalStorage(compositionState);
        ZelApp_init(true);
        window = ZelWindowTextInternal::make();
        if (window)
        {
            // The window starts transparent, goes below the splash window when there is one and to
            // the front otherwise, takes focus, then fades in.
            window->setAlphaValue(0);
            if (ZelApp_splashWindow)
                window->orderBelow((unsigned long)(uintptr_t)ZelApp_splashWindow);
            else
                window->orderFront();
            window->makeKeyWindow();
            window->animateAlphaValue(1, ZelApp_windowFadeSeconds, nullptr);
        }
        if (compositionState)
            zelRemoveCompositionStateFromThreadLocalStorage();
    });
    free(compositionState);
    if (!window)
        return nullptr;
    // Registered with ZelWindowText_destroy, which deletes the window on the main thread.
    ZelRegister(window, ZelWindowText_destroy, "window");
    return window;
}

void ZelWindowText_enableTriggers(ZelWindowText window, ZelWindowTextTrigger typedLine, ZelWindowTextTrigger typedWord,
                                  ZelWindowTextTrigger typedCharacter)
{
    if (window)
        ZelApp_executeOnMainThread([&] { window->enableTriggers(typedLine, typedWord, typedCharacter); });
}

void ZelWindowText_disableTriggers(ZelWindowText window)
{
    if (window)
        ZelApp_executeOnMainThread([&] { window->disableTriggers(); });
}

void ZelWindowText_appendLine(ZelWindowText window, const char *text)
{
    if (!window)
        return;
    // The text is copied because the async block may run after the caller's string is gone. The
    // block frees the copy even when the window is gone and the token has expired.
    char *copy = text ? strdup(text) : nullptr;
    std::weak_ptr<int> token = window->lifeToken();
    zel_dispatch_async(zel_dispatch_get_main_queue(), [window, token, copy] {
        if (!token.expired())
            window->appendLine(copy);
        free(copy);
    });
}

void ZelWindowText_clear(ZelWindowText window)
{
    if (window)
        ZelApp_executeOnMainThread([&] { window->clear(); });
}

void ZelWindowText_close(ZelWindowText window)
{
    if (!window)
        return;
    // `closing` makes a second close during the fade do nothing beyond balancing this retain.
    ZelRetain(window);  // the window outlives the fade
    ZelApp_executeOnMainThread([&] {
        if (window->isClosed() || window->closing)
        {
            ZelRelease(window);  // the caller still holds it
            return;
        }
        window->closing = true;
        // When the fade ends the window is hidden and its menu taken out; the object stays until
        // its last release.
        window->animateAlphaValue(0, ZelApp_windowFadeSeconds, [window] {
            window->close();
            ZelRelease(window);
        });
    });
}

void ZelWindowText_destroy(void *pointer)
{
    auto *window = static_cast<ZelWindowTextInternal *>(pointer);
    // Deletion happens on the main thread, where every other method of the window runs.
    ZelApp_executeOnMainThread([window] { delete window; });
}
