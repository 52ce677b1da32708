#pragma once
// ZelText: a heap-registered, NUL-terminated UTF-8 string that never changes once made, or
// NULL. Lengths and positions count UTF-16 code units and are 1-based.
#include <cstdint>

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

// Editing operations used by the summary.
ZelText ZelText_replace(ZelText subject, ZelText stringToFind, ZelText replacement);
ZelText ZelText_truncateWithEllipsis(ZelText text, int32_t maxLength, int32_t where);
