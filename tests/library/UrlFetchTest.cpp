/*
 * Tests ZelUrl_fetch on data: URLs, local paths and file: URLs, the byte limit, refused file kinds
 * and empty input, comparing results and log lines. The fetch helper wraps the C call: it checks
 * the NUL after the content, copies the bytes into a std::string and frees the buffer, so a
 * failure shows up as nullopt. The UrlFetchFiles fixture gives each test a fresh canonical folder
 * and removes it afterwards. The last test runs this same binary again in a child process whose
 * library path leads first to a damaged file with the curl library's name, and there it runs only
 * the disabled test.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ZelFileKindsTestSupport.h"
#include "ZelTestSupport.h"
#include "library/ZelUrlFetch.h"

namespace fs = std::filesystem;

// The process environment, copied into the child in the last test.
extern char **environ;

namespace {

/// The fetched content, or nothing on failure. Checks the NUL after the content.
std::optional<std::string> fetch(const char *url)
{
    unsigned char *data = nullptr;
    uint32_t length = 0;
    // The buffer is only read and freed when the call returns true; on failure there is nothing
    // here to free.
    if (!ZelUrl_fetch(url, &data, &length))
        return std::nullopt;
    // This reads one byte past the content, so a successful fetch must leave a buffer of length +
    // 1 bytes.
    EXPECT_EQ(data[length], 0) << url;
    // The length is given explicitly so that NUL bytes inside the content, as in the binary test
    // file, are kept.
    std::string content(reinterpret_cast<char *>(data), length);
    // The caller owns the buffer and releases it with free, so it must come from a
    // malloc-compatible allocator.
    free(data);
    return content;
}

class UrlFetchFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zelfetchXXXXXX";
        // mkdtemp fills in the XXXXXX in place; canonical removes any symlinks from the path, so
        // the paths built from root are spelled the same way as the ones the fetcher logs.
        root = fs::canonical(mkdtemp(pattern));
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path write(const std::string &name, const std::string &content)
    {
        fs::path path = root / name;
        // Binary mode keeps "\r\n" unchanged; the temporary stream is closed at the end of the
        // statement, before anything reads the file.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    fs::path root;
};

}  // namespace

TEST(UrlFetch, DataUrls)
{
    struct Case
    {
        const char *url;
        std::optional<std::string> content;
    } cases[] = {
        {"data:,a%20b%2Cc", "a b,c"},
        {"data:text/plain;charset=utf-8,%E2%82%AC", "\xE2\x82\xAC"},
        {"data:image/png;base64,AAEC%2F%2Fw=", std::string("\x00\x01\x02\xFF\xFC", 5)},
        {"data:;base64,aGk=", "hi"},          // ";base64" at the start of the media type still counts
        {"data:;base64;x=y,aGk=", "aGk="},    // ";base64" not right before the comma: plain text
        {"data:base64,aGk=", "aGk="},         // comma before the twelfth character: plain text
        {"data:,", ""},
        {"data:no-comma", std::nullopt},
    };
    // Captures log lines so the test can check that no data URL, not even a failing one, logs
    // anything.
    ZelLogCapture log;
    for (const Case &c : cases)
        EXPECT_EQ(fetch(c.url), c.content) << c.url;
    EXPECT_TRUE(log.messages().empty());  // the comma-less URL fails silently
}

TEST_F(UrlFetchFiles, LocalPathsAndFileUrlsReadTheWholeFile)
{
    // The length is given explicitly because the literal holds a NUL byte.
    std::string bytes("PNG\x00\r\n\x1a\xff", 8);
    fs::path path = write("a b@2x.bin", bytes);
    fs::path empty = write("empty", "");

    EXPECT_EQ(fetch(path.c_str()), bytes);
    EXPECT_EQ(fetch(("file://" + root.string() + "/a%20b%402x.bin").c_str()), bytes);
    EXPECT_EQ(fetch(empty.c_str()), "");
}

TEST_F(UrlFetchFiles, OnlyRegularFilesWithinTheLimitAreReadAndEveryRefusalSaysWhy)
{
    ASSERT_TRUE(ZelFileKinds::make(root));
    for (const ZelFileKinds::ReadCase &c : ZelFileKinds::readCases(root, ZelUrlFetch_getLimits().maximumBytes))
    {
        // As the user: root would read a file of mode 000.
        std::string path = (root / c.name).string();
        // Runs unprivileged. The outcome is the content, or else the single log line; when there
        // is not exactly one line, the whole list is printed so that extra or missing messages
        // show in the failure.
        std::optional<std::string> outcome = ZelTest_asUnprivileged([&] {
            ZelLogCapture log;
            std::optional<std::string> content = fetch(path.c_str());
            if (content)
                return *content;
            std::vector<std::string> lines = log.messages();
            return lines.size() == 1 ? lines[0] : testing::PrintToString(lines);
        });
        EXPECT_EQ(outcome, ZelFileKinds::expectedRead(c, root)) << c.name;
    }
}

TEST_F(UrlFetchFiles, LocalFilesOverTheFetchLimitAreRefused)
{
    ZelUrlFetchLimits saved = ZelUrlFetch_getLimits();
    ZelUrlFetchLimits small = saved;
    small.maximumBytes = 4;
    // The limit is process-wide state, so it is restored as soon as the fetches are done.
    ZelUrlFetch_setLimits(small);
    fs::path path = write("five", "12345");
    ZelLogCapture log;
    // Four bytes against a limit of 4 is accepted, so only content longer than the limit is
    // refused.
    std::optional<std::string> fourBytes = fetch(write("four", "1234").c_str());
    std::optional<std::string> fiveBytes = fetch(path.c_str());
    ZelUrlFetch_setLimits(saved);
    EXPECT_EQ(fourBytes, "1234");
    EXPECT_EQ(fiveBytes, std::nullopt);
    EXPECT_TRUE(log.contains("Error: Could not read file \"" + path.string() +
                             "\": It holds 5 bytes, more than the 4 this reader takes."))
        << testing::PrintToString(log.messages());
}

TEST_F(UrlFetchFiles, EmptyUrlsFailSilently)
{
    ZelLogCapture log;
    EXPECT_EQ(fetch(""), std::nullopt);
    // A null URL is treated like an empty one: no result and no message.
    EXPECT_EQ(fetch(nullptr), std::nullopt);
    EXPECT_TRUE(log.messages().empty());
}

// Where libcurl can't be loaded (here: a damaged file of its name found first), every remote fetch
// says why it fails, not only the first. Run in a process of its own, whose libraries are looked
// for first in a folder holding the damaged file.
TEST(UrlFetchRole, DISABLED_FetchesWithoutTheLibrary)
{
    // Three fetches, each of which must log its own reason, not just the first.
    for (int fetchIndex = 0; fetchIndex < 3; ++fetchIndex)
    {
        ZelLogCapture log;
        EXPECT_EQ(fetch("http://127.0.0.1:9/parameters.data"), std::nullopt);
        std::vector<std::string> lines = log.messages();
        ASSERT_EQ(lines.size(), 1u) << fetchIndex << ": " << testing::PrintToString(lines);
        // rfind at position 0 is a starts-with check.
        EXPECT_EQ(lines[0].rfind("Error: remote files can't be fetched: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(ZEL_CURL_LIBRARY_NAME), std::string::npos) << lines[0];
    }
}

TEST_F(UrlFetchFiles, EveryRemoteFetchSaysWhyWhenTheLibraryCantBeLoaded)
{
    write(ZEL_CURL_LIBRARY_NAME, "not a library");
    // The path of this test binary, so the child runs the same tests.
    std::string self = fs::read_symlink("/proc/self/exe");
    std::string filter = "--gtest_filter=UrlFetchRole.DISABLED_FetchesWithoutTheLibrary";
    // The disabled test is skipped in normal runs, so the child needs the also-run-disabled flag;
    // posix_spawn needs argv to end in nullptr.
    std::vector<char *> argv{self.data(), filter.data(), const_cast<char *>("--gtest_also_run_disabled_tests"),
                             nullptr};
    std::vector<std::string> environment;
    for (char **e = environ; *e; ++e)
        if (strncmp(*e, "LD_LIBRARY_PATH=", 16) != 0)
            environment.push_back(*e);
    environment.push_back("LD_LIBRARY_PATH=" + root.string());
    std::vector<char *> envp;
    // envp points into the strings in environment, which must stay alive until the spawn.
    for (std::string &e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // gtest exits with 0 only when every expectation in the child passed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the fetches in the child failed silently";
}
