// The node claims of every event of the whole hierarchy, as the graphs give them: an event
// claims only nodes above every node it may still hold (or nodes it holds already), so that
// claims taken one node at a time never wait on one another in a circle; its place in line
// covers all it claims, and only first claims, which hold nothing, wait for places. Then a
// stress of the top composition's events and a key shift/no-shift instance's, scheduled as
// trigger workers that claim and let go as the graphs' workers do, interleaved with the stop's
// claim of every node, under a watchdog that fails on any claim stuck for 5 s; events of one
// thread claim the nodes they share in the order they were scheduled.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "composition/engine/ZelCompositionGraph.h"
#include "framework/runtime/ZelCompositionRuntime.h"
#include "framework/runtime/ZelRuntimeState.h"
#include "platform/dispatch/ZelDispatch.h"

using namespace ZelCompositionEngineDetail;
using namespace std::chrono_literals;

namespace {

const Module &top()
{
    const ZelCompositionModule *module = ZelCompositionEngine::module("QuillanezAdiREx86_64");
    if (!module)
        throw std::runtime_error("no top module");
    return *module;
}

/// Chains that have finished before chain c starts: its upstream chains and the chain that
/// schedules it, and theirs.
std::vector<std::set<uint32_t>> ancestorsOfChains(const Trigger &trigger)
{
    const size_t count = trigger.chains.size();
    std::vector<std::set<uint32_t>> direct(count);
    for (uint32_t c = 0; c < count; ++c)
    {
        for (uint64_t up : trigger.chains[c].upstream)
            direct[c].insert(uint32_t(up));
        for (uint32_t next : trigger.chains[c].schedules)
            direct[next].insert(c);
    }
    std::vector<std::set<uint32_t>> all(count);
    for (uint32_t c = 0; c < count; ++c)
    {
        std::vector<uint32_t> pending(direct[c].begin(), direct[c].end());
        while (!pending.empty())
        {
            uint32_t a = pending.back();
            pending.pop_back();
            if (all[c].insert(a).second)
                pending.insert(pending.end(), direct[a].begin(), direct[a].end());
        }
    }
    return all;
}

/// What an event of the trigger claims that it does not hold yet, where some node it may still
/// hold lies above it: one line per such claim (nothing when the event is sound).
std::vector<std::string> claimsBelowHeldNodes(const Module &module, const Trigger &trigger)
{
    std::vector<std::string> faults;
    // The published-inputs trigger's event holds nodes 0 and 1 from the parent's claim.
    std::set<uint64_t> upFront(trigger.lockSet.begin(), trigger.lockSet.end());
    if (trigger.kind == TriggerKind::publishedInputs)
        upFront.insert({0, 1});
    std::set<uint64_t> heldAfterTrigger = upFront;
    if (!trigger.nodeStaysLocked)
        heldAfterTrigger.erase(trigger.node);
    const std::vector<std::set<uint32_t>> ancestors = ancestorsOfChains(trigger);
    for (uint32_t c = 0; c < trigger.chains.size(); ++c)
    {
        const Chain &chain = trigger.chains[c];
        std::set<uint64_t> taken = upFront, mayHold = heldAfterTrigger, letGo;
        for (uint32_t d = 0; d < trigger.chains.size(); ++d)
        {
            const bool before = ancestors[c].count(d) != 0, after = ancestors[d].count(c) != 0;
            if (d == c || after)
                continue;
            for (const auto &locks : trigger.chains[d].locks)
            {
                mayHold.insert(locks.begin(), locks.end());
                if (before)
                    taken.insert(locks.begin(), locks.end());
            }
            if (before)
                letGo.insert(trigger.chains[d].nodes.begin(), trigger.chains[d].nodes.end());
        }
        for (size_t i = 0; i < chain.nodes.size(); ++i)
        {
            std::set<uint64_t> holding;
            for (uint64_t n : mayHold)
                if (!letGo.count(n))
                    holding.insert(n);
            holding.insert(chain.nodes[i]);
            const uint64_t highest = *holding.rbegin();
            for (uint64_t n : chain.locks[i])
                if (!taken.count(n) && n < highest)
                {
                    std::ostringstream line;
                    line << module.key << " " << trigger.identifier << " chain " << c << " at "
                         << module.nodes[chain.nodes[i]].identifier << " claims " << n << " while it may hold "
                         << highest;
                    faults.push_back(line.str());
                }
            taken.insert(chain.locks[i].begin(), chain.locks[i].end());
            mayHold.insert(chain.locks[i].begin(), chain.locks[i].end());
            letGo.insert(chain.nodes[i]);
        }
    }
    return faults;
}

std::vector<const Module *> hierarchy()
{
    std::vector<const Module *> modules{&top()};
    for (const Node &node : top().nodes)
        if (node.child && std::find(modules.begin(), modules.end(), node.child) == modules.end())
            modules.push_back(node.child);
    return modules;
}

}  // namespace

/// Whether the trigger's event may hold a node while it waits for another (a claim of more
/// than one node, or chains).
bool holdsWhileWaiting(const Trigger &trigger)
{
    return trigger.lockSet.size() > 1 || !trigger.chains.empty();
}

TEST(NodeClaimOrder, EveryEventClaimsOnlyAboveWhatItMayStillHoldOrHasItsCompositionToItself)
{
    // An instance's published-inputs event runs while its parent's event holds the instance
    // node, so no other such event, no update pass and no stop's claim meets it there: inside
    // an instance it may claim below what it holds when no other trigger of the instance holds
    // a node while it waits.
    std::string faults;
    size_t triggers = 0;
    for (const Module *module : hierarchy())
        for (const Trigger &trigger : module->triggers)
        {
            ++triggers;
            std::vector<std::string> found = claimsBelowHeldNodes(*module, trigger);
            if (found.empty())
                continue;
            const bool alone = trigger.kind == TriggerKind::publishedInputs &&
                               std::none_of(module->triggers.begin(), module->triggers.end(),
                                            [&](const Trigger &other) { return &other != &trigger && holdsWhileWaiting(other); });
            if (!alone)
                for (const std::string &fault : found)
                    faults += fault + "\n";
        }
    EXPECT_GT(triggers, 30u);
    EXPECT_TRUE(faults.empty()) << faults;
}

TEST(NodeClaimOrder, EveryEventsPlaceInLineCoversAllItClaimsAndOnlyEventsHoldingNothingWaitForPlaces)
{
    // An event keeps its place in line for what its trigger declares, and a later event's first
    // claim waits for that place: the declaration must hold every node its worker and its
    // chains claim, or a later event could pass it there. The wait for a place is sound only
    // where the waiting event holds nothing: the first claim of a worker, which every trigger
    // but the published-inputs one (its parent claims for it, and waits for its end) makes.
    std::string faults;
    for (const Module *module : hierarchy())
        for (const Trigger &trigger : module->triggers)
        {
            const std::set<uint64_t> declared(trigger.claimSet.begin(), trigger.claimSet.end());
            std::set<uint64_t> claimed(trigger.lockSet.begin(), trigger.lockSet.end());
            for (const Chain &chain : trigger.chains)
                for (const auto &locks : chain.locks)
                    claimed.insert(locks.begin(), locks.end());
            if (claimed != declared)
                faults += module->key + " " + trigger.identifier + ": its place in line is not what it claims\n";
            if ((trigger.kind == TriggerKind::publishedInputs) != trigger.lockSet.empty())
                faults += module->key + " " + trigger.identifier +
                          (trigger.lockSet.empty() ? ": claims nothing first, so it never waits for a place\n"
                                                   : ": a granted event would wait for a place holding its parent's nodes\n");
        }
    EXPECT_TRUE(faults.empty()) << faults;
}

namespace {

/// Claims under a watchdog: every claim in progress is noted with its start; a claim stuck
/// for 5 s ends the process with what waited (a deadlock cannot be undone to fail politely).
class Watchdog
{
public:
    explicit Watchdog(size_t slots) : started(slots), what(slots) {}

    ~Watchdog()
    {
        done = true;
        watcher.join();
    }

    void claim(size_t slot, void *state, const std::vector<uint64_t> &nodes, uint64_t id, const char *label)
    {
        if (nodes.empty())
            return;
        what[slot].store(label);
        started[slot].store(std::chrono::steady_clock::now().time_since_epoch().count());
        if (nodes.size() == 1)
            zelLockNode(state, nodes[0], id);
        else
            zelLockNodes(state, nodes.data(), nodes.size(), id);
        started[slot].store(0);
    }

private:
    void watch()
    {
        while (!done)
        {
            std::this_thread::sleep_for(50ms);
            const int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
            for (size_t s = 0; s < started.size(); ++s)
            {
                const int64_t since = started[s].load();
                if (since != 0 && now - since > std::chrono::nanoseconds(5s).count())
                {
                    fprintf(stderr, "A claim has waited for 5 s: %s (worker %zu).\n", what[s].load(), s);
                    std::abort();
                }
            }
        }
    }

    std::vector<std::atomic<int64_t>> started;
    std::vector<std::atomic<const char *>> what;
    std::atomic<bool> done{false};
    std::thread watcher{[this] { watch(); }};
};

/// What each node of each composition was claimed for, in the order of the claims.
class ClaimRecorder : public ZelRuntimeObserver
{
public:
    void nodesLocked(const char *composition, const uint64_t *nodes, uint64_t count, uint64_t eventId) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (uint64_t i = 0; i < count; ++i)
            order[{composition, nodes[i]}].push_back(eventId);
    }

    /// Where the event first claimed the node among the node's claims; -1 when it never did.
    long position(const std::string &composition, uint64_t node, uint64_t eventId)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const std::vector<uint64_t> &ids = order[{composition, node}];
        auto found = std::find(ids.begin(), ids.end(), eventId);
        return found == ids.end() ? -1 : long(found - ids.begin());
    }

private:
    std::mutex mutex;
    std::map<std::pair<std::string, uint64_t>, std::vector<uint64_t>> order;
};

ZelNodeContext *plainContext(uint64_t) { return zelCreateNodeContext(false, false, 0); }

/// The top composition and one key shift/no-shift instance under the runtime, with the trigger
/// queues and the claims that the engine declares; events scheduled as trigger workers whose
/// claims and releases are those of the graphs' events (their chains run one after the other,
/// in an order their upstream chains allow). An event of the instance fires one of the
/// instance's triggers above from its worker, as the instance's published outputs do.
class ClaimStress
{
public:
    /// An event: its worker's context.
    struct Event
    {
        ClaimStress *stress;
        void *state;
        const Trigger *trigger;
        uint64_t id;
        size_t slot;  // in the watchdog; the event it fires takes the next one
    };

    ClaimStress() : top(::top()), watchdog(slotCount)
    {
        for (uint32_t n = 0; n < top.nodes.size(); ++n)
            if (top.nodes[n].child && top.nodes[n].child->key == "key_shift_noshift" && instance == 0)
                instance = n;
        sub = top.nodes[instance].child;
        topState = zelCreateCompositionState(&runtime, "Top");
        subState = zelCreateCompositionState(&runtime, ("Top" + top.nodes[instance].childSuffix).c_str());
        for (const Node &node : top.nodes)
            zelAddNodeMetadata(topState, node.identifier.c_str(), plainContext, nullptr, nullptr, nullptr, nullptr);
        for (const Node &node : sub->nodes)
            zelAddNodeMetadata(subState, node.identifier.c_str(), plainContext, nullptr, nullptr, nullptr, nullptr);
        zelInitContextForTopLevelComposition(topState, true, 0);
        runtime.setObserver(&recorder);
        std::vector<uint64_t> reach;
        for (const Trigger &trigger : top.triggers)
            if (trigger.kind == TriggerKind::ordinary)
            {
                if (trigger.node == instance)
                {
                    fired.push_back(&trigger);
                    reach.insert(reach.end(), trigger.claimSet.begin(), trigger.claimSet.end());
                }
                else
                    topTriggers.push_back(&trigger);
                declare(topState, trigger);
            }
        for (const Trigger &trigger : sub->triggers)
            if (trigger.kind == TriggerKind::ordinary)
            {
                subTriggers.push_back(&trigger);
                declare(subState, trigger);
            }
        std::sort(reach.begin(), reach.end());
        reach.erase(std::unique(reach.begin(), reach.end()), reach.end());
        zelSetSubcompositionClaimInParent(subState, reach.data(), reach.size());
    }

    ~ClaimStress()
    {
        runtime.setObserver(nullptr);
        zelFiniContextForTopLevelComposition(topState);
        zelFreeCompositionState(subState);
        zelFreeCompositionState(topState);
        for (auto &[trigger, queue] : queues)
            zel_dispatch_release(queue);
    }

    /// Schedules an event of the trigger (of the instance when `state` is its state); its id.
    uint64_t schedule(void *state, const Trigger &trigger, size_t slot)
    {
        const uint64_t id = zelGetNextEventId(state);
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++pending;
        }
        zelScheduleTriggerWorker(state, queues.at(&trigger), new Event{this, state, &trigger, id, slot}, run,
                                 trigger.minThreads, trigger.maxThreads, id, trigger.chains.size());
        return id;
    }

    /// Waits until every event scheduled has ended.
    void waitForEvents()
    {
        std::unique_lock<std::mutex> lock(mutex);
        ended.wait(lock, [&] { return pending == 0; });
    }

    static constexpr size_t drivers = 4, burst = 3, slotsPerDriver = 2 * burst, slotCount = drivers * slotsPerDriver + 1;

    const Module &top;
    const Module *sub = nullptr;
    uint32_t instance = 0;
    std::vector<const Trigger *> topTriggers, subTriggers, fired;
    ZelRuntimeState runtime;
    void *topState = nullptr, *subState = nullptr;
    ClaimRecorder recorder;
    Watchdog watchdog;
    std::mt19937 random{7};  // under `mutex`
    std::mutex mutex;

private:
    void declare(void *state, const Trigger &trigger)
    {
        zel_dispatch_queue_t queue = zel_dispatch_queue_create(trigger.identifier.c_str(), ZEL_DISPATCH_QUEUE_SERIAL);
        queues[&trigger] = queue;
        zelSetTriggerQueueClaim(state, queue, trigger.claimSet.data(), trigger.claimSet.size());
    }

    static void run(void *context)
    {
        auto *event = static_cast<Event *>(context);
        ClaimStress &stress = *event->stress;
        const Trigger &trigger = *event->trigger;
        void *state = event->state;
        stress.watchdog.claim(event->slot, state, trigger.lockSet, event->id, trigger.identifier.c_str());
        if (!trigger.nodeStaysLocked)
            zelUnlockNode(state, trigger.node);
        const std::vector<std::set<uint32_t>> ancestors = ancestorsOfChains(trigger);
        std::vector<uint32_t> chains(trigger.chains.size());
        std::iota(chains.begin(), chains.end(), 0);
        std::stable_sort(chains.begin(), chains.end(),
                         [&](uint32_t a, uint32_t b) { return ancestors[a].size() < ancestors[b].size(); });
        for (uint32_t c : chains)
        {
            const Chain &chain = trigger.chains[c];
            for (size_t i = 0; i < chain.nodes.size(); ++i)
            {
                stress.watchdog.claim(event->slot, state, chain.locks[i], event->id, chain.workerName.c_str());
                zelUnlockNode(state, chain.nodes[i]);
            }
        }
        if (state == stress.subState)
        {
            const Trigger *fire;
            {
                std::lock_guard<std::mutex> lock(stress.mutex);
                fire = stress.fired[stress.random() % stress.fired.size()];
            }
            stress.schedule(stress.topState, *fire, event->slot + 1);
        }
        zelReturnThreadsForTriggerWorker(state, event->id);
        delete event;
        std::lock_guard<std::mutex> lock(stress.mutex);
        if (--stress.pending == 0)
            stress.ended.notify_all();
    }

    std::map<const Trigger *, zel_dispatch_queue_t> queues;
    std::condition_variable ended;
    size_t pending = 0;
};

}  // namespace

TEST(NodeClaimOrder, InterleavedEventsAndStopsOfTheTopCompositionNeverWaitInACircleAndClaimInOrder)
{
    // Bursts of events of random triggers from a few threads, events of the instance among them
    // (each firing an event above), and the stop's claim of every node now and then; an event's
    // first claim waits for the places in line of those come in before it.
    ClaimStress stress;
    ASSERT_GT(stress.topTriggers.size(), 20u);
    ASSERT_EQ(stress.fired.size(), 2u) << "the instance's Increment and Decrement";
    const auto until = std::chrono::steady_clock::now() + 2s;
    std::atomic<size_t> events{0}, stops{0};
    std::mutex bursts;
    std::vector<std::vector<uint64_t>> orders;  // each burst's events above, in the order they came in
    {
        std::vector<std::thread> threads;
        for (size_t d = 0; d < ClaimStress::drivers; ++d)
            threads.emplace_back([&, d] {
                std::mt19937 random(unsigned(d * 7919 + 1));
                while (std::chrono::steady_clock::now() < until)
                {
                    auto order = std::make_unique<std::vector<uint64_t>>();
                    for (size_t e = 0; e < ClaimStress::burst; ++e)
                    {
                        const bool inInstance = random() % 5 == 0;
                        const auto &from = inInstance ? stress.subTriggers : stress.topTriggers;
                        const uint64_t id =
                            stress.schedule(inInstance ? stress.subState : stress.topState,
                                            *from[random() % from.size()], d * ClaimStress::slotsPerDriver + 2 * e);
                        if (!inInstance)
                            order->push_back(id);
                    }
                    stress.waitForEvents();
                    events += order->size();
                    std::lock_guard<std::mutex> lock(bursts);
                    orders.push_back(std::move(*order));
                }
            });
        threads.emplace_back([&] {
            // The stop's claim of every node, now and then.
            while (std::chrono::steady_clock::now() < until)
            {
                std::this_thread::sleep_for(20ms);
                stress.watchdog.claim(ClaimStress::slotCount - 1, stress.topState, stress.top.allNodes,
                                      zelGetNextEventId(stress.topState), "the stop's claim");
                zelUnlockNodes(stress.topState, stress.top.allNodes.data(), stress.top.allNodes.size());
                ++stops;
            }
        });
        for (auto &thread : threads)
            thread.join();
    }
    EXPECT_GT(events.load(), ClaimStress::drivers);
    EXPECT_GT(stops.load(), 0u);

    // Within a burst, an event above claims every node it shares with one scheduled before it
    // after that one.
    size_t checked = 0;
    for (const std::vector<uint64_t> &order : orders)
        for (size_t a = 0; a < order.size(); ++a)
            for (size_t b = a + 1; b < order.size(); ++b)
                for (uint64_t n = 0; n < stress.top.nodes.size(); ++n)
                {
                    const long first = stress.recorder.position("Top", n, order[a]),
                               second = stress.recorder.position("Top", n, order[b]);
                    if (first < 0 || second < 0)
                        continue;
                    ++checked;
                    EXPECT_LT(first, second) << "node " << n << ": event " << order[b] << " claimed it before event "
                                             << order[a] << ", scheduled before it";
                }
    EXPECT_GT(checked, 0u);
}
