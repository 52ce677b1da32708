#include "floor/heap/ZelMallocPolicy.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <fstream>
#include <mutex>
#include <string>

namespace {

constexpr size_t hugePage = size_t(2) << 20;
constexpr size_t reserved = size_t(256) << 20;
constexpr size_t mmapThreshold = size_t(32) << 20;
/// The largest block taken from the heap's free top at once: a larger one would be mapped on its own.
constexpr size_t topPiece = mmapThreshold - (size_t(1) << 20);

/// The range asked for huge pages, [from, end); empty where none was.
std::atomic<uintptr_t> hugeFrom{0}, hugeEnd{0};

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
    if (end > from + hugePage && madvise(reinterpret_cast<void *>(from), end - from, MADV_HUGEPAGE) == 0)
    {
        hugeFrom = from;
        hugeEnd = end;
    }
}

/// Tells the kernel that the whole pages of `page` bytes inside [block, block + bytes) hold
/// nothing. A huge page only partly discarded would be split, and its range be given small pages
/// when touched again.
void discardPages(void *block, size_t bytes, size_t page)
{
    const uintptr_t from = (uintptr_t(block) + page - 1) & ~(page - 1);
    const uintptr_t to = (uintptr_t(block) + bytes) & ~(page - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED);
}

/// Gives back the pages of the heap's free top, from `topStart` for `top` bytes, that lie in the
/// huge-page range, keeping the range.
///
/// The top can only be given back by moving the break, which would take the range with it. So it
/// is taken as blocks of our own, their pages discarded, and the blocks freed again: no other
/// thread can be using a block while it is ours. A block may come from elsewhere in the heap, or
/// from past the range when another thread took the top meanwhile; its pages are discarded all
/// the same.
void discardTopInRange(uintptr_t topStart, size_t top, uintptr_t rangeEnd)
{
    if (topStart + hugePage > rangeEnd || top < 2 * hugePage)
        return;
    // Short of the top's end, so that the heap need not grow for it.
    size_t left = std::min(top, rangeEnd - topStart) - hugePage;
    void *taken[(reserved / topPiece) + 2];
    int count = 0;
    while (left > hugePage && count < int(std::size(taken)))
    {
        const size_t bytes = std::min(left, topPiece);
        void *block = malloc(bytes);
        if (!block)
            break;
        discardPages(block, bytes, hugePage);
        taken[count++] = block;
        left -= bytes;
    }
    while (count > 0)
        free(taken[--count]);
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

void ZelMallocPolicy_giveBackFreeMemory(void)
{
    // One caller at a time: two would take the top from each other.
    static std::mutex giving;
    const std::lock_guard<std::mutex> lock(giving);
    const uintptr_t from = hugeFrom, end = hugeEnd;
    if (end == 0)
    {
        malloc_trim(0);
        return;
    }
    // The break stays at the range's end or above, so the range keeps its mark; free blocks inside
    // the heap have their pages discarded in place.
    const size_t top = mallinfo2().keepcost;
    const uintptr_t topStart = uintptr_t(sbrk(0)) - top;
    malloc_trim(end > topStart ? end - topStart : 0);
    discardTopInRange(topStart, top, end);
    // Should the break have come below the range's end (another thread freed the top meanwhile),
    // what has been taken again is marked anew.
    const uintptr_t now = uintptr_t(sbrk(0));
    if (now > from)
        madvise(reinterpret_cast<void *>(from), std::min(now, end) - from, MADV_HUGEPAGE);
}
