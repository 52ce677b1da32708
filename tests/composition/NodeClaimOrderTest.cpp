// The node claims of every event of the whole hierarchy, as the graphs give them: an event
// claims only nodes above every node it may still hold (or nodes it holds already), so that
// claims taken one node at a time never wait on one another in a circle; and a stress of the
// top composition's events claiming and letting go as their workers do, interleaved with the
// stop's claim of every node, under a watchdog that fails on any claim stuck for 5 s.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

/// One event of the trigger as its workers claim and let go (the chains one after the other,
/// in an order their upstream chains allow).
void runEvent(Watchdog &watchdog, size_t slot, void *state, const Trigger &trigger, std::mt19937 &random)
{
    const uint64_t id = zelGetNextEventId(state);
    watchdog.claim(slot, state, trigger.lockSet.empty() ? std::vector<uint64_t>{trigger.node} : trigger.lockSet, id,
                   trigger.identifier.c_str());
    if (!trigger.nodeStaysLocked)
        zelUnlockNode(state, trigger.node);
    if (random() % 4 == 0)
        std::this_thread::yield();
    const std::vector<std::set<uint32_t>> ancestors = ancestorsOfChains(trigger);
    std::vector<uint32_t> order(trigger.chains.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return ancestors[a].size() < ancestors[b].size(); });
    for (uint32_t c : order)
    {
        const Chain &chain = trigger.chains[c];
        for (size_t i = 0; i < chain.nodes.size(); ++i)
        {
            watchdog.claim(slot, state, chain.locks[i], id, chain.workerName.c_str());
            zelUnlockNode(state, chain.nodes[i]);
        }
    }
}

}  // namespace

TEST(NodeClaimOrder, InterleavedEventsAndStopsOfTheTopCompositionNeverWaitInACircle)
{
    const Module &module = top();
    ZelRuntimeState runtime;
    void *state = zelCreateCompositionState(&runtime, "Top");
    for (const Node &node : module.nodes)
        zelAddNodeMetadata(state, node.identifier.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);

    std::vector<const Trigger *> triggers;
    for (const Trigger &trigger : module.triggers)
        if (trigger.kind == TriggerKind::ordinary)
            triggers.push_back(&trigger);
    ASSERT_GT(triggers.size(), 20u);

    constexpr size_t workers = 4;
    const auto until = std::chrono::steady_clock::now() + 2s;
    std::atomic<size_t> events{0}, stops{0};
    {
        Watchdog watchdog(workers + 1);
        std::vector<std::thread> threads;
        for (size_t w = 0; w < workers; ++w)
            threads.emplace_back([&, w] {
                std::mt19937 random(unsigned(w * 7919 + 1));
                while (std::chrono::steady_clock::now() < until)
                {
                    runEvent(watchdog, w, state, *triggers[random() % triggers.size()], random);
                    ++events;
                }
            });
        threads.emplace_back([&] {
            // The stop's claim of every node, now and then.
            while (std::chrono::steady_clock::now() < until)
            {
                std::this_thread::sleep_for(20ms);
                watchdog.claim(workers, state, module.allNodes, zelGetNextEventId(state), "the stop's claim");
                zelUnlockNodes(state, module.allNodes.data(), module.allNodes.size());
                ++stops;
            }
        });
        for (auto &thread : threads)
            thread.join();
    }
    EXPECT_GT(events.load(), workers);
    EXPECT_GT(stops.load(), 0u);
    zelFiniContextForTopLevelComposition(state);
    zelFreeCompositionState(state);
}
