#pragma once
// A plain console window for compositions: a titled, resizable window showing one scrolling
// text in a fixed-width font, drawn by the text renderer. Lines are appended to it, and what
// the user types at the end of the text is reported as typed characters, completed words and
// completed lines. While it has the focus it installs a small Edit menu (Copy, Select All and
// Clear, on Control+C, Control+A and Control+K).
//
//     ZelWindowText console = ZelWindowText_make();
//     ZelRetain(console);
//     ZelWindowText_appendLine(console, "Hello");
//     ...
//     ZelWindowText_close(console);
//     ZelRelease(console);
//
// Every window operation runs on the main thread. Making, enabling and disabling the triggers
// and closing wait for it: call them from other threads (composition threads), where the main
// thread runs the event loop. The trigger functions are called on the main thread.
#include "type/ZelText.h"

class ZelWindowTextInternal;

/// A console window: a heap value named "window".
typedef ZelWindowTextInternal *ZelWindowText;

/// A trigger function of the console: it gets one text.
typedef void (*ZelWindowTextTrigger)(ZelText text);

/// Makes, shows and fades in a console window titled with the application's name, in front of
/// the other windows (or directly behind the splash window) and with the keyboard focus. It is
/// registered with the heap and holds no reference yet: the caller retains it. NULL (logged)
/// when no window can be made (no X display).
ZelWindowText ZelWindowText_make(void);

/// Stores the three trigger functions (any may be NULL) and enables them.
void ZelWindowText_enableTriggers(ZelWindowText window, ZelWindowTextTrigger typedLine, ZelWindowTextTrigger typedWord,
                                  ZelWindowTextTrigger typedCharacter);

/// Disables the triggers and forgets them; no trigger runs after it returns.
void ZelWindowText_disableTriggers(ZelWindowText window);

/// Appends the text (NULL reads as empty) and a line break. The text is copied and the call
/// returns at once; the append happens on the main thread. A text that is not valid UTF-8 is
/// logged and ignored. When the view showed the end of the text, it follows the new line.
void ZelWindowText_appendLine(ZelWindowText window, const char *text);

/// Removes all text.
void ZelWindowText_clear(ZelWindowText window);

/// Fades the window out and closes it; the object stays valid until its last release.
void ZelWindowText_close(ZelWindowText window);

/// The heap destructor: frees the window on the main thread. Not called directly.
void ZelWindowText_destroy(void *window);
