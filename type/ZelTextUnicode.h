#pragma once
// Inside the text module: reading texts into Unicode strings (UTF-16) and back, and the
// comparison form behind equality and order.
#include <unicode/unistr.h>

#include <vector>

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

/// Whether two texts (neither NULL) are equal as ZelText_areEqual has it, from their comparison
/// forms.
bool areEqual(ZelText a, ZelText b);

/// ZelText_areEqual as it runs on processors without AVX2, where the loader picks another form:
/// the tests check both.
bool areEqualWithoutAvx2(ZelText a, ZelText b);

/// A text made ready for ordering once, for sorts: keys order as ZelText_isLessThan orders
/// their texts, without reading and decomposing the texts again at each comparison.
struct OrderKey
{
    ZelText text = nullptr;
    bool ascii = true;
    bool readable = true;
    icu::UnicodeString form;  // non-ASCII texts only
};
std::vector<OrderKey> makeOrderKeys(const ZelText *texts, size_t count);
bool isOrderKeyLessThan(const OrderKey &a, const OrderKey &b);

}  // namespace ZelTextUnicode
