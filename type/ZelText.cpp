#include "type/ZelText.h"

#include <json-c/json.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/uniset.h>
#include <unicode/ustring.h>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "type/ZelTextUnicode.h"
#include "type/ZelTypeModule.h"

ZEL_MODULE(ZelText,
           "{\"title\":\"Text\",\"description\":\"A Unicode (UTF-8) text string.\",\"keywords\":[\"char *\","
           "\"character\"],\"version\":\"1.0.0\",\"dependencies\":[\"Carbon.framework\",\"ZelInteger\",\"ZelReal\","
           "\"ZelTextCase\",\"ZelList_ZelInteger\",\"ZelList_ZelText\",]}")

namespace {

ZelText registerText(char *bytes, const char *label)
{
    ZelRegisterF(bytes, free, __FILE__, __LINE__, __func__, label);
    return bytes;
}

/// UTF-8 validity as RFC 3629 defines it for complete sequences. The scan stops at the
/// first NUL or after `size` bytes; a sequence cut off by the end is accepted.
bool isValidUtf8(const unsigned char *s, uint64_t size)
{
    uint64_t i = 0;
    while (i < size && s[i])
    {
        unsigned char c = s[i];
        int following;
        unsigned char low = 0x80, high = 0xBF;  // bounds of the first continuation byte
        if (c < 0x80)
            following = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            following = 1;
        else if (c >= 0xE0 && c <= 0xEF)
        {
            following = 2;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        }
        else if (c >= 0xF0 && c <= 0xF4)
        {
            following = 3;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        }
        else
            return false;  // stray continuation, C0, C1, F5 to FF
        ++i;
        for (int k = 0; k < following; ++k, ++i)
        {
            if (i >= size || !s[i])
                return true;  // cut off by the end
            unsigned char b = s[i];
            if (k == 0 ? (b < low || b > high) : (b < 0x80 || b > 0xBF))
                return false;
        }
    }
    return true;
}

const icu::Normalizer2 *nfd()
{
    UErrorCode status = U_ZERO_ERROR;
    return icu::Normalizer2::getNFDInstance(status);
}

const icu::Normalizer2 *nfkd()
{
    UErrorCode status = U_ZERO_ERROR;
    return icu::Normalizer2::getNFKDInstance(status);
}

}  // namespace

namespace {

/// The first code point that has a full-width or half-width form: a text of units below it has
/// nothing to fold.
UChar32 firstWidthVariant()
{
    static const UChar32 first = [] {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeSet variants(icu::UnicodeString(u"[[:dt=wide:][:dt=narrow:]]"), status);
        return U_SUCCESS(status) && !variants.isEmpty() ? variants.charAt(0) : UChar32(0);
    }();
    return first;
}

bool mayHaveWidthVariants(const icu::UnicodeString &string)
{
    UChar32 first = firstWidthVariant();
    const char16_t *units = string.getBuffer();
    for (int32_t i = 0, n = string.length(); i < n; ++i)
        if (units[i] >= first)
            return true;
    return false;
}

/// Full-width and half-width forms folded to their ordinary forms.
icu::UnicodeString foldWidths(const icu::UnicodeString &string)
{
    icu::UnicodeString folded;
    for (int32_t i = 0; i < string.length();)
    {
        UChar32 c = string.char32At(i);
        i += U16_LENGTH(c);
        int type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
        icu::UnicodeString mapping;
        if ((type == U_DT_WIDE || type == U_DT_NARROW) && nfkd()->getDecomposition(c, mapping))
            folded.append(mapping);
        else
            folded.append(c);
    }
    return folded;
}

/// The comparison form of `string`: `string` itself when it is the form already (no width
/// variant, no case to fold, canonically decomposed), else the form made in `storage`.
const icu::UnicodeString &formOf(const icu::UnicodeString &string, bool foldCase, icu::UnicodeString &storage)
{
    const icu::UnicodeString *source = &string;
    icu::UnicodeString folded;
    if (mayHaveWidthVariants(string))
    {
        folded = foldWidths(string);
        source = &folded;
    }
    if (foldCase)
    {
        if (source == &string)
            folded = string;
        folded.foldCase();
        source = &folded;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *normalizer = nfd();
    int32_t done = normalizer->spanQuickCheckYes(*source, status);
    if (U_SUCCESS(status) && done < source->length())
    {
        storage.setTo(*source, 0, done);
        normalizer->normalizeSecondAndAppend(storage, source->tempSubString(done), status);
        if (U_SUCCESS(status))
            return storage;
    }
    if (source == &string)
        return string;
    storage = std::move(folded);
    return storage;
}

/// How two texts compare from their bytes alone, when that decides.
enum class Quick
{
    equal,
    unequal,
    undecided
};

/// Equality decided from the bytes: the same ASCII bytes are equal texts, and texts whose first
/// difference is an ASCII byte in both are not (an ASCII character decomposes to itself and no
/// mark moves across it). Everything else needs the Unicode comparison.
Quick equalityOfBytes(const char *a, const char *b)
{
    bool nonAscii = false;
    for (size_t i = 0;; ++i)
    {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y)
            return (x | y) & 0x80 ? Quick::undecided : Quick::unequal;
        if (!x)
            return nonAscii ? Quick::undecided : Quick::equal;
        nonAscii |= (x & 0x80) != 0;
    }
}

#define ZEL_UNWATCHED_READS __attribute__((no_sanitize("address", "thread")))

/// The same, 32 bytes at a time while the texts are ASCII. The blocks are read past the end of a
/// text but never past the end of its memory page (as the C library's string functions do), so
/// the sanitizers are told not to watch these reads. A byte stops the scan where the texts
/// differ, where both end (there the lesser of the byte and the equality mask is 0) and where
/// either is not ASCII (its top bit is set).
#if defined(__x86_64__)
constexpr uintptr_t lastBlockStart = 4096 - 32;

/// Whether a block from either text would reach into the next page. The offsets' bits together
/// are at least either offset: one test rules out most blocks, and the rest are tested apart.
inline bool nearPageEnd(const char *p, const char *q)
{
    uintptr_t x = reinterpret_cast<uintptr_t>(p) & 4095, y = reinterpret_cast<uintptr_t>(q) & 4095;
    return __builtin_expect((x | y) > lastBlockStart, 0) && (x > lastBlockStart || y > lastBlockStart);
}

/// Where the scan stopped in a block: at a difference or the end, or at a byte that is not ASCII.
inline Quick stoppedAt(const char *p, const char *q, unsigned stop)
{
    unsigned at = unsigned(__builtin_ctz(stop));
    unsigned char x = static_cast<unsigned char>(p[at]), y = static_cast<unsigned char>(q[at]);
    if ((x | y) & 0x80)
        return Quick::undecided;
    return x == y ? Quick::equal : Quick::unequal;
}

ZEL_UNWATCHED_READS inline __attribute__((always_inline)) Quick quickEquality(const char *a, const char *b)
{
    const __m128i zero = _mm_setzero_si128();
    for (size_t i = 0;; i += 32)
    {
        const char *p = a + i, *q = b + i;
        if (nearPageEnd(p, q))
            return equalityOfBytes(a, b);
        __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        __m128i y0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
        __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
        __m128i y1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + 16));
        __m128i stop0 = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(x0, _mm_cmpeq_epi8(x0, y0)), zero), _mm_or_si128(x0, y0));
        __m128i stop1 = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(x1, _mm_cmpeq_epi8(x1, y1)), zero), _mm_or_si128(x1, y1));
        unsigned stop = unsigned(_mm_movemask_epi8(stop0)) | unsigned(_mm_movemask_epi8(stop1)) << 16;
        if (!stop)
            continue;
        Quick quick = stoppedAt(p, q, stop);
        return quick == Quick::undecided ? equalityOfBytes(a, b) : quick;
    }
}

/// The same with one 32-byte block per load, where the processor has AVX2.
ZEL_UNWATCHED_READS __attribute__((target("avx2"), always_inline)) inline Quick quickEqualityAvx2(const char *a, const char *b)
{
    const __m256i zero = _mm256_setzero_si256();
    for (size_t i = 0;; i += 32)
    {
        const char *p = a + i, *q = b + i;
        if (nearPageEnd(p, q))
            return equalityOfBytes(a, b);
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(q));
        __m256i stops = _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(x, _mm256_cmpeq_epi8(x, y)), zero), _mm256_or_si256(x, y));
        unsigned stop = unsigned(_mm256_movemask_epi8(stops));
        if (!stop)
            continue;
        Quick quick = stoppedAt(p, q, stop);
        return quick == Quick::undecided ? equalityOfBytes(a, b) : quick;
    }
}
#else
inline Quick quickEquality(const char *a, const char *b)
{
    return equalityOfBytes(a, b);
}
#endif

/// Orders an ASCII text against a comparison form: code point order, which for ASCII against
/// UTF-16 is the order of the units.
int compareAsciiWithForm(const char *ascii, const icu::UnicodeString &form)
{
    const char16_t *units = form.getBuffer();
    int32_t n = form.length(), i = 0;
    for (; ascii[i] && i < n; ++i)
        if (char16_t(static_cast<unsigned char>(ascii[i])) != units[i])
            return int(static_cast<unsigned char>(ascii[i])) - int(units[i]);
    return ascii[i] ? 1 : i < n ? -1 : 0;
}

}  // namespace

namespace ZelTextUnicode {

bool isAscii(const char *text)
{
    if (!text)
        return true;
    // Eight bytes at a time, within the text.
    size_t n = strlen(text), i = 0;
    for (; i + 8 <= n; i += 8)
    {
        uint64_t word;
        memcpy(&word, text + i, 8);
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; i < n; ++i)
        if (static_cast<unsigned char>(text[i]) & 0x80)
            return false;
    return true;
}

bool read(ZelText text, icu::UnicodeString &out)
{
    out.remove();
    if (!text)
        return true;
    // One pass: a text has no more UTF-16 units than UTF-8 bytes.
    size_t bytes = strlen(text);
    if (bytes > size_t(INT32_MAX) - 1)
        return false;
    int32_t units = 0;
    UErrorCode status = U_ZERO_ERROR;
    int32_t capacity = int32_t(bytes) + 1;
    UChar *buffer = out.getBuffer(capacity);
    if (!buffer)
        return false;
    u_strFromUTF8(buffer, capacity, &units, text, int32_t(bytes), &status);
    out.releaseBuffer(U_SUCCESS(status) ? units : 0);
    return U_SUCCESS(status);
}

ZelText make(const icu::UnicodeString &string)
{
    std::string utf8;
    string.toUTF8String(utf8);
    return ZelText_make(utf8.c_str());
}

icu::UnicodeString comparisonForm(const icu::UnicodeString &string, bool foldCase)
{
    icu::UnicodeString storage;
    return formOf(string, foldCase, storage);
}

/// Both texts read and brought to their comparison forms; false when either is not UTF-8.
static bool compareForms(ZelText a, ZelText b, bool caseInsensitive, int &result)
{
    icu::UnicodeString x, y;
    if (!read(a, x) || !read(b, y))
        return false;
    icu::UnicodeString xStorage, yStorage;
    result = formOf(x, caseInsensitive, xStorage).compareCodePointOrder(formOf(y, caseInsensitive, yStorage));
    return true;
}

bool compare(ZelText a, ZelText b, bool caseInsensitive, int &result)
{
    if (isAscii(a) && isAscii(b))
    {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(a ? a : "");
        const unsigned char *q = reinterpret_cast<const unsigned char *>(b ? b : "");
        if (!caseInsensitive)
        {
            result = strcmp(reinterpret_cast<const char *>(p), reinterpret_cast<const char *>(q));
            return true;
        }
        for (;; ++p, ++q)
        {
            int x = tolower(*p), y = tolower(*q);
            if (x != y || !x)
            {
                result = x - y;
                return true;
            }
        }
    }
    return compareForms(a, b, caseInsensitive, result);
}

bool areEqual(ZelText a, ZelText b)
{
    int result;
    return compareForms(a, b, false, result) && result == 0;
}

std::vector<OrderKey> makeOrderKeys(const ZelText *texts, size_t count)
{
    std::vector<OrderKey> keys(count);
    for (size_t i = 0; i < count; ++i)
    {
        OrderKey &key = keys[i];
        key.text = texts[i];
        key.ascii = isAscii(key.text);
        if (!key.ascii)
        {
            icu::UnicodeString units;
            key.readable = read(key.text, units);
            if (key.readable)
            {
                const icu::UnicodeString &form = formOf(units, false, key.form);
                if (&form != &key.form)
                    key.form = std::move(units);
            }
        }
    }
    return keys;
}

bool isOrderKeyLessThan(const OrderKey &a, const OrderKey &b)
{
    if (!a.text)
        return false;
    if (!b.text)
        return true;
    if (a.ascii && b.ascii)
        return strcmp(a.text, b.text) < 0;
    if (!a.readable || !b.readable)
        return false;
    if (a.ascii)
        return compareAsciiWithForm(a.text, b.form) < 0;
    if (b.ascii)
        return compareAsciiWithForm(b.text, a.form) > 0;
    return a.form.compareCodePointOrder(b.form) < 0;
}

}  // namespace ZelTextUnicode

ZelText ZelText_make(const char *string)
{
    return registerText(strdup(string ? string : ""), "text");
}

ZelText ZelText_makeWithoutCopying(char *string)
{
    if (!string)
        return nullptr;
    return registerText(string, "text");
}

ZelText ZelText_makeWithMaxLength(const void *data, uint64_t maxLength)
{
    if (!data || maxLength == 0)
        return ZelText_make(nullptr);
    // Measure first so that nothing past a shorter string's NUL is read.
    size_t length = strnlen(static_cast<const char *>(data), maxLength);
    char *bytes = static_cast<char *>(calloc(length + 1, 1));
    memcpy(bytes, data, length);
    return registerText(bytes, "t");
}

ZelText ZelText_makeFromCFString(const icu::UnicodeString *string)
{
    if (!string)
        return nullptr;
    return ZelTextUnicode::make(*string);
}

ZelText ZelText_makeFromData(const unsigned char *data, uint64_t size)
{
    if (!data || size == 0)
        return nullptr;
    if (!isValidUtf8(data, size))
        return nullptr;
    return ZelText_makeWithMaxLength(data, size);
}

ZelText ZelText_makeFromUtf32(const uint32_t *values, uint64_t count)
{
    if (!values || count == 0)
        return ZelText_make(nullptr);
    icu::UnicodeString string;
    for (uint64_t i = 0; i < count; ++i)
    {
        uint32_t c = values[i];
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return ZelText_make(nullptr);  // not readable as UTF-32
        string.append(UChar32(c));
    }
    return ZelTextUnicode::make(string);
}

ZelText ZelText_makeFromMacRoman(const char *string)
{
    if (!string)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString unicode(string, int32_t(strlen(string)), "macintosh");
    if (unicode.isBogus() || U_FAILURE(status))
        return nullptr;
    return ZelTextUnicode::make(unicode);
}

ZelText ZelText_makeFromJson(struct json_object *js)
{
    if (!js || !json_object_is_type(js, json_type_string))
        return nullptr;
    return ZelText_make(json_object_get_string(js));
}

struct json_object *ZelText_getJson(ZelText text)
{
    if (!text)
        return nullptr;
    return json_object_new_string(text);
}

char *ZelText_getString(ZelText text)
{
    return ZelTypeModule_getStringFromJson(ZelText_getJson(text));
}

char *ZelText_getSummary(ZelText text)
{
    if (ZelText_isEmpty(text))
        return strdup("<code>&#0;</code>");
    // The text may be unretained (summaries are asked of port values and of list items):
    // only what is made here is retained and released here.
    ZelText truncated = ZelText_truncateWithEllipsis(text, 1024, 1);
    if (truncated != text)
        ZelRetain(truncated);
    ZelDeferCleanup(if (truncated != text) ZelRelease(truncated));
    std::string escaped;
    if (ZelText_length(truncated) > 0)  // bytes that are not UTF-8 read as empty
    {
        for (const char *p = truncated; *p; ++p)
        {
            if (*p == '&')
                escaped += "&amp;";
            else if (*p == '<')
                escaped += "&lt;";
            else
                escaped += *p;
        }
    }
    return ZelText_format("<code>%s</code>", escaped.c_str());
}

namespace {

/// What the bytes decided, or else the Unicode comparison.
inline bool decided(ZelText a, ZelText b, Quick quick)
{
    return quick != Quick::undecided ? quick == Quick::equal : ZelTextUnicode::areEqual(a, b);
}

}  // namespace

ZEL_UNWATCHED_READS bool ZelTextUnicode::areEqualWithoutAvx2(ZelText a, ZelText b)
{
    if (a == b)
        return true;
    return a && b && decided(a, b, quickEquality(a, b));
}

#if defined(__x86_64__) && defined(__GNUC__) && defined(__ELF__)
namespace {

ZEL_UNWATCHED_READS __attribute__((target("avx2"))) bool areEqualAvx2(ZelText a, ZelText b)
{
    if (a == b)
        return true;
    return a && b && decided(a, b, quickEqualityAvx2(a, b));
}

}  // namespace

/// Chosen once, when the program is loaded: the AVX2 form where the processor has it. This runs
/// before the sanitizers' runtimes are set up, so they must not watch it.
extern "C" __attribute__((no_sanitize("address", "thread", "undefined"))) bool (*zelTextChooseAreEqual())(ZelText, ZelText)
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? areEqualAvx2 : ZelTextUnicode::areEqualWithoutAvx2;
}

bool ZelText_areEqual(ZelText a, ZelText b) __attribute__((ifunc("zelTextChooseAreEqual")));
#else
bool ZelText_areEqual(ZelText a, ZelText b)
{
    return ZelTextUnicode::areEqualWithoutAvx2(a, b);
}
#endif

static bool isLessThan(ZelText a, ZelText b, bool caseInsensitive)
{
    if (!a)
        return false;
    if (!b)
        return true;
    int result;
    return ZelTextUnicode::compare(a, b, caseInsensitive, result) && result < 0;
}

bool ZelText_isLessThan(ZelText a, ZelText b)
{
    return isLessThan(a, b, false);
}

bool ZelText_isLessThanCaseInsensitive(ZelText a, ZelText b)
{
    return isLessThan(a, b, true);
}

void ZelText_retain(ZelText text)
{
    ZelRetain(text);
}

void ZelText_release(ZelText text)
{
    ZelRelease(text);
}

uint64_t ZelText_length(ZelText text)
{
    if (!text)
        return 0;
    if (ZelTextUnicode::isAscii(text))
        return strlen(text);
    int32_t units = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(nullptr, 0, &units, text, -1, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return 0;
    return uint64_t(units);
}

uint64_t ZelText_byteCount(ZelText text)
{
    return text ? strlen(text) : 0;
}

bool ZelText_isEmpty(ZelText text)
{
    return !text || !*text;
}

bool ZelText_isPopulated(ZelText text)
{
    return !ZelText_isEmpty(text);
}

char *ZelText_format(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length < 0)
        return static_cast<char *>(calloc(1, 1));
    char *result = static_cast<char *>(malloc(size_t(length) + 1));
    va_start(args, format);
    vsnprintf(result, size_t(length) + 1, format, args);
    va_end(args);
    return result;
}
