/*
 * Multisampling level enumeration, with names and summaries from the table, plus equality and
 * ordering by sample count.
 */
#include "type/ZelMultisample.h"

#include "type/ZelEnumeration.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelMultisample.h"

ZEL_MODULE(ZelMultisample,
           "{\"title\":\"Multisampling\",\"description\":\"Number of samples per pixel.\",\"keywords\":[],"
           "\"version\":\"1.0.0\",\"dependencies\":[\"ZelList_ZelMultisample\"]}")

namespace {

// Each name is the sample count as text, except off for 0, and each summary adds an x.
constexpr ZelEnumerationEntry entries[] = {
    {ZelMultisample_Off, "off", "Off"},
    {ZelMultisample_2, "2", "2x"},
    {ZelMultisample_4, "4", "4x"},
    {ZelMultisample_8, "8", "8x"},
};
constexpr ZelEnumeration table(entries, ZelMultisample_Off);

}  // namespace

ZEL_ENUMERATION_DEFINE(ZelMultisample, table)

bool ZelMultisample_areEqual(ZelMultisample a, ZelMultisample b)
{
    return a == b;
}

bool ZelMultisample_isLessThan(ZelMultisample a, ZelMultisample b)
{
    // The unsigned comparison orders by sample count: off (0) < 2 < 4 < 8.
    return uint32_t(a) < uint32_t(b);
}
