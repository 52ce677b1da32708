/*
 * Defines horizontal alignment as a three-entry enumeration over ZelEnumeration, with the five
 * value-type functions generated by ZEL_ENUMERATION_DEFINE.
 */
#include "type/ZelHorizontalAlignment.h"

#include "type/ZelEnumeration.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelHorizontalAlignment.h"

ZEL_MODULE(ZelHorizontalAlignment,
           "{\"title\":\"Horizontal Alignment\",\"description\":\"Horizontal alignment.\",\"keywords\":[],"
           "\"version\":\"1.0.0\",\"dependencies\":[\"ZelList_ZelHorizontalAlignment\"]}")

namespace {

constexpr ZelEnumerationEntry entries[] = {
    {ZelHorizontalAlignment_Left, "left", "Left"},
    {ZelHorizontalAlignment_Center, "center", "Center"},
    {ZelHorizontalAlignment_Right, "right", "Right"},
};
// Left is the default: an unknown key reads as left, and a code outside the table writes "left".
constexpr ZelEnumeration table(entries, ZelHorizontalAlignment_Left);

}  // namespace

ZEL_ENUMERATION_DEFINE(ZelHorizontalAlignment, table)

bool ZelHorizontalAlignment_areEqual(ZelHorizontalAlignment a, ZelHorizontalAlignment b)
{
    return a == b;
}

bool ZelHorizontalAlignment_isLessThan(ZelHorizontalAlignment a, ZelHorizontalAlignment b)
{
    // Orders by code: left, then center, then right.
    return uint32_t(a) < uint32_t(b);
}
