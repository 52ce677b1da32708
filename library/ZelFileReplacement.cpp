#include "library/ZelFileReplacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <set>

#include "floor/ZelModule.h"
#include "platform/files/ZelHeldFile.h"
#include "platform/files/ZelRename.h"

ZEL_MODULE(ZelFileReplacement,
           "{\"title\":\"ZelFileReplacement\",\"description\":\"Writes a file whole or not at all.\","
           "\"version\":\"1.0.0\"}")

namespace {

constexpr char leftoverSuffix[] = ".saving";
constexpr size_t suffixLength = sizeof leftoverSuffix - 1;
/// The longest part of the target's name in a temporary name, so that it stays within NAME_MAX.
constexpr size_t longestNamePart = 200;

/// Syncs the folder that holds `path`, so the new name survives a power cut too.
void syncFolderOf(const std::string &path)
{
    std::string folder = path.substr(0, path.rfind('/') + 1);
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        fsync(fd);
        close(fd);
    }
}

/// Whether `entry` is named as a temporary file of a save, ".<name>.<pid>.<8 hex digits>.saving".
bool isLeftoverName(const char *entry)
{
    size_t length = strlen(entry);
    // ".", one character of a name, ".", a digit, ".", 8 hex digits and the suffix at least
    if (entry[0] != '.' || length < 13 + suffixLength || strcmp(entry + length - suffixLength, leftoverSuffix) != 0)
        return false;
    const char *hex = entry + length - suffixLength - 8;
    for (int i = 0; i < 8; ++i)
        if (!isxdigit(static_cast<unsigned char>(hex[i])))
            return false;
    if (hex[-1] != '.')
        return false;
    const char *digits = hex - 1;
    while (digits > entry && isdigit(static_cast<unsigned char>(digits[-1])))
        --digits;
    if (digits == hex - 1 || digits[-1] != '.' || digits - 1 <= entry + 1 || hex - 1 - digits > 9)
        return false;
    return atol(digits) > 0;
}

/// Removes from `folder` the temporary files of saves that no one holds any more (their process
/// has ended) and that belong to this user.
void removeLeftovers(const std::string &folder)
{
    int folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    DIR *listing = folderFd >= 0 ? fdopendir(folderFd) : nullptr;
    if (!listing)
    {
        if (folderFd >= 0)
            close(folderFd);
        return;
    }
    while (struct dirent *entry = readdir(listing))
    {
        if (!isLeftoverName(entry->d_name))
            continue;
        int fd = openat(folderFd, entry->d_name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened, named;
        // Still the file that was opened and locked: never one that took the name meanwhile.
        if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == geteuid() &&
            ZelHeldFile_isAbandoned(fd) && fstatat(folderFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            unlinkat(folderFd, entry->d_name, 0);
        close(fd);
    }
    closedir(listing);
}

/// Removes the leftovers in `folder` at the first save there in this process.
void removeLeftoversOnce(const std::string &folder)
{
    static auto *mutex = new std::mutex;
    static auto *swept = new std::set<std::string>;
    {
        std::lock_guard<std::mutex> lock(*mutex);
        if (!swept->insert(folder).second)
            return;
    }
    removeLeftovers(folder);
}

/// The path through which a descriptor's file can be linked to a name, where /proc is mounted.
std::string descriptorPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

ZelFileReplacement::ZelFileReplacement(const char *path) : targetPath(path ? path : "")
{
    struct stat linkStatus;
    if (lstat(targetPath.c_str(), &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode))
        if (char *resolved = realpath(targetPath.c_str(), nullptr))
        {
            targetPath = resolved;
            free(resolved);
        }
    size_t slash = targetPath.rfind('/');
    folder = targetPath.substr(0, slash + 1);
    name = targetPath.substr(slash + 1);
}

ZelFileReplacement::~ZelFileReplacement()
{
    if (fd >= 0)
        close(fd);
    if (!temporaryPath.empty() && !committed)
        unlink(temporaryPath.c_str());
}

void ZelFileReplacement::fail(int error)
{
    failure = strerror(error);
}

void ZelFileReplacement::fail(const char *text)
{
    failure = text;
}

bool ZelFileReplacement::exists() const
{
    struct stat status;
    return stat(targetPath.c_str(), &status) == 0;
}

bool ZelFileReplacement::isReplaceable()
{
    struct stat status;
    if (stat(targetPath.c_str(), &status) != 0)
    {
        // Only a missing file is made; a name that leads nowhere (a loop of links) is kept.
        if (errno == ENOENT)
            return true;
        fail(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode))
    {
        fail("It is not a regular file.");
        return false;
    }
    // The rename would replace a file whatever its mode: ask the file itself whether it may be
    // written. Nothing is truncated, and nothing waits should it have turned into a FIFO.
    int check = ::open(targetPath.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (check < 0)
    {
        fail(errno);
        return false;
    }
    bool regular = fstat(check, &status) == 0 && S_ISREG(status.st_mode);
    close(check);
    if (!regular)
        fail("It is not a regular file.");
    return regular;
}

std::string ZelFileReplacement::temporaryName() const
{
    static std::mutex randomMutex;
    static std::mt19937 random{std::random_device{}()};
    unsigned suffix;
    {
        std::lock_guard<std::mutex> lock(randomMutex);
        suffix = unsigned(random());
    }
    char tail[48];
    snprintf(tail, sizeof tail, ".%ld.%08x%s", long(getpid()), suffix, leftoverSuffix);
    return folder + "." + name.substr(0, longestNamePart) + tail;
}

int ZelFileReplacement::open()
{
    if (fd >= 0)
        return fd;
    if (targetPath.empty() || name.empty())
    {
        fail(ENOENT);
        return -1;
    }
    removeLeftoversOnce(folder);

    // Unnamed first: nothing of it stays should the process be killed. It needs /proc to be
    // given a name later.
    if (access("/proc/self/fd", X_OK) == 0)
    {
        fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd >= 0)
            unnamed = true;
        else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        {
            fail(errno);
            return -1;
        }
    }
    // Held until the descriptor closes: no one takes it for a leftover meanwhile.
    if (fd >= 0)
        ZelHeldFile_hold(fd);
    // A file system without unnamed files: a hidden name that says whose it is. Until it is held,
    // another process's first save here may take it for a leftover and remove it: then it is made
    // again under another name.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        std::string candidate = temporaryName();
        fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
        {
            fail(errno);
            return -1;
        }
        if (fd < 0)
            continue;
        // (A file system without locks holds nothing: no one removes anything there either.)
        bool takenMeanwhile = !ZelHeldFile_hold(fd) && errno == EWOULDBLOCK;
        struct stat opened, named;
        if (!takenMeanwhile && fstat(fd, &opened) == 0 && stat(candidate.c_str(), &named) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            temporaryPath = candidate;
        else
        {
            close(fd);
            fd = -1;
        }
    }
    if (fd < 0)
    {
        fail(EEXIST);
        return -1;
    }
    struct stat status;
    if (stat(targetPath.c_str(), &status) == 0 && fchmod(fd, status.st_mode & 07777) != 0)
    {
        fail(errno);
        return -1;
    }
    return fd;
}

bool ZelFileReplacement::commit(bool replace)
{
    existedAtCommit = false;
    if (fd < 0)
    {
        if (failure.empty())
            fail("Nothing was written.");
        return false;
    }
    if (fsync(fd) != 0)
    {
        fail(errno);
        return false;
    }

    bool ok = true;
    if (unnamed && !replace)
    {
        // Linking never replaces: the name taken meanwhile wins.
        if (linkat(AT_FDCWD, descriptorPath(fd).c_str(), AT_FDCWD, targetPath.c_str(), AT_SYMLINK_FOLLOW) != 0)
        {
            existedAtCommit = errno == EEXIST;
            fail(errno);
            ok = false;
        }
    }
    else
    {
        if (unnamed)
        {
            // A name of its own for the moment of the rename.
            for (int attempt = 0; attempt < 100 && temporaryPath.empty(); ++attempt)
            {
                std::string candidate = temporaryName();
                if (linkat(AT_FDCWD, descriptorPath(fd).c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)
                    temporaryPath = candidate;
                else if (errno != EEXIST)
                    break;
            }
            if (temporaryPath.empty())
            {
                fail(errno);
                ok = false;
            }
        }
        if (ok && replace && rename(temporaryPath.c_str(), targetPath.c_str()) != 0)
        {
            fail(errno);
            ok = false;
        }
        else if (ok && !replace && ZelRename_withoutReplacing(temporaryPath.c_str(), targetPath.c_str()) != 0)
        {
            existedAtCommit = errno == EEXIST;
            fail(errno);
            ok = false;
        }
    }
    // Synced above: what close could still report changes nothing on disk.
    close(fd);
    fd = -1;
    if (!ok)
        return false;
    committed = true;
    syncFolderOf(targetPath);
    return true;
}
