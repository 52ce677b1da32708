#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ZelTestSupport.h"
#include "floor/heap/ZelMallocPolicy.h"


namespace {

struct Mapping
{
    std::string name;   ///< "[heap]", a file, or empty for an anonymous mapping
    std::string flags;  ///< its VmFlags, each followed by a space
};

/// The mapping of this process that holds `address`, from /proc/self/smaps.
Mapping mappingOf(const void *address)
{
    std::ifstream smaps("/proc/self/smaps");
    const uintptr_t a = uintptr_t(address);
    bool inside = false;
    Mapping found;
    for (std::string line; std::getline(smaps, line);)
    {
        uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream fields(line);
        if (line.find("VmFlags:") == 0)
        {
            if (inside)
            {
                found.flags = line.substr(8) + " ";
                return found;
            }
        }
        else if (fields >> std::hex >> from >> dash >> to && dash == '-')
        {
            inside = from <= a && a < to;
            std::string permissions, offset, device, inode;
            fields >> permissions >> offset >> device >> inode;
            std::getline(fields >> std::ws, found.name);
        }
    }
    return {};
}

/// This process's resident memory in MiB, from /proc/self/statm.
long residentMiB()
{
    long size = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE) >> 20;
}

bool hugePagesOnlyWhenAsked()
{
    std::string mode;
    std::getline(std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"), mode);
    return mode.find("[madvise]") != std::string::npos;
}

/// A block the size of a 1920 x 1080 render target comes from the heap, and again after it was
/// freed (the heap was not given back), on huge pages where the kernel gives them only when asked.
void expectTargetsOnHugePages()
{
    const size_t bytes = size_t(1920) * 1080 * 4;
    for (int round = 0; round < 2; ++round)
    {
        void *block = malloc(bytes);
        ASSERT_NE(block, nullptr);
        // Its end: its first bytes may lie below the first huge page boundary.
        char *end = static_cast<char *>(block) + bytes - 1;
        *end = 1;
        const Mapping mapping = mappingOf(end);
        EXPECT_EQ(mapping.name, "[heap]") << "round " << round;
        if (hugePagesOnlyWhenAsked())
        {
            EXPECT_NE(mapping.flags.find(" hg "), std::string::npos) << "round " << round << ": " << mapping.flags;
        }
        free(block);
    }
}

}  // namespace

// Large blocks come from the heap, on huge pages, and the policy is set once.
TEST(MallocPolicy, LargeBlocksComeFromTheHeapOnHugePages)
{
#ifdef ZEL_TEST_SANITIZED_ALLOCATOR
    GTEST_SKIP() << "a sanitizer's allocator has no heap of the C library's";
#endif
    ZelMallocPolicy_keepLargeBlocks();
    {
        // Set once: with the heap's free top used up, a second call does not grow the heap again.
        std::vector<void *> taken;
        while (mallinfo2().keepcost > (size_t(16) << 20) && taken.size() < 64)
            taken.push_back(malloc(size_t(24) << 20));
        const void *const brk = sbrk(0);
        ZelMallocPolicy_keepLargeBlocks();
        EXPECT_EQ(sbrk(0), brk) << "the second call grew the heap";
        for (void *block : taken)
            free(block);
    }
    expectTargetsOnHugePages();
}

// Blocks freed are given back to the system, in little time, and the range asked for huge pages
// keeps its mark.
TEST(MallocPolicy, FreedMemoryIsGivenBack)
{
#ifdef ZEL_TEST_SANITIZED_ALLOCATOR
    GTEST_SKIP() << "a sanitizer's allocator has no heap of the C library's";
#endif
    ZelMallocPolicy_keepLargeBlocks();
    const long before = residentMiB();
    std::vector<void *> blocks(60);
    for (void *&block : blocks)
    {
        block = malloc(size_t(8) << 20);
        ASSERT_NE(block, nullptr);
        memset(block, 1, size_t(8) << 20);
    }
    ASSERT_GE(residentMiB(), before + 400);
    for (void *block : blocks)
        free(block);
    const auto start = std::chrono::steady_clock::now();
    ZelMallocPolicy_giveBackFreeMemory();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_LT(residentMiB(), before + 40);
    expectTargetsOnHugePages();
}
