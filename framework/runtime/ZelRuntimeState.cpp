/*
 * Runs a composition's life cycle for one runtime state and answers reads of its port values.
 * Set-up, trigger start, the stop sequence and port reads all run on a single control thread: work
 * posted to its queue runs there one item at a time. The shell's stop handler, a stop asked for by
 * the composition and fini all lead to one stop sequence, which runs at most once. The calls go in
 * order: init, then startComposition, then a stop, then fini. The persistent state keeps the stop
 * flag, working directory and runner pid apart from the runtime's own data.
 */
#include "framework/runtime/ZelRuntimeState.h"

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>

#include "floor/ZelModule.h"
#include "framework/app/ZelApp.h"
#include "framework/app/ZelEventLoop.h"
#include "framework/runtime/ZelRuntimeInternal.h"

ZEL_MODULE(ZelRuntimeState, "{\"title\":\"ZelRuntimeState\",\"dependencies\":[]}")

using namespace ZelRuntimeDetail;

namespace {

// The runtime states that answer the application shell's stop requests. Never destroyed: the
// shell's stop queue may run the handler while the process exits.
struct StopTargets
{
    std::mutex mutex;
    std::vector<ZelRuntimeState *> states;
};
StopTargets &stopTargets()
{
    // Built on first use and reached through a pointer, so no destructor runs at exit.
    static StopTargets *targets = new StopTargets;
    return *targets;
}

void stopRequestedByShell()
{
    // Holding the mutex while each state is asked to stop means fini's ignoreShellStopRequests
    // can't finish, and so the state can't be freed, while the loop is still using it.
    std::lock_guard<std::mutex> lock(stopTargets().mutex);
    for (ZelRuntimeState *state : stopTargets().states)
        state->stopCompositionAsOrderedByComposition();
}

void answerShellStopRequests(ZelRuntimeState *state)
{
    std::lock_guard<std::mutex> lock(stopTargets().mutex);
    // startComposition gets past its startPosted check only once per state, so a state is pushed
    // at most once; the handler is simply set again each time.
    stopTargets().states.push_back(state);
    ZelApp_setStopHandler(stopRequestedByShell);
}

void ignoreShellStopRequests(ZelRuntimeState *state)
{
    std::lock_guard<std::mutex> lock(stopTargets().mutex);
    auto &states = stopTargets().states;
    // Erase-remove drops every copy of the state; nothing happens when it was never added.
    states.erase(std::remove(states.begin(), states.end(), state), states.end());
}

template <class Function>
void resolve(void *handle, const char *name, Function &function)
{
    // dlsym gives NULL for a symbol the executable doesn't export, so a missing entry point stays
    // NULL and the later NULL checks skip it.
    function = reinterpret_cast<Function>(dlsym(handle, name));
}

}  // namespace

// The persistent state.

struct ZelRuntimePersistentState::Data
{
    // Atomic so isStopRequested reads it without the mutex; the mutex guards only the directory
    // and the pid.
    std::atomic<bool> stopRequested{false};
    mutable std::mutex mutex;
    std::string workingDirectory;
    pid_t runnerPid = 0;
};

ZelRuntimePersistentState::ZelRuntimePersistentState() : data(std::make_unique<Data>()) {}
ZelRuntimePersistentState::~ZelRuntimePersistentState() = default;

bool ZelRuntimePersistentState::isStopRequested() const
{
    return data->stopRequested.load();
}

char *ZelRuntimePersistentState::getWorkingDirectory() const
{
    std::lock_guard<std::mutex> lock(data->mutex);
    // init stores an empty string when no directory was given, and that falls back to the
    // process's current directory. The caller owns the strdup copy and frees it with free.
    return strdup(data->workingDirectory.empty() ? getCurrentWorkingDirectory() : data->workingDirectory.c_str());
}

pid_t ZelRuntimePersistentState::getRunnerPid() const
{
    std::lock_guard<std::mutex> lock(data->mutex);
    return data->runnerPid;
}

const char *ZelRuntimePersistentState::getCurrentWorkingDirectory()
{
    return ZelGetWorkingDirectory();
}

// The runtime's life cycle.

namespace ZelRuntimeDetail {

Runtime::Runtime(ZelRuntimeState *owner) : owner(owner), triggerWorkersScheduled(zel_dispatch_group_create())
{
    // Starts on the default sink so telemetry() always has a sink to return; setTelemetrySink
    // restores the default when it is given NULL.
    sink.store(&defaultSink);
}

Runtime::~Runtime()
{
    // A worker may still be returning its threads after the event it served was reported
    // finished; one that has not returned after a while is stuck, and waiting longer would
    // hang the process's end.
    if (!waitForWorkers(5))
        ZelLogHere("Warning: The runtime state is being freed while composition workers still run.");
    // Each composition's contexts are freed before the map drops its shared pointers.
    for (auto &[identifier, composition] : compositions)
        dropComposition(*this, *composition);
    compositions.clear();
    zel_dispatch_release(triggerWorkersScheduled);
}

void Runtime::ensureControlThread()
{
    std::lock_guard<std::mutex> lock(controlMutex);
    // The thread starts at most once and isn't restarted after fini has set controlQuit.
    if (controlThread.joinable() || controlQuit)
        return;
    controlThread = std::thread([this] {
        pthread_setname_np(pthread_self(), "zel-control");
        for (;;)
        {
            std::function<void()> work;
            {
                std::unique_lock<std::mutex> lock(controlMutex);
                controlWork.wait(lock, [this] { return controlQuit || !controlQueue.empty(); });
                // Returns only once the queue is empty, so work already queued when the quit comes
                // still runs before the thread ends.
                if (controlQueue.empty())
                    return;
                work = std::move(controlQueue.front());
                controlQueue.pop_front();
            }
            // Runs outside controlMutex, so the work may post more work or call markStopped, which
            // takes that mutex, without deadlocking.
            work();
        }
    });
}

void Runtime::postToControl(std::function<void()> work)
{
    ensureControlThread();
    {
        std::lock_guard<std::mutex> lock(controlMutex);
        controlQueue.push_back(std::move(work));
    }
    controlWork.notify_all();
}

// Unlike postToControl, it reports a refusal after quit, so a caller that waits for the work's
// result, such as readPortValue, doesn't wait forever.
bool Runtime::tryPostToControl(std::function<void()> work)
{
    ensureControlThread();
    {
        std::lock_guard<std::mutex> lock(controlMutex);
        if (controlQuit)
            return false;
        controlQueue.push_back(std::move(work));
    }
    controlWork.notify_all();
    return true;
}

bool Runtime::isControlThread()
{
    std::lock_guard<std::mutex> lock(controlMutex);
    // Takes the mutex because controlThread is assigned under it in ensureControlThread.
    return controlThread.joinable() && controlThread.get_id() == std::this_thread::get_id();
}

void Runtime::markStopped()
{
    {
        std::lock_guard<std::mutex> lock(controlMutex);
        // Storing under controlMutex keeps fini's wait_for, which checks its predicate under that
        // mutex, from missing the notify that follows.
        stopped.store(true);
    }
    controlWork.notify_all();
    // Wakes the event loop so that fini, when it pumps that loop on the main thread, sees stopped
    // promptly.
    ZelEventLoop_wake();
}

void Runtime::claimAndReleaseEveryNode()
{
    std::vector<std::shared_ptr<Composition>> all;
    {
        // Takes a snapshot under the shared lock and lets go before claiming, so lockNodes runs
        // without the registry lock.
        std::shared_lock<std::shared_mutex> lock(registryMutex);
        for (auto &[identifier, composition] : compositions)
            all.push_back(composition);
    }
    // Sorting by identifier makes the compositions be claimed in a fixed order.
    std::sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return a->identifier < b->identifier; });
    for (auto &composition : all)
    {
        std::vector<uint64_t> nodes;
        {
            std::lock_guard<std::mutex> lock(composition->mutex);
            nodes.resize(composition->owners.size());
        }
        // With three nodes, owners has size 3, so one claim covers nodes 0, 1 and 2 under a fresh
        // event id.
        for (size_t i = 0; i < nodes.size(); ++i)
            nodes[i] = i;
        lockNodes(*this, *composition, nodes.data(), nodes.size(), zelGetNextEventId(nullptr));
        for (uint64_t node : nodes)
            unlockNode(*this, *composition, node);
    }
}

void Runtime::runStopSequence()
{
    // started is true only after a successful set-up, so a stop after a failed or skipped start
    // calls no fini or clean-up.
    if (!started)
        return;
    if (entryPoints.instanceTriggerStop)
        entryPoints.instanceTriggerStop(nullptr);
    // Every trigger worker scheduled before the triggers stopped has claimed its nodes (or
    // dropped its event) once the group is empty; then no event holds a node once every node
    // has been claimed and released.
    zel_dispatch_group_wait(triggerWorkersScheduled, ZEL_DISPATCH_TIME_FOREVER);
    claimAndReleaseEveryNode();
    // The last chains hand back their threads right after letting go of their nodes.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls every millisecond for up to five seconds, then goes on with instanceFini even when
    // events remain.
    while (liveEvents.load() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (liveEvents.load() > 0)
        ZelLogHere("Warning: %lld event(s) still had chains to run when the composition stopped.",
                   (long long)liveEvents.load());
    if (entryPoints.instanceFini)
        entryPoints.instanceFini();
    if (entryPoints.cleanup)
        entryPoints.cleanup();
    // A second run of the sequence then returns at once.
    started = false;
}

}  // namespace ZelRuntimeDetail

// The runtime state.

ZelRuntimeState::ZelRuntimeState()
    : persistentState(new ZelRuntimePersistentState), inner(std::make_unique<Runtime>(this))
{
}

ZelRuntimeState::~ZelRuntimeState()
{
    // fini joins the control thread before inner is freed; persistentState goes last because
    // queued start work reads it through owner.
    fini();
    inner.reset();
    delete persistentState;
}

void ZelRuntimeState::init(void *context, const char *controlEndpoint, const char *telemetryEndpoint, bool paused,
                           pid_t runnerPid, int runnerPipe, bool continueIfRunnerDies, const char *workingDirectory,
                           void *executableHandle)
{
    Runtime &runtime = *inner;
    // If startEndpoints throws, initialised stays false, but the working directory and pid have
    // been stored already.
    if (runtime.initialised)
        throw ZelException("Error: The runtime state has been initialised already.");
    runtime.context = context;
    runtime.executableHandle = executableHandle;
    runtime.paused.store(paused);
    {
        std::lock_guard<std::mutex> lock(persistentState->data->mutex);
        persistentState->data->workingDirectory = workingDirectory ? workingDirectory : "";
        persistentState->data->runnerPid = runnerPid;
    }
    runtime.endpoints =
        startEndpoints(runtime, controlEndpoint, telemetryEndpoint, runnerPid, runnerPipe, continueIfRunnerDies);
    runtime.initialised = true;
}

void ZelRuntimeState::startComposition()
{
    Runtime &runtime = *inner;
    // Only the first call goes on; later ones log and return.
    if (runtime.startPosted.exchange(true))
    {
        ZelLogHere("Error: The composition has been started already.");
        return;
    }
    // Entry points given through setCompositionEntryPoints take precedence; the executable is
    // searched only when none were given.
    if (!runtime.entryPointsGiven && runtime.executableHandle)
    {
        ZelCompositionEntryPoints &found = runtime.entryPoints;
        void *handle = runtime.executableHandle;
        resolve(handle, "zelSetup", found.setup);
        resolve(handle, "zelCleanup", found.cleanup);
        resolve(handle, "zelInstanceInit", found.instanceInit);
        resolve(handle, "zelInstanceFini", found.instanceFini);
        resolve(handle, "zelInstanceTriggerStart", found.instanceTriggerStart);
        resolve(handle, "zelInstanceTriggerStop", found.instanceTriggerStop);
    }
    if (!runtime.entryPoints.setup)
    {
        // Fails and marks the state stopped at once, without starting the control thread.
        ZelLogHere("Error: No composition could be started: this program holds no composition (zelSetup is missing).");
        runtime.startFailed.store(true);
        runtime.markStopped();
        return;
    }
    answerShellStopRequests(this);
    runtime.postToControl([&runtime] {
        // A stop asked for before this work ran skips set-up. The stop's own posted sequence then
        // returns early because started is still false, and it marks the state stopped.
        if (runtime.owner->persistentState->isStopRequested())
            return;
        ZelCompositionEntryPoints &entry = runtime.entryPoints;
        entry.setup();
        // The composition's zelSetup reports failure through setupFailed; clean-up still runs
        // before the state is marked stopped.
        if (runtime.setupFailed.load())
        {
            ZelLogHere("Error: The composition couldn't be set up; it doesn't start.");
            if (entry.cleanup)
                entry.cleanup();
            runtime.startFailed.store(true);
            runtime.markStopped();
            return;
        }
        if (entry.instanceInit)
            entry.instanceInit();
        if (entry.instanceTriggerStart)
            entry.instanceTriggerStart(nullptr);
        // Set on the control thread after the triggers start. runStopSequence and the port reads
        // check it on that same thread, so it needs no atomic.
        runtime.started = true;
    });
}

void ZelRuntimeState::stopCompositionAsOrderedByComposition()
{
    Runtime &runtime = *inner;
    // Set before anything else so that start work still in the queue skips set-up.
    persistentState->data->stopRequested.store(true);
    int64_t never = 0;
    // The compare-exchange from 0 stores the time of the first request only.
    runtime.stopPostedAt.compare_exchange_strong(
        never, std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                   .count());
    if (runtime.stopPosted.exchange(true))
        return;
    // With nothing started, or a failed start, there is no sequence to run, so the state is marked
    // stopped directly.
    if (!runtime.startPosted.load() || runtime.startFailed.load())
    {
        runtime.markStopped();
        return;
    }
    runtime.postToControl([&runtime] {
        runtime.runStopSequence();
        runtime.markStopped();
    });
}

bool ZelRuntimeState::isStopped() const
{
    return inner->stopped.load();
}

bool ZelRuntimeState::hasStartFailed() const
{
    return inner->startFailed.load();
}

void ZelRuntimeState::fini()
{
    Runtime &runtime = *inner;
    if (runtime.finished)
        return;
    {
        std::lock_guard<std::mutex> lock(runtime.controlMutex);
        // Joining the control thread from itself would fail, so the call is refused there.
        if (runtime.controlThread.joinable() && runtime.controlThread.get_id() == std::this_thread::get_id())
        {
            ZelLogHere("Error: The runtime state can't be finalised from its own control thread.");
            return;
        }
    }
    if (runtime.startPosted.load() && !runtime.stopped.load())
    {
        stopCompositionAsOrderedByComposition();
        // The stop may need the main thread (windows close there): keep its loop running.
        while (!runtime.stopped.load())
        {
            if (ZelApp_isMainThread())
                ZelEventLoop_processEvent(0);
            else
            {
                std::unique_lock<std::mutex> lock(runtime.controlMutex);
                runtime.controlWork.wait_for(lock, std::chrono::milliseconds(100),
                                             [&runtime] { return runtime.stopped.load(); });
            }
        }
    }
    ignoreShellStopRequests(this);
    {
        std::lock_guard<std::mutex> lock(runtime.controlMutex);
        runtime.controlQuit = true;
    }
    runtime.controlWork.notify_all();
    // The join returns after the thread has run whatever work was still queued.
    if (runtime.controlThread.joinable())
        runtime.controlThread.join();
    stopEndpoints(runtime.endpoints);
    // The destructor calls fini again, and this flag makes that second call return at once.
    runtime.finished = true;
}

void ZelRuntimeState::disableTermination()
{
    ZelDisableTermination();
}

void ZelRuntimeState::enableTermination()
{
    ZelEnableTermination();
}

void ZelRuntimeState::setCompositionEntryPoints(const ZelCompositionEntryPoints &entryPoints)
{
    inner->entryPoints = entryPoints;
    inner->entryPointsGiven = true;
}

void ZelRuntimeState::setTelemetrySink(ZelTelemetrySink *sink)
{
    inner->sink.store(sink ? sink : &inner->defaultSink, std::memory_order_release);
}

void ZelRuntimeState::setObserver(ZelRuntimeObserver *observer)
{
    inner->observer.store(observer, std::memory_order_release);
}

char *ZelRuntimeState::readPortValue(const char *compositionIdentifier, const char *portIdentifier, bool summary)
{
    Runtime &runtime = *inner;
    if (!portIdentifier)
        return nullptr;
    // A NULL composition identifier means the top-level composition. Both texts are copied so the
    // lambda owns its strings when it runs on another thread.
    const std::string composition = compositionIdentifier ? compositionIdentifier : zelTopLevelCompositionIdentifier;
    const std::string port = portIdentifier;
    // On the control thread, so the read falls between the set-up and the clean-up (or is
    // answered with nothing), never in the middle of either.
    auto read = [&runtime, composition, port, summary]() -> char * {
        // Gives NULL before set-up has finished or after the stop sequence; NULL also comes back
        // for an unknown composition or port.
        if (!runtime.started)
            return nullptr;
        ZelGetPortValueFunction getPortValue = nullptr;
        {
            std::shared_lock<std::shared_mutex> lock(runtime.registryMutex);
            Composition *found = runtime.find(composition.c_str());
            if (found)
            {
                auto entry = found->portByIdentifier.find(port);
                if (entry != found->portByIdentifier.end())
                    getPortValue = found->nodes[found->ports[entry->second].nodeIndex].getPortValue;
            }
        }
        if (!getPortValue)
            return nullptr;
        void *state = zelCreateCompositionState(runtime.owner, composition.c_str());
        // Always with the node's lock: an event may be replacing the value meanwhile.
        char *text = getPortValue(state, port.c_str(), summary ? 0 : 1, 1);
        zelFreeCompositionState(state);
        return text;
    };
    if (runtime.isControlThread())
        return read();
    // The promise is shared so both the posted work and this caller can reach it; result.get()
    // blocks until the control thread has run the read.
    auto answer = std::make_shared<std::promise<char *>>();
    std::future<char *> result = answer->get_future();
    if (!runtime.tryPostToControl([read, answer] { answer->set_value(read()); }))
        return nullptr;
    return result.get();
}

void ZelRuntimeState::setPaused(bool paused)
{
    inner->paused.store(paused);
}

bool ZelRuntimeState::isPaused() const
{
    return inner->paused.load();
}
