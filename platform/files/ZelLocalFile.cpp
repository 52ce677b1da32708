#include "platform/files/ZelLocalFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/ZelModule.h"

ZEL_MODULE(ZelLocalFile, "{\"title\":\"ZelLocalFile\",\"dependencies\":[]}")

namespace {

/// Sets `reason` to the system's text for `error` and leaves errno at it.
void failWith(int error, std::string *reason)
{
    *reason = strerror(error);
    errno = error;
}

/// Whether `status` is of `kind`; otherwise sets `reason` and errno.
bool isOfKind(const struct stat &status, ZelLocalFileKind kind, std::string *reason)
{
    if (kind == ZelLocalFileKind::folder)
    {
        if (S_ISDIR(status.st_mode))
            return true;
        failWith(ENOTDIR, reason);
        return false;
    }
    if (S_ISREG(status.st_mode))
        return true;
    if (S_ISFIFO(status.st_mode))
        *reason = "It is a FIFO, not a regular file.";
    else if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        *reason = "It is a device, not a regular file.";
    else if (S_ISSOCK(status.st_mode))
        *reason = "It is a socket, not a regular file.";
    else if (S_ISDIR(status.st_mode))
        *reason = "It is a folder, not a regular file.";
    else
        *reason = "It is not a regular file.";
    errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    return false;
}

/// Reads the regular file at `path` whole into the buffer that `reserve` gives for its size.
template <typename Reserve>
ZelLocalFileRead readWhole(const char *path, uint64_t maximumBytes, std::string *reason, Reserve reserve)
{
    struct stat status;
    int fd = ZelLocalFile_open(path, ZelLocalFileKind::regularFile, &status, reason);
    if (fd < 0)
        return ZelLocalFileRead::refused;
    uint64_t size = uint64_t(status.st_size);
    if (size > maximumBytes)
    {
        char text[128];
        snprintf(text, sizeof text, "It holds %llu bytes, more than the %llu this reader takes.",
                 (unsigned long long)size, (unsigned long long)maximumBytes);
        *reason = text;
        close(fd);
        errno = EFBIG;
        return ZelLocalFileRead::refused;
    }
    unsigned char *buffer = reserve(size);
    if (!buffer)
    {
        failWith(ENOMEM, reason);
        close(fd);
        return ZelLocalFileRead::notReadWhole;
    }
    uint64_t got = 0;
    int error = 0;
    while (got < size)
    {
        ssize_t n = read(fd, buffer + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        got += uint64_t(n);
    }
    close(fd);
    if (got == size)
        return ZelLocalFileRead::read;
    if (error)
        failWith(error, reason);
    else
    {
        char text[128];
        snprintf(text, sizeof text, "It ended after %llu of its %llu bytes.", (unsigned long long)got,
                 (unsigned long long)size);
        *reason = text;
        errno = EIO;
    }
    return ZelLocalFileRead::notReadWhole;
}

}  // namespace

int ZelLocalFile_open(const char *path, ZelLocalFileKind kind, struct stat *status, std::string *reason)
{
    std::string unused;
    if (!reason)
        reason = &unused;
    if (!path || !*path)
    {
        failWith(ENOENT, reason);
        return -1;
    }
    // Looked at first, so that a device or FIFO is never opened at all.
    struct stat before;
    if (stat(path, &before) != 0)
    {
        failWith(errno, reason);
        return -1;
    }
    if (!isOfKind(before, kind, reason))
        return -1;

    // Something else may take the name meanwhile: the open does not wait for it, and the
    // descriptor is checked again.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (kind == ZelLocalFileKind::folder ? O_DIRECTORY : 0);
    int fd;
    do
        fd = ::open(path, flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        failWith(errno, reason);
        return -1;
    }
    struct stat opened;
    if (fstat(fd, &opened) != 0)
    {
        int error = errno;
        close(fd);
        failWith(error, reason);
        return -1;
    }
    if (!isOfKind(opened, kind, reason))
    {
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    int current = fcntl(fd, F_GETFL);
    if (current >= 0)
        fcntl(fd, F_SETFL, current & ~O_NONBLOCK);
    if (status)
        *status = opened;
    return fd;
}

ZelLocalFileRead ZelLocalFile_read(const char *path, uint64_t maximumBytes, unsigned char **bytes, uint64_t *length,
                                   std::string *reason)
{
    std::string unused;
    if (!reason)
        reason = &unused;
    unsigned char *buffer = nullptr;
    uint64_t size = 0;
    ZelLocalFileRead result = readWhole(path, maximumBytes, reason, [&](uint64_t wanted) {
        buffer = static_cast<unsigned char *>(malloc(size_t(wanted) + 1));
        size = wanted;
        return buffer;
    });
    if (result != ZelLocalFileRead::read)
    {
        free(buffer);
        return result;
    }
    buffer[size] = 0;
    *bytes = buffer;
    *length = size;
    return result;
}

ZelLocalFileRead ZelLocalFile_readText(const char *path, uint64_t maximumBytes, std::string *content,
                                       std::string *reason)
{
    std::string unused, text;
    if (!reason)
        reason = &unused;
    ZelLocalFileRead result = readWhole(path, maximumBytes, reason, [&](uint64_t wanted) {
        text.resize(size_t(wanted) + 1);  // never empty, so the buffer is never NULL
        return reinterpret_cast<unsigned char *>(text.data());
    });
    if (result == ZelLocalFileRead::read)
    {
        text.pop_back();
        *content = std::move(text);
    }
    return result;
}
