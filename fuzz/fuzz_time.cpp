// Date-time readers (RFC 822, ISO 8601 and the fifteen formats of the unknown-format reader),
// and what is written of what they read.
#include "ZelFuzz.h"
#include "type/ZelText.h"
#include "type/ZelTime.h"
#include "type/ZelTimeUnit.h"

namespace {

void consume(ZelText text)
{
    ZelText_retain(text);
    ZelText_release(text);
}

void operate(FuzzedDataProvider &in)
{
    // The format is drawn from 0 to 16, the unit from 0 to 12 and the rounding from 0 to 2, before
    // the locale and the date text.
    auto format = ZelDateTimeFormat(in.ConsumeIntegralInRange<int32_t>(0, 16));
    auto unit = ZelTimeUnit(in.ConsumeIntegralInRange<uint32_t>(0, 12));
    auto rounding = ZelRoundingMode(in.ConsumeIntegralInRange<int32_t>(0, 2));
    // The locale is at most 24 characters, and everything after it becomes the date text.
    std::string locale = in.ConsumeRandomLengthString(24);
    std::string raw = in.ConsumeRemainingBytesAsString();
    // ZelText_make reads through c_str, so the date text ends at the first NUL byte of the input.
    ZelText text = ZelText_make(raw.c_str());
    ZelText_retain(text);
    ZelText localeText = ZelText_make(locale.c_str());
    ZelText_retain(localeText);
    // Each reader gets the same text, and every time it returns goes through the same calls,
    // whatever the reader made of the text.
    for (ZelTime time : {ZelTime_makeFromRFC822(text), ZelTime_makeFromISO8601(text),
                         ZelTime_makeFromUnknownFormat(text)})
    {
        int64_t year, dayOfYear, month, dayOfMonth, weekOfYear, hour, minute;
        int32_t dayOfWeek;
        double second;
        ZelTime_getComponents(time, &year, &dayOfYear, &month, &dayOfMonth, &weekOfYear, &dayOfWeek, &hour, &minute,
                              &second);
        // The rounded time is only formatted; the locale form, summary and date removal use the
        // time as read.
        consume(ZelTime_format(ZelTime_round(time, unit, rounding), format));
        consume(ZelTime_formatWithLocale(time, format, localeText));
        ZelFuzz_free(ZelTime_getSummary(time));
        ZelTime_removeDate(time);
    }
    ZelText_release(localeText);
    ZelText_release(text);
}

}  // namespace

ZEL_FUZZ_PROVIDER_TARGET(operate)
