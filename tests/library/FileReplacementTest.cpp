// Saves that are killed: what they leave, and what a later save removes of it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ZelTestSupport.h"
#include "ZelUnprivileged.h"
#include "library/ZelFileReplacement.h"

namespace fs = std::filesystem;

namespace {

class FileReplacement : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zelreplaceXXXXXX";
        root = fs::canonical(mkdtemp(pattern));
    }
    void TearDown() override { fs::remove_all(root); }

    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(root))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    void touch(const std::string &name) const { std::ofstream(root / name) << "partial"; }

    fs::path root;
};

/// Replaces the file at `path` with `content`, as the save nodes do.
bool replace(const std::string &path, const std::string &content)
{
    ZelFileReplacement file(path.c_str());
    int fd = file.open();
    return fd >= 0 && write(fd, content.data(), content.size()) == ssize_t(content.size()) && file.commit(true);
}

/// The id of a process that has ended.
pid_t endedProcess()
{
    pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

std::string leftover(const std::string &name, pid_t pid, const char *hex)
{
    return "." + name + "." + std::to_string(pid) + "." + hex + ".saving";
}

}  // namespace

TEST_F(FileReplacement, TheFileBeingWrittenHasNoNameUntilItIsComplete)
{
    // Where the file system has no unnamed files, the name says whose the file is.
    int probe = open(root.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    bool unnamedFiles = probe >= 0;
    if (probe >= 0)
        close(probe);

    ZelFileReplacement file((root / "parameters.data").c_str());
    int fd = file.open();
    ASSERT_GE(fd, 0) << file.reason();
    ASSERT_EQ(write(fd, "1 2 3", 5), 5);
    std::vector<std::string> whileWriting = entries();
    if (unnamedFiles)
        EXPECT_TRUE(whileWriting.empty()) << testing::PrintToString(whileWriting);
    else
        EXPECT_EQ(whileWriting.size() == 1 ? whileWriting[0].substr(0, 25) : "",
                  ".parameters.data." + std::to_string(getpid()) + ".");
    ASSERT_TRUE(file.commit(true)) << file.reason();
    EXPECT_EQ(entries(), std::vector<std::string>{"parameters.data"});
}

// Whether a leftover's save has ended is told by its hold alone: the process id in its name may
// be of another pid namespace, or reused.
TEST_F(FileReplacement, AFirstSaveRemovesOnlyLeftoversThatNoOneHolds)
{
    pid_t ended = endedProcess();
    const std::vector<std::string> removed = {leftover("warped_01.png", ended, "0123abcd"),
                                              leftover("parameters.data", ended, "89abcdef"),
                                              leftover("warped_03.png", getpid(), "00000002"),
                                              leftover("warped_04.png", 1, "00000003")};
    const std::string held = leftover("warped_02.png", ended, "00000001"),
                      heldByLiveProcess = leftover("warped_09.png", 1, "00000008"),
                      link = leftover("warped_05.png", ended, "00000004"),
                      withoutPid = ".warped_06.png.00000005.saving", notHidden = "warped_07.png.1.00000006.saving",
                      otherUser = leftover("warped_08.png", ended, "00000007");
    for (const std::string &name : removed)
        touch(name);
    for (const std::string &name : {held, heldByLiveProcess, withoutPid, notHidden, otherUser})
        touch(name);
    fs::create_symlink(root / removed[0], root / link);
    std::vector<int> holders;
    for (const std::string &name : {held, heldByLiveProcess})
    {
        // as a save of a process in another pid namespace, writing still
        holders.push_back(open((root / name).c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_GE(holders.back(), 0);
        ASSERT_EQ(flock(holders.back(), LOCK_EX), 0);
    }
    bool otherUserExists = geteuid() == 0 && ZelTest_giveToUnprivileged((root / otherUser).string());

    ASSERT_TRUE(replace((root / "parameters.data").string(), "1 2 3"));
    for (int holder : holders)
        close(holder);

    std::vector<std::string> expected = {"parameters.data", held, heldByLiveProcess, link, withoutPid, notHidden};
    if (otherUserExists)
        expected.push_back(otherUser);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(), expected);
}

TEST_F(FileReplacement, SavesKilledAtAnyMomentLeaveNothingThatTheNextRunKeeps)
{
    const std::string target = (root / "warped_01.png").string();
    const std::string content(4 << 20, 'w');
    std::mt19937 random(7);
    int trialsWithLeftovers = 0;
    for (int trial = 0; trial < 12; ++trial)
    {
        pid_t child = fork();
        if (child == 0)
        {
            for (;;)
                replace(target, content);
        }
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 40));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        // What the killed save had written has no name, except after a kill in the moment
        // between naming the complete file and renaming it (microseconds of each save).
        trialsWithLeftovers += entries().size() > 1;
    }
    EXPECT_LE(trialsWithLeftovers, 2);
    ASSERT_TRUE(replace(target, "final"));
    EXPECT_EQ(entries(), std::vector<std::string>{"warped_01.png"});
}
