// Fetching, saving and listing files through the node classes.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "NodeTestSupport.h"
#include "ZelFileKindsTestSupport.h"
#include "ZelTestSupport.h"
#include "node/zel.data/zel.data.h"
#include "node/zel.file/zel.file.h"
#include "node/zel.type/zel.type.h"
#include "type/ZelUrl.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own fresh folder under /tmp as root; TearDown clears the working directory
// some tests set, gives root back its owner permissions and removes the whole tree.
class FileNodes : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zelnodesXXXXXX";
        // mkdtemp fills in the six X's in place, so the pattern must be a writable array;
        // canonical turns the result into an absolute path with no symlinks, the form the expected
        // messages build their paths from.
        root = fs::canonical(mkdtemp(pattern));
    }
    void TearDown() override
    {
        // A test that resolves relative names sets this; clearing it keeps it from reaching the
        // next test.
        ZelUrl_setWorkingDirectory(nullptr);
        // Restores read, write and search permission for the owner on root itself so remove_all
        // can list and delete its contents.
        fs::permissions(root, fs::perms::owner_all);
        fs::remove_all(root);
    }

    fs::path write(const std::string &name, const std::string &content)
    {
        fs::path path = root / name;
        // Creates missing parent folders, so names such as "sub/deeper/d.png" work.
        fs::create_directories(path.parent_path());
        // The temporary stream is flushed and closed at the end of this statement, so the bytes
        // are on disk before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    // Gives nullopt when the file can't be opened, which tells a missing or unreadable file apart
    // from an empty one; rdbuf copies every byte, NULs included.
    static std::optional<std::string> read(const fs::path &path)
    {
        std::ifstream file(path, std::ios::binary);
        if (!file)
            return std::nullopt;
        std::ostringstream content;
        content << file.rdbuf();
        return content.str();
    }
    // Only root's direct children, sorted so comparisons don't depend on directory order; dot
    // names are kept, which lets tests check that no hidden temporary file remains.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(root))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Sends one event to the save node; empty bytes stay as {0, nullptr}, any others go in a
    // malloc'd copy given to ZelData_make, and a retain before and a release after bracket the
    // call.
    static void save(const std::string &url, const std::string &bytes, ZelInteger overwriteUrl, bool event = true)
    {
        ZelData data = {0, nullptr};
        if (!bytes.empty())
        {
            auto *copy = static_cast<unsigned char *>(malloc(bytes.size()));
            memcpy(copy, bytes.data(), bytes.size());
            data = ZelData_make(int64_t(bytes.size()), copy);
        }
        ZelData_retain(data);
        bool done = false;
        zel_data_save__nodeEvent(url.c_str(), data, event, overwriteUrl, &done);
        EXPECT_FALSE(done);  // done's event comes from the event rule, not from the class
        ZelData_release(data);
    }
    std::string url(const std::string &name) const
    {
        return "file://" + (root / name).string();
    }

    fs::path root;
};

/// The one line logged, or all of them when there are more or none.
std::string onlyLine(const ZelLogCapture &log)
{
    std::vector<std::string> lines = log.messages();
    // With none or several lines the whole vector is printed, so a failed comparison shows every
    // message.
    return lines.size() == 1 ? lines[0] : testing::PrintToString(lines);
}

}  // namespace

TEST_F(FileNodes, FetchGivesTheBytesReadWithANulAfterThem)
{
    fs::path ten = write("ten.txt", "0123456789");
    fs::path empty = write("empty.txt", "");
    ZelDataSlot data;
    // Ten bytes come back with size 10, and a 0 is placed just past them at index 10, outside the
    // size, which lets the text conversion below read the buffer as a C string.
    zel_data_fetch__nodeEvent(ten.c_str(), data.slot());
    data.settle();
    ASSERT_EQ(data.value.size, 10);
    EXPECT_EQ(data.value.data[10], 0);
    ZelTextSlot text;
    zel_type_data_text__nodeEvent(data.value, text.slot());
    text.settle();
    EXPECT_STREQ(text.value, "0123456789");

    zel_data_fetch__nodeEvent(empty.c_str(), data.slot());
    data.settle();
    EXPECT_EQ(data.value.size, 0);

    // The data URL is percent-decoded, so "a%20b" gives the 3 bytes "a b".
    zel_data_fetch__nodeEvent("data:,a%20b", data.slot());
    data.settle();
    ASSERT_EQ(data.value.size, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(data.value.data), 3), "a b");

    ZelLogCapture log;
    // A missing file leaves size 0 and a null pointer, and logs an error naming the path.
    zel_data_fetch__nodeEvent((root / "missing").c_str(), data.slot());
    data.settle();
    EXPECT_EQ(data.value.size, 0);
    EXPECT_EQ(data.value.data, nullptr);
    EXPECT_TRUE(log.contains("Error: Could not read file \"" + (root / "missing").string() + "\""));
}

TEST_F(FileNodes, FetchReadsOnlyRegularFilesWithinItsLimitAndSaysWhyNot)
{
    ASSERT_TRUE(ZelFileKinds::make(root));
    for (const ZelFileKinds::ReadCase &c : ZelFileKinds::readCases(root, 16 << 20))
    {
        std::string path = (root / c.name).string();
        // Run as an unprivileged user so permission bits apply; the result is the bytes when any
        // were read and otherwise the single log line, so one string is compared for both success
        // and refusal.
        std::optional<std::string> outcome = ZelTest_asUnprivileged([&] {
            ZelLogCapture log;
            ZelData data = {0, nullptr};
            zel_data_fetch__nodeEvent(path.c_str(), &data);
            return data.size > 0 ? std::string(reinterpret_cast<char *>(data.data), size_t(data.size))
                                 : onlyLine(log);
        });
        EXPECT_EQ(outcome, ZelFileKinds::expectedRead(c, root)) << c.name;
    }
}

TEST_F(FileNodes, SaveReplacesOnlyARegularFileTheUserMayWriteAndSaysWhyNot)
{
    ASSERT_TRUE(ZelFileKinds::make(root));
    // An empty reason means the save must succeed; logged replaces the path in the message, e.g.
    // link-to-fifo is reported as root/fifo and zero as /dev/zero.
    struct Case
    {
        const char *name;
        std::string reason;  // "" when saved
        std::string logged;  // the path the message names, where normalising resolved a link
    } cases[] = {
        {"fifo", "It is not a regular file."},
        {"link-to-fifo", "It is not a regular file.", (root / "fifo").string()},
        {"zero", "It is not a regular file.", "/dev/zero"},
        {"folder", "It is not a regular file."},
        {"loop", "Too many levels of symbolic links"},
        {"mode000", "Permission denied"},
        {"mode0444", "Permission denied"},
        {"sparse", ""},
        {"missing", ""},
    };
    // The inode recorded here shows afterwards that the refused save did not swap in a new file by
    // renaming.
    struct stat before0444;
    ASSERT_EQ(stat((root / "mode0444").c_str(), &before0444), 0);
    for (const Case &c : cases)
    {
        std::string path = (root / c.name).string();
        std::optional<std::string> said = ZelTest_asUnprivileged([&] {
            ZelLogCapture log;
            // Mode 1 replaces an existing file, as the SaveModes table shows.
            save(path, "new", 1);
            return onlyLine(log);
        });
        std::string logged = c.logged.empty() ? path : c.logged;
        EXPECT_EQ(said, c.reason.empty() ? "Saved \"" + logged + "\"."
                                         : "Error: Couldn't save data to \"" + logged + "\": " + c.reason)
            << c.name;
    }

    // Refused files keep their bytes and, where a rename would have replaced one, their inode.
    EXPECT_EQ(read(root / "mode000"), ZelFileKinds::content);
    EXPECT_EQ(read(root / "mode0444"), ZelFileKinds::content);
    struct stat after0444;
    ASSERT_EQ(stat((root / "mode0444").c_str(), &after0444), 0);
    EXPECT_EQ(after0444.st_ino, before0444.st_ino);
    // The fifo and the three links are still what they were: saving through them created nothing
    // in their place.
    EXPECT_TRUE(fs::is_fifo(root / "fifo"));
    EXPECT_TRUE(fs::is_symlink(root / "link-to-fifo") && fs::is_symlink(root / "zero") && fs::is_symlink(root / "loop"));
    EXPECT_EQ(read(root / "sparse"), "new");
    EXPECT_EQ(read(root / "missing"), "new");
    for (const std::string &name : entries())
        EXPECT_NE(name[0], '.') << name;
}

TEST_F(FileNodes, ListingOpensOnlyFoldersAndSaysWhyNot)
{
    ASSERT_TRUE(ZelFileKinds::make(root));
    // Mode 0 with the unprivileged user as owner: even the owner can't open it, so listing fails
    // with "Permission denied".
    ASSERT_EQ(mkdir((root / "closed").c_str(), 0), 0);
    ASSERT_TRUE(ZelTest_giveToUnprivileged((root / "closed").string()));
    struct Case
    {
        const char *name;
        std::string reason;
        std::string logged;  // the path the message names, where normalising resolved a link
    } cases[] = {
        {"fifo", "Not a directory"},
        {"link-to-fifo", "Not a directory", (root / "fifo").string()},
        {"zero", "Not a directory", "/dev/zero"},
        {"loop", "Too many levels of symbolic links"},
        {"mode0444", "Not a directory"},
        {"closed", "Permission denied"},
    };
    for (const Case &c : cases)
    {
        std::string path = (root / c.name).string();
        std::optional<std::string> said = ZelTest_asUnprivileged([&] {
            ZelLogCapture log;
            ZelList_ZelText files = nullptr;
            zel_file_list__nodeEvent(path.c_str(), true, ZelFileType_AnyFile, &files);
            // An empty list counts as refusal and its one log line is compared; "listed" never
            // matches, so an unexpected success fails visibly.
            return ZelListGetCount_ZelText(files) == 0 ? onlyLine(log) : "listed";
        });
        EXPECT_EQ(said, "Error: Couldn't open folder '" + (c.logged.empty() ? path : c.logged) + "': " + c.reason)
            << c.name;
    }
}

TEST_F(FileNodes, FetchThenSaveKeepsTheFileByteForByte)
{
    // The length 17 is given because the text holds an embedded NUL: 15 characters up to the
    // newline, then the NUL and 0xff.
    std::string bytes("1.000 2.500 -1\n\0\xff", 17);
    fs::path path = write("parameters.data", bytes);
    // Three round trips must each write back exactly the fetched size, not the extra 0 that fetch
    // puts after the bytes.
    for (int round = 0; round < 3; ++round)
    {
        ZelDataSlot data;
        zel_data_fetch__nodeEvent(path.c_str(), data.slot());
        data.settle();
        bool done = false;
        zel_data_save__nodeEvent(path.c_str(), data.value, true, 1, &done);
    }
    EXPECT_EQ(read(path), bytes);
}

TEST_F(FileNodes, SaveModes)
{
    // A missing before means no file beforehand, a missing after means none may exist; the table
    // shows mode 0 creating only a missing file, 1 and 5 replacing, 2 appending, and empty data
    // emptying, creating or keeping the file depending on the mode.
    struct Case
    {
        const char *name;
        std::optional<std::string> before;
        std::string data;
        ZelInteger overwriteUrl;
        std::optional<std::string> after;
    } cases[] = {
        {"create0", std::nullopt, "new", 0, "new"},  {"keep0", "old", "new", 0, "old"},
        {"replace1", "old", "new", 1, "new"},        {"create1", std::nullopt, "new", 1, "new"},
        {"append2", "old", "new", 2, "oldnew"},      {"create2", std::nullopt, "new", 2, "new"},
        {"replace5", "old", "new", 5, "new"},        {"empty1", "old", "", 1, ""},
        {"empty2-missing", std::nullopt, "", 2, ""}, {"empty2-existing", "old", "", 2, "old"},
    };
    for (const Case &c : cases)
    {
        if (c.before)
            write(c.name, *c.before);
        save(url(c.name), c.data, c.overwriteUrl);
        EXPECT_EQ(read(root / c.name), c.after) << c.name;
    }

    // An event that reaches only url or overwriteUrl writes nothing.
    save(url("no-event"), "new", 1, false);
    // With the event false the node writes nothing at all.
    EXPECT_FALSE(fs::exists(root / "no-event"));

    // No temporary file stays behind.
    for (const std::string &name : entries())
        EXPECT_NE(name[0], '.') << name;
}

TEST_F(FileNodes, SaveResolvesRelativeNamesAndKeepsModesAndLinks)
{
    // The plain name "parameters.data" below then resolves inside root.
    ZelUrl_setWorkingDirectory(root.c_str());
    save("parameters.data", "1 2 3", 1);
    EXPECT_EQ(read(root / "parameters.data"), "1 2 3");

    fs::path mode = write("mode", "old");
    // Owner read and write plus group read; the replaced file must keep exactly these bits.
    fs::permissions(mode, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    save(url("mode"), "new", 1);
    EXPECT_EQ(fs::status(mode).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    fs::path target = write("target", "old");
    fs::create_symlink(target, root / "link");
    // Saving through the link writes the target's contents and leaves the link a link.
    save(url("link"), "new", 1);
    EXPECT_TRUE(fs::is_symlink(root / "link"));
    EXPECT_EQ(read(target), "new");
}

TEST_F(FileNodes, AFailedSaveLeavesTheOldFileAndSaysWhy)
{
    fs::path path = write("parameters.data", "the user's calibration");

    // A full disk: writes beyond a small file-size limit fail.
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    // A 16-byte file-size limit stands in for a full disk: the 1000-byte write below goes past it.
    small.rlim_cur = 16;
    // Ignoring SIGXFSZ makes the oversized write fail with "File too large" instead of the signal
    // ending the test process.
    auto previous = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    {
        ZelLogCapture log;
        save(path.string(), std::string(1000, 'x'), 1);
        // The limit and signal are restored straight after the save, before any later writes in
        // this or other tests.
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, previous);
        EXPECT_TRUE(log.contains("Error: Couldn't save data to \"" + path.string() + "\": File too large"))
            << testing::PrintToString(log.messages());
    }
    EXPECT_EQ(read(path), "the user's calibration");
    // The failed save left no temporary file next to the original.
    EXPECT_EQ(entries(), std::vector<std::string>{"parameters.data"});

    struct Case
    {
        std::string url, message;
    } cases[] = {
        {(root / "missing-folder" / "x").string(), "Error: Couldn't save data to \"" +
                                                       (root / "missing-folder" / "x").string() +
                                                       "\": No such file or directory"},
        {root.string(), "Error: Couldn't save data to \"" + root.string() + "\": It is not a regular file."},
        {"http://127.0.0.1/x",
         "Error: Couldn't save data to \"http://127.0.0.1/x\" because remote URLs are not supported."},
    };
    for (const Case &c : cases)
    {
        ZelLogCapture log;
        save(c.url, "new", 1);
        EXPECT_TRUE(log.contains(c.message)) << testing::PrintToString(log.messages());
    }
}

TEST_F(FileNodes, ListingRules)
{
    write("b.png", "");
    write("a image.JPG", "");
    write(".hidden.png", "");
    write("notes.txt", "");
    write("sub/c.png", "");
    write("sub/deeper/d.png", "");
    write("sub/.secret/e.png", "");
    write("Tool.app/inside.png", "");
    // linked.png is a symlink to the folder sub, so it passes the image name test while being a
    // folder.
    fs::create_directory_symlink(root / "sub", root / "linked.png");
    std::string base = "file://" + root.string() + "/";

    struct Case
    {
        bool includeSubfolders;
        ZelFileType type;
        std::vector<std::string> files;
    } cases[] = {
        {false, ZelFileType_Image, {"a%20image.JPG", "b.png", "linked.png"}},
        {false, ZelFileType_AnyFile, {"Tool.app", "a%20image.JPG", "b.png", "linked.png", "notes.txt"}},
        {false, ZelFileType_App, {"Tool.app"}},
        {false, ZelFileType_Folder, {"sub"}},
        {true, ZelFileType_Folder, {"sub", "sub/deeper"}},
        {true, ZelFileType_Image, {"a%20image.JPG", "b.png", "linked.png", "sub/c.png", "sub/deeper/d.png"}},
    };
    // Expected: names percent-encoded and in byte order (uppercase "Tool.app" first); image
    // matching ignores case; hidden entries, the .secret folder and Tool.app's contents never
    // appear; Folder excludes Tool.app and linked.png.
    for (const Case &c : cases)
    {
        ZelTextListSlot files;
        zel_file_list__nodeEvent(root.c_str(), c.includeSubfolders, c.type, files.slot());
        files.settle();
        std::vector<std::string> expected;
        for (const std::string &name : c.files)
            expected.push_back(base + name);
        EXPECT_EQ(ZelTest_texts(files.value), expected) << c.type << " " << c.includeSubfolders;
    }

    // A relative name lists the folder it resolves to.
    ZelUrl_setWorkingDirectory(root.c_str());
    ZelTextListSlot files;
    // With the working directory set, "sub" lists root/sub, and the result names it by its full
    // file URL.
    zel_file_list__nodeEvent("sub", false, ZelFileType_Image, files.slot());
    files.settle();
    EXPECT_EQ(ZelTest_texts(files.value), std::vector<std::string>{base + "sub/c.png"});
}

TEST_F(FileNodes, ListingFailures)
{
    fs::path file = write("file.txt", "");
    struct Case
    {
        std::string folder;
        std::string message;
    } cases[] = {
        {(root / "missing").string(), ""},
        {file.string(), "Error: Couldn't open folder '" + file.string() + "': Not a directory"},
        {"https://127.0.0.1/pictures", "Error: Couldn't list files in 'https://127.0.0.1/pictures' because remote "
                                       "URLs are not supported."},
    };
    for (const Case &c : cases)
    {
        ZelLogCapture log;
        ZelTextListSlot files;
        zel_file_list__nodeEvent(c.folder.c_str(), true, ZelFileType_AnyFile, files.slot());
        files.settle();
        // Even on failure the output is a list, empty rather than null.
        ASSERT_NE(files.value, nullptr) << c.folder;
        EXPECT_EQ(ZelListGetCount_ZelText(files.value), 0u) << c.folder;
        if (c.message.empty())
            EXPECT_TRUE(log.messages().empty()) << testing::PrintToString(log.messages());
        else
            EXPECT_TRUE(log.contains(c.message)) << testing::PrintToString(log.messages());
    }

    ZelList_ZelText untouched = ZelTest_makeTextList({"kept"});
    ZelList_ZelText files = untouched;
    // A null folder leaves the output slot as it was: the same list, not a new empty one.
    zel_file_list__nodeEvent(nullptr, false, ZelFileType_AnyFile, &files);
    EXPECT_EQ(files, untouched);
    ZelList_ZelText_release(untouched);
}
