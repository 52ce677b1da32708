/*
 * Checks ZelLocalFile_read and ZelLocalFile_readText. Both read a whole file into memory up to a
 * caller's byte limit, report read or refused, and give a reason text. readBytes wraps the raw
 * call: it clears errno first, so the error it records is one the call set, and it copies the
 * buffer into a std::string before releasing it with free. streamed reads the same file through an
 * ifstream to give the expected content. The tests cover procfs files whose stat size is 0, files
 * longer than a first size guess, and an empty regular file read with a limit of 0.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/files/ZelLocalFile.h"

namespace {

// Everything one read reports: the result, the content (filled only on success), the reason text,
// and errno as it was right after the call.
struct Outcome
{
    ZelLocalFileRead result;
    std::string content, reason;
    int error;
};

Outcome readBytes(const char *path, uint64_t maximumBytes)
{
    Outcome o{};
    unsigned char *bytes = nullptr;
    uint64_t length = 0;
    errno = 0;
    o.result = ZelLocalFile_read(path, maximumBytes, &bytes, &length, &o.reason);
    o.error = errno;
    // The buffer is valid only on success. It must hold length bytes followed by a terminating
    // zero, which is checked before the bytes are copied and freed.
    if (o.result == ZelLocalFileRead::read)
    {
        EXPECT_EQ(bytes[length], 0) << path;
        o.content.assign(reinterpret_cast<char *>(bytes), length);
        free(bytes);
    }
    return o;
}

/// The file as a stream reads it, to its end.
std::string streamed(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Files of procfs say their size is 0 whatever they hold: they are read to their end, and the
// reader's limit still holds.
TEST(LocalFile, FilesThatGiveNoSizeAreReadToTheirEndWithinTheLimit)
{
    const char *path = "/proc/self/cmdline";  // the same for the whole run
    struct stat status;
    ASSERT_EQ(stat(path, &status), 0);
    // The cases below depend on stat reporting 0 for this file, so the reader cannot take its
    // limit check or buffer size from the file's size.
    ASSERT_EQ(status.st_size, 0) << "procfs gives this file a size here";
    const std::string expected = streamed(path);
    ASSERT_FALSE(expected.empty());
    const uint64_t length = expected.size();

    struct Case
    {
        uint64_t maximumBytes;
        bool read;
    } cases[] = {{1 << 20, true}, {length, true}, {length + 1, true}, {length - 1, false}, {0, false}};
    // With length the true size, limits of length and above read the whole file. length - 1 and 0
    // are refused with EFBIG. For example, a 30-byte command line read with a limit of 29 gives
    // "It holds more than the 29 bytes this reader takes."
    for (const Case &c : cases)
    {
        Outcome o = readBytes(path, c.maximumBytes);
        if (c.read)
        {
            EXPECT_EQ(o.result, ZelLocalFileRead::read) << c.maximumBytes << ": " << o.reason;
            EXPECT_EQ(o.content, expected) << c.maximumBytes;
        }
        else
        {
            EXPECT_EQ(o.result, ZelLocalFileRead::refused) << c.maximumBytes;
            EXPECT_EQ(o.error, EFBIG) << c.maximumBytes;
            EXPECT_EQ(o.reason, "It holds more than the " + std::to_string(c.maximumBytes) +
                                    " bytes this reader takes.");
        }
    }

    // Longer than a first guess of its size: the buffer grows.
    std::string text, reason;
    ASSERT_EQ(ZelLocalFile_readText("/proc/self/smaps", 16 << 20, &text, &reason), ZelLocalFileRead::read) << reason;
    EXPECT_GT(text.size(), 4096u);
    EXPECT_NE(text.find("Size:"), std::string::npos);
    ASSERT_EQ(ZelLocalFile_readText("/proc/self/status", 1 << 20, &text, &reason), ZelLocalFileRead::read) << reason;
    // rfind from position 0 only matches a prefix, so the status text must begin with its Name:
    // line.
    EXPECT_EQ(text.rfind("Name:", 0), 0u) << text;
}

TEST(LocalFile, AnEmptyFileIsReadAsEmpty)
{
    char path[] = "/tmp/zellocalfileXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // A limit of 0 still reads an empty file, because only a byte past the limit makes the reader
    // refuse.
    Outcome o = readBytes(path, 0);
    EXPECT_EQ(o.result, ZelLocalFileRead::read) << o.reason;
    EXPECT_EQ(o.content, "");
    // text starts as "old" so the check shows that readText replaces the string's contents even
    // when the file is empty.
    std::string text = "old", reason;
    EXPECT_EQ(ZelLocalFile_readText(path, 10, &text, &reason), ZelLocalFileRead::read);
    EXPECT_EQ(text, "");
    unlink(path);
}
