#pragma once
// Keyboard listeners: a context watches the application's key events for one key with one
// modifier rule (buttons: a pressed and a released callback) or for typed text (a callback
// per character, per word and per line). The handlers run on the main thread, inside the
// window layer's event dispatch; listening never takes a key from its window.
//
// The window argument is a ZelWindowReference (the window layer's window object) or NULL for
// every window of the application.
#include <cstdint>
#include <functional>

#include "type/ZelKey.h"
#include "type/ZelModifierKey.h"
#include "type/ZelText.h"

/// A listener context: heap-registered (freed with `free`), zero-filled when made. A context
/// holds one listener at a time: stop listening before starting again.
struct ZelKeyboard
{
    /// The event monitor of the last start; 0 after stop.
    uint64_t monitor;
    /// The word and the line typed so far (typing only).
    icu::UnicodeString *typedWord;
    icu::UnicodeString *typedLine;
    /// The layout's dead-key state, carried from one typed key to the next (typing only).
    uint32_t deadKeyState;

    /// Whether the warning about a button that fires for every modifier state was given.
    bool warnedAboutModifier;
};

/// Prepares the application shell, then makes the empty context (unretained).
ZelKeyboard *ZelKeyboard_make(void);

/// Listens for one key (any: every key) with one modifier rule. A key-down calls `pressed`
/// and a key-up `released`; a modifier key as the listened key calls `pressed` when it goes
/// down, whatever the rule, and `released` when it goes up and the flags left satisfy the
/// rule. Automatic repeats count only with `repeatWhenHeld`. Any thread.
void ZelKeyboard_startListeningForButtons(ZelKeyboard *context, void (*pressed)(void), void (*released)(void),
                                          void *window, ZelKey key, ZelModifierKey modifierKey, bool repeatWhenHeld);

/// Typed text: each callback is optional and gets a new text (it retains what it keeps);
/// the character callback also gets the modifier keys held (shift 2, control 4, option 8,
/// command 16, combined).
typedef std::function<void(ZelText text)> ZelKeyboardTypedText;
typedef std::function<void(ZelText text, ZelModifierKey modifierKey)> ZelKeyboardTypedCharacter;

/// Listens for typing with closures: every character, every word when white space or a
/// newline ends it, every line when a newline ends it; backspace takes back the last
/// character of the word and the line. Any thread.
void ZelKeyboard_startListeningForTypingWithCallback(ZelKeyboard *context, ZelKeyboardTypedText typedLine,
                                                     ZelKeyboardTypedText typedWord,
                                                     ZelKeyboardTypedCharacter typedCharacter, void *window);

/// The same with plain functions (the character function gets no modifier keys).
void ZelKeyboard_startListeningForTyping(ZelKeyboard *context, void (*typedLine)(ZelText),
                                         void (*typedWord)(ZelText), void (*typedCharacter)(ZelText),
                                         void *window);

/// Removes the listener on the main thread, waiting for it there, and lets go of the typing
/// buffers. Call it from another thread than the main thread, or from the main thread
/// outside a handler of this context.
void ZelKeyboard_stopListening(ZelKeyboard *context);
