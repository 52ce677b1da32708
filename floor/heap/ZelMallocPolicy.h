#pragma once
// How the C library's allocator serves a process that makes and frees large blocks over and
// over: decoded images and their conversions, and the software renderer's textures and render
// targets.

extern "C" {

/// Set once per process (later calls do nothing):
/// - blocks of up to 32 MiB come from the heap, so that their memory stays with the process
///   from one use to the next, rather than each being mapped on its own and unmapped when freed;
/// - the heap keeps up to 512 MiB free before it gives memory back on its own (memory freed
///   below that is given back by `ZelMallocPolicy_giveBackFreeMemory`);
/// - where the kernel gives huge pages only when asked (transparent huge pages in "madvise"
///   mode), the heap is grown once by 256 MiB of address space and that range asked for them.
///
/// Every 4 KiB page touched for the first time costs a page fault, and on a virtual machine a
/// fault costs tens of microseconds. Mesa's software renderer clears each texture and target it
/// allocates (a 1920 x 1080 target is 2,000 pages); on huge pages one fault brings 2 MiB. The
/// grown range costs address space only: a page is given when first touched. A range given
/// back to the kernel and taken again would come without the huge-page mark, hence the high
/// trim threshold.
void ZelMallocPolicy_keepLargeBlocks(void);

/// Gives the heap's free pages back to the kernel, keeping the huge-page range's mark: free
/// blocks inside the heap and the free top inside the range have their pages discarded in place
/// (their address space stays, so does the mark), and the free top above the range is given
/// back. Meant to be called now and then (the program does every 2 s), not after every free:
/// every page given back costs a page fault when used again. It holds the allocator's lock while
/// it walks the heap's free blocks, so other threads' allocations wait meanwhile: tens of
/// microseconds when there is nothing to give back, milliseconds for hundreds of MiB.
void ZelMallocPolicy_giveBackFreeMemory(void);
}
