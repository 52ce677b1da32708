// The program's entry: the command line, then the main thread's event loop until the
// composition has stopped, then the shut-down.
#include <pthread.h>
#include <sched.h>

#include "framework/app/ZelApp.h"
#include "framework/app/ZelEventLoop.h"
#include "framework/log/ZelLog.h"
#include "library/ZelImageRenderer.h"
#include "library/ZelImageText.h"
#include "runtime/ZelRuntime.h"

ZEL_MODULE_LOG_NAME()

/// Records the thread that loads the program as the main thread, then lets other threads run.
__attribute__((constructor)) static void ZelRuntimeMain_init(void)
{
    ZelApp_setMainThread();
    sched_yield();
}

int main(int argc, char **argv)
{
    zelInit(argc, argv);
    while (!zelIsCurrentCompositionStopped())
        ZelEventLoop_processEvent(0);
    zelFini();
    // The text images and the renderer's shared GL objects go once nothing draws any more.
    ZelImageTextCache_fini();
    ZelImageRenderer_fini();
    return zelGetProcessExitStatus();
}
