#pragma once
// ZelText: a heap-registered, NUL-terminated UTF-8 string that never changes once made, or
// NULL. Lengths and positions count UTF-16 code units and are 1-based.
#include <cstdint>

#include "type/ZelTextCase.h"
#include "type/list/ZelList.h"

#include <unicode/uversion.h>

struct json_object;
U_NAMESPACE_BEGIN
class UnicodeString;
U_NAMESPACE_END

typedef const char *ZelText;

ZEL_LIST_TYPE(ZelText)
ZEL_LIST_TYPE(ZelInteger)

// Makers: each returns a new registered, unretained text unless stated otherwise.
ZelText ZelText_make(const char *string);
ZelText ZelText_makeWithoutCopying(char *string);
ZelText ZelText_makeWithMaxLength(const void *data, uint64_t maxLength);
/// The platform's Unicode string is ICU's UnicodeString here.
ZelText ZelText_makeFromCFString(const icu::UnicodeString *string);
ZelText ZelText_makeFromData(const unsigned char *data, uint64_t size);
ZelText ZelText_makeFromUtf32(const uint32_t *values, uint64_t count);
ZelText ZelText_makeFromMacRoman(const char *string);

// Type-module operations.
ZelText ZelText_makeFromJson(struct json_object *js);
struct json_object *ZelText_getJson(ZelText text);
char *ZelText_getString(ZelText text);
char *ZelText_getSummary(ZelText text);
bool ZelText_areEqual(ZelText a, ZelText b);
bool ZelText_isLessThan(ZelText a, ZelText b);
void ZelText_retain(ZelText text);
void ZelText_release(ZelText text);

// Comparisons and measures.
bool ZelText_isLessThanCaseInsensitive(ZelText a, ZelText b);
uint64_t ZelText_length(ZelText text);
uint64_t ZelText_byteCount(ZelText text);
bool ZelText_isEmpty(ZelText text);
bool ZelText_isPopulated(ZelText text);
/// printf-style formatting into a new plain string (not registered; the caller frees it).
char *ZelText_format(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Editing, searching and matching. Positions and lengths count UTF-16 code units and
// positions are 1-based. Texts returned are new, registered and unretained, except where a
// comment says an input comes back itself.

/// The code units from `start` on, at most `length` of them; a run before position 1 or
/// past the end is cut. Never NULL.
ZelText ZelText_substring(ZelText text, int32_t start, int32_t length);
/// The texts joined; NULL elements and ones that are not valid UTF-8 are skipped. A count
/// of 0 gives NULL.
ZelText ZelText_append(const ZelText *texts, uint64_t count);
/// The list's texts with the separator between them; without empty parts only populated
/// texts take part. NULL when nothing is joined.
ZelText ZelText_appendWithSeparator(ZelList_ZelText texts, ZelText separator, bool includeEmptyParts);
/// The parts between literal occurrences of the separator, as a new plain array (the caller
/// frees it) of `*outputCount` new texts. An empty separator gives one part per code unit.
/// NULL and a count of 0 for a NULL or unreadable text or separator.
ZelText *ZelText_split(ZelText text, ZelText separator, bool includeEmptyParts, uint64_t *outputCount);
/// Every occurrence of `stringToFind` (canonically equivalent forms match, letter case
/// counts) replaced; a NULL replacement removes them. A NULL or unreadable text to find, or
/// an unreadable replacement, gives `subject` itself.
ZelText ZelText_replace(ZelText subject, ZelText stringToFind, ZelText replacement);
/// `newText` inserted before `position`. A NULL argument gives the other argument itself.
ZelText ZelText_insert(ZelText text, int32_t position, ZelText newText);
/// The text without `length` code units from `start`.
ZelText ZelText_removeAt(ZelText text, int32_t start, int32_t length);
/// `where`: 0 keeps the end and puts "…" first, 1 keeps the beginning and puts "…" last. A
/// text not longer than `maxLength` (compared unsigned) comes back itself.
ZelText ZelText_truncateWithEllipsis(ZelText text, int32_t maxLength, int32_t where);

/// 1-based position of the first occurrence at or after `startIndex` (text equality of
/// windows), 0 when none; 1 for an empty text to find.
uint64_t ZelText_findFirstOccurrence(ZelText text, ZelText stringToFind, uint64_t startIndex);
/// 1-based position of the last occurrence, 0 when none; length + 1 for an empty text to find.
uint64_t ZelText_findLastOccurrence(ZelText text, ZelText stringToFind);
/// Every position, overlapping occurrences included, in a new list; NULL for an empty text
/// to find, a NULL text or a text to find longer than the text.
ZelList_ZelInteger ZelText_findOccurrences(ZelText text, ZelText stringToFind);

/// The two texts read as JSON numbers (or JSON strings holding numbers; anything else is 0).
bool ZelText_isLessThanNumeric(ZelText a, ZelText b);

/// How ZelText_compare matches.
struct ZelTextMatchRule
{
    /// 0 equals, 1 contains, 2 begins with, 3 ends with, 4 wildcard, 5 regular expression.
    int32_t kind;
    bool caseSensitive;
};
enum : int32_t
{
    ZelTextMatchRule_Equals,
    ZelTextMatchRule_Contains,
    ZelTextMatchRule_BeginsWith,
    ZelTextMatchRule_EndsWith,
    ZelTextMatchRule_MatchesWildcard,
    ZelTextMatchRule_MatchesRegEx,
};
/// Whether the text matches the pattern under the rule. Wildcard matching switches the
/// calling thread to a UTF-8 character locale of this module (numbers stay in "C") and
/// leaves it switched. A regular expression that does not compile is logged and gives false.
bool ZelText_compare(ZelText text, ZelTextMatchRule rule, ZelText pattern);

/// The text in the given case, under the user's locale; NULL gives NULL.
ZelText ZelText_changeCase(ZelText text, ZelTextCase textCase);
/// Without leading and trailing ASCII white space; NULL gives NULL.
ZelText ZelText_trim(ZelText text);
/// The text's code points in a new plain array (the caller frees it); NULL and a count of 0
/// for NULL and the empty text.
uint32_t *ZelText_getUtf32Values(ZelText text, uint64_t *outputCount);
