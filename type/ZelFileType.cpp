/*
 * Defines the file-type enumeration over the shared ZelEnumeration table and classifies paths by
 * extension. The extensions live in a JSON text that is parsed on first use into a
 * process-lifetime object, keyed by each type's enumeration key. isFileOfType looks up a type's
 * array and compares its entries with the text after the path's last dot. Unknown JSON keys read
 * as any file.
 */
#include "type/ZelFileType.h"

#include <cstring>
#include <mutex>

#include "type/ZelEnumeration.h"
#include "type/ZelTypeModule.h"
#include "type/list/ZelList_ZelFileType.h"

ZEL_MODULE(ZelFileType,
           "{\"title\":\"File Type\",\"description\":\"The type of information in a file.\",\"keywords\":[],"
           "\"version\":\"1.0.0\",\"dependencies\":[\"ZelList_ZelFileType\"]}")

namespace {

constexpr ZelEnumerationEntry entries[] = {
    {ZelFileType_AnyFile, "any", "Any File"},
    {ZelFileType_Audio, "audio", "Audio"},
    {ZelFileType_Image, "image", "Image"},
    {ZelFileType_Mesh, "mesh", "Projection Mesh"},
    {ZelFileType_Movie, "movie", "Movie"},
    {ZelFileType_Scene, "scene", "Scene"},
    {ZelFileType_Folder, "folder", "Folder"},
    {ZelFileType_Feed, "feed", "Feed"},
    {ZelFileType_App, "app", "App"},
    {ZelFileType_Data, "data", "Data"},
    {ZelFileType_Json, "json", "JSON"},
    {ZelFileType_Table, "table", "Table"},
    {ZelFileType_Xml, "xml", "XML"},
};
// Any is the default, so an unknown key reads as any, and a code outside the table writes "any"
// and "Any File".
constexpr ZelEnumeration table(entries, ZelFileType_AnyFile);

// Some extensions belong to more than one type: "gif" counts as image and movie, "mp2" as audio
// and movie, "raw" as image and scene. The "app/" entry matches a path ending in ".app/".
const char *const ZelFileType_extensionsJSON =
    "{"
    "\"audio\":[\"wav\",\"aif\",\"aiff\",\"mp3\",\"mp2\",\"aac\",\"m4a\",\"ac3\",\"3gp\",\"amr\"],"
    "\"image\":[\"png\",\"jpeg\",\"jpg\",\"gif\",\"bmp\",\"exr\",\"hdr\",\"psd\",\"raw\",\"cr2\",\"dng\",\"dcr\","
    "\"nef\",\"raf\",\"mos\",\"kdc\",\"tif\",\"tiff\",\"tga\",\"targa\",\"webp\",\"pct\"],"
    "\"mesh\":[\"data\"],"
    "\"movie\":[\"mov\",\"avi\",\"dv\",\"mpeg\",\"mpg\",\"mp2\",\"m4v\",\"mp4\",\"ogv\",\"gif\",\"qt\"],"
    "\"scene\":[\"3ds\",\"dae\",\"obj\",\"dxf\",\"ply\",\"lwo\",\"lxo\",\"ac3d\",\"ms3d\",\"cob\",\"scn\",\"irr\","
    "\"irrmesh\",\"mdl\",\"md2\",\"md3\",\"pk3\",\"mdc\",\"md5\",\"m3\",\"smd\",\"ter\",\"raw\",\"b3d\",\"q3d\","
    "\"q3s\",\"nff\",\"off\",\"3dgs\",\"hmp\",\"ndo\",\"fbx\",\"blend\",\"stl\"],"
    "\"feed\":[\"rss\",\"rdf\"],"
    "\"app\":[\"app\",\"app/\"],"
    "\"data\":[\"icc\",\"txt\"],"
    "\"json\":[\"json\"],"
    "\"table\":[\"csv\",\"tsv\"],"
    "\"xml\":[\"xml\"]"
    "}";

std::once_flag ZelFileType_extensionsInitialized;
json_object *ZelFileType_extensions = nullptr;  // lives for the rest of the process

bool equalIgnoringAsciiCase(const char *a, const char *b)
{
    for (;; ++a, ++b)
    {
        // Only ASCII letters are folded, so other bytes must match exactly; "JPG" equals "jpg".
        // The loop ends at the first mismatch, or when both terminators are reached together.
        unsigned char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z')
            x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z')
            y += 'a' - 'A';
        if (x != y)
            return false;
        if (!x)
            return true;
    }
}

}  // namespace

ZEL_ENUMERATION_DEFINE_MAKE_FROM_JSON(ZelFileType, table)
ZEL_ENUMERATION_DEFINE_GET_JSON(ZelFileType, table)
ZEL_ENUMERATION_DEFINE_GET_SUMMARY(ZelFileType, table)
ZEL_ENUMERATION_DEFINE_GET_STRING(ZelFileType)

ZelList_ZelFileType ZelFileType_getAllowedValues(void)
{
    ZelList_ZelFileType list = ZelListCreate_ZelFileType();
    // The list is written out here rather than taken from the table. It drops data, puts folder
    // and app after any, and orders the rest alphabetically by key.
    for (ZelFileType type : {ZelFileType_AnyFile, ZelFileType_Folder, ZelFileType_App, ZelFileType_Audio,
                             ZelFileType_Feed, ZelFileType_Image, ZelFileType_Json, ZelFileType_Mesh,
                             ZelFileType_Movie, ZelFileType_Scene, ZelFileType_Table, ZelFileType_Xml})
        ZelListAppendValue_ZelFileType(list, type);
    return list;
}

void ZelFileType_initExtensions(void)
{
    std::call_once(ZelFileType_extensionsInitialized,
                   [] { ZelFileType_extensions = json_tokener_parse(ZelFileType_extensionsJSON); });
}

struct json_object *ZelFileType_getExtensions(ZelFileType type)
{
    ZelFileType_initExtensions();
    json_object *extensions = nullptr;
    // The type's enumeration key names the member, so the table's member names must match the
    // entries' keys. If the parse fails, the table stays NULL and every lookup gives NULL.
    if (!ZelFileType_extensions || !json_object_object_get_ex(ZelFileType_extensions, table.key(type), &extensions))
        return nullptr;
    return extensions;
}

bool ZelFileType_isFileOfType(ZelText path, ZelFileType type)
{
    if (type == ZelFileType_AnyFile)
        return true;
    // The last dot is used even when it falls inside a folder name: "a.b/file" gives the extension
    // "b/file", which matches nothing. "photo.tar.JPG" checked as image gives "JPG", which matches
    // "jpg".
    const char *dot = path ? strrchr(path, '.') : nullptr;
    if (!dot)
        return false;
    const char *extension = dot + 1;
    json_object *extensions = ZelFileType_getExtensions(type);
    if (!extensions)
        return false;
    size_t count = json_object_array_length(extensions);
    for (size_t i = 0; i < count; ++i)
        if (equalIgnoringAsciiCase(extension, json_object_get_string(json_object_array_get_idx(extensions, i))))
            return true;
    return false;
}
