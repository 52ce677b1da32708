#pragma once
// Inside the text module: reading texts into Unicode strings (UTF-16) and back, and the
// comparison form behind equality and order.
#include <unicode/unistr.h>

#include "type/ZelText.h"

namespace ZelTextUnicode {

/// Reads UTF-8 into a Unicode string. False (and an empty string) when the bytes are not
/// valid UTF-8. NULL reads as the empty string.
bool read(ZelText text, icu::UnicodeString &out);

/// A new registered text of the string's characters in UTF-8.
ZelText make(const icu::UnicodeString &string);

/// Whether every byte is ASCII (such texts need no Unicode reading to compare or measure).
bool isAscii(const char *text);

/// The form two texts are compared in: full-width and half-width forms folded to their
/// ordinary forms, then canonically decomposed; letter case folded when asked.
icu::UnicodeString comparisonForm(const icu::UnicodeString &string, bool foldCase);

/// Compares two texts as the text type orders them: <0, 0 or >0. False when either is not
/// valid UTF-8.
bool compare(ZelText a, ZelText b, bool caseInsensitive, int &result);

}  // namespace ZelTextUnicode
