#pragma once
// How the C library's allocator serves a process that makes and frees large blocks over and
// over: decoded images and their conversions, and the software renderer's textures and render
// targets.

extern "C" {

/// Set once per process (later calls do nothing):
/// - blocks of up to 32 MiB come from the heap, so that their memory stays with the process
///   from one use to the next, rather than each being mapped on its own and unmapped when freed;
/// - a heap keeps up to 32 MiB free at its top (four 1920 x 1080 targets) before it gives memory
///   back; below 64 MiB, so that the heaps of threads other than the main one (64 MiB each) give
///   memory back too;
/// - where the kernel gives huge pages only when asked (transparent huge pages in "madvise"
///   mode), the heap is grown once by 256 MiB of address space and that range asked for them.
///
/// Every 4 KiB page touched for the first time costs a page fault, and on a virtual machine a
/// fault costs tens of microseconds. Mesa's software renderer clears each texture and target it
/// allocates (a 1920 x 1080 target is 2,000 pages); on huge pages one fault brings 2 MiB. The
/// grown range costs address space only: a page is given when first touched. A range given
/// back to the kernel and taken again comes without the huge-page mark: what a peak took beyond
/// the threshold costs its faults 4 KiB at a time when taken again. The price of memory that
/// stays flat over a long session.
void ZelMallocPolicy_keepLargeBlocks(void);
}
