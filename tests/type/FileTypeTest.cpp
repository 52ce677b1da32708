/*
 * Checks which file types accept a path or URL by its extension, and the per-type extension
 * tables. typesOf makes a text from the path (or keeps null), asks every code from 1 to the xml
 * type whether it accepts the text, and checks along the way that the any-file type accepts every
 * path, null included.
 */
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <set>
#include <string>

#include "ZelTestSupport.h"
#include "floor/heap/ZelHeap.h"
#include "type/ZelFileType.h"

namespace {

/// The types (other than any) that accept the path.
std::set<ZelFileType> typesOf(const char *path)
{
    ZelText text = path ? ZelText_make(path) : nullptr;
    // Retained before the checks and released after, so each call holds its own reference.
    ZelRetain(text);
    std::set<ZelFileType> types;
    for (uint32_t code = 1; code <= ZelFileType_Xml; ++code)
        if (ZelFileType_isFileOfType(text, ZelFileType(code)))
            types.insert(ZelFileType(code));
    EXPECT_TRUE(ZelFileType_isFileOfType(text, ZelFileType_AnyFile)) << (path ? path : "NULL");
    ZelRelease(text);
    return types;
}

}  // namespace

TEST(FileType, ByExtension)
{
    struct Case
    {
        const char *path;
        std::set<ZelFileType> types;
    } cases[] = {
        {"file:/a/B.PNG", {ZelFileType_Image}},
        {"file:///pictures/cat%20one.Jpeg", {ZelFileType_Image}},
        {"x.gif", {ZelFileType_Image, ZelFileType_Movie}},
        {"x.raw", {ZelFileType_Image, ZelFileType_Scene}},
        {"x.mp2", {ZelFileType_Audio, ZelFileType_Movie}},
        {"x.tar.gz", {}},
        {"noextension", {}},
        {"", {}},
        {nullptr, {}},
        {"/Apps/Tool.app", {ZelFileType_App}},
        {"/Apps/Tool.app/", {ZelFileType_App}},
        {"/etc/conf.d/file", {}},
        {"x.CSV", {ZelFileType_Table}},
        {"x.icc", {ZelFileType_Data}},
        {"x.txt", {ZelFileType_Data}},
        {"x.data", {ZelFileType_Mesh}},
        {"x.", {}},
        {"feed.rdf", {ZelFileType_Feed}},
    };
    // Extensions match regardless of case and through URL escapes; one extension may fit two
    // types, as gif fits image and movie. A trailing slash on .app still counts, while a dot in a
    // folder name, a lone trailing dot, or x.tar.gz matches nothing.
    for (const auto &c : cases)
        EXPECT_EQ(typesOf(c.path), c.types) << (c.path ? c.path : "NULL");
}

TEST(FileType, ExtensionTable)
{
    struct Case
    {
        ZelFileType type;
        int count;
    } cases[] = {{ZelFileType_Audio, 10}, {ZelFileType_Image, 22}, {ZelFileType_Mesh, 1},
                 {ZelFileType_Movie, 11}, {ZelFileType_Scene, 34}, {ZelFileType_App, 2}};
    for (const auto &c : cases)
    {
        json_object *extensions = ZelFileType_getExtensions(c.type);
        ASSERT_NE(extensions, nullptr) << c.type;
        EXPECT_EQ(int(json_object_array_length(extensions)), c.count) << c.type;
    }
    // Types without a table, among them any-file, folder and the out-of-range code 40, give no
    // array.
    EXPECT_EQ(ZelFileType_getExtensions(ZelFileType_AnyFile), nullptr);
    EXPECT_EQ(ZelFileType_getExtensions(ZelFileType_Folder), nullptr);
    EXPECT_EQ(ZelFileType_getExtensions(ZelFileType(40)), nullptr);
    // The one table is handed out, not a copy.
    EXPECT_EQ(ZelFileType_getExtensions(ZelFileType_Image), ZelFileType_getExtensions(ZelFileType_Image));
}
