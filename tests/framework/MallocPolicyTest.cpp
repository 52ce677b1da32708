#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "floor/heap/ZelMallocPolicy.h"

// A sanitizer's allocator stands in for the C library's, with no heap of the C library's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZEL_TEST_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ZEL_TEST_SANITIZED_ALLOCATOR 1
#endif
#endif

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

bool hugePagesOnlyWhenAsked()
{
    std::string mode;
    std::getline(std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"), mode);
    return mode.find("[madvise]") != std::string::npos;
}

}  // namespace

// A block the size of a 1920 x 1080 render target comes from the heap, and again after it was
// freed (the heap was not given back), on huge pages where the kernel gives them only when asked.
TEST(MallocPolicy, LargeBlocksComeFromTheHeapOnHugePages)
{
#ifdef ZEL_TEST_SANITIZED_ALLOCATOR
    GTEST_SKIP() << "a sanitizer's allocator has no heap of the C library's";
#endif
    ZelMallocPolicy_keepLargeBlocks();
    ZelMallocPolicy_keepLargeBlocks();  // set once; a second call changes nothing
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
