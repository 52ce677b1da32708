#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "library/ZelFileReplacement.h"
#include "node/zel.data/zel.data.h"
#include "platform/files/ZelLocalFile.h"
#include "type/ZelUrl.h"

ZEL_NODE_MODULE(zel_data_save, "node/zel.data/zel.data.save",
                "{ \"title\" : \"Save Data\", \"keywords\" : [ \"write\", \"file\", \"output\", \"append\", \"store\", "
                "\"txt\", \"text\", \"csv\", \"xml\" ], \"version\" : \"1.1.0\", \"dependencies\" : [ \"ZelUrl\", ], "
                "\"node\": { \"exampleCompositions\": [ \"SaveWordDefinition.zel\" ], } }")

ZEL_NODE_CLASS(zel_data_save, "zel.data.save", ZelNodeFunction_nodeEvent, ZEL_IN("url", "ZelText"),
               ZEL_IN_EVENT_PASSED("saveData", "ZelData"), ZEL_IN("overwriteUrl", "ZelInteger"), ZEL_OUT_EVENT("done"))

namespace {

enum : ZelInteger
{
    writeIfMissing = 0,
    append = 2,
};

/// Why writing failed.
struct Failure
{
    std::string reason;
    void set(int error) { reason = strerror(error); }
    const char *text() const { return reason.c_str(); }
};

bool writeAll(int fd, const unsigned char *bytes, size_t count, Failure &failure)
{
    while (count > 0)
    {
        ssize_t written = write(fd, bytes, count);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            failure.set(errno);
            return false;
        }
        bytes += written;
        count -= size_t(written);
    }
    return true;
}

/// Copies the whole file at `path` into `fd`.
bool copyFile(const char *path, int fd, Failure &failure)
{
    int source = ZelLocalFile_open(path, ZelLocalFileKind::regularFile, nullptr, &failure.reason);
    if (source < 0)
        return false;
    unsigned char chunk[64 * 1024];
    bool ok = true;
    for (;;)
    {
        ssize_t got = read(source, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            failure.set(errno);
            ok = false;
            break;
        }
        if (got == 0 || !writeAll(fd, chunk, size_t(got), failure))
        {
            ok = got == 0;
            break;
        }
    }
    close(source);
    return ok;
}

/// Writes the new content of `path` into a file beside it and renames that over it: the old
/// file stays whole until the new one is complete on disk.
void save(const char *path, ZelData data, ZelInteger overwriteUrl)
{
    // A link keeps pointing where it did: the file it points to is the one replaced.
    ZelFileReplacement file(path);
    bool exists = file.exists();
    if (exists && overwriteUrl == writeIfMissing)
        return;
    size_t count = data.data && data.size > 0 ? size_t(data.size) : 0;
    if (exists && overwriteUrl == append && count == 0)
        return;
    if (!file.isReplaceable())
    {
        ZelNodeLog("nodeEvent", "Error: Couldn't save data to \"%s\": %s", path, file.reason());
        return;
    }

    Failure failure;
    int fd = file.open();
    bool ok = fd >= 0;
    if (ok && exists && overwriteUrl == append)
        ok = copyFile(file.target().c_str(), fd, failure);
    if (ok)
        ok = writeAll(fd, data.data, count, failure);
    if (!ok)
    {
        ZelNodeLog("nodeEvent", "Error: Couldn't save data to \"%s\": %s", path,
                   fd < 0 ? file.reason() : failure.text());
        return;
    }
    // Under "write only when missing", a file that appeared meanwhile wins, silently.
    if (!file.commit(overwriteUrl != writeIfMissing))
    {
        if (!(overwriteUrl == writeIfMissing && file.lostToExistingFile()))
            ZelNodeLog("nodeEvent", "Error: Couldn't save data to \"%s\": %s", path, file.reason());
        return;
    }
    // A relative name may resolve to the Desktop (when the working folder is "/"): say where the
    // data went.
    ZelNodeLog("nodeEvent", "Saved \"%s\".", path);
}

}  // namespace

void zel_data_save__nodeEvent(ZelText url, ZelData saveData, bool saveDataEvent, ZelInteger overwriteUrl, [[maybe_unused]] bool *done)
{
    if (!saveDataEvent || ZelText_isEmpty(url))
        return;
    ZelUrl normalized = ZelUrl_normalize(url, ZelUrlNormalizeOption_toWrite);
    ZelRetainForScope(normalized);
    ZelText path = ZelUrl_getPosixPath(normalized);
    ZelRetainForScope(path);
    if (!path)
    {
        ZelNodeLog("nodeEvent", "Error: Couldn't save data to \"%s\" because remote URLs are not supported.",
                   normalized ? normalized : url);
        return;
    }
    save(path, saveData, overwriteUrl);
}
