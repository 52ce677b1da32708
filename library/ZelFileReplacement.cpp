#include "library/ZelFileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "framework/ZelModule.h"

ZEL_MODULE(ZelFileReplacement,
           "{\"title\":\"ZelFileReplacement\",\"description\":\"Writes a file whole or not at all.\","
           "\"version\":\"1.0.0\"}")

namespace {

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
    if (stat(targetPath.c_str(), &status) != 0 || S_ISREG(status.st_mode))
        return true;
    fail("It is not a regular file.");
    return false;
}

int ZelFileReplacement::open()
{
    if (fd >= 0)
        return fd;
    if (targetPath.empty())
    {
        fail(ENOENT);
        return -1;
    }
    size_t slash = targetPath.rfind('/');
    std::string folder = targetPath.substr(0, slash + 1), name = targetPath.substr(slash + 1);
    std::random_device random;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        char suffix[16];
        snprintf(suffix, sizeof suffix, "%08x", unsigned(random()));
        std::string candidate = folder + "." + name + "." + suffix + ".saving";
        fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            temporaryPath = candidate;
        else if (errno != EEXIST)
        {
            fail(errno);
            return -1;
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
    bool ok = fsync(fd) == 0 || (fail(errno), false);
    if (close(fd) != 0 && ok)
        ok = (fail(errno), false);
    fd = -1;
    if (!ok)
        return false;

    if (replace)
    {
        if (rename(temporaryPath.c_str(), targetPath.c_str()) != 0)
        {
            fail(errno);
            return false;
        }
    }
    else if (renameat2(AT_FDCWD, temporaryPath.c_str(), AT_FDCWD, targetPath.c_str(), RENAME_NOREPLACE) != 0)
    {
        if (errno != EINVAL && errno != ENOSYS)
        {
            existedAtCommit = errno == EEXIST;
            fail(errno);
            return false;
        }
        // A file system without an exclusive rename: a hard link fails just the same when the
        // name is taken.
        if (link(temporaryPath.c_str(), targetPath.c_str()) != 0)
        {
            existedAtCommit = errno == EEXIST;
            fail(errno);
            return false;
        }
        unlink(temporaryPath.c_str());
    }
    committed = true;
    syncFolderOf(targetPath);
    return true;
}
