// A program like the application, with a small composition in place of the real one, for the
// process entry's tests. Its entry points print what they do to standard output; trigger
// start fires a trigger whose worker hops onto the main thread, so a start that got through
// also shows that the main loop runs. With ZEL_TEST_HOST_FAIL_SETUP in the environment its
// set-up reports a failure; with ZEL_TEST_HOST_STUCK_STOP its trigger stop never returns, as
// when a chain hangs in a read; with ZEL_TEST_HOST_SLOW_MOVIE its trigger stop first keeps the
// process from ending for 2.5 s, as while a movie is being completed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "framework/app/ZelApp.h"
#include "floor/heap/ZelHeap.h"
#include "framework/runtime/ZelCompositionRuntime.h"

namespace {

void say(const char *line)
{
    printf("%s\n", line);
    fflush(stdout);
}

ZelNodeContext *createContextForNode(uint64_t index)
{
    if (index != 0)
        return nullptr;
    ZelNodeContext *context = zelCreateNodeContext(false, false, 0);
    auto **ports = static_cast<ZelPortContext **>(malloc(sizeof(ZelPortContext *) * 2));
    ports[0] = zelCreatePortContext(nullptr, false, "");
    ports[1] = zelCreatePortContext(nullptr, true, "org.zel.composition.FireOnStart:started");
    zelSetNodeContextPortContexts(context, ports, 2);
    return context;
}

void setPortValue(void *, const char *, const char *, int, int, int, int, int) {}
char *getPortValue(void *, const char *, int, int)
{
    return nullptr;
}
void fireTriggerPortEvent(void *, const char *) {}
void releasePortData(void *, uint64_t) {}

void started(void *context)
{
    auto *trigger = static_cast<ZelTriggerWorkerContext *>(context);
    void *state = trigger->compositionState;
    uint64_t id = *trigger->eventIdBox;
    zelLockNode(state, 0, id);
    zelUnlockNode(state, 0);
    zel_dispatch_group_leave(zelGetTriggerWorkersScheduled(state));
    ZelApp_executeOnMainThread([] { say("main thread"); });
    zelReturnThreadsForTriggerWorker(state, id);
    zelFreeTriggerWorkerContext(trigger);
    ZelRelease(state);
}

void FireOnStart__started()
{
    void *state = zelCreateCompositionState(zelRuntimeState, "Top");
    ZelRegisterF(state, free, "SyntheticHost", 0, "Top__FireOnStart__started#initial", "compositionState");
    ZelRetain(state);
    ZelPortContext *port = zelGetNodeContextPortContext(zelGetNodeContext(state, 0), 1);
    zel_dispatch_group_enter(zelGetTriggerWorkersScheduled(state));
    uint64_t id = zelGetNextEventId(state);
    auto *box = static_cast<uint64_t *>(malloc(sizeof(uint64_t)));
    *box = id;
    zelScheduleTriggerWorker(state, zelGetPortContextTriggerQueue(port), zelCreateTriggerWorkerContext(state, nullptr, box),
                             started, 1, 1, id, 0);
}

}  // namespace

extern "C" {

void zelSetup(void)
{
    void *state = zelCreateCompositionState(zelRuntimeState, zelTopLevelCompositionIdentifier);
    zelAddNodeMetadata(state, "FireOnStart", createContextForNode, setPortValue, getPortValue, fireTriggerPortEvent,
                       releasePortData);
    zelAddPortMetadata(state, "FireOnStart:refresh", "refresh", 0, "");
    zelAddPortMetadata(state, "FireOnStart:started", "started", 0, "");
    zelInitContextForTopLevelComposition(state, true, 0);
    say("setup");
    if (getenv("ZEL_TEST_HOST_FAIL_SETUP"))
        zelCompositionSetupFailed(state);  // as a composition does that finds a context missing
    zelFreeCompositionState(state);
}

void zelCleanup(void)
{
    void *state = zelCreateCompositionState(zelRuntimeState, zelTopLevelCompositionIdentifier);
    zelFiniContextForTopLevelComposition(state);
    zelFreeCompositionState(state);
    say("cleanup");
}

void zelInstanceInit(void) {}
void zelInstanceFini(void)
{
    say("fini");
}

void zelInstanceTriggerStart(void *)
{
    // As the generated code does: every node claimed while the triggers start.
    void *state = zelCreateCompositionState(zelRuntimeState, zelTopLevelCompositionIdentifier);
    zelLockNode(state, 0, zelGetNextEventId(state));
    FireOnStart__started();
    say("started");
    zelUnlockNode(state, 0);
    zelFreeCompositionState(state);
}

void zelInstanceTriggerStop(void *)
{
    if (getenv("ZEL_TEST_HOST_STUCK_STOP"))
        for (;;)
            pause();
    if (getenv("ZEL_TEST_HOST_SLOW_MOVIE"))
    {
        ZelDisableTermination();
        usleep(2500 * 1000);
        say("movie complete");
        ZelEnableTermination();
    }
    void *state = zelCreateCompositionState(zelRuntimeState, zelTopLevelCompositionIdentifier);
    zel_dispatch_group_wait(zelGetTriggerWorkersScheduled(state), ZEL_DISPATCH_TIME_FOREVER);
    zelFreeCompositionState(state);
    say("stopped");
}
}
