#include "platform/files/ZelHeldFile.h"

#include <sys/file.h>

#include <cerrno>

namespace {

/// Takes the lock on the open file without waiting.
bool lock(int fd)
{
    int result;
    do
        result = flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

}  // namespace

bool ZelHeldFile_hold(int fd)
{
    return lock(fd);
}

bool ZelHeldFile_isAbandoned(int fd)
{
    return lock(fd);
}
