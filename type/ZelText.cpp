#include "type/ZelText.h"

#include <json-c/json.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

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

namespace ZelTextUnicode {

bool isAscii(const char *text)
{
    if (!text)
        return true;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p)
        if (*p & 0x80)
            return false;
    return true;
}

bool read(ZelText text, icu::UnicodeString &out)
{
    out.remove();
    if (!text)
        return true;
    int32_t units = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(nullptr, 0, &units, text, -1, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return false;
    status = U_ZERO_ERROR;
    UChar *buffer = out.getBuffer(units + 1);
    u_strFromUTF8(buffer, units + 1, &units, text, -1, &status);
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
    if (foldCase)
        folded.foldCase();
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString result = nfd()->normalize(folded, status);
    return U_SUCCESS(status) ? result : folded;
}

bool compare(ZelText a, ZelText b, bool caseInsensitive, int &result)
{
    if (isAscii(a) && isAscii(b))
    {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(a ? a : "");
        const unsigned char *q = reinterpret_cast<const unsigned char *>(b ? b : "");
        for (;; ++p, ++q)
        {
            int x = caseInsensitive ? tolower(*p) : *p;
            int y = caseInsensitive ? tolower(*q) : *q;
            if (x != y || !x)
            {
                result = x - y;
                return true;
            }
        }
    }
    icu::UnicodeString x, y;
    if (!read(a, x) || !read(b, y))
        return false;
    result = comparisonForm(x, caseInsensitive).compareCodePointOrder(comparisonForm(y, caseInsensitive));
    return true;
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
    ZelText truncated = ZelText_truncateWithEllipsis(text, 1024, 1);
    ZelRetainForScope(truncated);
    ZelText amp = ZelText_make("&");
    ZelRetainForScope(amp);
    ZelText ampEscaped = ZelText_make("&amp;");
    ZelRetainForScope(ampEscaped);
    ZelText lt = ZelText_make("<");
    ZelRetainForScope(lt);
    ZelText ltEscaped = ZelText_make("&lt;");
    ZelRetainForScope(ltEscaped);
    ZelText step1 = ZelText_replace(truncated, amp, ampEscaped);
    ZelRetainForScope(step1);
    ZelText step2 = ZelText_replace(step1, lt, ltEscaped);
    ZelRetainForScope(step2);
    return ZelText_format("<code>%s</code>", step2 ? step2 : "");
}

bool ZelText_areEqual(ZelText a, ZelText b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    int result;
    return ZelTextUnicode::compare(a, b, false, result) && result == 0;
}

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
