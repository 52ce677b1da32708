#pragma once
// The runtime state: what runs one top-level composition in this process, from its start to
// its stop, with the control and telemetry endpoints and the watch on the runner.
//
// Threads. startComposition and stopCompositionAsOrderedByComposition only post to the
// state's control thread and return; the main thread keeps running the event loop meanwhile
// (the composition's start opens windows through it). The control thread runs, at start,
// zelSetup, zelInstanceInit and zelInstanceTriggerStart; at stop, zelInstanceTriggerStop,
// a wait until every scheduled trigger worker has left the group, one claim and release of
// every node of every composition (so no earlier event still holds one), zelInstanceFini and
// zelCleanup; then it marks the state stopped and wakes the event loop. A stop requested
// before or during the start runs right after it. A composition whose set-up fails says so
// with zelCompositionSetupFailed: it is cleaned up, neither initialised nor started, and the
// start counts as failed.
//
// A stop request reaches the state from the composition (zelStopComposition, a quit node),
// from the application shell (ZelStopComposition, SIGTERM, SIGINT), from the control
// endpoint ("stop") and from the runner's end (unless told to go on without it).
#include <sys/types.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/ZelDispatch.h"

/// What the runtime state reports when it cannot be initialised.
class ZelException : public std::exception
{
public:
    explicit ZelException(std::string message) : message(std::move(message)) {}
    const char *what() const noexcept override { return message.c_str(); }

private:
    std::string message;
};

/// Receives telemetry; the default one drops everything. Calls come from any thread.
class ZelTelemetrySink
{
public:
    virtual ~ZelTelemetrySink() = default;
    virtual bool shouldSendPortData(const char *compositionIdentifier, const char *portIdentifier);
    virtual void nodeExecutionStarted(const char *compositionIdentifier, const char *nodeIdentifier);
    virtual void nodeExecutionFinished(const char *compositionIdentifier, const char *nodeIdentifier);
    virtual void outputPortUpdated(const char *compositionIdentifier, const char *portIdentifier, bool event,
                                   bool data, const char *summary);
    virtual void inputPortUpdated(const char *compositionIdentifier, const char *portIdentifier, bool event,
                                  bool data, const char *summary);
    virtual void eventFinished(const char *compositionIdentifier, uint64_t eventId);
};

/// Keeps every telemetry call as one line of text, for tests:
///   "started Top Node", "finished Top Node", "output Top Node:port event=1 data=0 summary=-",
///   "input ...", "event Top 7".
class ZelRecordingTelemetrySink : public ZelTelemetrySink
{
public:
    ZelRecordingTelemetrySink();
    ~ZelRecordingTelemetrySink() override;
    /// Ports whose data is wanted (shouldSendPortData answers true for them).
    void wantPortData(const std::string &portIdentifier);
    std::vector<std::string> records() const;

    bool shouldSendPortData(const char *compositionIdentifier, const char *portIdentifier) override;
    void nodeExecutionStarted(const char *compositionIdentifier, const char *nodeIdentifier) override;
    void nodeExecutionFinished(const char *compositionIdentifier, const char *nodeIdentifier) override;
    void outputPortUpdated(const char *compositionIdentifier, const char *portIdentifier, bool event, bool data,
                           const char *summary) override;
    void inputPortUpdated(const char *compositionIdentifier, const char *portIdentifier, bool event, bool data,
                          const char *summary) override;
    void eventFinished(const char *compositionIdentifier, uint64_t eventId) override;

private:
    struct Data;
    std::unique_ptr<Data> data;
};

/// Sees the node locks and the instance questions of the runtime's compositions, for tests
/// that check which nodes a composition claims and in what order. Calls come from any thread,
/// while the runtime holds the composition's lock: record and return, call nothing back.
class ZelRuntimeObserver
{
public:
    virtual ~ZelRuntimeObserver() = default;
    /// `nodes` were claimed for the event (the array as given to the claim).
    virtual void nodesLocked(const char *compositionIdentifier, const uint64_t *nodes, uint64_t count,
                             uint64_t eventId);
    /// A node held by an event was let go.
    virtual void nodeUnlocked(const char *compositionIdentifier, uint64_t node);
    /// The composition asked whether a node's instance is being added (init) or removed (fini),
    /// and what it was told.
    virtual void instanceAsked(const char *compositionIdentifier, const char *nodeIdentifier, bool adding,
                               bool answer);
};

/// Keeps every observed call as one line of text, for tests:
///   "lock Top 0 1 2 #7" (the nodes, then the event id), "unlock Top 0",
///   "added Top Node 1", "removed Top Node 0".
class ZelRecordingRuntimeObserver : public ZelRuntimeObserver
{
public:
    ZelRecordingRuntimeObserver();
    ~ZelRecordingRuntimeObserver() override;
    std::vector<std::string> records() const;
    void clear();
    /// Adds a record of the caller's own, in order with the observed ones (a fake node class
    /// noting that it ran).
    void note(std::string record);

    void nodesLocked(const char *compositionIdentifier, const uint64_t *nodes, uint64_t count,
                     uint64_t eventId) override;
    void nodeUnlocked(const char *compositionIdentifier, uint64_t node) override;
    void instanceAsked(const char *compositionIdentifier, const char *nodeIdentifier, bool adding,
                       bool answer) override;

private:
    struct Data;
    std::unique_ptr<Data> data;
};

/// The composition's exported entry points, found by name in the executable's handle unless
/// given directly (a host that links a composition in, tests).
struct ZelCompositionEntryPoints
{
    void (*setup)(void) = nullptr;
    void (*cleanup)(void) = nullptr;
    void (*instanceInit)(void) = nullptr;
    void (*instanceFini)(void) = nullptr;
    void (*instanceTriggerStart)(void *) = nullptr;
    void (*instanceTriggerStop)(void *) = nullptr;
};

/// The settings that outlive one runtime state of a host.
class ZelRuntimePersistentState
{
public:
    ZelRuntimePersistentState();
    ~ZelRuntimePersistentState();

    /// Whether a stop has been asked of the composition.
    bool isStopRequested() const;
    /// The composition's working directory (the process's when none was given), newly
    /// allocated; the caller frees it.
    char *getWorkingDirectory() const;
    /// The runner's process id (0 when there is none).
    pid_t getRunnerPid() const;
    /// The process's current working directory; the text stays valid for the process's life.
    static const char *getCurrentWorkingDirectory();

private:
    friend class ZelRuntimeState;
    struct Data;
    std::unique_ptr<Data> data;
};

namespace ZelRuntimeDetail {
struct Runtime;
}

class ZelRuntimeState
{
public:
    ZelRuntimeState();
    ~ZelRuntimeState();
    ZelRuntimeState(const ZelRuntimeState &) = delete;
    ZelRuntimeState &operator=(const ZelRuntimeState &) = delete;

    ZelRuntimePersistentState *persistentState;

    /// Serves the endpoints (NULL for none; ipc://, inproc:// and tcp:// on a loopback address
    /// only), starts paused or not, watches the runner (its pid above 0, or the read end of
    /// its pipe: when either ends, the composition stops unless `continueIfRunnerDies`), and
    /// keeps the executable's handle to find the entry points. Throws ZelException on failure.
    void init(void *context, const char *controlEndpoint, const char *telemetryEndpoint, bool paused,
              pid_t runnerPid, int runnerPipe, bool continueIfRunnerDies, const char *workingDirectory,
              void *executableHandle);

    /// Posts the composition's start to the control thread and returns. When the program has
    /// no composition (no zelSetup), logs it and the state counts as stopped, with
    /// hasStartFailed() true.
    void startComposition();
    /// Posts the stop and returns at once; later calls change nothing.
    void stopCompositionAsOrderedByComposition();
    /// True once the stop has completed (or nothing could start).
    bool isStopped() const;
    bool hasStartFailed() const;
    /// Ends the state's threads and endpoints. When the composition still runs it is stopped
    /// first; on the main thread the event loop keeps running while that happens.
    void fini();

    void disableTermination();
    void enableTermination();

    void setCompositionEntryPoints(const ZelCompositionEntryPoints &entryPoints);
    /// The sink must outlive the state's use of it; NULL restores the one that drops all.
    void setTelemetrySink(ZelTelemetrySink *sink);
    /// The observer must outlive the state's use of it; NULL for none.
    void setObserver(ZelRuntimeObserver *observer);

    /// A port's value as text (JSON, or the summary when `summary`), read through the
    /// composition's own get-port-value function with the node locked, on the control thread
    /// between the composition's set-up and its clean-up; NULL when the composition isn't
    /// running or has no such data port. `compositionIdentifier` NULL means the top-level one.
    /// The caller frees the text. What the control endpoint's "get" and "summary" answer.
    char *readPortValue(const char *compositionIdentifier, const char *portIdentifier, bool summary);
    void setPaused(bool paused);
    bool isPaused() const;

    ZelRuntimeDetail::Runtime &runtime() { return *inner; }

private:
    std::unique_ptr<ZelRuntimeDetail::Runtime> inner;
};
