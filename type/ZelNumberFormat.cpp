/*
 * Formats a double as decimal, percentage or currency text through ICU's unum API, either in the
 * user's numeric locale from the environment or in the POSIX C locale. Both public functions go
 * through format(), which opens a formatter, sets the digit and grouping attributes, formats into
 * a UTF-16 buffer that grows if needed, and closes the formatter. A formatter that cannot be
 * opened even in the C locale, or a failed formatting call, gives empty text.
 */
#include "type/ZelNumberFormat.h"

#include <json-c/json.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>
#include <unicode/unum.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "type/ZelEnumeration.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelNumberFormat.h"

ZEL_MODULE(ZelNumberFormat,
           "{\"title\":\"Number Format\",\"description\":\"How to convert a number into text.\",\"keywords\":[],"
           "\"version\":\"1.0.0\",\"dependencies\":[\"ZelText\",\"ZelList_ZelNumberFormat\","
           "\"CoreFoundation.framework\"]}")

namespace {

constexpr ZelEnumerationEntry entries[] = {
    {ZelNumberFormat_Decimal, "decimal", "Decimal"},
    {ZelNumberFormat_Percentage, "percentage", "Percentage"},
    {ZelNumberFormat_Currency, "currency", "Currency"},
};
constexpr ZelEnumeration table(entries, ZelNumberFormat_Decimal);

/// ICU's name of the POSIX "C" locale.
const char *const cLocale = "en_US_POSIX";

bool isCLocale(const std::string &name)
{
    // Accepts "C", "POSIX", or "C." followed by a codeset such as "C.UTF-8"; rfind starting at
    // position 0 acts as a starts-with test.
    return name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

/// The user's numeric locale as ICU names it, read anew at each call.
std::string userLocale()
{
    std::string name;
    // POSIX precedence: LC_ALL overrides LC_NUMERIC, which overrides LANG, and a variable set to
    // the empty string counts as unset.
    for (const char *variable : {"LC_ALL", "LC_NUMERIC", "LANG"})
        if (const char *value = getenv(variable); value && *value)
        {
            name = value;
            break;
        }
    if (name.empty() || isCLocale(name))
        return cLocale;
    char canonical[ULOC_FULLNAME_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    uloc_canonicalize(name.c_str(), canonical, sizeof canonical, &status);
    // A name that exactly fills the buffer comes back unterminated with only a warning, so it is
    // rejected as well rather than read past its end.
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING)
        return cLocale;
    return canonical;
}

ZelText format(const char *locale, double value, ZelNumberFormat format, int64_t minimumIntegerDigits,
               int64_t minimumDecimalPlaces, int64_t maximumDecimalPlaces, bool showThousandSeparator)
{
    // Any number other than percentage or currency, including one outside the table, formats as
    // decimal.
    UNumberFormatStyle style = format == ZelNumberFormat_Percentage ? UNUM_PERCENT
                               : format == ZelNumberFormat_Currency ? UNUM_CURRENCY
                                                                    : UNUM_DECIMAL;
    UErrorCode status = U_ZERO_ERROR;
    // A locale ICU cannot open falls back to the C locale, and only a second failure gives empty
    // text.
    UNumberFormat *formatter = unum_open(style, nullptr, 0, locale, nullptr, &status);
    if (U_FAILURE(status))
    {
        status = U_ZERO_ERROR;
        formatter = unum_open(style, nullptr, 0, cLocale, nullptr, &status);
        if (U_FAILURE(status))
            return ZelText_make("");
    }
    // Keeps the count's low 32 bits as a signed int: 5 stays 5, -1 stays -1, and 2^32 + 3 becomes
    // 3.
    auto low32 = [](int64_t count) { return int32_t(uint32_t(uint64_t(count))); };
    unum_setAttribute(formatter, UNUM_MIN_INTEGER_DIGITS, low32(minimumIntegerDigits));
    unum_setAttribute(formatter, UNUM_MIN_FRACTION_DIGITS, low32(minimumDecimalPlaces));
    unum_setAttribute(formatter, UNUM_MAX_FRACTION_DIGITS, low32(maximumDecimalPlaces));
    unum_setAttribute(formatter, UNUM_GROUPING_USED, showThousandSeparator ? 1 : 0);

    // On overflow ICU still returns the length it needs, so the second call gets length + 1 units,
    // which leaves room for a terminator.
    std::vector<UChar> buffer(64);
    int32_t length = unum_formatDouble(formatter, value, buffer.data(), int32_t(buffer.size()), nullptr, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR)
    {
        status = U_ZERO_ERROR;
        buffer.resize(size_t(length) + 1);
        length = unum_formatDouble(formatter, value, buffer.data(), int32_t(buffer.size()), nullptr, &status);
    }
    // The formatter is closed before the status check, so it is released on the failure path too.
    unum_close(formatter);
    if (U_FAILURE(status))
        return ZelText_make("");
    icu::UnicodeString text(buffer.data(), length);
    return ZelText_makeFromCFString(&text);
}

}  // namespace

ZEL_ENUMERATION_DEFINE(ZelNumberFormat, table)

bool ZelNumberFormat_areEqual(ZelNumberFormat a, ZelNumberFormat b)
{
    return a == b;
}

bool ZelNumberFormat_isLessThan(ZelNumberFormat a, ZelNumberFormat b)
{
    return uint32_t(a) < uint32_t(b);
}

ZelText ZelNumberFormat_format(double value, ZelNumberFormat numberFormat, int64_t minimumIntegerDigits,
                               int64_t minimumDecimalPlaces, int64_t maximumDecimalPlaces, bool showThousandSeparator)
{
    // The returned std::string lives until the end of the full expression, so the c_str pointer
    // stays valid throughout format().
    return format(userLocale().c_str(), value, numberFormat, minimumIntegerDigits, minimumDecimalPlaces,
                  maximumDecimalPlaces, showThousandSeparator);
}

ZelText ZelNumberFormat_formatInCLocale(double value, ZelNumberFormat numberFormat, int64_t minimumIntegerDigits,
                                        int64_t minimumDecimalPlaces, int64_t maximumDecimalPlaces,
                                        bool showThousandSeparator)
{
    return format(cLocale, value, numberFormat, minimumIntegerDigits, minimumDecimalPlaces, maximumDecimalPlaces,
                  showThousandSeparator);
}
