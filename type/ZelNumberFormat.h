#pragma once
// ZelNumberFormat: how a number becomes text (decimal, percentage or currency), and the
// formatting itself.
//
// ZelNumberFormat_format follows the user's locale (LC_ALL, else LC_NUMERIC, else LANG), as
// the texts an operator reads should. Numbers written into shader sources and files must not:
// ZelNumberFormat_formatInCLocale takes the same arguments and always writes the "C" locale's
// digits ("0.500", "-1.250", never "0,500"), so a decimal-comma locale cannot corrupt them.
#include <cstdint>

#include "type/ZelText.h"
#include "type/list/ZelList.h"

struct json_object;

enum ZelNumberFormat : uint32_t
{
    ZelNumberFormat_Decimal,
    ZelNumberFormat_Percentage,
    ZelNumberFormat_Currency,
};
ZEL_LIST_TYPE(ZelNumberFormat)

ZelNumberFormat ZelNumberFormat_makeFromJson(struct json_object *js);
struct json_object *ZelNumberFormat_getJson(ZelNumberFormat value);
char *ZelNumberFormat_getSummary(ZelNumberFormat value);
char *ZelNumberFormat_getString(ZelNumberFormat value);
ZelList_ZelNumberFormat ZelNumberFormat_getAllowedValues(void);
bool ZelNumberFormat_areEqual(ZelNumberFormat a, ZelNumberFormat b);
bool ZelNumberFormat_isLessThan(ZelNumberFormat a, ZelNumberFormat b);
inline void ZelNumberFormat_retain(ZelNumberFormat) {}
inline void ZelNumberFormat_release(ZelNumberFormat) {}

/// The value as text in the user's locale: the integer part padded to at least
/// `minimumIntegerDigits`, the fraction padded to `minimumDecimalPlaces` and rounded to
/// `maximumDecimalPlaces`, grouped when asked. The counts take their low 32 bits. A new,
/// unretained text.
ZelText ZelNumberFormat_format(double value, ZelNumberFormat format, int64_t minimumIntegerDigits,
                               int64_t minimumDecimalPlaces, int64_t maximumDecimalPlaces, bool showThousandSeparator);
/// As ZelNumberFormat_format, in the "C" locale whatever the user's: for shader sources and
/// files.
ZelText ZelNumberFormat_formatInCLocale(double value, ZelNumberFormat format, int64_t minimumIntegerDigits,
                                        int64_t minimumDecimalPlaces, int64_t maximumDecimalPlaces,
                                        bool showThousandSeparator);
