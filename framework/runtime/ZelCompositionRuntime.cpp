/*
 * Runtime support called by generated composition code. Per composition identifier it keeps the
 * node and port metadata, the node contexts built from them, per-node locks owned by event ids,
 * and a record of each event's outstanding chains. Subcompositions are named by parent path, slash
 * and node identifier, and init and fini walk such a hierarchy under one top identifier. Trigger
 * workers get a claim ticket that orders their events' first node claims, including claims that
 * subcomposition events may lead to in the compositions above; chain workers wait for their
 * upstream chains and inherit their event's ticket. Where both are held, the registry lock is
 * taken before a composition's mutex, and lockReleased wakes waiters whenever a claim, place or
 * lock is let go.
 */
#include "framework/runtime/ZelCompositionRuntime.h"

#include <chrono>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>

#include "floor/ZelModule.h"
#include "floor/log/ZelRuntimeLog.h"
#include "framework/runtime/ZelRuntimeInternal.h"

ZEL_MODULE(ZelCompositionRuntime, "{\"title\":\"ZelCompositionRuntime\",\"dependencies\":[]}")

extern "C" {
// Process-wide runtime state; zelCompositionSetupFailed falls back on it when the given
// composition state has no runtime.
__attribute__((visibility("default"))) void *zelRuntimeState = nullptr;
__attribute__((visibility("default"))) const char *zelTopLevelCompositionIdentifier = "Top";
}

using namespace ZelRuntimeDetail;

namespace {

// Event ids start at 1: 0 marks a free node in owners and is refused by lockNodes.
std::atomic<uint64_t> nextEventId{1};
// Tells a composition apart from a later one registered under the same identifier, which is how
// concludeEvent recognises its own entries in an ancestor's descendantClaims.
std::atomic<uint64_t> nextCompositionUniqueIdentifier{1};

// A stack per thread: zelAdd pushes, zelRemove pops, and zelCopy copies the top into a new state
// record.
thread_local std::vector<void *> threadCompositionStates;

// True for the top itself and anything below it. With top "Top", both "Top" and "Top/a" match but
// "Topper" does not, because the character after the prefix must be a slash.
bool isInHierarchy(const std::string &identifier, const std::string &top)
{
    return identifier == top || (identifier.size() > top.size() && identifier.compare(0, top.size(), top) == 0 &&
                                 identifier[top.size()] == '/');
}

/// The composition of a state, kept alive for the call.
std::shared_ptr<Composition> compositionOf(Runtime *runtime, void *state)
{
    // The shared pointer keeps the composition alive after the registry lock is dropped, even if
    // zelFiniContextForTopLevelComposition erases it from the map meanwhile.
    if (!runtime)
        return nullptr;
    std::shared_lock<std::shared_mutex> lock(runtime->registryMutex);
    return runtime->findShared(identifierOf(state));
}

/// The port context of a port identifier; the caller holds the registry's lock.
ZelPortContext *portContextLocked(Composition &composition, const PortMetadata &port)
{
    // contexts is empty before init and after dropComposition, so in those periods a port has no
    // context.
    if (port.nodeIndex >= composition.contexts.size())
        return nullptr;
    return zelGetNodeContextPortContext(composition.contexts[port.nodeIndex], port.portIndex);
}

const PortMetadata *portLocked(Composition *composition, const char *portIdentifier)
{
    if (!composition || !portIdentifier)
        return nullptr;
    auto found = composition->portByIdentifier.find(std::string_view(portIdentifier));
    return found == composition->portByIdentifier.end() ? nullptr : &composition->ports[found->second];
}

/// The compositions above a subcomposition, nearest first, each with the nodes there that the
/// subcomposition's events may lead to claims of; the walk stops at a composition above which
/// nothing is known. The caller holds the registry's lock.
std::vector<std::pair<std::shared_ptr<Composition>, std::shared_ptr<const std::vector<uint64_t>>>>
ancestorsLocked(Runtime &runtime, Composition &composition)
{
    // For "Top/a/b" the first pair is "Top/a" with b's claimInParent and the second is "Top" with
    // a's. "Top" has no slash and ends the walk, as does a level whose claimInParent is unset or
    // whose parent is not registered.
    std::vector<std::pair<std::shared_ptr<Composition>, std::shared_ptr<const std::vector<uint64_t>>>> ancestors;
    Composition *current = &composition;
    for (;;)
    {
        size_t slash = current->identifier.rfind('/');
        if (slash == std::string::npos)
            break;
        std::shared_ptr<const std::vector<uint64_t>> nodes;
        {
            // claimInParent is written under the composition's mutex; copying the shared pointer
            // keeps the vector valid after that mutex is let go.
            std::lock_guard<std::mutex> lock(current->mutex);
            nodes = current->claimInParent;
        }
        std::shared_ptr<Composition> parent = runtime.findShared(current->identifier.substr(0, slash).c_str());
        if (!nodes || !parent)
            break;
        ancestors.emplace_back(parent, std::move(nodes));
        current = parent.get();
    }
    return ancestors;
}

/// Ends an event's record: it has no chain left to run.
void concludeEvent(Runtime &runtime, Composition &composition, uint64_t eventId, bool finishedSent)
{
    // Skipped when zelSendEventFinished already reported the event, so telemetry sees it only
    // once.
    if (!finishedSent)
        runtime.telemetry().eventFinished(composition.identifier.c_str(), eventId);
    {
        // The shared registry lock is taken before any composition mutex, because ancestorsLocked
        // looks parents up in the registry.
        std::shared_lock<std::shared_mutex> registry(runtime.registryMutex);
        // Its place in line is let go, here and in the compositions above.
        bool entered, placed;
        {
            std::lock_guard<std::mutex> lock(composition.mutex);
            // Only events that scheduled descendant claims in ancestors were put in
            // eventsInAncestors, so only those need the ancestor walk.
            entered = composition.eventsInAncestors.erase(eventId) > 0;
            placed = forgetPlaceLocked(composition, eventId);
        }
        // forgetPlaceLocked answers true when places or descendant claims remain, that is, when
        // another claim may be waiting on this one.
        if (placed)
            composition.lockReleased.notify_all();
        if (entered)
            for (auto &[ancestor, nodes] : ancestorsLocked(runtime, composition))
            {
                {
                    std::lock_guard<std::mutex> lock(ancestor->mutex);
                    auto &claims = ancestor->descendantClaims;
                    // An ancestor holds entries from many subcompositions and events, so an entry
                    // is matched on both the composition's unique identifier and the event id.
                    for (auto entry = claims.begin(); entry != claims.end();)
                        if (entry->second.composition == composition.uniqueIdentifier &&
                            entry->second.eventId == eventId)
                            entry = claims.erase(entry);
                        else
                            ++entry;
                }
                // Notified after the ancestor's mutex is let go, so woken claims can take it at
                // once.
                ancestor->lockReleased.notify_all();
            }
        // Removes every occurrence of the event from the spun-off list that
        // zelSpunOffExecutingEvent fills.
        if (ZelNodeContext *context = composition.compositionContext)
        {
            std::lock_guard<std::mutex> lock(context->eventsMutex);
            auto &spunOff = context->spunOffEvents;
            spunOff.erase(std::remove(spunOff.begin(), spunOff.end(), eventId), spunOff.end());
        }
    }
    // Last: the stop waits for this count, and tears down what is read above.
    runtime.liveEvents.fetch_sub(1);
}

/// The event's record, made when it is first seen; the caller holds the composition's mutex.
EventRecord &recordLocked(Runtime &runtime, Composition &composition, uint64_t eventId)
{
    // try_emplace leaves an existing record untouched, so liveEvents rises once per record;
    // concludeEvent or dropComposition takes that count back.
    auto [entry, added] = composition.events.try_emplace(eventId);
    if (added)
        runtime.liveEvents.fetch_add(1);
    return entry->second;
}

}  // namespace

namespace ZelRuntimeDetail {

namespace {

// Heap bundle carried through the dispatch call's single context pointer; runWorker deletes it
// after the worker returns.
struct WorkerRun
{
    Runtime *runtime;
    void *context;
    zel_dispatch_function_t worker;
    uint64_t ticket;
};

/// The ticket of the event whose worker runs on this thread (0 outside workers).
thread_local uint64_t workerTicket = 0;

// Sets the thread's workerTicket for the worker's duration and restores the previous value
// afterwards, so a run inside another worker on the same thread gives that worker's ticket back.
void runWorker(void *pointer)
{
    auto *run = static_cast<WorkerRun *>(pointer);
    Runtime *runtime = run->runtime;
    const uint64_t outer = workerTicket;
    workerTicket = run->ticket;
    run->worker(run->context);
    workerTicket = outer;
    // Deleted before the in-flight count drops, so a waiter that sees zero knows every run's
    // bundle is already gone.
    delete run;
    std::lock_guard<std::mutex> lock(runtime->workersMutex);
    // Decremented under workersMutex, the mutex under which waitForWorkers checks its predicate,
    // so the last return cannot slip between that check and the wait.
    if (--runtime->workersInFlight == 0)
        runtime->workersReturned.notify_all();
}

}  // namespace

// Counted before dispatch, so waitForWorkers never sees zero while a run is queued but not yet
// started.
void Runtime::dispatchWorker(zel_dispatch_queue_t queue, void *context, zel_dispatch_function_t worker,
                             uint64_t ticket)
{
    {
        std::lock_guard<std::mutex> lock(workersMutex);
        ++workersInFlight;
    }
    zel_dispatch_async_f(queue, new WorkerRun{this, context, worker, ticket}, runWorker);
}

// True when all dispatched runs returned within the given seconds, false on timeout; the blocking
// scope is held for the whole wait.
bool Runtime::waitForWorkers(double seconds)
{
    std::unique_lock<std::mutex> lock(workersMutex);
    ZelDispatchBlockingScope blocking;
    return workersReturned.wait_for(lock, std::chrono::duration<double>(seconds),
                                    [this] { return workersInFlight == 0; });
}

// A state's runtimeState is a ZelRuntimeState; the result is null for a null state or for a state
// without one.
Runtime *runtimeOf(void *compositionState)
{
    if (!compositionState)
        return nullptr;
    auto *state = static_cast<ZelRuntimeState *>(static_cast<ZelCompositionStateRecord *>(compositionState)->runtimeState);
    return state ? &state->runtime() : nullptr;
}

// Never null, so the result can go straight into lookups and log formats.
const char *identifierOf(void *compositionState)
{
    if (!compositionState)
        return "";
    const char *identifier = static_cast<ZelCompositionStateRecord *>(compositionState)->compositionIdentifier;
    return identifier ? identifier : "";
}

// Takes no lock; every caller shown holds registryMutex, shared or exclusive. A null identifier is
// looked up as an empty one.
Composition *Runtime::find(const char *identifier)
{
    auto found = compositions.find(std::string_view(identifier ? identifier : ""));
    return found == compositions.end() ? nullptr : found->second.get();
}

// Same as find, but the returned owner keeps the composition alive past the lock.
std::shared_ptr<Composition> Runtime::findShared(const char *identifier)
{
    auto found = compositions.find(std::string_view(identifier ? identifier : ""));
    return found == compositions.end() ? nullptr : found->second;
}

// May insert, so callers hold registryMutex exclusively. A new composition gets the next unique
// identifier and starts with no nodes.
Composition &Runtime::findOrAdd(const char *identifier)
{
    std::string key = identifier ? identifier : "";
    auto found = compositions.find(key);
    if (found != compositions.end())
        return *found->second;
    auto composition = std::make_shared<Composition>();
    composition->identifier = key;
    composition->uniqueIdentifier = nextCompositionUniqueIdentifier.fetch_add(1);
    return *compositions.emplace(key, std::move(composition)).first->second;
}

namespace {

// Both vectors must be ascending, so one merge walk gives the answer. For {1,4,7} and {2,4}: 1<2
// moves x, 4>2 moves y, and 4==4 answers true.
bool sharesNode(const std::vector<uint64_t> &a, const std::vector<uint64_t> &b)
{
    auto x = a.begin(), y = b.begin();
    while (x != a.end() && y != b.end())
        if (*x == *y)
            return true;
        else if (*x < *y)
            ++x;
        else
            ++y;
    return false;
}

/// What an event of the queue's trigger claims in all, as far as known; NULL when unknown.
const std::vector<uint64_t> *claimOfQueueLocked(const Composition &composition, zel_dispatch_queue_t queue)
{
    // An entry is either declared by zelSetTriggerQueueClaim or learned by lockNodes from an
    // event's first claim.
    auto known = composition.claimOfQueue.find(queue);
    return known == composition.claimOfQueue.end() ? nullptr : known->second.nodes.get();
}

/// The nodes that the event of a place may still claim, as far as known; NULL when unknown.
const std::vector<uint64_t> *stillToClaimLocked(const Composition &composition, const PlaceInLine &place)
{
    // Before its first claim, an event may claim everything its queue claims; after it, only the
    // nodes still left in its place.
    return place.claimed ? &place.nodes : claimOfQueueLocked(composition, place.queue);
}

}  // namespace

// Answers whether anyone may be waiting on the line (places or descendant claims remain), so the
// caller knows to notify lockReleased. False when the event had no place.
bool forgetPlaceLocked(Composition &composition, uint64_t eventId)
{
    auto found = composition.placeOfEvent.find(eventId);
    if (found == composition.placeOfEvent.end())
        return false;
    composition.places.erase(found->second);
    composition.placeOfEvent.erase(found);
    return !composition.places.empty() || !composition.descendantClaims.empty();
}

void lockNodes(Runtime &runtime, Composition &composition, const uint64_t *nodeIndices, uint64_t count,
               uint64_t eventId)
{
    // Id 0 is the owner value of a free node, so an owner with that id could not be told apart
    // from no owner.
    if (eventId == 0)
    {
        ZelLogHere("Error: A node can't be locked for event id 0.");
        return;
    }
    if (!nodeIndices || count == 0)
        return;
    std::optional<ZelDispatchBlockingScope> blocking;  // ends after the mutex is let go
    std::unique_lock<std::mutex> lock(composition.mutex);
    bool wakeOthers = false;
    // An event that keeps a place in line (ZelCompositionRuntime.h): its first claim begins once
    // no event come in before it may still claim one of the nodes it needs.
    const auto placed = composition.placeOfEvent.find(eventId);
    // Only an event given a place by zelScheduleTriggerWorker has a ticket; other events go
    // straight to the node lines.
    const std::optional<ClaimTicket> ticket =
        placed == composition.placeOfEvent.end() ? std::nullopt : std::optional<ClaimTicket>(placed->second);
    // Only the first claim waits for the line; later claims of the same event rely on the node
    // lines alone.
    if (ticket && !composition.places.at(*ticket).claimed)
    {
        // What it needs: this claim and what its chains will claim. Only the events before it
        // that may claim one of those go first: a quit does not wait for a backlog of keys it
        // shares nothing with.
        std::vector<uint64_t> needs(nodeIndices, nodeIndices + count);
        // set_union needs both inputs in ascending order. A claim of {2} by an event whose queue
        // claims {2,5} needs {2,5}, so it also waits for earlier events that may claim 5.
        if (const std::vector<uint64_t> *whole = claimOfQueueLocked(composition, composition.places.at(*ticket).queue))
        {
            std::vector<uint64_t> both;
            std::set_union(needs.begin(), needs.end(), whole->begin(), whole->end(), std::back_inserter(both));
            needs = std::move(both);
        }
        // places and descendantClaims are ordered by ticket, so each loop stops at this event's
        // ticket. An earlier place whose claim is still unknown does not hold the event back.
        auto mayBegin = [&] {
            for (auto entry = composition.places.begin(); entry != composition.places.end() && entry->first < *ticket;
                 ++entry)
                if (const std::vector<uint64_t> *nodes = stillToClaimLocked(composition, entry->second);
                    nodes && sharesNode(*nodes, needs))
                    return false;
            // Events under way in the subcompositions below, come in before this one, that may
            // lead to claims of its nodes here.
            for (auto entry = composition.descendantClaims.begin();
                 entry != composition.descendantClaims.end() && entry->first < *ticket; ++entry)
                if (sharesNode(*entry->second.nodes, needs))
                    return false;
            return true;
        };
        // The wait rechecks mayBegin on each lockReleased notification and returns only once it
        // holds.
        if (!mayBegin())
        {
            blocking.emplace();
            composition.lockReleased.wait(lock, mayBegin);
        }
    }
    // One node after the other, in the caller's (ascending) order, keeping each taken while
    // waiting for the next (see ZelCompositionRuntime.h).
    for (uint64_t i = 0; i < count; ++i)
    {
        const uint64_t node = nodeIndices[i];
        // Logged and skipped; the other nodes of the claim are still taken.
        if (node >= composition.owners.size())
        {
            ZelLogHere("Error: Node %llu of \"%s\" can't be locked: the composition has %zu nodes.",
                       (unsigned long long)node, composition.identifier.c_str(), composition.owners.size());
            continue;
        }
        // Already held by this event, for example through another of its chains, so taking it
        // again does nothing.
        if (composition.owners[node] == eventId)
            continue;
        // A free node with a nonempty line still queues the claim, so a newcomer cannot overtake
        // claims already waiting for it.
        if (composition.owners[node] != 0 || !composition.waiting[node].empty())
        {
            // Line tickets rise per composition, so each node's line is first in, first out.
            const uint64_t lineTicket = ++composition.nextTicket;
            composition.waiting[node].push_back(lineTicket);
            if (!blocking)
                blocking.emplace();
            // Another chain of the same event may take the node first: then this one has it too.
            composition.lockReleased.wait(lock, [&] {
                const uint64_t owner = composition.owners[node];
                return owner == eventId || (owner == 0 && composition.waiting[node].front() == lineTicket);
            });
            std::deque<uint64_t> &line = composition.waiting[node];
            // The ticket need not be at the front: a claim that passed because its event owns the
            // node leaves others ahead of it.
            line.erase(std::find(line.begin(), line.end(), lineTicket));
            // With others still in line, the owner changed for them too, so a claim of this same
            // event waiting there may now pass.
            wakeOthers = wakeOthers || !line.empty();
        }
        composition.owners[node] = eventId;
    }
    // The nodes taken leave the event's place: their own lines keep its turn from now on.
    if (ticket)
        if (auto mine = composition.places.find(*ticket); mine != composition.places.end())
        {
            PlaceInLine &place = mine->second;
            if (!place.claimed)
            {
                // operator[] creates an empty, undeclared entry for a queue seen for the first
                // time.
                QueueClaim &known = composition.claimOfQueue[place.queue];
                // For an undeclared queue, this first claim becomes what its events are taken to
                // claim, replacing a different one learned earlier. A declared claim is never
                // overwritten here.
                if (!known.declared &&
                    (!known.nodes || !std::equal(known.nodes->begin(), known.nodes->end(), nodeIndices, nodeIndices + count)))
                    known.nodes = std::make_shared<const std::vector<uint64_t>>(nodeIndices, nodeIndices + count);
                // With a declared claim, the place holds the whole declared set, so the event
                // keeps its place until all of it is taken. Without one, its nodes stay empty and
                // the place is dropped below. Example: declared {1,3,5} and a first claim of {1,3}
                // leave {5} in the place.
                if (known.declared && known.nodes)
                    place.nodes = *known.nodes;
                place.claimed = true;
            }
            // A place that shrank may stop blocking a later event whose needs overlapped only the
            // nodes now taken, so it wakes waiters too.
            const size_t before = place.nodes.size();
            std::vector<uint64_t> rest;
            std::set_difference(place.nodes.begin(), place.nodes.end(), nodeIndices, nodeIndices + count,
                                std::back_inserter(rest));
            place.nodes = std::move(rest);
            if (place.nodes.empty())
                wakeOthers = forgetPlaceLocked(composition, eventId) || wakeOthers;
            else if (place.nodes.size() != before)
                wakeOthers = true;
        }
    // Called with the composition's mutex held, so an observer that locked nodes of the same
    // composition from here would block on that mutex.
    if (ZelRuntimeObserver *observer = runtime.observer.load(std::memory_order_acquire))
        observer->nodesLocked(composition.identifier.c_str(), nodeIndices, count, eventId);
    lock.unlock();
    if (wakeOthers)
        composition.lockReleased.notify_all();  // claims of this event waiting in the same lines pass now
}

// Clears the owner, whichever event holds it; an index out of range or a node already free is
// ignored. Waiters are woken, after the mutex is let go, only when the node's line is nonempty.
void unlockNode(Runtime &runtime, Composition &composition, uint64_t nodeIndex)
{
    {
        std::lock_guard<std::mutex> lock(composition.mutex);
        if (nodeIndex >= composition.owners.size() || composition.owners[nodeIndex] == 0)
            return;
        composition.owners[nodeIndex] = 0;
        if (ZelRuntimeObserver *observer = runtime.observer.load(std::memory_order_acquire))
            observer->nodeUnlocked(composition.identifier.c_str(), nodeIndex);
        if (composition.waiting[nodeIndex].empty())
            return;
    }
    composition.lockReleased.notify_all();
}

// Every port that has data gets it freed with free. releasePortData runs first only for ports
// whose initial value was stored, with the type index found through the node's port list.
void destroyNodeContext(ZelNodeContext *context, const NodeMetadata *metadata, const Composition *composition)
{
    if (!context)
        return;
    for (uint64_t i = 0; i < context->portCount; ++i)
    {
        ZelPortContext *port = context->portContexts[i];
        if (!port)
            continue;
        if (port->data)
        {
            if (port->valueStored && metadata && metadata->releasePortData && i < metadata->ports.size())
                metadata->releasePortData(port->data, composition->ports[metadata->ports[i]].typeIndex);
            free(port->data);
        }
        // Each trigger port's serial queue, created in zelCreatePortContext, is released along
        // with the port.
        if (port->triggerQueue)
            zel_dispatch_release(port->triggerQueue);
        delete port;
    }
    free(context->portContexts);
    free(context->instanceDataBox);
    if (context->executingGroup)
        zel_dispatch_release(context->executingGroup);
    delete context;
}

// Called on a composition already removed from the registry. Node contexts and the own context are
// destroyed, while a subcomposition's compositionContext is only cleared, as it points at the
// instance node's context in the parent. Each record left gives back its liveEvents count.
void dropComposition(Runtime &runtime, Composition &composition)
{
    for (size_t i = 0; i < composition.contexts.size(); ++i)
        destroyNodeContext(composition.contexts[i], i < composition.nodes.size() ? &composition.nodes[i] : nullptr,
                           &composition);
    composition.contexts.clear();
    destroyNodeContext(composition.ownContext, nullptr, &composition);
    composition.ownContext = nullptr;
    composition.compositionContext = nullptr;

    std::lock_guard<std::mutex> lock(composition.mutex);
    for (auto &[eventId, record] : composition.events)
    {
        // A chain still waiting here had its context held when it was scheduled and was never
        // dispatched, so that hold is released.
        for (WaitingChain &chain : record.waiting)
        {
            ZelLogHere("Warning: Chain %llu of event %llu in \"%s\" never ran: an upstream chain never returned.",
                       (unsigned long long)chain.chainIndex, (unsigned long long)eventId,
                       composition.identifier.c_str());
            ZelRelease(chain.context);  // the hold its scheduler took for it
        }
        runtime.liveEvents.fetch_sub(1);
    }
    composition.events.clear();
    composition.places.clear();
    composition.placeOfEvent.clear();
    composition.descendantClaims.clear();
    composition.eventsInAncestors.clear();
}

}  // namespace ZelRuntimeDetail

extern "C" {

// States.

void *zelCreateCompositionState(void *runtimeState, const char *compositionIdentifier)
{
    // One allocation holds the record followed by a copy of the identifier, so
    // zelFreeCompositionState frees both with a single free. For "Top/a" the size is the record
    // plus 6 bytes.
    const char *identifier = compositionIdentifier ? compositionIdentifier : "";
    size_t length = strlen(identifier);
    auto *record = static_cast<ZelCompositionStateRecord *>(malloc(sizeof(ZelCompositionStateRecord) + length + 1));
    if (!record)
        return nullptr;
    char *copy = reinterpret_cast<char *>(record + 1);
    memcpy(copy, identifier, length + 1);
    record->runtimeState = runtimeState;
    record->compositionIdentifier = copy;
    return record;
}

void zelFreeCompositionState(void *compositionState)
{
    free(compositionState);
}

void *zelGetCompositionStateRuntimeState(void *compositionState)
{
    return compositionState ? static_cast<ZelCompositionStateRecord *>(compositionState)->runtimeState : nullptr;
}

const char *zelGetCompositionStateCompositionIdentifier(void *compositionState)
{
    return compositionState ? static_cast<ZelCompositionStateRecord *>(compositionState)->compositionIdentifier
                            : nullptr;
}

// Null parts count as empty. The result is allocated with malloc and owned by the caller; it is
// null if allocation fails.
char *zelConcatenateStrings2(const char *a, const char *b)
{
    a = a ? a : "";
    b = b ? b : "";
    size_t lengthA = strlen(a), lengthB = strlen(b);
    char *joined = static_cast<char *>(malloc(lengthA + lengthB + 1));
    if (!joined)
        return nullptr;
    memcpy(joined, a, lengthA);
    memcpy(joined + lengthA, b, lengthB + 1);
    return joined;
}

// Returns 0 when the state has no runtime or its composition is not registered; registered ids
// start at 1.
uint64_t zelGetCompositionUniqueIdentifier(void *compositionState)
{
    Runtime *runtime = runtimeOf(compositionState);
    if (!runtime)
        return 0;
    std::shared_lock<std::shared_mutex> lock(runtime->registryMutex);
    Composition *composition = runtime->find(identifierOf(compositionState));
    return composition ? composition->uniqueIdentifier : 0;
}

void zelAddCompositionStateToThreadLocalStorage(void *compositionState)
{
    threadCompositionStates.push_back(compositionState);
}

void zelRemoveCompositionStateFromThreadLocalStorage(void)
{
    if (threadCompositionStates.empty())
    {
        ZelLogHere("Error: The thread has no composition state to remove.");
        return;
    }
    threadCompositionStates.pop_back();
}

// Returns a fresh record that the caller frees with zelFreeCompositionState, so it outlives a
// later pop. Null for an empty stack or a null top.
void *zelCopyCompositionStateFromThreadLocalStorage(void)
{
    if (threadCompositionStates.empty() || !threadCompositionStates.back())
        return nullptr;
    void *current = threadCompositionStates.back();
    return zelCreateCompositionState(zelGetCompositionStateRuntimeState(current),
                                     zelGetCompositionStateCompositionIdentifier(current));
}

// Metadata.

void zelAddNodeMetadata(void *compositionState, const char *nodeIdentifier,
                        ZelCreateContextForNodeFunction createContextForNode, ZelSetPortValueFunction setPortValue,
                        ZelGetPortValueFunction getPortValue, ZelFireTriggerPortEventFunction fireTriggerPortEvent,
                        ZelReleasePortDataFunction releasePortData)
{
    // Nodes are indexed in registration order, and ports registered next attach to the latest
    // node, so a node's ports must come after it and before the next node.
    Runtime *runtime = runtimeOf(compositionState);
    if (!runtime || !nodeIdentifier)
    {
        ZelLogHere("Error: Node metadata needs a composition state with a runtime state and a node identifier.");
        return;
    }
    std::unique_lock<std::shared_mutex> lock(runtime->registryMutex);
    Composition &composition = runtime->findOrAdd(identifierOf(compositionState));
    size_t index = composition.nodes.size();
    NodeMetadata node;
    node.identifier = nodeIdentifier;
    node.createContextForNode = createContextForNode;
    node.setPortValue = setPortValue;
    node.getPortValue = getPortValue;
    node.fireTriggerPortEvent = fireTriggerPortEvent;
    node.releasePortData = releasePortData;
    // A duplicate is logged but still appended; lookups by identifier keep finding the first one.
    if (!composition.nodeByIdentifier.emplace(node.identifier, index).second)
        ZelLogHere("Error: \"%s\" has two nodes named \"%s\".", composition.identifier.c_str(), nodeIdentifier);
    composition.nodes.push_back(std::move(node));
    composition.instanceStages.push_back(InstanceStage::none);
    // lockNodes reads owners and waiting under the composition's mutex only, so they grow under
    // that mutex as well, taken after the registry lock.
    std::lock_guard<std::mutex> locks(composition.mutex);
    composition.owners.push_back(0);
    composition.waiting.emplace_back();
}

void zelAddPortMetadata(void *compositionState, const char *portIdentifier, const char *portName, uint64_t typeIndex,
                        const char *initialValueAsJson)
{
    Runtime *runtime = runtimeOf(compositionState);
    if (!runtime || !portIdentifier)
        return;
    std::unique_lock<std::shared_mutex> lock(runtime->registryMutex);
    Composition *composition = runtime->find(identifierOf(compositionState));
    if (!composition || composition->nodes.empty())
    {
        ZelLogHere("Error: Port \"%s\" was registered before any node of \"%s\".", portIdentifier,
                   identifierOf(compositionState));
        return;
    }
    NodeMetadata &node = composition->nodes.back();
    PortMetadata port;
    port.identifier = portIdentifier;
    port.name = portName ? portName : "";
    port.typeIndex = typeIndex;
    port.initialValue = initialValueAsJson ? initialValueAsJson : "";
    // nodeIndex is the latest node's index and portIndex the port's position among that node's
    // ports; portContextLocked resolves this pair.
    port.nodeIndex = composition->nodes.size() - 1;
    port.portIndex = node.ports.size();
    size_t index = composition->ports.size();
    if (!composition->portByIdentifier.emplace(port.identifier, index).second)
        ZelLogHere("Error: \"%s\" has two ports named \"%s\".", composition->identifier.c_str(), portIdentifier);
    composition->ports.push_back(std::move(port));
    node.ports.push_back(index);
}

void zelCompositionSetupFailed(void *compositionState)
{
    // Without a state (it could not be made), the process's runtime state is the one.
    Runtime *runtime = runtimeOf(compositionState);
    if (!runtime && zelRuntimeState)
        runtime = &static_cast<ZelRuntimeState *>(zelRuntimeState)->runtime();
    if (runtime)
        runtime->setupFailed.store(true);
}

// Contexts.

void zelInitContextForTopLevelComposition(void *compositionState, bool hasInstanceData,
                                          uint64_t publishedOutputPortCount)
{
    // Works in three phases. It collects the hierarchy and its context makers under the exclusive
    // registry lock, builds contexts with no lock held, then installs them and links each
    // subcomposition to its instance node's context. Initial port values are set last.
    Runtime *runtime = runtimeOf(compositionState);
    if (!runtime)
        return;
    const std::string top = identifierOf(compositionState);

    // The hierarchy, parents before children, with each node's context function.
    std::vector<std::shared_ptr<Composition>> hierarchy;
    std::vector<std::vector<ZelCreateContextForNodeFunction>> makers;
    {
        std::unique_lock<std::shared_mutex> lock(runtime->registryMutex);
        // Registered even without nodes, so the top always has a composition to receive its own
        // context.
        runtime->findOrAdd(top.c_str());
        for (auto &[identifier, composition] : runtime->compositions)
            if (isInHierarchy(identifier, top))
            {
                // A second init of any composition in the hierarchy is refused before anything is
                // built.
                if (!composition->contexts.empty() || composition->ownContext)
                {
                    ZelLogHere("Error: The contexts of \"%s\" exist already.", identifier.c_str());
                    return;
                }
                hierarchy.push_back(composition);
            }
        // A parent's identifier is a prefix of its children's and so compares less: "Top" <
        // "Top/a" < "Top/a/b".
        std::sort(hierarchy.begin(), hierarchy.end(),
                  [](const auto &a, const auto &b) { return a->identifier < b->identifier; });
        for (auto &composition : hierarchy)
        {
            makers.emplace_back();
            for (NodeMetadata &node : composition->nodes)
                makers.back().push_back(node.createContextForNode);
        }
    }

    // The composition makes its contexts; nothing of the runtime is locked meanwhile.
    std::vector<std::vector<ZelNodeContext *>> built(hierarchy.size());
    for (size_t c = 0; c < hierarchy.size(); ++c)
        for (size_t i = 0; i < makers[c].size(); ++i)
        {
            // Each maker gets the node's index; a missing maker or a null result leaves a null
            // context, which is logged.
            ZelNodeContext *context = makers[c][i] ? makers[c][i](i) : nullptr;
            if (!context)
                ZelLogHere("Error: Node %zu of \"%s\" has no context.", i, hierarchy[c]->identifier.c_str());
            built[c].push_back(context);
        }
    // isComposition is true, so this context gets its own executing group.
    ZelNodeContext *ownContext = zelCreateNodeContext(hasInstanceData, true, publishedOutputPortCount);

    {
        std::unique_lock<std::shared_mutex> lock(runtime->registryMutex);
        for (size_t c = 0; c < hierarchy.size(); ++c)
            hierarchy[c]->contexts = std::move(built[c]);
        for (auto &composition : hierarchy)
        {
            if (composition->identifier == top)
            {
                composition->ownContext = ownContext;
                composition->compositionContext = ownContext;
                continue;
            }
            // For "Top/a" the parent is "Top" and the instance node is "a". All contexts were
            // installed in the loop above, so the parent's are already in place.
            size_t slash = composition->identifier.rfind('/');
            Composition *parent = runtime->find(composition->identifier.substr(0, slash).c_str());
            if (!parent)
                continue;
            auto node = parent->nodeByIdentifier.find(std::string_view(composition->identifier).substr(slash + 1));
            if (node != parent->nodeByIdentifier.end() && node->second < parent->contexts.size())
                composition->compositionContext = parent->contexts[node->second];
        }
    }

    // First values: each node's own set-port-value function stores its ports' initial values.
    for (auto &composition : hierarchy)
    {
        struct Pending
        {
            ZelSetPortValueFunction setPortValue;
            std::string portIdentifier;
            std::string value;
            ZelPortContext *port;
        };
        std::vector<Pending> pending;
        {
            // Setters are collected under the shared lock and called after it is let go, each with
            // a temporary state naming its own composition.
            std::shared_lock<std::shared_mutex> lock(runtime->registryMutex);
            for (PortMetadata &port : composition->ports)
            {
                ZelPortContext *portContext = portContextLocked(*composition, port);
                ZelSetPortValueFunction setter = composition->nodes[port.nodeIndex].setPortValue;
                if (portContext && portContext->data && setter)
                    pending.push_back({setter, port.identifier, port.initialValue, portContext});
            }
        }
        void *state = zelCreateCompositionState(zelGetCompositionStateRuntimeState(compositionState),
                                                composition->identifier.c_str());
        for (Pending &item : pending)
        {
            item.setPortValue(state, item.portIdentifier.c_str(), item.value.c_str(), 0, 0, 0, 0, 1);
            // Marks that the port holds a value, which destroyNodeContext must pass to
            // releasePortData.
            item.port->valueStored = true;
        }
        zelFreeCompositionState(state);
    }
}

// Removes the hierarchy from the registry first, so lookups by identifier fail from then on while
// holders of shared pointers finish with the objects. dropComposition then runs on each
// composition, children first: "Top/a/b", then "Top/a", then "Top".
void zelFiniContextForTopLevelComposition(void *compositionState)
{
    Runtime *runtime = runtimeOf(compositionState);
    if (!runtime)
        return;
    const std::string top = identifierOf(compositionState);
    std::vector<std::shared_ptr<Composition>> hierarchy;
    {
        std::unique_lock<std::shared_mutex> lock(runtime->registryMutex);
        for (auto entry = runtime->compositions.begin(); entry != runtime->compositions.end();)
        {
            if (isInHierarchy(entry->first, top))
            {
                hierarchy.push_back(entry->second);
                entry = runtime->compositions.erase(entry);
            }
            else
                ++entry;
        }
    }
    // Children first: an instance's inner values go before the instance node's own.
    std::sort(hierarchy.begin(), hierarchy.end(),
              [](const auto &a, const auto &b) { return a->identifier > b->identifier; });
    for (auto &composition : hierarchy)
        dropComposition(*runtime, *composition);
}

// make_unique<bool[]> value-initializes, so all output events start false.
ZelNodeContext *zelCreateNodeContext(bool hasInstanceData, bool isComposition, uint64_t outputEventCount)
{
    auto *context = new ZelNodeContext;
    context->hasInstanceData = hasInstanceData;
    context->isComposition = isComposition;
    if (isComposition)
        context->executingGroup = zel_dispatch_group_create();
    context->outputEventCount = outputEventCount;
    if (outputEventCount)
        context->outputEvents = std::make_unique<bool[]>(outputEventCount);
    return context;
}

// Only trigger ports get a serial queue, named as given or left empty.
ZelPortContext *zelCreatePortContext(void *data, bool isTrigger, const char *triggerQueueName)
{
    auto *port = new ZelPortContext;
    port->data = data;
    port->isTrigger = isTrigger;
    if (isTrigger)
        port->triggerQueue = zel_dispatch_queue_create(triggerQueueName ? triggerQueueName : "", ZEL_DISPATCH_QUEUE_SERIAL);
    return port;
}

// Takes ownership of the malloc'd array and frees a different previous one; a null array sets the
// count to 0.
void zelSetNodeContextPortContexts(ZelNodeContext *nodeContext, ZelPortContext **portContexts, uint64_t count)
{
    if (!nodeContext)
        return;
    if (nodeContext->portContexts && nodeContext->portContexts != portContexts)
        free(nodeContext->portContexts);
    nodeContext->portContexts = portContexts;
    nodeContext->portCount = portContexts ? count : 0;
}

ZelNodeContext *zelGetNodeContext(void *compositionState, uint64_t nodeIndex)
{
    Runtime *runtime = runtimeOf(compositionState);
    if (!runtime)
        return nullptr;
    std::shared_lock<std::shared_mutex> lock(runtime->registryMutex);
    Composition *composition = runtime->find(identifierOf(compositionState));
    if (!composition || nodeIndex >= composition->contexts.size())
        return nullptr;
    return composition->contexts[nodeIndex];
}

ZelNodeContext *zelGetCompositionContext(void *compositionState)
{
    Runtime *runtime = runtimeOf(compositionState);
    if (!runtime)
        return nullptr;
    std::shared_lock<std::shared_mutex> lock(runtime->registryMutex);
    Composition *composition = runtime->find(identifierOf(compositionState));
    return composition ? composition->compositionContext : nullptr;
}

// Null for a null context or an index past portCount.
ZelPortContext *zelGetNodeContextPortContext(ZelNodeContext *nodeContext, uint64_t portIndex)
{
    if (!nodeContext || portIndex >= nodeContext->portCount)
        return nullptr;
    return nodeContext->portContexts[portIndex];
}

void *zelGetPortContextData(ZelPortContext *portContext)
{
    return portContext ? portContext->data : nullptr;
}

bool zelGetPortContextEvent(ZelPortContext *portContext)
{
    return portContext && portContext->event;
}

void zelSetPortContextEvent(ZelPortContext *portContext, bool event)
{
    if (portContext)
        portContext->event = event;
}

void zelResetNodeContextEvents(ZelNodeContext *nodeContext)
{
    if (!nodeContext)
        return;
    for (uint64_t i = 0; i < nodeContext->portCount; ++i)
        if (nodeContext->portContexts[i])
            nodeContext->portContexts[i]->event = false;
}

// The acquire load pairs with the release store below, so a function published on one thread is
// seen complete on another.
const void *zelGetPortContextTriggerFunction(ZelPortContext *portContext)
{
    return portContext ? portContext->triggerFunction.load(std::memory_order_acquire) : nullptr;
}

void zelSetPortContextTriggerFunction(ZelPortContext *portContext, const void *triggerFunction)
{
    if (portContext)
        portContext->triggerFunction.store(triggerFunction, std::memory_order_release);
}

zel_dispatch_queue_t zelGetPortContextTriggerQueue(ZelPortContext *portContext)
{
    return portContext ? portContext->triggerQueue : nullptr;
}

void *zelGetNodeContextInstanceData(ZelNodeContext *nodeContext)
{
    return nodeContext ? nodeContext->instanceDataBox : nullptr;
}

// Same ownership as the port array: a different previous box is freed.
void zelSetNodeContextInstanceData(ZelNodeContext *nodeContext, void *instanceDataBox)
{
    if (!nodeContext)
        return;
    if (nodeContext->instanceDataBox && nodeContext->instanceDataBox != instanceDataBox)
        free(nodeContext->instanceDataBox);
    nodeContext->instanceDataBox = instanceDataBox;
}

zel_dispatch_group_t zelGetNodeContextExecutingGroup(ZelNodeContext *nodeContext)
{
    return nodeContext ? nodeContext->executingGroup : nullptr;
}

// Indices past outputEventCount are ignored, and read back as false.
void zelSetNodeContextOutputEvent(ZelNodeContext *nodeContext, uint64_t index, bool event)
{
    if (nodeContext && index < nodeContext->outputEventCount)
        nodeContext->outputEvents[index] = event;
}

bool zelGetNodeContextOutputEvent(ZelNodeContext *nodeContext, uint64_t index)
{
    return nodeContext && index < nodeContext->outputEventCount && nodeContext->outputEvents[index];
}

// Ports by identifier.

void *zelGetDataForPort(void *compositionState, const char *portIdentifier)
{
    Runtime *runtime = runtimeOf(compositionState);
    if (!runtime)
        return nullptr;
    std::shared_lock<std::shared_mutex> lock(runtime->registryMutex);
    Composition *composition = runtime->find(identifierOf(compositionState));
    const PortMetadata *port = portLocked(composition, portIdentifier);
    return port ? zelGetPortContextData(portContextLocked(*composition, *port)) : nullptr;
}

uint64_t zelGetTypeIndexForPort(void *compositionState, const char *portIdentifier)
{
    Runtime *runtime = runtimeOf(compositionState);
    if (!runtime)
        return UINT64_MAX;
    std::shared_lock<std::shared_mutex> lock(runtime->registryMutex);
    const PortMetadata *port = portLocked(runtime->find(identifierOf(compositionState)), portIdentifier);
    return port ? port->typeIndex : UINT64_MAX;
}

uint64_t zelGetNodeIndexForPort(void *compositionState, const char *portIdentifier)
{
    Runtime *runtime = runtimeOf(compositionState);
    if (!runtime)
        return UINT64_MAX;
    std::shared_lock<std::shared_mutex> lock(runtime->registryMutex);
    const PortMetadata *port = portLocked(runtime->find(identifierOf(compositionState)), portIdentifier);
    return port ? port->nodeIndex : UINT64_MAX;
}

// A node's stage only moves from none to added to removed, and each step answers 1 once. The first
// add question for a node answers 1 and a repeat answers 0; the first remove question after that
// answers 1, then 0. *json is always cleared.
static int advanceInstanceStage(void *compositionState, const char *nodeIdentifier, json_object **json,
                                InstanceStage from, InstanceStage to)
{
    if (json)
        *json = nullptr;
    Runtime *runtime = runtimeOf(compositionState);
    if (!runtime || !nodeIdentifier)
        return 0;
    // Exclusive lock, because the stage is written.
    std::unique_lock<std::shared_mutex> lock(runtime->registryMutex);
    Composition *composition = runtime->find(identifierOf(compositionState));
    if (!composition)
        return 0;
    auto node = composition->nodeByIdentifier.find(std::string_view(nodeIdentifier));
    const bool answer =
        node != composition->nodeByIdentifier.end() && composition->instanceStages[node->second] == from;
    if (answer)
        composition->instanceStages[node->second] = to;
    // The observer learns which question was asked (to == added) and what the answer was.
    if (ZelRuntimeObserver *observer = runtime->observer.load(std::memory_order_acquire))
        observer->instanceAsked(composition->identifier.c_str(), nodeIdentifier, to == InstanceStage::added, answer);
    return answer ? 1 : 0;
}

int zelIsNodeBeingAddedOrReplaced(void *compositionState, const char *nodeIdentifier, json_object **json)
{
    return advanceInstanceStage(compositionState, nodeIdentifier, json, InstanceStage::none, InstanceStage::added);
}

int zelIsNodeBeingRemovedOrReplaced(void *compositionState, const char *nodeIdentifier, json_object **json)
{
    return advanceInstanceStage(compositionState, nodeIdentifier, json, InstanceStage::added, InstanceStage::removed);
}

// Events and threads.

uint64_t zelGetNextEventId(void *)
{
    // Shared by every composition and state; the argument is not used.
    return nextEventId.fetch_add(1);
}

// The most recently started event that is still executing, or 0 when none is.
uint64_t zelGetOneExecutingEvent(ZelNodeContext *compositionContext)
{
    if (!compositionContext)
        return 0;
    std::lock_guard<std::mutex> lock(compositionContext->eventsMutex);
    return compositionContext->executingEvents.empty() ? 0 : compositionContext->executingEvents.back();
}

void zelStartedExecutingEvent(ZelNodeContext *compositionContext, uint64_t eventId)
{
    if (!compositionContext)
        return;
    std::lock_guard<std::mutex> lock(compositionContext->eventsMutex);
    compositionContext->executingEvents.push_back(eventId);
}

// Removes one occurrence; false when the event was not recorded as started.
bool zelFinishedExecutingEvent(ZelNodeContext *compositionContext, uint64_t eventId)
{
    if (!compositionContext)
        return false;
    std::lock_guard<std::mutex> lock(compositionContext->eventsMutex);
    auto &events = compositionContext->executingEvents;
    auto found = std::find(events.begin(), events.end(), eventId);
    if (found == events.end())
        return false;
    events.erase(found);
    return true;
}

void zelSpunOffExecutingEvent(ZelNodeContext *compositionContext, uint64_t eventId)
{
    if (!compositionContext)
        return;
    std::lock_guard<std::mutex> lock(compositionContext->eventsMutex);
    compositionContext->spunOffEvents.push_back(eventId);
}

bool zelIsPaused(void *compositionState)
{
    Runtime *runtime = runtimeOf(compositionState);
    return runtime && runtime->paused.load();
}

bool zelIsStopping(void *compositionState)
{
    // Events that come to their turn soon after the stop still run (a save pressed just before
    // the quit is written); those still waiting after that are dropped.
    constexpr int64_t grace = 500'000'000;  // nanoseconds
    Runtime *runtime = runtimeOf(compositionState);
    if (!runtime || !runtime->stopPosted.load())
        return false;
    const int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // Example: for a stop posted at 0 s, a check at 0.3 s answers false and one at 0.6 s answers
    // true; both times come from steady_clock.
    return now - runtime->stopPostedAt.load() >= grace;
}

void zelSendEventFinished(void *compositionState, uint64_t eventId)
{
    Runtime *runtime = runtimeOf(compositionState);
    if (!runtime)
        return;
    // Telemetry goes out now, and the record, if any, is marked so that concludeEvent does not
    // send it again.
    runtime->telemetry().eventFinished(identifierOf(compositionState), eventId);
    if (auto composition = compositionOf(runtime, compositionState))
    {
        std::lock_guard<std::mutex> lock(composition->mutex);
        auto record = composition->events.find(eventId);
        if (record != composition->events.end())
            record->second.finishedSent = true;
    }
}

zel_dispatch_group_t zelGetTriggerWorkersScheduled(void *compositionState)
{
    Runtime *runtime = runtimeOf(compositionState);
    return runtime ? runtime->triggerWorkersScheduled : nullptr;
}

// Takes ownership of both boxes, which zelFreeTriggerWorkerContext frees with free.
ZelTriggerWorkerContext *zelCreateTriggerWorkerContext(void *compositionState, void *dataBox, uint64_t *eventIdBox)
{
    auto *context = static_cast<ZelTriggerWorkerContext *>(malloc(sizeof(ZelTriggerWorkerContext)));
    if (!context)
        return nullptr;
    context->compositionState = compositionState;
    context->dataBox = dataBox;
    context->eventIdBox = eventIdBox;
    return context;
}

void zelFreeTriggerWorkerContext(ZelTriggerWorkerContext *context)
{
    if (!context)
        return;
    free(context->dataBox);
    free(context->eventIdBox);
    free(context);
}

// Stores the pointers given, not copies of the strings.
ZelPublishedInputWorkerContext *zelCreatePublishedInputWorkerContext(void *compositionState,
                                                                     const char *portIdentifier,
                                                                     const char *valueAsJson, int32_t flag)
{
    auto *context = static_cast<ZelPublishedInputWorkerContext *>(malloc(sizeof(ZelPublishedInputWorkerContext)));
    if (!context)
        return nullptr;
    context->compositionState = compositionState;
    context->portIdentifier = portIdentifier;
    context->valueAsJson = valueAsJson;
    context->flag = flag;
    return context;
}

// Runs an event's trigger worker only while its composition is registered and has contexts;
// otherwise the event is dropped. Before dispatch, scheduling gives the event a claim ticket, a
// record carrying that ticket, possibly a place in line, and descendant claims in its ancestors.
void zelScheduleTriggerWorker(void *compositionState, zel_dispatch_queue_t queue, void *context,
                              zel_dispatch_function_t worker, int64_t minThreadsNeeded, int64_t, uint64_t eventId,
                              uint64_t)
{
    Runtime *runtime = runtimeOf(compositionState);
    std::shared_ptr<Composition> composition = compositionOf(runtime, compositionState);
    bool runnable = composition && queue && worker;
    if (runnable)
    {
        std::shared_lock<std::shared_mutex> lock(runtime->registryMutex);
        runnable = !composition->contexts.empty();
    }
    if (!runnable)
    {
        // A trigger fired after its composition ended: drop the event. The callback entered
        // the group and handed over the state's reference and the context.
        if (ZelIsDebugEnabled())
            ZelLogHere("Event %llu of \"%s\" dropped: the composition isn't running.", (unsigned long long)eventId,
                       identifierOf(compositionState));
        // Balances the group entry the callback made, so a wait on triggerWorkersScheduled does
        // not hang on a dropped event.
        if (runtime)
            zel_dispatch_group_leave(runtime->triggerWorkersScheduled);
        auto *triggerContext = static_cast<ZelTriggerWorkerContext *>(context);
        void *state = triggerContext ? triggerContext->compositionState : compositionState;
        zelFreeTriggerWorkerContext(triggerContext);
        ZelRelease(state);
        return;
    }
    // A worker of an event the parent granted claims nothing of its own. A trigger fired by a
    // worker comes in where that worker's event came in, so what a key causes through an
    // instance keeps its place before the keys typed after it.
    const bool claims = minThreadsNeeded != -1;
    // An event of a subcomposition keeps its place in the compositions above too, where it may
    // lead to events of their own (ZelCompositionRuntime.h).
    std::vector<std::pair<std::shared_ptr<Composition>, std::shared_ptr<const std::vector<uint64_t>>>> ancestors;
    // Ancestors are looked up under the registry lock, which is let go before triggerOrderMutex
    // and the composition mutex are taken.
    if (claims)
    {
        std::shared_lock<std::shared_mutex> registry(runtime->registryMutex);
        ancestors = ancestorsLocked(*runtime, *composition);
    }
    // Held through ticket assignment, insertion of the place and descendant claims, and dispatch,
    // so tickets reach each queue and each line in the order they were made.
    std::lock_guard<std::mutex> order(runtime->triggerOrderMutex);
    // Never before a worker already on the same serial queue: that one would wait for this
    // one's claim, which waits for it to end.
    uint64_t &lastOnQueue = runtime->lastTicketOnQueue[queue];
    // Inside a worker, the new event reuses that worker's ticket; otherwise it takes a fresh one,
    // and max keeps the queue's tickets from going back. Example: a worker with ticket 3 firing
    // onto a queue last given 7 gives the event 7.
    lastOnQueue = std::max(lastOnQueue, workerTicket ? workerTicket : ++runtime->nextTriggerTicket);
    // The sequence number breaks ties between events that share the first part, so every
    // ClaimTicket is distinct and ordered by scheduling.
    const ClaimTicket ticket{lastOnQueue, ++runtime->nextTriggerSequence};
    {
        std::lock_guard<std::mutex> lock(composition->mutex);
        EventRecord &record = recordLocked(*runtime, *composition, eventId);
        // The event's chain workers inherit this ticket from the record.
        record.ticket = ticket.first;
        // Its place in line: until its first claim, for what its trigger claims; a granted event,
        // whose parent claimed for it, for what its chains will claim.
        const std::vector<uint64_t> *whole = claimOfQueueLocked(*composition, queue);
        // Id 0 never gets a place. A granted event gets one only when its queue's claim is known
        // and nonempty, and a second schedule of the same id keeps the first place.
        if (eventId != 0 && (claims || (whole && !whole->empty())) &&
            composition->placeOfEvent.emplace(eventId, ticket).second)
            composition->places.emplace(ticket, claims ? PlaceInLine{eventId, queue, false, {}}
                                                       : PlaceInLine{eventId, queue, true, *whole});
        if (!ancestors.empty())
            composition->eventsInAncestors.insert(eventId);
    }
    for (auto &[ancestor, nodes] : ancestors)
    {
        std::lock_guard<std::mutex> lock(ancestor->mutex);
        // Keyed by the same ticket, so the ancestor's lockNodes weighs it against its own places
        // in scheduling order.
        ancestor->descendantClaims.emplace(ticket, DescendantClaim{composition->uniqueIdentifier, eventId, nodes});
    }
    runtime->dispatchWorker(queue, context, worker, ticket.first);
}

// Takes ownership of the upstream array, freed here, and of the context's hold, which is released
// if the composition is gone. A chain runs once all its upstream chains have returned; until then
// it waits in the event's record, and zelReturnThreadsForChainWorker dispatches it.
void zelScheduleChainWorker(void *compositionState, zel_dispatch_queue_t queue, void *context,
                            zel_dispatch_function_t worker, int64_t, int64_t, uint64_t eventId, uint64_t chainIndex,
                            uint64_t *upstreamChainIndices, uint64_t upstreamChainCount)
{
    std::vector<uint64_t> upstream;
    if (upstreamChainIndices)
        upstream.assign(upstreamChainIndices, upstreamChainIndices + upstreamChainCount);
    free(upstreamChainIndices);

    Runtime *runtime = runtimeOf(compositionState);
    std::shared_ptr<Composition> composition = compositionOf(runtime, compositionState);
    if (!composition || !worker)
    {
        ZelLogHere("Error: Chain %llu of event %llu can't run: \"%s\" isn't running.", (unsigned long long)chainIndex,
                   (unsigned long long)eventId, identifierOf(compositionState));
        ZelRelease(context);
        return;
    }
    if (!queue)
        queue = zel_dispatch_get_global_queue(0, 0);
    bool ready;
    uint64_t ticket;
    {
        std::lock_guard<std::mutex> lock(composition->mutex);
        EventRecord &record = recordLocked(*runtime, *composition, eventId);
        // An event without a trigger ticket here takes the ticket of the worker scheduling the
        // chain (0 outside a worker).
        ticket = record.ticket ? record.ticket : workerTicket;
        // Counted before the readiness check, so the event cannot conclude while this chain waits.
        ++record.outstanding;
        ready = std::all_of(upstream.begin(), upstream.end(),
                            [&](uint64_t chain) { return record.returned.count(chain) != 0; });
        if (!ready)
            record.waiting.push_back({queue, context, worker, chainIndex, std::move(upstream)});
    }
    if (ready)
        runtime->dispatchWorker(queue, context, worker, ticket);
}

void zelGrantThreadsToChain(void *compositionState, int64_t, int64_t, uint64_t eventId, uint64_t)
{
    // Threads are not rationed (the pool grows as chains block); a grant counts the chain as
    // running until it returns its threads.
    Runtime *runtime = runtimeOf(compositionState);
    std::shared_ptr<Composition> composition = compositionOf(runtime, compositionState);
    if (!composition)
        return;
    std::lock_guard<std::mutex> lock(composition->mutex);
    // Each grant adds one outstanding chain, which a zelReturnThreadsForChainWorker call takes
    // back.
    ++recordLocked(*runtime, *composition, eventId).outstanding;
}

void zelGrantThreadsToSubcomposition(void *, uint64_t, uint64_t, const char *)
{
    // The instance's chains count themselves in the instance's own event record.
}

// Marks the chain returned, dispatches each waiting chain whose upstream chains have now all
// returned, and concludes the event once nothing is outstanding. Example: chain 2 waits on {0,1};
// the return of 0 leaves it waiting, and the return of 1 dispatches it.
void zelReturnThreadsForChainWorker(void *compositionState, uint64_t eventId, uint64_t chainIndex)
{
    Runtime *runtime = runtimeOf(compositionState);
    std::shared_ptr<Composition> composition = compositionOf(runtime, compositionState);
    if (!composition)
        return;
    std::vector<WaitingChain> ready;
    bool concluded = false, finishedSent = false;
    uint64_t ticket = 0;
    {
        std::lock_guard<std::mutex> lock(composition->mutex);
        auto found = composition->events.find(eventId);
        if (found == composition->events.end())
        {
            ZelLogHere("Error: Chain %llu returned for event %llu, which \"%s\" doesn't know.",
                       (unsigned long long)chainIndex, (unsigned long long)eventId, composition->identifier.c_str());
            return;
        }
        EventRecord &record = found->second;
        ticket = record.ticket;
        record.returned.insert(chainIndex);
        // Floored at 0, so a return without a matching schedule or grant cannot wrap the count.
        if (record.outstanding > 0)
            --record.outstanding;
        for (auto chain = record.waiting.begin(); chain != record.waiting.end();)
        {
            bool upstreamReturned = std::all_of(chain->upstream.begin(), chain->upstream.end(),
                                                [&](uint64_t c) { return record.returned.count(c) != 0; });
            if (upstreamReturned)
            {
                ready.push_back(std::move(*chain));
                chain = record.waiting.erase(chain);
            }
            else
                ++chain;
        }
        if (record.outstanding == 0)
        {
            concluded = true;
            finishedSent = record.finishedSent;
            composition->events.erase(found);
        }
    }
    // Dispatched after the mutex is let go, with the event's trigger ticket.
    for (WaitingChain &chain : ready)
        runtime->dispatchWorker(chain.queue, chain.context, chain.worker, ticket);
    if (concluded)
        concludeEvent(*runtime, *composition, eventId, finishedSent);
}

// Concludes the event when the trigger worker returns and no chain is outstanding; otherwise the
// last chain's return concludes it.
void zelReturnThreadsForTriggerWorker(void *compositionState, uint64_t eventId)
{
    Runtime *runtime = runtimeOf(compositionState);
    std::shared_ptr<Composition> composition = compositionOf(runtime, compositionState);
    if (!composition)
        return;
    bool finishedSent;
    {
        std::unique_lock<std::mutex> lock(composition->mutex);
        // An event dropped before its claim, or ended, lets the workers scheduled after it claim.
        if (forgetPlaceLocked(*composition, eventId))
        {
            // Notified with the mutex let go. The record is looked up after relocking, because
            // another thread may have changed it in the meantime.
            lock.unlock();
            composition->lockReleased.notify_all();
            lock.lock();
        }
        auto found = composition->events.find(eventId);
        if (found == composition->events.end() || found->second.outstanding > 0)
            return;
        finishedSent = found->second.finishedSent;
        composition->events.erase(found);
    }
    concludeEvent(*runtime, *composition, eventId, finishedSent);
}

// Node locks.

void zelLockNode(void *compositionState, uint64_t nodeIndex, uint64_t eventId)
{
    Runtime *runtime = runtimeOf(compositionState);
    if (std::shared_ptr<Composition> composition = compositionOf(runtime, compositionState))
        lockNodes(*runtime, *composition, &nodeIndex, 1, eventId);
}

// nodeIndices are taken in the caller's order, which lockNodes expects to be ascending.
void zelLockNodes(void *compositionState, const uint64_t *nodeIndices, uint64_t nodeCount, uint64_t eventId)
{
    Runtime *runtime = runtimeOf(compositionState);
    if (std::shared_ptr<Composition> composition = compositionOf(runtime, compositionState))
        lockNodes(*runtime, *composition, nodeIndices, nodeCount, eventId);
}

// Declared claims must be ascending, as sharesNode and set_union require. declared is set so that
// lockNodes never replaces this claim with a learned one.
void zelSetTriggerQueueClaim(void *compositionState, zel_dispatch_queue_t queue, const uint64_t *nodeIndices,
                             uint64_t nodeCount)
{
    Runtime *runtime = runtimeOf(compositionState);
    std::shared_ptr<Composition> composition = compositionOf(runtime, compositionState);
    if (!composition || !queue)
        return;
    auto nodes = std::make_shared<const std::vector<uint64_t>>(nodeIndices, nodeIndices + nodeCount);
    std::lock_guard<std::mutex> lock(composition->mutex);
    composition->claimOfQueue[queue] = QueueClaim{std::move(nodes), true};
}

void zelSetSubcompositionClaimInParent(void *compositionState, const uint64_t *nodeIndices, uint64_t nodeCount)
{
    Runtime *runtime = runtimeOf(compositionState);
    std::shared_ptr<Composition> composition = compositionOf(runtime, compositionState);
    if (!composition)
        return;
    auto nodes = std::make_shared<const std::vector<uint64_t>>(nodeIndices, nodeIndices + nodeCount);
    std::lock_guard<std::mutex> lock(composition->mutex);
    // An empty claim is stored as null, which stops ancestorsLocked at this level.
    composition->claimInParent = nodeCount ? std::move(nodes) : nullptr;
}

void zelUnlockNode(void *compositionState, uint64_t nodeIndex)
{
    Runtime *runtime = runtimeOf(compositionState);
    if (std::shared_ptr<Composition> composition = compositionOf(runtime, compositionState))
        unlockNode(*runtime, *composition, nodeIndex);
}

void zelUnlockNodes(void *compositionState, const uint64_t *nodeIndices, uint64_t nodeCount)
{
    Runtime *runtime = runtimeOf(compositionState);
    std::shared_ptr<Composition> composition = compositionOf(runtime, compositionState);
    if (!composition || !nodeIndices)
        return;
    // Each node is unlocked, and waiters notified, separately.
    for (uint64_t i = 0; i < nodeCount; ++i)
        unlockNode(*runtime, *composition, nodeIndices[i]);
}

// Telemetry.

void zelSendNodeExecutionStarted(void *compositionState, const char *nodeIdentifier)
{
    if (Runtime *runtime = runtimeOf(compositionState))
        runtime->telemetry().nodeExecutionStarted(identifierOf(compositionState), nodeIdentifier);
}

void zelSendNodeExecutionFinished(void *compositionState, const char *nodeIdentifier)
{
    if (Runtime *runtime = runtimeOf(compositionState))
        runtime->telemetry().nodeExecutionFinished(identifierOf(compositionState), nodeIdentifier);
}

bool zelShouldSendPortDataTelemetry(void *compositionState, const char *portIdentifier)
{
    Runtime *runtime = runtimeOf(compositionState);
    return runtime && runtime->telemetry().shouldSendPortData(identifierOf(compositionState), portIdentifier);
}

void zelSendOutputPortsUpdated(void *compositionState, const char *portIdentifier, bool sentEvent, bool sentData,
                               const char *summary)
{
    if (Runtime *runtime = runtimeOf(compositionState))
        runtime->telemetry().outputPortUpdated(identifierOf(compositionState), portIdentifier, sentEvent, sentData,
                                               summary);
}

void zelSendInputPortsUpdated(void *compositionState, const char *portIdentifier, bool receivedEvent,
                              bool receivedData, const char *summary)
{
    if (Runtime *runtime = runtimeOf(compositionState))
        runtime->telemetry().inputPortUpdated(identifierOf(compositionState), portIdentifier, receivedEvent,
                                              receivedData, summary);
}
}
