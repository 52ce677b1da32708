#pragma once
// ZelImageFormat: the file format an image is saved in.
#include <cstdint>

#include "type/list/ZelList.h"

struct json_object;

enum ZelImageFormat : uint32_t
{
    ZelImageFormat_Png = 0,
    ZelImageFormat_Jpeg = 1,
    ZelImageFormat_Tiff = 2,
    ZelImageFormat_Bmp = 3,
    ZelImageFormat_Hdr = 4,
    ZelImageFormat_Exr = 5,
    ZelImageFormat_Gif = 6,
    ZelImageFormat_Targa = 7,
    ZelImageFormat_Webp = 8,
};
ZEL_LIST_TYPE(ZelImageFormat)

ZelImageFormat ZelImageFormat_makeFromJson(struct json_object *js);
struct json_object *ZelImageFormat_getJson(ZelImageFormat value);
char *ZelImageFormat_getSummary(ZelImageFormat value);
char *ZelImageFormat_getString(ZelImageFormat value);
/// Every value, in ascending order.
ZelList_ZelImageFormat ZelImageFormat_getAllowedValues(void);
bool ZelImageFormat_areEqual(ZelImageFormat a, ZelImageFormat b);
/// By number, taken unsigned.
bool ZelImageFormat_isLessThan(ZelImageFormat a, ZelImageFormat b);
inline void ZelImageFormat_retain(ZelImageFormat) {}
inline void ZelImageFormat_release(ZelImageFormat) {}

/// A new JSON array of the file extensions the format accepts; empty outside the table.
struct json_object *ZelImageFormat_getValidFileExtensions(ZelImageFormat format);
/// The preferred file extension, newly allocated (the caller frees it); empty outside the table.
char *ZelImageFormat_getExtension(ZelImageFormat format);
