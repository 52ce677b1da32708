#pragma once
// What a composition calls of the runtime: composition states, metadata registration, node
// and port contexts, events and threads, node locks, telemetry and the thread-local
// composition state. The runtime state behind a composition state is a ZelRuntimeState
// (ZelRuntimeState.h).
//
// How a composition plugs in:
// - Registration. For each node, in node-index order, the composition calls
//   zelAddNodeMetadata with its five functions (create context for node, set port value, get
//   port value, fire trigger port event, release port data), then zelAddPortMetadata for
//   each of the node's ports in port order with the port's type index and initial JSON text
//   ("" when it has none). A subcomposition instance registers its inner nodes the same way
//   under a composition state for "<parent>/<instance node>". Metadata is kept by
//   composition identifier, so the state used to register may be freed at once.
// - Contexts and first values. zelInitContextForTopLevelComposition asks each registered
//   node's create-context function for its node context (the composition makes the port
//   contexts and the value slots with malloc; the runtime takes them over) and then fills
//   every value slot by calling that node's set-port-value function with the port's initial
//   JSON text and the flags (lock 0, update 0, telemetry 0, release old 0, store new 1): the
//   runtime never needs to know a port's type. zelFiniContextForTopLevelComposition hands each
//   slot's value to the node's release-port-data function with the port's type index, then
//   frees slots, contexts and trigger queues and forgets the hierarchy's metadata.
// - Events. A trigger callback enters zelGetTriggerWorkersScheduled's group, takes an id with
//   zelGetNextEventId and calls zelScheduleTriggerWorker with the trigger port's queue
//   (zelGetPortContextTriggerQueue; a serial queue per trigger port, made by the runtime
//   under the name given to zelCreatePortContext). The worker claims its nodes with
//   zelLockNodes, leaves the group, grants its inline chain with zelGrantThreadsToChain,
//   schedules other chains with zelScheduleChainWorker and returns each chain's threads with
//   zelReturnThreadsForChainWorker (zelReturnThreadsForTriggerWorker when it runs no chain).
//   The event ends when the last granted or scheduled chain has returned.
// - Stop. The runtime state's stop runs, on its control thread: zelInstanceTriggerStop, a
//   wait on the scheduled-trigger-worker group, one claim and release of every node of every
//   composition, zelInstanceFini and zelCleanup (ZelRuntimeState.h).
//
// Node locks.
// - A lock belongs to an event id, not to a thread: an event that holds a node may claim it
//   again at once; one zelUnlockNode frees it, from any thread.
// - An array (ascending) is claimed one node after the other: each node is waited for while
//   another event holds it, and the nodes already taken stay held meanwhile.
// - Claims waiting for one node get it in the order they began to wait for it, so an event that
//   came later never overtakes one that waits before it.
//
// Places in line.
// - Every event keeps its place in line, from the scheduling of its trigger worker on, for every
//   node it may still claim (as declared with zelSetTriggerQueueClaim, or else as that trigger's
//   last worker claimed first), until it has claimed them all or ended.
// - The first claim of a scheduled trigger worker waits, holding nothing, while an event of the
//   composition that came in before it may still claim one of the nodes it needs (this claim
//   and what its trigger declared).
// - A trigger fired by a worker comes in where that worker's event came in.
// - An event under way in a subcomposition counts, in each composition above, as one that came
//   in there and may claim the nodes its events lead to, until it ends
//   (zelSetSubcompositionClaimInParent).
//
// So events claim in the order their triggers fired: an S typed after a step key claims after
// the step's event even while that one still waits on its trigger's queue; a step typed after
// S's release does not reach the save before the release has closed it; and a quit, which
// shares no node with the keys before it, is not held up by them.
//
// No circle of waits: claims go in ascending order; events claim only nodes above those they
// may still hold (tests/composition/NodeClaimOrderTest.cpp); and only claims that hold nothing
// wait for a place in line, in the order the events came in. Waits are marked as blocking for
// the dispatch pool.
#include <cstddef>
#include <cstdint>

#include "platform/dispatch/ZelDispatch.h"

struct json_object;
struct ZelNodeContext;
struct ZelPortContext;

extern "C" {

/// The composition state: a record of two fields in this order, the runtime state and the
/// composition identifier. zelCreateCompositionState makes it as one malloc block that also
/// holds its own copy of the identifier, so `free` (or zelFreeCompositionState) frees all.
struct ZelCompositionStateRecord
{
    void *runtimeState;
    const char *compositionIdentifier;
};

/// The record of one scheduled trigger worker, read by the worker field by field.
struct ZelTriggerWorkerContext
{
    void *compositionState;
    void *dataBox;          ///< NULL for an event-only trigger
    uint64_t *eventIdBox;
};

/// The record of one published-input write; the worker frees it with `free`. The texts are
/// the caller's (it waits for the worker).
struct ZelPublishedInputWorkerContext
{
    void *compositionState;
    const char *portIdentifier;
    const char *valueAsJson;
    int32_t flag;
};

// The five functions a composition registers with each node.
typedef ZelNodeContext *(*ZelCreateContextForNodeFunction)(uint64_t nodeIndex);
typedef void (*ZelSetPortValueFunction)(void *compositionState, const char *portIdentifier, const char *valueAsJson,
                                        int lockNode, int updateNode, int sendTelemetry, int releaseOldValue,
                                        int storeNewValue);
typedef char *(*ZelGetPortValueFunction)(void *compositionState, const char *portIdentifier, int valueForm,
                                         int lockNode);
typedef void (*ZelFireTriggerPortEventFunction)(void *compositionState, const char *portIdentifier);
typedef void (*ZelReleasePortDataFunction)(void *portDataAddress, uint64_t typeIndex);

// States.
void *zelCreateCompositionState(void *runtimeState, const char *compositionIdentifier);
void zelFreeCompositionState(void *compositionState);
void *zelGetCompositionStateRuntimeState(void *compositionState);
const char *zelGetCompositionStateCompositionIdentifier(void *compositionState);
/// A new text joining a and b (NULL reads as ""); the caller frees it.
char *zelConcatenateStrings2(const char *a, const char *b);
/// A process-unique number for the state's composition (0 for one never registered).
uint64_t zelGetCompositionUniqueIdentifier(void *compositionState);

// The calling thread's composition state: a stack, so nested calls restore the outer one.
void zelAddCompositionStateToThreadLocalStorage(void *compositionState);
void zelRemoveCompositionStateFromThreadLocalStorage(void);
/// A new copy of the calling thread's current composition state (NULL when it has none);
/// the caller frees it with `free`.
void *zelCopyCompositionStateFromThreadLocalStorage(void);

// Metadata, kept by composition identifier.
void zelAddNodeMetadata(void *compositionState, const char *nodeIdentifier,
                        ZelCreateContextForNodeFunction createContextForNode, ZelSetPortValueFunction setPortValue,
                        ZelGetPortValueFunction getPortValue, ZelFireTriggerPortEventFunction fireTriggerPortEvent,
                        ZelReleasePortDataFunction releasePortData);
void zelAddPortMetadata(void *compositionState, const char *portIdentifier, const char *portName, uint64_t typeIndex,
                        const char *initialValueAsJson);

/// Called by a composition's zelSetup that could not set itself up (it has logged why): the
/// runtime then cleans it up and does not initialise or start it, and the start counts as
/// failed (the process ends with a failure status).
void zelCompositionSetupFailed(void *compositionState);

// Contexts of the whole hierarchy under the state's composition.
void zelInitContextForTopLevelComposition(void *compositionState, bool hasInstanceData,
                                          uint64_t publishedOutputPortCount);
void zelFiniContextForTopLevelComposition(void *compositionState);

/// `outputEventCount`: how many output events the runtime records (a subcomposition
/// instance's published outputs). An instance (`isComposition`) gets an executing group.
ZelNodeContext *zelCreateNodeContext(bool hasInstanceData, bool isComposition, uint64_t outputEventCount);
/// `data`: the port's value slot (malloc), or NULL for an event-only port; the runtime takes
/// it over. A trigger port gets a serial queue named `triggerQueueName`.
ZelPortContext *zelCreatePortContext(void *data, bool isTrigger, const char *triggerQueueName);
/// Takes over the malloc'd array.
void zelSetNodeContextPortContexts(ZelNodeContext *nodeContext, ZelPortContext **portContexts, uint64_t count);

ZelNodeContext *zelGetNodeContext(void *compositionState, uint64_t nodeIndex);
/// The composition's own context: for an instance, the instance node's context in its parent.
ZelNodeContext *zelGetCompositionContext(void *compositionState);
ZelPortContext *zelGetNodeContextPortContext(ZelNodeContext *nodeContext, uint64_t portIndex);
void *zelGetPortContextData(ZelPortContext *portContext);
bool zelGetPortContextEvent(ZelPortContext *portContext);
void zelSetPortContextEvent(ZelPortContext *portContext, bool event);
void zelResetNodeContextEvents(ZelNodeContext *nodeContext);
const void *zelGetPortContextTriggerFunction(ZelPortContext *portContext);
void zelSetPortContextTriggerFunction(ZelPortContext *portContext, const void *triggerFunction);
zel_dispatch_queue_t zelGetPortContextTriggerQueue(ZelPortContext *portContext);
/// The address of the node's instance-data box (NULL until one is set).
void *zelGetNodeContextInstanceData(ZelNodeContext *nodeContext);
/// Sets the box (malloc, one machine word); the runtime takes it over and frees a former one.
void zelSetNodeContextInstanceData(ZelNodeContext *nodeContext, void *instanceDataBox);
zel_dispatch_group_t zelGetNodeContextExecutingGroup(ZelNodeContext *nodeContext);
void zelSetNodeContextOutputEvent(ZelNodeContext *nodeContext, uint64_t index, bool event);
bool zelGetNodeContextOutputEvent(ZelNodeContext *nodeContext, uint64_t index);

// Ports by identifier.
void *zelGetDataForPort(void *compositionState, const char *portIdentifier);
/// UINT64_MAX for a port the composition does not have.
uint64_t zelGetTypeIndexForPort(void *compositionState, const char *portIdentifier);
uint64_t zelGetNodeIndexForPort(void *compositionState, const char *portIdentifier);

/// Non-zero when the node's instance should be initialised (finalised) now; each answers
/// yes once per node. `*json` is set to NULL (nothing to restore); the caller puts it.
int zelIsNodeBeingAddedOrReplaced(void *compositionState, const char *nodeIdentifier, json_object **json);
int zelIsNodeBeingRemovedOrReplaced(void *compositionState, const char *nodeIdentifier, json_object **json);

// Events and threads.
uint64_t zelGetNextEventId(void *compositionState);
/// The event the parent is executing on this instance (0 when none).
uint64_t zelGetOneExecutingEvent(ZelNodeContext *compositionContext);
void zelStartedExecutingEvent(ZelNodeContext *compositionContext, uint64_t eventId);
/// True (once) when the event is one the parent started executing on this instance.
bool zelFinishedExecutingEvent(ZelNodeContext *compositionContext, uint64_t eventId);
void zelSpunOffExecutingEvent(ZelNodeContext *compositionContext, uint64_t eventId);
bool zelIsPaused(void *compositionState);
/// Whether the composition was told to stop more than half a second ago: events not yet under
/// way are dropped then, so that the stop never waits for a backlog of them, while what was
/// asked for just before the stop (a save before a quit) is still carried out.
bool zelIsStopping(void *compositionState);
void zelSendEventFinished(void *compositionState, uint64_t eventId);
/// The runtime state's one group of scheduled trigger workers (for all its compositions).
zel_dispatch_group_t zelGetTriggerWorkersScheduled(void *compositionState);

ZelTriggerWorkerContext *zelCreateTriggerWorkerContext(void *compositionState, void *dataBox, uint64_t *eventIdBox);
/// Frees the record, its data box and its event-id box.
void zelFreeTriggerWorkerContext(ZelTriggerWorkerContext *context);
ZelPublishedInputWorkerContext *zelCreatePublishedInputWorkerContext(void *compositionState,
                                                                     const char *portIdentifier,
                                                                     const char *valueAsJson, int32_t flag);

/// Runs worker(context) on the trigger's serial queue. -1 for both thread counts marks an
/// event whose threads the parent granted.
void zelScheduleTriggerWorker(void *compositionState, zel_dispatch_queue_t queue, void *context,
                              zel_dispatch_function_t worker, int64_t minThreadsNeeded, int64_t maxThreadsNeeded,
                              uint64_t eventId, uint64_t chainCount);
/// Runs worker(context) on the queue once every listed upstream chain of the same event (in
/// the same composition) has returned its threads, whether those chains were scheduled before
/// or after this call. Takes over the malloc'd upstream array.
void zelScheduleChainWorker(void *compositionState, zel_dispatch_queue_t queue, void *context,
                            zel_dispatch_function_t worker, int64_t minThreadsNeeded, int64_t maxThreadsNeeded,
                            uint64_t eventId, uint64_t chainIndex, uint64_t *upstreamChainIndices,
                            uint64_t upstreamChainCount);
void zelGrantThreadsToChain(void *compositionState, int64_t minThreadsNeeded, int64_t maxThreadsNeeded,
                            uint64_t eventId, uint64_t chainIndex);
void zelGrantThreadsToSubcomposition(void *compositionState, uint64_t eventId, uint64_t chainIndex,
                                     const char *subcompositionIdentifier);
void zelReturnThreadsForChainWorker(void *compositionState, uint64_t eventId, uint64_t chainIndex);
void zelReturnThreadsForTriggerWorker(void *compositionState, uint64_t eventId);

// Node locks (see the top of this file).
void zelLockNode(void *compositionState, uint64_t nodeIndex, uint64_t eventId);
void zelLockNodes(void *compositionState, const uint64_t *nodeIndices, uint64_t nodeCount, uint64_t eventId);
void zelUnlockNode(void *compositionState, uint64_t nodeIndex);
void zelUnlockNodes(void *compositionState, const uint64_t *nodeIndices, uint64_t nodeCount);
/// Declares every node that an event of the trigger whose serial queue this is may claim, its
/// worker's first claim and its chains' claims (ascending), so that its events keep their place
/// for all of them from the trigger's first event on; a granted event of the trigger (one its
/// parent claimed for) keeps its place for them too.
void zelSetTriggerQueueClaim(void *compositionState, zel_dispatch_queue_t queue, const uint64_t *nodeIndices,
                             uint64_t nodeCount);
/// Declares, for a subcomposition, the nodes of the composition above that its events may lead to
/// claims of (ascending): an event of the subcomposition then keeps its place in that
/// composition's line while it is under way, as if it had come in there.
void zelSetSubcompositionClaimInParent(void *compositionState, const uint64_t *nodeIndices, uint64_t nodeCount);

// Telemetry; summaries stay the caller's.
void zelSendNodeExecutionStarted(void *compositionState, const char *nodeIdentifier);
void zelSendNodeExecutionFinished(void *compositionState, const char *nodeIdentifier);
bool zelShouldSendPortDataTelemetry(void *compositionState, const char *portIdentifier);
void zelSendOutputPortsUpdated(void *compositionState, const char *portIdentifier, bool sentEvent, bool sentData,
                               const char *summary);
void zelSendInputPortsUpdated(void *compositionState, const char *portIdentifier, bool receivedEvent,
                              bool receivedData, const char *summary);

/// The process's runtime state, set by the process entry before any composition entry point
/// runs; trigger callbacks make their composition states from it.
extern void *zelRuntimeState;
/// "Top": the identifier of the top-level composition.
extern const char *zelTopLevelCompositionIdentifier;
}
