#pragma once
// Writing a file whole or not at all: the new content goes into a temporary file in the
// target's folder, which is synced and renamed over the target once complete. Until then the
// old file stays as it was.
//
//     ZelFileReplacement file(path);
//     if (file.exists() && !overwrite)
//         return;
//     if (!file.isReplaceable())
//         return log(path, file.reason());      // a file the user may not write stays as it is
//     int fd = file.open();
//     bool ok = fd >= 0 && write(fd, bytes, count) == ssize_t(count);
//     if (!ok || !file.commit(overwrite))
//         ZelLogHere("Error: Couldn't save \"%s\": %s", path, file.reason());
//
// The temporary file has no name while it is written (O_TMPFILE), so a save that is killed
// leaves nothing behind; it gets a hidden name ".<name>.<process id>.<random>.saving" only for
// the moment before the rename, or for the whole write on a file system without unnamed files.
// The first save into a folder removes such files that earlier runs left there: only those that
// no one holds any more (each is held while it is written, see ZelHeldFile.h), whatever process
// id their name gives.
#include <string>

class ZelFileReplacement
{
public:
    /// The file at `path`; a symbolic link there is followed, so the file it points to is the
    /// one replaced and the link stays.
    explicit ZelFileReplacement(const char *path);
    /// Removes the temporary file unless it was committed.
    ~ZelFileReplacement();
    ZelFileReplacement(const ZelFileReplacement &) = delete;
    ZelFileReplacement &operator=(const ZelFileReplacement &) = delete;

    /// The path that will be replaced (links followed).
    const std::string &target() const { return targetPath; }
    /// Whether something exists at the target now.
    bool exists() const;
    /// Whether the target is missing, or a regular file that this process may open for writing
    /// as it stands (its own mode, its folder's mount): anything else is not replaced.
    bool isReplaceable();

    /// Makes the temporary file (empty; with the target's permissions when it exists) and
    /// answers its descriptor, which the replacement owns; -1 on failure.
    int open();
    /// Syncs the temporary file and renames it to the target: over an existing file when
    /// `replace`, otherwise only while the target is still missing. False on failure, the
    /// temporary file removed.
    bool commit(bool replace);

    /// Why the last step failed ("" when none did).
    const char *reason() const { return failure.c_str(); }
    /// Whether commit failed only because, without `replace`, a file had appeared meanwhile.
    bool lostToExistingFile() const { return existedAtCommit; }

private:
    void fail(int error);
    void fail(const char *text);
    /// A new hidden name beside the target for the temporary file.
    std::string temporaryName() const;

    std::string targetPath, folder, name, temporaryPath, failure;
    int fd = -1;
    bool unnamed = false;  ///< the temporary file has no name yet
    bool committed = false, existedAtCommit = false;
};
