#pragma once
// Opening and reading local files so that no reader can hang on one: a path is looked at before
// it is opened, only what the reader takes (a regular file, or a folder for a lister) is opened,
// and the open itself does not wait (O_NONBLOCK, which is cleared again once the kind is
// checked on the open descriptor). A FIFO, device, socket or folder where a file is wanted is
// refused at once. Sizes come from the open file and every reader states the most it takes,
// so a huge or sparse file is refused before anything is read (one that gives no size is read
// no further than one byte past the limit).
//
//     std::string reason;
//     unsigned char *bytes;
//     uint64_t length;
//     if (ZelLocalFile_read(path, 1 << 20, &bytes, &length, &reason) != ZelLocalFileRead::read)
//         ZelLogHere("Error: Could not read file \"%s\": %s", path, reason.c_str());
//
// Reasons are the system's error texts ("Permission denied", "Too many levels of symbolic
// links") or, for what the system does not count an error, texts of their own ("It is a FIFO,
// not a regular file."). On failure errno holds the error number (ENOENT for a missing path,
// EISDIR, ENOTDIR or EINVAL for a path of the wrong kind, EFBIG for a file over the limit).
#include <sys/stat.h>

#include <cstdint>
#include <string>

enum class ZelLocalFileKind
{
    regularFile,
    folder,
};

/// Opens `path` for reading (a folder for listing: O_DIRECTORY) with close-on-exec, when it is
/// of `kind`; symbolic links are followed. Answers the descriptor, which the caller closes, and
/// stores what fstat says of it in `status` (when given); -1 with `reason` set otherwise.
int ZelLocalFile_open(const char *path, ZelLocalFileKind kind, struct stat *status, std::string *reason);

enum class ZelLocalFileRead
{
    read,          ///< the whole content
    refused,       ///< nothing was read: missing, not a regular file, not permitted, too large
    notReadWhole,  ///< opened, but the read failed or the file ended before its size
};

/// Reads the regular file at `path` whole: at most `maximumBytes`, as many as fstat gives its
/// size (a file that grows meanwhile is read up to that size). A file whose size is given as 0
/// (procfs, many sysfs files) is read to its end, wherever that comes, and refused when it holds
/// more than `maximumBytes`. On success stores a new buffer
/// (malloc; the caller frees it) holding the content and one NUL byte after it, and the content's
/// length; otherwise stores nothing and sets `reason`.
ZelLocalFileRead ZelLocalFile_read(const char *path, uint64_t maximumBytes, unsigned char **bytes, uint64_t *length,
                                   std::string *reason);

/// The same into a string.
ZelLocalFileRead ZelLocalFile_readText(const char *path, uint64_t maximumBytes, std::string *content,
                                       std::string *reason);

