// The program's entry: the command line, then the main thread's event loop until the
// composition has stopped, then the shut-down.
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "framework/app/ZelApp.h"
#include "framework/app/ZelEventLoop.h"
#include "floor/heap/ZelMallocPolicy.h"
#include "floor/log/ZelLog.h"
#include "library/ZelImageRenderer.h"
#include "library/ZelImageText.h"
#include "platform/dispatch/ZelDispatch.h"
#include "runtime/ZelRuntime.h"

ZEL_MODULE_LOG_NAME()

/// Records the thread that loads the program as the main thread, then lets other threads run.
///
/// Every thread allocates from the one malloc arena. A new shader compiles (GLSL, then LLVM at its
/// first draw) on whichever pool thread runs the node; in a thread arena of its own, whose heaps
/// glibc hands back to the kernel once the compile frees them, the next compile pays the page
/// faults again, and a parameter step's compile is markedly slower than on the main thread.
/// Large blocks come from that heap too, on huge pages where the kernel gives them: page faults
/// are a large share of the main thread's time from the start to the first warped frame.
__attribute__((constructor)) static void ZelRuntimeMain_init(void)
{
    mallopt(M_ARENA_MAX, 1);
    ZelMallocPolicy_keepLargeBlocks();
    ZelApp_setMainThread();
    sched_yield();
}

/// Ends the process when the composition has not stopped 1.5 s after it was asked to (Q, SIGTERM):
/// a chain may be busy reading a file from a stalled network or decoding a huge image, and the
/// user who quits must not wait for it. Saves write beside their target and rename, so a save cut
/// short leaves the old file whole. While termination is disabled (a movie being completed) it
/// waits for that to end first.
static void endStopsThatHang()
{
    std::thread([] {
        while (!ZelApp_isStopRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        using Clock = std::chrono::steady_clock;
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(1500);
        while (Clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (ZelApp_isTerminationDisabled())
                deadline = Clock::now() + std::chrono::milliseconds(1500);
        }
        ZelLogHere("Warning: The composition hasn't stopped 1.5 s after it was asked to: the program ends without "
                   "waiting for it.");
        _exit(zelGetProcessExitStatus());
    }).detach();
}

/// Gives the heap's free memory back to the system every 2 s, on the global queue. Decoded images,
/// their conversions and superseded render targets are freed in bursts, and on its own the heap
/// keeps up to 512 MiB of them. Not on a thread of lowered priority: the allocator's lock is held
/// meanwhile, and every other thread's allocations would wait while such a thread is preempted.
static zel_dispatch_source_t giveBackFreeMemoryNowAndThen()
{
    const uint64_t period = 2 * ZEL_NSEC_PER_SEC;
    zel_dispatch_source_t timer = zel_dispatch_source_create(
        ZEL_DISPATCH_SOURCE_TYPE_TIMER, 0, 0, zel_dispatch_get_global_queue(ZEL_DISPATCH_QUEUE_PRIORITY_DEFAULT, 0));
    zel_dispatch_source_set_timer(timer, zel_dispatch_time(ZEL_DISPATCH_TIME_NOW, int64_t(period)), period,
                                  period / 4);
    zel_dispatch_source_set_event_handler(timer, [] { ZelMallocPolicy_giveBackFreeMemory(); });
    zel_dispatch_resume(timer);
    return timer;
}

int main(int argc, char **argv)
{
    endStopsThatHang();
    zelInit(argc, argv);
    zel_dispatch_source_t giveBack = giveBackFreeMemoryNowAndThen();
    while (!zelIsCurrentCompositionStopped())
        ZelEventLoop_processEvent(0);
    zel_dispatch_source_cancel(giveBack);
    zel_dispatch_release(giveBack);
    zelFini();
    // The text images and the renderer's shared GL objects go once nothing draws any more.
    ZelImageTextCache_fini();
    ZelImageRenderer_fini();
    return zelGetProcessExitStatus();
}
