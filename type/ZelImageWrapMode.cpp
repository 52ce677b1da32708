/*
 * Registers the image wrap mode type and lists its four values in one table handed to
 * ZEL_ENUMERATION_DEFINE, with none as the fallback value.
 */
#include "type/ZelImageWrapMode.h"

#include "type/ZelEnumeration.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelImageWrapMode.h"

ZEL_MODULE(ZelImageWrapMode,
           "{\"title\":\"Image Wrap Mode\",\"description\":\"Controls what an image displays when the pixels requested are out of range.\",\"keywords\":[\"overlap\",\"repeat\",\"clamp\",\"tile\"],"
           "\"version\":\"1.0.0\",\"dependencies\":[\"ZelList_ZelImageWrapMode\"]}")

namespace {

constexpr ZelEnumerationEntry entries[] = {
    {ZelImageWrapMode_None, "none", "None"},
    {ZelImageWrapMode_Clamp, "clamp", "Clamp Edge"},
    {ZelImageWrapMode_Repeat, "repeat", "Repeat"},
    {ZelImageWrapMode_Mirror, "mirror", "Mirror Repeat"},
};
// Both outside arguments are writesEmpty, so a number outside the table gets empty text in its
// JSON and in its summary alike.
constexpr ZelEnumeration table(entries, ZelImageWrapMode_None, ZelEnumerationOutside::writesEmpty,
                               ZelEnumerationOutside::writesEmpty);

}  // namespace

ZEL_ENUMERATION_DEFINE(ZelImageWrapMode, table)

