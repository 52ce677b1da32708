#pragma once
// Inside the runtime: the records behind composition states, node and port contexts, and the
// runtime state's own data. Only the runtime's sources include this.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "framework/runtime/ZelCompositionRuntime.h"
#include "framework/runtime/ZelRuntimeState.h"

struct ZelPortContext
{
    void *data = nullptr;
    bool event = false;  // written and read under the node's lock
    bool isTrigger = false;
    bool valueStored = false;  // the slot holds a value made from the port's initial JSON
    std::atomic<const void *> triggerFunction{nullptr};
    zel_dispatch_queue_t triggerQueue = nullptr;
};

struct ZelNodeContext
{
    bool hasInstanceData = false;
    bool isComposition = false;
    ZelPortContext **portContexts = nullptr;
    uint64_t portCount = 0;
    void *instanceDataBox = nullptr;
    zel_dispatch_group_t executingGroup = nullptr;
    std::unique_ptr<bool[]> outputEvents;
    uint64_t outputEventCount = 0;

    std::mutex eventsMutex;
    std::vector<uint64_t> executingEvents;  // started by the parent on this instance
    std::vector<uint64_t> spunOffEvents;
};

namespace ZelRuntimeDetail {

/// Maps keyed by text that also look up by a plain C text without making a string.
struct StringHash
{
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
template <class T>
using StringMap = std::unordered_map<std::string, T, StringHash, std::equal_to<>>;

struct NodeMetadata
{
    std::string identifier;
    ZelCreateContextForNodeFunction createContextForNode = nullptr;
    ZelSetPortValueFunction setPortValue = nullptr;
    ZelGetPortValueFunction getPortValue = nullptr;
    ZelFireTriggerPortEventFunction fireTriggerPortEvent = nullptr;
    ZelReleasePortDataFunction releasePortData = nullptr;
    std::vector<size_t> ports;  // indices into Composition::ports
};

struct PortMetadata
{
    std::string identifier;
    std::string name;
    uint64_t typeIndex = 0;
    std::string initialValue;
    size_t nodeIndex = 0;
    size_t portIndex = 0;  // within the node
};

/// A chain scheduled before all its upstream chains had returned.
struct WaitingChain
{
    zel_dispatch_queue_t queue;
    void *context;
    zel_dispatch_function_t worker;
    uint64_t chainIndex;
    std::vector<uint64_t> upstream;
};

/// One event in one composition: its chains granted or scheduled and not yet returned, the
/// chains that have returned, and the chains waiting for upstream ones.
/// Where a trigger worker's event comes in among the others: the ticket of the event whose
/// worker fired the trigger (or a new one), then the order of scheduling.
using ClaimTicket = std::pair<uint64_t, uint64_t>;

struct Composition;

/// An event of the composition that keeps its place in line: from the scheduling of its trigger
/// worker on, for every node it may still claim, until it has claimed them all or ended.
struct PlaceInLine
{
    uint64_t eventId = 0;
    zel_dispatch_queue_t queue = nullptr;  // its trigger's serial queue
    // Before its first claim, what it will claim is its trigger's (claimOfQueue); from then on
    // `nodes` holds what it has yet to claim (ascending).
    bool claimed = false;
    std::vector<uint64_t> nodes;
};

/// What an event of a trigger claims in all, first claim and chains (ascending): as the
/// composition declared it, or else as the trigger's last worker claimed first.
struct QueueClaim
{
    std::shared_ptr<const std::vector<uint64_t>> nodes;
    bool declared = false;
};

/// An event under way in a subcomposition, as the composition above it sees it: its events
/// may lead to claims of these nodes here, where they are to keep the event's place in line.
struct DescendantClaim
{
    uint64_t composition = 0;  // the subcomposition's unique identifier
    uint64_t eventId = 0;
    std::shared_ptr<const std::vector<uint64_t>> nodes;
};

struct EventRecord
{
    uint64_t ticket = 0;  // handed on to the events this one fires
    uint64_t outstanding = 0;
    std::set<uint64_t> returned;
    std::vector<WaitingChain> waiting;
    bool finishedSent = false;
};

enum class InstanceStage : uint8_t
{
    none,
    added,
    removed
};

struct Composition
{
    std::string identifier;
    uint64_t uniqueIdentifier = 0;

    // Metadata and contexts: written under the registry's exclusive lock, read under its
    // shared lock.
    std::vector<NodeMetadata> nodes;
    StringMap<size_t> nodeByIdentifier;
    std::vector<PortMetadata> ports;
    StringMap<size_t> portByIdentifier;
    std::vector<ZelNodeContext *> contexts;
    ZelNodeContext *ownContext = nullptr;          // the top composition's own context
    ZelNodeContext *compositionContext = nullptr;  // own, or the instance node's in the parent
    std::vector<InstanceStage> instanceStages;

    // Node locks and event records.
    std::mutex mutex;
    std::condition_variable lockReleased;
    std::vector<uint64_t> owners;     // per node: the event holding it, 0 when free
    std::vector<std::deque<uint64_t>> waiting;  // per node: the tickets of the claims waiting for it, first first
    uint64_t nextTicket = 0;
    // The events that keep a place in line, in the order they came in, and each one's ticket.
    std::map<ClaimTicket, PlaceInLine> places;
    std::unordered_map<uint64_t, ClaimTicket> placeOfEvent;
    // What an event of each trigger queue claims in all.
    std::unordered_map<zel_dispatch_queue_t, QueueClaim> claimOfQueue;
    // For a subcomposition: the nodes of the composition above that its events may lead to claims
    // of (set by the engine). The events under way in the subcompositions below that have such
    // nodes, by ticket; and the ids of this composition's events entered there.
    std::shared_ptr<const std::vector<uint64_t>> claimInParent;
    std::multimap<ClaimTicket, DescendantClaim> descendantClaims;
    std::set<uint64_t> eventsInAncestors;
    std::unordered_map<uint64_t, EventRecord> events;
};

struct Endpoints;

struct Runtime
{
    explicit Runtime(ZelRuntimeState *owner);
    ~Runtime();

    ZelRuntimeState *owner;

    std::shared_mutex registryMutex;
    StringMap<std::shared_ptr<Composition>> compositions;

    std::atomic<int64_t> liveEvents{0};
    zel_dispatch_group_t triggerWorkersScheduled;
    std::atomic<bool> paused{false};
    ZelTelemetrySink defaultSink;
    std::atomic<ZelTelemetrySink *> sink;
    std::atomic<ZelRuntimeObserver *> observer{nullptr};

    // Life cycle.
    ZelCompositionEntryPoints entryPoints;
    bool entryPointsGiven = false;
    void *executableHandle = nullptr;
    void *context = nullptr;
    bool initialised = false;

    std::mutex controlMutex;
    std::condition_variable controlWork;
    std::deque<std::function<void()>> controlQueue;
    bool controlQuit = false;
    std::thread controlThread;

    std::atomic<bool> startPosted{false};
    std::atomic<bool> stopPosted{false};
    // When the stop was first asked for (steady clock, nanoseconds; 0 before).
    std::atomic<int64_t> stopPostedAt{0};
    std::atomic<bool> stopped{false};
    std::atomic<bool> startFailed{false};
    std::atomic<bool> setupFailed{false};  // said by the composition's zelSetup
    bool started = false;  // control thread only
    bool finished = false;  // fini ran

    Endpoints *endpoints = nullptr;  // stopped and freed by fini

    // Trigger and chain workers handed to dispatch and not yet returned: the runtime is not
    // torn down under a worker that is still finishing its event.
    // Held while a trigger worker is given its ticket and put on its queue, so that the
    // tickets of one queue's workers are in the queue's order.
    std::mutex triggerOrderMutex;
    uint64_t nextTriggerTicket = 0, nextTriggerSequence = 0;
    std::unordered_map<zel_dispatch_queue_t, uint64_t> lastTicketOnQueue;
    std::mutex workersMutex;
    std::condition_variable workersReturned;
    int64_t workersInFlight = 0;  // under workersMutex
    /// Hands a worker to its queue, counted until it has returned.
    /// `ticket`: the event's, handed on to the triggers the worker fires.
    void dispatchWorker(zel_dispatch_queue_t queue, void *context, zel_dispatch_function_t worker, uint64_t ticket);
    /// Waits (at most `seconds`) until no worker is in flight; false when some still are.
    bool waitForWorkers(double seconds);

    // Registry helpers; the caller holds registryMutex (shared or exclusive).
    Composition *find(const char *identifier);
    std::shared_ptr<Composition> findShared(const char *identifier);
    Composition &findOrAdd(const char *identifier);

    ZelTelemetrySink &telemetry() { return *sink.load(std::memory_order_acquire); }

    void postToControl(std::function<void()> work);
    /// Posts unless the control thread has been told to quit; false then.
    bool tryPostToControl(std::function<void()> work);
    bool isControlThread();
    void ensureControlThread();
    void runStopSequence();
    void claimAndReleaseEveryNode();
    void markStopped();
};

/// The runtime behind a composition state, or NULL.
Runtime *runtimeOf(void *compositionState);
const char *identifierOf(void *compositionState);

/// Claims, releases and drops, used by the C interface and by the stop sequence.
void lockNodes(Runtime &runtime, Composition &composition, const uint64_t *nodeIndices, uint64_t count,
               uint64_t eventId);
void unlockNode(Runtime &runtime, Composition &composition, uint64_t nodeIndex);
/// Lets go of the event's place in line; whether claims may wait for that. The caller holds the
/// composition's mutex.
bool forgetPlaceLocked(Composition &composition, uint64_t eventId);

/// Frees a context with its port contexts, slots (handing each value to `release` first),
/// trigger queues, instance-data box and executing group.
void destroyNodeContext(ZelNodeContext *context, const NodeMetadata *metadata, const Composition *composition);

/// Frees the contexts of a composition taken out of the registry; chains that never got to run
/// give back their hold on their worker contexts.
void dropComposition(Runtime &runtime, Composition &composition);

/// Serving the control and telemetry endpoints and watching the runner (ZelRuntimeEndpoints.cpp).
/// NULL when there is nothing to serve or watch; throws ZelException when an endpoint can't be
/// served.
Endpoints *startEndpoints(Runtime &runtime, const char *controlEndpoint, const char *telemetryEndpoint,
                          pid_t runnerPid, int runnerPipe, bool continueIfRunnerDies);
/// Stops serving, frees them and sets the pointer to NULL.
void stopEndpoints(Endpoints *&endpoints);

}  // namespace ZelRuntimeDetail
