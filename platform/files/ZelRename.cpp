/*
 * Renames through renameat2 with RENAME_NOREPLACE; only where that flag or call is unsupported do
 * a hard link and an unlink stand in.
 */
#include "platform/files/ZelRename.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

int ZelRename_withoutReplacing(const char *from, const char *to)
{
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    if (link(from, to) != 0)
        return -1;
    unlink(from);
    return 0;
}
