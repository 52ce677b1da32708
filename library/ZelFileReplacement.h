#pragma once
// Writing a file whole or not at all: the new content goes into a hidden file beside the
// target, which is synced and renamed over the target once complete. Until then the old file
// stays as it was, and a failed or abandoned write leaves nothing behind.
//
//     ZelFileReplacement file(path);
//     if (file.exists() && !overwrite)
//         return;
//     int fd = file.open();
//     bool ok = fd >= 0 && write(fd, bytes, count) == ssize_t(count);
//     if (!ok || !file.commit(overwrite))
//         ZelLogHere("Error: Couldn't save \"%s\": %s", path, file.reason());
#include <string>

class ZelFileReplacement
{
public:
    /// The file at `path`; a symbolic link there is followed, so the file it points to is the
    /// one replaced and the link stays.
    explicit ZelFileReplacement(const char *path);
    /// Removes the hidden file unless it was committed.
    ~ZelFileReplacement();
    ZelFileReplacement(const ZelFileReplacement &) = delete;
    ZelFileReplacement &operator=(const ZelFileReplacement &) = delete;

    /// The path that will be replaced (links followed).
    const std::string &target() const { return targetPath; }
    /// Whether something exists at the target now.
    bool exists() const;
    /// Whether the target is missing or a regular file (anything else is not replaced).
    bool isReplaceable();

    /// Makes the hidden file (empty; with the target's permissions when it exists) and
    /// answers its descriptor, which the replacement owns; -1 on failure.
    int open();
    /// Syncs and closes the hidden file and renames it to the target: over an existing file
    /// when `replace`, otherwise only while the target is still missing. False on failure,
    /// the hidden file removed.
    bool commit(bool replace);

    /// Why the last step failed ("" when none did).
    const char *reason() const { return failure.c_str(); }
    /// Whether commit failed only because, without `replace`, a file had appeared meanwhile.
    bool lostToExistingFile() const { return existedAtCommit; }

private:
    void fail(int error);
    void fail(const char *text);

    std::string targetPath, temporaryPath, failure;
    int fd = -1;
    bool committed = false, existedAtCommit = false;
};
