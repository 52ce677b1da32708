#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "node/zel.file/zel.file.h"
#include "platform/files/ZelLocalFile.h"
#include "type/ZelUrl.h"

ZEL_NODE_MODULE(zel_file_list, "node/zel.file/zel.file.list",
                "{ \"title\" : \"List Files\", \"keywords\" : [ \"folder\", \"directory\", \"path\", \"url\", "
                "\"search\", \"scanner\", \"find\" ], \"version\" : \"1.0.2\", \"dependencies\" : [ \"ZelUrlFetch\" "
                "], \"node\": { \"exampleCompositions\" : [ ], } }")

ZEL_NODE_CLASS(zel_file_list, "zel.file.list", ZelNodeFunction_nodeEvent, ZEL_IN("folder", "ZelText"),
               ZEL_IN("includeSubfolders", "ZelBoolean"), ZEL_IN("fileType", "ZelFileType"),
               ZEL_OUT("files", "ZelList_ZelText"))

namespace {

/// Whether a folder is an application bundle, listed and matched as one file and never
/// entered: what the URL layer calls a package, or a folder whose name ends ".app".
bool isBundle(ZelText url, const char *name)
{
    size_t length = strlen(name);
    return (length > 4 && strcasecmp(name + length - 4, ".app") == 0) || ZelUrl_isBundle(url);
}

/// The most entries a folder may hold to be listed: a folder of test patterns or presets holds
/// a few dozen, and every name becomes a text.
constexpr size_t maximumEntries = 100000;

/// The names in the folder that are not hidden, sorted; NULL with `reason` set when the folder
/// does not open (errno ENOENT when nothing is there) or holds too many entries.
ZelList_ZelText readNames(const char *path, std::string *reason)
{
    int fd = ZelLocalFile_open(path, ZelLocalFileKind::folder, nullptr, reason);
    DIR *folder = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!folder)
    {
        if (fd >= 0)
        {
            *reason = strerror(errno);
            close(fd);
        }
        return nullptr;
    }
    ZelList_ZelText names = ZelListCreate_ZelText();
    size_t entries = 0;
    while (struct dirent *entry = readdir(folder))
    {
        if (++entries > maximumEntries + 2)  // "." and ".." besides
        {
            closedir(folder);
            ZelList_ZelText_retain(names);
            ZelList_ZelText_release(names);
            *reason = "It holds more than " + std::to_string(maximumEntries) + " entries.";
            errno = EFBIG;
            return nullptr;
        }
        if (entry->d_name[0] != '.')
            ZelListAppendValue_ZelText(names, ZelText_make(entry->d_name));
    }
    closedir(folder);
    ZelListSort_ZelText(names);
    return names;
}

/// A new list (registered, not retained) of the URLs in the folder at `path`, depth first.
ZelList_ZelText listFiles(const char *path, bool includeSubfolders, ZelFileType fileType)
{
    ZelList_ZelText files = ZelListCreate_ZelText();
    std::string reason;
    ZelList_ZelText names = readNames(path, &reason);
    if (!names)
    {
        if (errno != ENOENT)
            ZelNodeLog("listFiles", "Error: Couldn't open folder '%s': %s", path, reason.c_str());
        return files;
    }
    ZelRetainForScope(names);

    // The folder's part of each URL, without a trailing "/" ("/" itself becomes "").
    std::string folderPath = path;
    while (!folderPath.empty() && folderPath.back() == '/')
        folderPath.pop_back();
    ZelText escapedFolder = ZelUrl_escapePosixPath(folderPath.c_str());
    ZelRetainForScope(escapedFolder);

    uint64_t count = ZelListGetCount_ZelText(names);
    for (uint64_t i = 1; i <= count; ++i)
    {
        ZelText escapedName = ZelUrl_escapePosixPath(ZelListGetValue_ZelText(names, i));
        ZelRetainForScope(escapedName);
        const ZelText parts[] = {"file://", escapedFolder, "/", escapedName};
        ZelText url = ZelText_append(parts, 4);
        ZelRetainForScope(url);
        ZelText entryPath = ZelUrl_getPosixPath(url);
        ZelRetainForScope(entryPath);
        if (!entryPath)
            continue;

        struct stat status;
        bool isFolder = lstat(entryPath, &status) == 0 && S_ISDIR(status.st_mode);
        if (isFolder && !isBundle(url, ZelListGetValue_ZelText(names, i)))
        {
            if (fileType == ZelFileType_Folder)
                ZelListAppendValue_ZelText(files, url);
            if (includeSubfolders)
            {
                ZelList_ZelText inner = listFiles(entryPath, includeSubfolders, fileType);
                ZelRetainForScope(inner);
                uint64_t innerCount = ZelListGetCount_ZelText(inner);
                for (uint64_t j = 1; j <= innerCount; ++j)
                    ZelListAppendValue_ZelText(files, ZelListGetValue_ZelText(inner, j));
            }
        }
        else if (ZelFileType_isFileOfType(url, fileType))
            ZelListAppendValue_ZelText(files, url);
    }
    return files;
}

}  // namespace

void zel_file_list__nodeEvent(ZelText folder, ZelBoolean includeSubfolders, ZelFileType fileType,
                              ZelList_ZelText *files)
{
    if (!folder)
        return;
    ZelUrl normalized = ZelUrl_normalize(folder, ZelUrlNormalizeOption_none);
    ZelRetainForScope(normalized);
    ZelText path = ZelUrl_getPosixPath(normalized);
    ZelRetainForScope(path);
    if (path)
        *files = listFiles(path, includeSubfolders != 0, fileType);
    else
    {
        ZelNodeLog("nodeEvent", "Error: Couldn't list files in '%s' because remote URLs are not supported.",
                   normalized);
        *files = ZelListCreate_ZelText();
    }
}
