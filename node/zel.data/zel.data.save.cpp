#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "node/zel.data/zel.data.h"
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

/// Why a save failed: an error number, or a text of our own.
struct Failure
{
    int error = 0;
    const char *reason = nullptr;
    const char *text() const
    {
        return reason ? reason : strerror(error);
    }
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
            failure.error = errno;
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
    int source = open(path, O_RDONLY | O_CLOEXEC);
    if (source < 0)
    {
        failure.error = errno;
        return false;
    }
    unsigned char chunk[64 * 1024];
    bool ok = true;
    for (;;)
    {
        ssize_t got = read(source, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            failure.error = errno;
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

/// A new, empty file beside `target` with a hidden name of its own; -1 on failure.
int makeTemporaryFile(const std::string &target, std::string &temporaryPath, Failure &failure)
{
    size_t slash = target.rfind('/');
    std::string folder = target.substr(0, slash + 1), name = target.substr(slash + 1);
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        char suffix[16];
        snprintf(suffix, sizeof suffix, "%08x", unsigned(random()));
        temporaryPath = folder + "." + name + "." + suffix + ".saving";
        int fd = open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
        {
            if (fd < 0)
                failure.error = errno;
            return fd;
        }
    }
    failure.error = EEXIST;
    return -1;
}

/// Puts the finished file in place; without replacing anything when `replace` is false.
/// Answers false with failure.error EEXIST when a file appeared there meanwhile.
bool moveIntoPlace(const std::string &from, const std::string &to, bool replace, Failure &failure)
{
    if (replace)
    {
        if (rename(from.c_str(), to.c_str()) == 0)
            return true;
        failure.error = errno;
        return false;
    }
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
    {
        failure.error = errno;
        return false;
    }
    // A file system without an exclusive rename: a hard link fails just the same when the
    // name is taken.
    if (link(from.c_str(), to.c_str()) != 0)
    {
        failure.error = errno;
        return false;
    }
    unlink(from.c_str());
    return true;
}

/// Syncs the folder that holds `path`, so the new name survives a power cut too.
void syncFolderOf(const std::string &path)
{
    std::string folder = path.substr(0, path.rfind('/') + 1);
    int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        fsync(fd);
        close(fd);
    }
}

/// Writes the new content of `path` into a file beside it and renames that over it: the old
/// file stays whole until the new one is complete on disk.
void save(const char *path, ZelData data, ZelInteger overwriteUrl)
{
    // A link keeps pointing where it did: the file it points to is the one replaced.
    std::string target = path;
    struct stat linkStatus;
    if (lstat(path, &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode))
        if (char *resolved = realpath(path, nullptr))
        {
            target = resolved;
            free(resolved);
        }

    struct stat status;
    bool exists = stat(target.c_str(), &status) == 0;
    if (exists && overwriteUrl == writeIfMissing)
        return;
    size_t count = data.data && data.size > 0 ? size_t(data.size) : 0;
    if (exists && overwriteUrl == append && count == 0)
        return;
    Failure failure;
    if (exists && !S_ISREG(status.st_mode))
    {
        failure.reason = "It is not a regular file.";
        ZelNodeLog("nodeEvent", "Error: Couldn't save data to \"%s\": %s", path, failure.text());
        return;
    }

    std::string temporary;
    int fd = makeTemporaryFile(target, temporary, failure);
    if (fd < 0)
    {
        ZelNodeLog("nodeEvent", "Error: Couldn't save data to \"%s\": %s", path, failure.text());
        return;
    }
    bool ok = true;
    if (exists)
        ok = fchmod(fd, status.st_mode & 07777) == 0 || (failure.error = errno, false);
    if (ok && exists && overwriteUrl == append)
        ok = copyFile(target.c_str(), fd, failure);
    if (ok)
        ok = writeAll(fd, data.data, count, failure);
    if (ok)
        ok = fsync(fd) == 0 || (failure.error = errno, false);
    if (close(fd) != 0 && ok)
        ok = (failure.error = errno, false);
    if (ok)
        ok = moveIntoPlace(temporary, target, overwriteUrl != writeIfMissing, failure);
    if (!ok)
    {
        unlink(temporary.c_str());
        // Under "write only when missing", a file that appeared meanwhile wins, silently.
        if (!(overwriteUrl == writeIfMissing && failure.error == EEXIST))
            ZelNodeLog("nodeEvent", "Error: Couldn't save data to \"%s\": %s", path, failure.text());
        return;
    }
    syncFolderOf(target);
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
