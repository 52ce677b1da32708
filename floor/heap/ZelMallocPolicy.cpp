#include "floor/heap/ZelMallocPolicy.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

namespace {

constexpr size_t hugePage = size_t(2) << 20;
constexpr size_t reserved = size_t(256) << 20;
constexpr size_t mmapThreshold = size_t(32) << 20;

bool hugePagesOnlyWhenAsked()
{
    std::string mode;
    std::getline(std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"), mode);
    return mode.find("[madvise]") != std::string::npos;
}

/// Grows the heap's top by `reserved` bytes of address space and marks its free top for huge pages.
void reserveHugePages()
{
    // A block larger than the free top makes the heap grow, by the block and the padding.
    const size_t top = mallinfo2().keepcost;
    const uintptr_t topStart = uintptr_t(sbrk(0)) - top;
    if (top + hugePage < mmapThreshold)
    {
        mallopt(M_TOP_PAD, int(reserved));
        void *volatile grown = malloc(top + hugePage);  // volatile: else the compiler drops it
        free(grown);
        mallopt(M_TOP_PAD, 128 * 1024);  // the C library's default
    }
    const uintptr_t end = uintptr_t(sbrk(0));
    // A heap that could not grow by the break (or a sanitizer's allocator) leaves nothing to mark.
    const uintptr_t from = (topStart + hugePage - 1) & ~(hugePage - 1);
    if (end > from + hugePage)
        madvise(reinterpret_cast<void *>(from), end - from, MADV_HUGEPAGE);
}

}  // namespace

void ZelMallocPolicy_keepLargeBlocks(void)
{
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, int(mmapThreshold));
        mallopt(M_TRIM_THRESHOLD, 512 << 20);
        if (hugePagesOnlyWhenAsked())
            reserveHugePages();
    });
}
