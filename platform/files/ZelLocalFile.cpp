#include "platform/files/ZelLocalFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "floor/ZelModule.h"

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

/// Sets `reason` and errno for a file that holds more than `maximumBytes`: `size` of them, or at
/// least that many when the size was not known.
ZelLocalFileRead refuseAsTooLarge(uint64_t size, bool sizeKnown, uint64_t maximumBytes, std::string *reason)
{
    char text[128];
    if (sizeKnown)
        snprintf(text, sizeof text, "It holds %llu bytes, more than the %llu this reader takes.",
                 (unsigned long long)size, (unsigned long long)maximumBytes);
    else
        snprintf(text, sizeof text, "It holds more than the %llu bytes this reader takes.",
                 (unsigned long long)maximumBytes);
    *reason = text;
    errno = EFBIG;
    return ZelLocalFileRead::refused;
}

/// Reads the regular file at `path` whole into the buffer that `reserve(bytes)` gives: room for
/// that many bytes and one more, keeping what an earlier call's buffer held. Stores the length
/// read in `length`.
///
/// A size of 0 is what procfs and many sysfs files report whatever they hold: such a file is
/// read to its end, up to the limit, and its end is wherever it comes.
template <typename Reserve>
ZelLocalFileRead readWhole(const char *path, uint64_t maximumBytes, std::string *reason, uint64_t *length,
                           Reserve reserve)
{
    struct stat status;
    int fd = ZelLocalFile_open(path, ZelLocalFileKind::regularFile, &status, reason);
    if (fd < 0)
        return ZelLocalFileRead::refused;
    const uint64_t size = uint64_t(status.st_size);
    const bool sizeKnown = size != 0;
    if (size > maximumBytes)
    {
        close(fd);
        return refuseAsTooLarge(size, true, maximumBytes, reason);
    }
    // Of a file of unknown size, one byte more than the limit is asked for, to tell a file that
    // ends at the limit from one that goes on.
    const uint64_t wanted = sizeKnown ? size : maximumBytes + (maximumBytes < UINT64_MAX);
    uint64_t room = sizeKnown ? size : std::min<uint64_t>(wanted, 4096);
    unsigned char *buffer = reserve(room);
    uint64_t got = 0;
    int error = buffer ? 0 : ENOMEM;
    while (buffer && got < wanted)
    {
        if (got == room)
        {
            room = std::min<uint64_t>(wanted, room * 2);
            buffer = reserve(room);
            if (!buffer)
            {
                error = ENOMEM;
                break;
            }
        }
        ssize_t n = read(fd, buffer + got, size_t(std::min<uint64_t>(room - got, 1u << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        got += uint64_t(n);
    }
    close(fd);
    if (error)
    {
        failWith(error, reason);
        return ZelLocalFileRead::notReadWhole;
    }
    if (!sizeKnown && got > maximumBytes)
        return refuseAsTooLarge(got, false, maximumBytes, reason);
    if (!sizeKnown || got == size)
    {
        *length = got;
        return ZelLocalFileRead::read;
    }
    char text[128];
    snprintf(text, sizeof text, "It ended after %llu of its %llu bytes.", (unsigned long long)got,
             (unsigned long long)size);
    *reason = text;
    errno = EIO;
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
    uint64_t got = 0;
    ZelLocalFileRead result = readWhole(path, maximumBytes, reason, &got, [&](uint64_t wanted) -> unsigned char * {
        auto *larger = static_cast<unsigned char *>(realloc(buffer, size_t(wanted) + 1));
        if (!larger)
            return nullptr;  // the old buffer is freed below
        buffer = larger;
        return buffer;
    });
    if (result != ZelLocalFileRead::read)
    {
        free(buffer);
        return result;
    }
    buffer[got] = 0;
    *bytes = buffer;
    *length = got;
    return result;
}

ZelLocalFileRead ZelLocalFile_readText(const char *path, uint64_t maximumBytes, std::string *content,
                                       std::string *reason)
{
    std::string unused, text;
    if (!reason)
        reason = &unused;
    uint64_t got = 0;
    ZelLocalFileRead result = readWhole(path, maximumBytes, reason, &got, [&](uint64_t wanted) {
        text.resize(size_t(wanted) + 1);  // never empty, so the buffer is never NULL
        return reinterpret_cast<unsigned char *>(text.data());
    });
    if (result == ZelLocalFileRead::read)
    {
        text.resize(size_t(got));
        *content = std::move(text);
    }
    return result;
}
