#pragma once
// A hostile folder for the readers and saves of local files: a name for every kind of thing a
// file name can stand for. The folder and its entries belong to the unprivileged user of
// ZelUnprivileged.h, so that modes count.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ZelUnprivileged.h"

namespace ZelFileKinds {

namespace fs = std::filesystem;

/// The size of "sparse": more than any reader takes, and no disk space.
constexpr uint64_t sparseBytes = uint64_t(1) << 30;
/// What "mode000" and "mode0444" hold.
inline const std::string content = "1.000 2.000 3.000";

/// The kinds, by entry name.
inline const std::vector<std::string> names = {"fifo", "link-to-fifo", "zero", "folder", "loop",
                                               "mode000", "mode0444", "sparse"};

/// Makes the entries of `names`, each followed by `extension`, in `folder` (which must exist):
/// a FIFO, a link to it, a link to /dev/zero, a folder, a link to itself, a file of mode 000,
/// one of mode 0444 and a sparse file of sparseBytes. False when one could not be made.
inline bool make(const fs::path &folder, const std::string &extension = "")
{
    auto at = [&](const char *name) { return folder / (name + extension); };
    auto file = [&](const char *name, mode_t mode) {
        std::ofstream(at(name), std::ios::binary) << content;
        return ZelTest_giveToUnprivileged(at(name)) && chmod(at(name).c_str(), mode) == 0;
    };
    std::ofstream(at("sparse")).close();
    bool made = mkfifo(at("fifo").c_str(), 0666) == 0 && symlink(("fifo" + extension).c_str(), at("link-to-fifo").c_str()) == 0 &&
                symlink("/dev/zero", at("zero").c_str()) == 0 && mkdir(at("folder").c_str(), 0777) == 0 &&
                symlink(("loop" + extension).c_str(), at("loop").c_str()) == 0 && file("mode000", 0) &&
                file("mode0444", 0444) && truncate(at("sparse").c_str(), off_t(sparseBytes)) == 0;
    for (const std::string &name : names)
        made = made && ZelTest_giveToUnprivileged(folder / (name + extension));
    return made && ZelTest_giveToUnprivileged(folder) && chmod(folder.c_str(), 0755) == 0;
}

/// What a reader of local files makes of each kind, read as the unprivileged user.
struct ReadCase
{
    const char *name;
    std::string outcome;  // the content read, or the reason logged
    std::string logged;   // the path the message names, where normalising resolved a link
};

/// The outcomes for the kinds made in `folder` by a reader that takes at most `limitBytes`.
inline std::vector<ReadCase> readCases(const fs::path &folder, uint64_t limitBytes)
{
    return {
        {"fifo", "It is a FIFO, not a regular file."},
        {"link-to-fifo", "It is a FIFO, not a regular file.", (folder / "fifo").string()},
        {"zero", "It is a device, not a regular file.", "/dev/zero"},
        {"folder", "It is a folder, not a regular file."},
        {"loop", "Too many levels of symbolic links"},
        {"mode000", "Permission denied"},
        {"mode0444", content},
        {"sparse", "It holds " + std::to_string(sparseBytes) + " bytes, more than the " + std::to_string(limitBytes) +
                       " this reader takes."},
        {"missing", "No such file or directory"},
    };
}

/// The line a reader logs for a case, or the content for a case that is read.
inline std::string expectedRead(const ReadCase &c, const fs::path &folder)
{
    if (c.outcome == content)
        return content;
    std::string path = (folder / c.name).string();
    return "Error: Could not read file \"" + (c.logged.empty() ? path : c.logged) + "\": " + c.outcome;
}

}  // namespace ZelFileKinds
