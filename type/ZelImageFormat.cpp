/*
 * Builds the image-format enumeration's generated functions from one table, plus its equality and
 * ordering and two file-extension lookups. The `extensions` and `preferredExtensions` arrays are
 * indexed by the enum's numeric value, so row i belongs to format i. A new format must be appended
 * to both arrays at its value's position. A value past the end of either array gives an empty
 * result instead of indexing outside it.
 */
#include "type/ZelImageFormat.h"

#include <iterator>

#include "type/ZelEnumeration.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelImageFormat.h"

ZEL_MODULE(ZelImageFormat,
           "{\"title\":\"Image Format\",\"description\":\"Available formats when exporting images from Zel.\",\"keywords\":[],"
           "\"version\":\"1.0.0\",\"dependencies\":[\"ZelList_ZelImageFormat\"]}")

namespace {

constexpr ZelEnumerationEntry entries[] = {
    {ZelImageFormat_Png, "PNG", "PNG"},
    {ZelImageFormat_Jpeg, "JPEG", "JPEG"},
    {ZelImageFormat_Tiff, "TIFF", "TIFF"},
    {ZelImageFormat_Bmp, "BMP", "BMP"},
    {ZelImageFormat_Hdr, "HDR", "HDR"},
    {ZelImageFormat_Exr, "EXR", "EXR"},
    {ZelImageFormat_Gif, "GIF", "GIF"},
    {ZelImageFormat_Targa, "TARGA", "TARGA"},
    {ZelImageFormat_Webp, "WEBP", "WEBP"},
};
// Png is the fallback value; both outside policies write empty for values outside the table.
constexpr ZelEnumeration table(entries, ZelImageFormat_Png, ZelEnumerationOutside::writesEmpty,
                               ZelEnumerationOutside::writesEmpty);

// Row i holds format i's accepted extensions, at most two, and nullptr marks an unused slot. For
// example, Jpeg (1) accepts "jpg" and "jpeg".
constexpr const char *extensions[][2] = {
    {"png", nullptr}, {"jpg", "jpeg"}, {"tif", "tiff"}, {"bmp", nullptr}, {"hdr", nullptr},
    {"exr", nullptr}, {"gif", nullptr}, {"tga", "targa"}, {"webp", nullptr},
};
// The preferred extension is not always the first accepted one: Jpeg accepts "jpg" first but
// prefers "jpeg".
constexpr const char *preferredExtensions[] = {"png", "jpeg", "tiff", "bmp", "hdr", "exr", "gif", "tga", "webp"};

}  // namespace

ZEL_ENUMERATION_DEFINE(ZelImageFormat, table)

bool ZelImageFormat_areEqual(ZelImageFormat a, ZelImageFormat b)
{
    return a == b;
}

bool ZelImageFormat_isLessThan(ZelImageFormat a, ZelImageFormat b)
{
    // Compares the values as unsigned numbers, so the order follows the enum's declared values.
    return uint32_t(a) < uint32_t(b);
}

struct json_object *ZelImageFormat_getValidFileExtensions(ZelImageFormat format)
{
    json_object *array = json_object_new_array();
    // The bounds check keeps out-of-range values from indexing past the array; they get an empty
    // array.
    if (uint32_t(format) < std::size(extensions))
        for (const char *extension : extensions[format])
            if (extension)
                json_object_array_add(array, json_object_new_string(extension));
    return array;
}

char *ZelImageFormat_getExtension(ZelImageFormat format)
{
    // strdup copies even the empty fallback, so the caller frees every result the same way.
    return strdup(uint32_t(format) < std::size(preferredExtensions) ? preferredExtensions[format] : "");
}
