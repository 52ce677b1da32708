// The composition interface of the runtime against the synthetic "Top" and "Top/Sub": contexts
// and first values, node locks by event id, chain scheduling, executing events.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <shared_mutex>
#include <thread>

#include "SyntheticComposition.h"
#include "ZelTestSupport.h"
#include "framework/runtime/ZelCompositionRuntime.h"
#include "framework/runtime/ZelRuntimeInternal.h"
#include "framework/runtime/ZelRuntimeState.h"

using namespace SyntheticComposition;

namespace {

using namespace std::chrono_literals;

/// "Top" and "Top/Sub" registered and given contexts; torn down again at the end.
class CompositionRuntime : public testing::Test
{
protected:
    void SetUp() override
    {
        runtime.setTelemetrySink(&telemetry);
        top = zelCreateCompositionState(&runtime, "Top");
        sub = zelCreateCompositionState(&runtime, "Top/Sub");
        addMetadata(top);
        zelInitContextForTopLevelComposition(top, true, 0);
    }

    void TearDown() override
    {
        zelFiniContextForTopLevelComposition(top);
        zelFreeCompositionState(sub);
        zelFreeCompositionState(top);
    }

    int64_t number(void *state, const char *port)
    {
        void *slot = zelGetDataForPort(state, port);
        return slot ? (*static_cast<Number **>(slot))->value : -1;
    }

    ZelRecordingTelemetrySink telemetry;
    ZelRuntimeState runtime;
    void *top = nullptr;
    void *sub = nullptr;
};

/// Counts down from any thread; waits with a time-out.
class Latch
{
public:
    explicit Latch(int count) : count(count) {}
    void countDown()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (--count <= 0)
            condition.notify_all();
    }
    bool wait(std::chrono::milliseconds timeout = 10000ms)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return condition.wait_for(lock, timeout, [this] { return count <= 0; });
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    int count;
};

uint64_t *upstream(std::initializer_list<uint64_t> chains)
{
    auto *array = static_cast<uint64_t *>(malloc(sizeof(uint64_t) * chains.size()));
    std::copy(chains.begin(), chains.end(), array);
    return array;
}

/// One scheduled chain: notes "<composition>#<chain>" when it runs, then returns its threads.
struct ChainRun
{
    void *state;
    uint64_t eventId;
    uint64_t chain;
    Latch *done;

    static void run(void *context)
    {
        auto *self = static_cast<ChainRun *>(context);
        journal().note(std::string(zelGetCompositionStateCompositionIdentifier(self->state)) + "#" +
                       std::to_string(self->chain));
        zelReturnThreadsForChainWorker(self->state, self->eventId, self->chain);
        self->done->countDown();
        delete self;
    }

    static void schedule(void *state, uint64_t eventId, uint64_t chain, std::initializer_list<uint64_t> upstreamChains,
                         Latch *done)
    {
        zelScheduleChainWorker(state, zel_dispatch_get_global_queue(0, 0), new ChainRun{state, eventId, chain, done},
                               run, 1, 1, eventId, chain, upstream(upstreamChains), upstreamChains.size());
    }
};

}  // namespace

TEST_F(CompositionRuntime, ContextsHoldTheInitialValuesAndAreFoundByIdentifier)
{
    // Slots were filled through each node's own set-port-value function; "" gives the default.
    EXPECT_EQ(number(top, "A:in"), 5);
    EXPECT_EQ(number(top, "A:out"), 0);
    EXPECT_EQ(number(sub, "X:value"), 7);
    EXPECT_EQ(zelGetDataForPort(top, "X:value"), nullptr) << "ports are looked up in the state's own composition";
    EXPECT_EQ(zelGetDataForPort(top, "Trigger:fired"), nullptr) << "an event-only port has no slot";
    EXPECT_EQ(zelGetDataForPort(top, "Nowhere:at"), nullptr);

    EXPECT_EQ(zelGetNodeIndexForPort(top, "A:out"), 1u);
    EXPECT_EQ(zelGetTypeIndexForPort(top, "A:out"), 0u);
    EXPECT_EQ(zelGetTypeIndexForPort(top, "Trigger:fired"), 1u);
    EXPECT_EQ(zelGetNodeIndexForPort(top, "Nowhere:at"), UINT64_MAX);
    EXPECT_EQ(zelGetNodeContext(top, nodeCount), nullptr);

    // The instance's composition context is its node's context in the parent.
    EXPECT_EQ(zelGetCompositionContext(sub), zelGetNodeContext(top, 2));
    EXPECT_NE(zelGetNodeContextExecutingGroup(zelGetCompositionContext(sub)), nullptr);
    EXPECT_NE(zelGetCompositionContext(top), nullptr);
    EXPECT_NE(zelGetCompositionUniqueIdentifier(top), zelGetCompositionUniqueIdentifier(sub));

    zel_dispatch_queue_t queue = zelGetPortContextTriggerQueue(zelGetNodeContextPortContext(zelGetNodeContext(top, 0), 1));
    ASSERT_NE(queue, nullptr);
    EXPECT_STREQ(zel_dispatch_queue_get_label(queue), "org.zel.composition.Trigger:fired");

    // Each node is initialised once and finalised once, and only after it was initialised.
    json_object *json = reinterpret_cast<json_object *>(this);
    EXPECT_EQ(zelIsNodeBeingRemovedOrReplaced(top, "A", &json), 0);
    EXPECT_EQ(json, nullptr);
    EXPECT_EQ(zelIsNodeBeingAddedOrReplaced(top, "A", &json), 1);
    EXPECT_EQ(zelIsNodeBeingAddedOrReplaced(top, "A", &json), 0);
    EXPECT_EQ(zelIsNodeBeingAddedOrReplaced(top, "Nobody", &json), 0);
    EXPECT_EQ(zelIsNodeBeingRemovedOrReplaced(top, "A", &json), 1);
    EXPECT_EQ(zelIsNodeBeingRemovedOrReplaced(top, "A", &json), 0);
}

TEST(CompositionState, IsOneBlockWithItsOwnIdentifierAndStacksPerThread)
{
    char identifier[] = "Top/Sub";
    void *state = zelCreateCompositionState(reinterpret_cast<void *>(0x10), identifier);
    identifier[0] = 'X';  // the caller's text may change or go
    EXPECT_STREQ(zelGetCompositionStateCompositionIdentifier(state), "Top/Sub");
    EXPECT_EQ(zelGetCompositionStateRuntimeState(state), reinterpret_cast<void *>(0x10));

    void *outer = zelCreateCompositionState(nullptr, "Top");
    EXPECT_EQ(zelCopyCompositionStateFromThreadLocalStorage(), nullptr);
    zelAddCompositionStateToThreadLocalStorage(outer);
    zelAddCompositionStateToThreadLocalStorage(state);
    void *copy = zelCopyCompositionStateFromThreadLocalStorage();
    EXPECT_STREQ(zelGetCompositionStateCompositionIdentifier(copy), "Top/Sub");
    std::thread([] { EXPECT_EQ(zelCopyCompositionStateFromThreadLocalStorage(), nullptr); }).join();
    zelRemoveCompositionStateFromThreadLocalStorage();
    void *restored = zelCopyCompositionStateFromThreadLocalStorage();
    EXPECT_STREQ(zelGetCompositionStateCompositionIdentifier(restored), "Top");
    zelRemoveCompositionStateFromThreadLocalStorage();
    free(restored);
    free(copy);
    free(outer);
    free(state);

    char *joined = zelConcatenateStrings2("Top", "/Sub");
    EXPECT_STREQ(joined, "Top/Sub");
    free(joined);
}

TEST_F(CompositionRuntime, ANodeBelongsToAnEventNotToAThread)
{
    zelLockNode(top, 5, 7);
    zelLockNode(top, 5, 7);  // the same event claims it again at once

    std::atomic<bool> claimed{false};
    std::thread other([&] {
        zelLockNode(top, 5, 8);
        claimed = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(claimed) << "event 8 waits while event 7 holds the node";

    std::thread([&] { zelUnlockNode(top, 5); }).join();  // one unlock, from a third thread
    other.join();
    EXPECT_TRUE(claimed);
    zelUnlockNode(top, 5);

    // Nodes of the child are other nodes: node 5 of "Top" does not hold node 1 of "Top/Sub".
    zelLockNode(top, 1, 9);
    std::thread([&] {
        zelLockNode(sub, 1, 10);
        zelUnlockNode(sub, 1);
    }).join();
    zelUnlockNode(top, 1);
}

TEST_F(CompositionRuntime, OverlappingArrayClaimsFromManyThreadsNeverDeadlock)
{
    // Each event claims three nodes of a sliding window, then hands over to the next node as a
    // chain does (claiming it before letting the last one go).
    constexpr int threads = 8, rounds = 200;
    std::vector<std::thread> workers;
    std::atomic<int> inside{0}, overlap{0};
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r)
            {
                uint64_t first = uint64_t(3 + (t + r) % 10);
                uint64_t nodes[] = {first, first + 1, first + 2};
                uint64_t id = zelGetNextEventId(top);
                zelLockNodes(top, nodes, 3, id);
                if (first == 3 && inside.fetch_add(1) != 0)
                    overlap = 1;
                zelLockNode(top, first + 1, id);
                if (first == 3)
                    inside.fetch_sub(1);
                zelUnlockNode(top, first);
                zelUnlockNode(top, first + 1);
                zelUnlockNode(top, first + 2);
            }
        });
    for (auto &worker : workers)
        worker.join();
    EXPECT_EQ(overlap.load(), 0) << "two events held node 3 at once";
}

/// One step of a claims script: event `event` claims `nodes` (ascending) on a thread of its
/// own, or lets them go; then the claims listed in `done` (by the step that made them) have
/// finished and every other claim still waits.
struct ClaimStep
{
    char event;
    bool claim;
    std::vector<uint64_t> nodes;
    std::vector<int> done;
};

struct ClaimScript
{
    const char *name;
    std::vector<ClaimStep> steps;
};

class NodeClaims : public CompositionRuntime, public testing::WithParamInterface<ClaimScript>
{
protected:
    static constexpr uint64_t claimNodes = 200;

    void SetUp() override
    {
        CompositionRuntime::SetUp();
        claims = zelCreateCompositionState(&runtime, "Claims");
        for (uint64_t n = 0; n < claimNodes; ++n)
            zelAddNodeMetadata(claims, ("N" + std::to_string(n)).c_str(), nullptr, nullptr, nullptr, nullptr,
                               nullptr);
    }

    void TearDown() override
    {
        zelFiniContextForTopLevelComposition(claims);
        zelFreeCompositionState(claims);
        CompositionRuntime::TearDown();
    }

    /// How many claims wait for the node.
    size_t waitingFor(uint64_t node)
    {
        auto &inner = runtime.runtime();
        std::shared_lock<std::shared_mutex> registry(inner.registryMutex);
        ZelRuntimeDetail::Composition *composition = inner.find("Claims");
        std::lock_guard<std::mutex> lock(composition->mutex);
        return composition->waiting[node].size();
    }

    void *claims = nullptr;
};

TEST_P(NodeClaims, WaitInLinePerNodeHoldingWhatTheyTook)
{
    const std::vector<ClaimStep> &steps = GetParam().steps;
    std::map<char, uint64_t> ids;
    std::vector<std::thread> threads;
    auto finished = std::make_unique<std::atomic<bool>[]>(steps.size());
    std::vector<int> claimsMade;
    // One step; a failed check ends the script, and the threads are joined below.
    auto runStep = [&](size_t s) {
        const ClaimStep &step = steps[s];
        if (!ids.count(step.event))
            ids[step.event] = zelGetNextEventId(claims);
        const uint64_t id = ids[step.event];
        if (step.claim)
        {
            claimsMade.push_back(int(s));
            threads.emplace_back([&, s, id] {
                zelLockNodes(claims, steps[s].nodes.data(), steps[s].nodes.size(), id);
                finished[s] = true;
            });
            // A claim that is to wait is in line once every unfinished claim waits somewhere.
            if (std::find(step.done.begin(), step.done.end(), int(s)) == step.done.end())
            {
                ASSERT_TRUE(pumpUntil(
                    [&] {
                        size_t waiting = 0;
                        for (uint64_t n = 0; n < claimNodes; ++n)
                            waiting += waitingFor(n);
                        return waiting >= size_t(std::count_if(claimsMade.begin(), claimsMade.end(),
                                                               [&](int c) { return !finished[c].load(); }));
                    },
                    10))
                    << GetParam().name << ": the claim of step " << s << " never waited";
            }
        }
        else
            for (uint64_t n : step.nodes)
                zelUnlockNode(claims, n);
        for (int c : step.done)
            ASSERT_TRUE(pumpUntil([&] { return finished[c].load(); }, 10))
                << GetParam().name << ": after step " << s << ", the claim of step " << c << " is still waiting";
        std::this_thread::sleep_for(20ms);
        for (int c : claimsMade)
        {
            if (std::find(step.done.begin(), step.done.end(), c) == step.done.end())
            {
                EXPECT_FALSE(finished[c].load())
                    << GetParam().name << ": after step " << s << ", the claim of step " << c << " went through";
            }
        }
    };
    for (size_t s = 0; s < steps.size() && !HasFailure(); ++s)
        runStep(s);
    // Every claim is let through, so that its thread ends.
    auto allFinished = [&] {
        return std::all_of(claimsMade.begin(), claimsMade.end(), [&](int c) { return finished[c].load(); });
    };
    while (!allFinished())
    {
        for (uint64_t n = 0; n < claimNodes; ++n)
            zelUnlockNode(claims, n);
        std::this_thread::sleep_for(1ms);
    }
    for (auto &thread : threads)
        thread.join();
    for (uint64_t n = 0; n < claimNodes; ++n)
        zelUnlockNode(claims, n);
}

std::vector<uint64_t> everyClaimNode()
{
    std::vector<uint64_t> all(200);
    std::iota(all.begin(), all.end(), 0);
    return all;
}

// Each step's `done` lists every claim finished by then, earlier ones included.
INSTANTIATE_TEST_SUITE_P(
    Scripts, NodeClaims,
    testing::Values(
        // S pressed then released while the press waits for nodes an earlier event holds: the
        // release's claim of {40, 62} waits behind the press, which took 40 first.
        ClaimScript{"ALaterSmallerClaimQueuesBehindAWaitingOne",
                    {{'C', true, {151, 187}, {0}},
                     {'A', true, {40, 58, 59, 60, 61, 62, 151, 152, 153, 187, 188}, {0}},
                     {'B', true, {40, 62}, {0}},
                     {'C', false, {151, 187}, {0, 1}},
                     {'A', false, {40}, {0, 1}},
                     {'A', false, {62}, {0, 1, 2}}}},
        // Events waiting for one node get it in the order they began to wait.
        ClaimScript{"WaitersOfOneNodeGoInTheOrderTheyCame",
                    {{'C', true, {5}, {0}},
                     {'A', true, {5, 9}, {0}},
                     {'B', true, {5}, {0}},
                     {'D', true, {4, 5}, {0}},
                     {'C', false, {5}, {0, 1}},
                     {'A', false, {5}, {0, 1, 2}},
                     {'B', false, {5}, {0, 1, 2, 3}}}},
        // A claim of nodes its event holds passes at once, even past a line.
        ClaimScript{"AnEventThatHoldsANodePassesAtOnce",
                    {{'C', true, {5}, {0}},
                     {'A', true, {5}, {0}},
                     {'C', true, {5, 6}, {0, 2}},
                     {'C', false, {5, 6}, {0, 1, 2}}}},
        // The stop's claim of every node: it takes what is free, waits in line where a node is
        // held, and an event that comes later waits behind it for a node it has taken.
        ClaimScript{"TheStopsClaimOfEveryNodeIsNotOvertaken",
                    {{'C', true, {3}, {0}},
                     {'S', true, everyClaimNode(), {0}},
                     {'D', true, {1}, {0}},
                     {'E', true, {150}, {0, 3}},
                     {'C', false, {3}, {0, 3}},
                     {'E', false, {150}, {0, 1, 3}},
                     {'S', false, {1}, {0, 1, 2, 3}}}}),
    [](const testing::TestParamInfo<ClaimScript> &info) { return std::string(info.param.name); });

/// A scheduled trigger worker: claims its nodes, notes it, lets them go, ends its event.
struct ClaimingWorker
{
    void *state;
    uint64_t id;
    std::vector<uint64_t> nodes;
    std::atomic<bool> *claimed;
    Latch *before = nullptr;  // waited for before the claim (a worker still busy on its queue)
    // Claimed after `between` as a chain of the event would, before the event ends.
    std::vector<uint64_t> later = {};
    Latch *between = nullptr;
    std::atomic<bool> *claimedLater = nullptr;

    static void run(void *context)
    {
        auto *self = static_cast<ClaimingWorker *>(context);
        if (self->before)
            self->before->wait();
        zelLockNodes(self->state, self->nodes.data(), self->nodes.size(), self->id);
        *self->claimed = true;
        if (self->between)
        {
            self->between->wait();
            zelLockNodes(self->state, self->later.data(), self->later.size(), self->id);
            *self->claimedLater = true;
            zelUnlockNodes(self->state, self->later.data(), self->later.size());
        }
        zelUnlockNodes(self->state, self->nodes.data(), self->nodes.size());
        zelReturnThreadsForTriggerWorker(self->state, self->id);
        delete self;
    }

    static void schedule(void *state, zel_dispatch_queue_t queue, std::vector<uint64_t> nodes,
                         std::atomic<bool> *claimed, Latch *before = nullptr)
    {
        const uint64_t id = zelGetNextEventId(state);
        zelScheduleTriggerWorker(state, queue, new ClaimingWorker{state, id, std::move(nodes), claimed, before}, run,
                                 1, 1, id, 0);
    }

    /// A worker whose event claims `nodes` first and `later` once `between` is counted down.
    static void scheduleTwoClaims(void *state, zel_dispatch_queue_t queue, std::vector<uint64_t> nodes,
                                  std::atomic<bool> *claimed, Latch *before, std::vector<uint64_t> later,
                                  Latch *between, std::atomic<bool> *claimedLater)
    {
        const uint64_t id = zelGetNextEventId(state);
        zelScheduleTriggerWorker(state, queue,
                                 new ClaimingWorker{state, id, std::move(nodes), claimed, before, std::move(later),
                                                    between, claimedLater},
                                 run, 1, 1, id, 0);
    }
};

TEST_F(CompositionRuntime, TriggerWorkersClaimInTheOrderTheyWereScheduledWhereTheyShareNodes)
{
    zel_dispatch_queue_t steps = zel_dispatch_queue_create("steps", ZEL_DISPATCH_QUEUE_SERIAL);
    zel_dispatch_queue_t save = zel_dispatch_queue_create("save", ZEL_DISPATCH_QUEUE_SERIAL);
    zel_dispatch_queue_t quit = zel_dispatch_queue_create("quit", ZEL_DISPATCH_QUEUE_SERIAL);
    std::atomic<bool> firstStep{false}, busyStep{false}, lateStep{false}, saved{false}, quitted{false};
    // Each trigger claims once, so that what it claims is known.
    ClaimingWorker::schedule(top, steps, {3, 5}, &firstStep);
    ASSERT_TRUE(pumpUntil([&] { return firstStep.load(); }));

    // A step whose worker is still busy on its queue, a step queued behind it, then a save
    // sharing node 5 with the steps and a quit sharing nothing with them.
    Latch busy(1);
    ClaimingWorker::schedule(top, steps, {3, 5}, &busyStep, &busy);
    ClaimingWorker::schedule(top, steps, {3, 5}, &lateStep);
    ClaimingWorker::schedule(top, save, {4, 5}, &saved);
    ClaimingWorker::schedule(top, quit, {6}, &quitted);
    EXPECT_TRUE(pumpUntil([&] { return quitted.load(); })) << "the quit waited for steps it shares nothing with";
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(saved) << "the save claimed before the steps typed before it";

    busy.countDown();
    EXPECT_TRUE(pumpUntil([&] { return saved.load(); }));
    EXPECT_TRUE(busyStep && lateStep);
    // The workers end their events after noting their claims: wait for them to be done.
    for (zel_dispatch_queue_t queue : {steps, save, quit})
    {
        zel_dispatch_sync(queue, [] {});
        zel_dispatch_release(queue);
    }
}

// A trigger whose claim was declared keeps order from its first event on: a save typed after a
// step whose worker has not claimed yet waits for it.
TEST_F(CompositionRuntime, ADeclaredTriggerClaimKeepsTheOrderOfItsFirstEvent)
{
    zel_dispatch_queue_t steps = zel_dispatch_queue_create("first steps", ZEL_DISPATCH_QUEUE_SERIAL);
    zel_dispatch_queue_t save = zel_dispatch_queue_create("first save", ZEL_DISPATCH_QUEUE_SERIAL);
    const uint64_t stepNodes[] = {3, 5};
    zelSetTriggerQueueClaim(top, steps, stepNodes, 2);
    std::atomic<bool> stepped{false}, saved{false};
    Latch busy(1);
    ClaimingWorker::schedule(top, steps, {3, 5}, &stepped, &busy);
    ClaimingWorker::schedule(top, save, {4, 5}, &saved);
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(saved) << "the save claimed before the step typed before it";
    busy.countDown();
    EXPECT_TRUE(pumpUntil([&] { return saved.load(); }));
    EXPECT_TRUE(stepped);
    for (zel_dispatch_queue_t queue : {steps, save})
    {
        zel_dispatch_sync(queue, [] {});
        zel_dispatch_release(queue);
    }
}

// An event keeps its place for every node it may still claim until it has claimed it: a step
// typed after S's release, whose first claim shares nothing with the release's, waits while the
// release's worker is still busy on its queue and after its first claim, until the release has
// claimed the node of the save it shares; a quit sharing nothing passes.
TEST_F(CompositionRuntime, AnEventKeepsItsPlaceForWhatItsChainsMayStillClaim)
{
    zel_dispatch_queue_t release = zel_dispatch_queue_create("release", ZEL_DISPATCH_QUEUE_SERIAL);
    zel_dispatch_queue_t step = zel_dispatch_queue_create("step after release", ZEL_DISPATCH_QUEUE_SERIAL);
    zel_dispatch_queue_t quit = zel_dispatch_queue_create("quit after release", ZEL_DISPATCH_QUEUE_SERIAL);
    const uint64_t releaseNodes[] = {1, 2, 5};
    zelSetTriggerQueueClaim(top, release, releaseNodes, 3);
    std::atomic<bool> released{false}, closed{false}, stepped{false}, quitted{false};
    Latch busy(1), between(1);
    ClaimingWorker::scheduleTwoClaims(top, release, {1, 2}, &released, &busy, {5}, &between, &closed);
    ClaimingWorker::schedule(top, step, {3, 5}, &stepped);
    ClaimingWorker::schedule(top, quit, {6}, &quitted);
    EXPECT_TRUE(pumpUntil([&] { return quitted.load(); })) << "a claim sharing nothing waited";
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(stepped) << "the step claimed before the release's worker had even begun";

    busy.countDown();
    EXPECT_TRUE(pumpUntil([&] { return released.load(); }));
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(stepped) << "the step claimed a node that the release, come in before it, may still claim";

    between.countDown();
    EXPECT_TRUE(pumpUntil([&] { return stepped.load(); }));
    EXPECT_TRUE(closed);
    for (zel_dispatch_queue_t queue : {release, step, quit})
    {
        zel_dispatch_sync(queue, [] {});
        zel_dispatch_release(queue);
    }
}

// An event under way in a subcomposition keeps its place in the composition above, where it may
// lead to an event of its own: a save typed after a step that first goes through a subcomposition
// waits for it, while a claim sharing nothing with what the step leads to does not.
TEST_F(CompositionRuntime, ASubcompositionsEventKeepsItsPlaceAbove)
{
    zel_dispatch_queue_t key = zel_dispatch_queue_create("key in sub", ZEL_DISPATCH_QUEUE_SERIAL);
    zel_dispatch_queue_t save = zel_dispatch_queue_create("save above", ZEL_DISPATCH_QUEUE_SERIAL);
    zel_dispatch_queue_t other = zel_dispatch_queue_create("other above", ZEL_DISPATCH_QUEUE_SERIAL);
    const uint64_t reach[] = {2, 5};
    zelSetSubcompositionClaimInParent(sub, reach, 2);
    std::atomic<bool> keyed{false}, saved{false}, unrelated{false};
    Latch busy(1);
    ClaimingWorker::schedule(sub, key, {0, 1}, &keyed, &busy);
    ClaimingWorker::schedule(top, save, {4, 5}, &saved);
    ClaimingWorker::schedule(top, other, {6}, &unrelated);
    EXPECT_TRUE(pumpUntil([&] { return unrelated.load(); })) << "a claim sharing nothing waited";
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(saved) << "the save claimed before the subcomposition's event typed before it ended";
    busy.countDown();
    EXPECT_TRUE(pumpUntil([&] { return saved.load(); }));
    EXPECT_TRUE(keyed);
    for (zel_dispatch_queue_t queue : {key, save, other})
    {
        zel_dispatch_sync(queue, [] {});
        zel_dispatch_release(queue);
    }
}

TEST_F(CompositionRuntime, AChainWaitsForEveryUpstreamChainOfItsEventInItsComposition)
{
    journal().clear();
    uint64_t id = zelGetNextEventId(top);
    Latch topChains(3), subChains(1);

    zelGrantThreadsToChain(top, 1, 1, id, 0);   // chain 0 runs inline
    ChainRun::schedule(top, id, 1, {0}, &topChains);
    ChainRun::schedule(top, id, 3, {1, 2}, &topChains);  // before chain 2 is scheduled
    ChainRun::schedule(sub, id, 1, {0}, &subChains);     // the same id in the child
    zelReturnThreadsForChainWorker(top, id, 0);

    ASSERT_TRUE(pumpUntil([] { return journal().contains("Top#1"); }));
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(journal().contains("Top#3")) << "chain 3 ran before chain 2 was even scheduled";
    EXPECT_FALSE(journal().contains("Top/Sub#1")) << "the parent's chain 0 released the child's chain";

    ChainRun::schedule(top, id, 2, {0}, &topChains);  // scheduled last, its upstream long done
    ASSERT_TRUE(topChains.wait());
    EXPECT_GT(journal().position("Top#3"), journal().position("Top#2"));
    EXPECT_GT(journal().position("Top#3"), journal().position("Top#1"));

    // The event ended once, when its last chain returned; the child's event goes on.
    auto finished = [&](const std::string &composition) {
        auto records = telemetry.records();
        return std::count(records.begin(), records.end(), "event " + composition + " " + std::to_string(id));
    };
    ASSERT_TRUE(pumpUntil([&] { return finished("Top") == 1; }));
    EXPECT_EQ(finished("Top/Sub"), 0);
    EXPECT_FALSE(journal().contains("Top/Sub#1"));

    zelGrantThreadsToChain(sub, 1, 1, id, 0);
    zelReturnThreadsForChainWorker(sub, id, 0);
    ASSERT_TRUE(subChains.wait());
    ASSERT_TRUE(pumpUntil([&] { return finished("Top/Sub") == 1; }));
    EXPECT_EQ(finished("Top"), 1);

    // The record is gone: a late return is reported, not counted.
    ZelLogCapture log;
    zelReturnThreadsForChainWorker(top, id, 3);
    EXPECT_TRUE(log.contains("doesn't know"));
}

TEST_F(CompositionRuntime, AnInstanceKnowsTheEventsItsParentExecutesOnIt)
{
    ZelNodeContext *context = zelGetCompositionContext(sub);
    EXPECT_EQ(zelGetOneExecutingEvent(context), 0u);
    zelStartedExecutingEvent(context, 41);
    EXPECT_EQ(zelGetOneExecutingEvent(context), 41u);
    zelSpunOffExecutingEvent(context, 42);
    EXPECT_FALSE(zelFinishedExecutingEvent(context, 42)) << "a spun-off event is not one the parent executes";
    EXPECT_TRUE(zelFinishedExecutingEvent(context, 41));
    EXPECT_FALSE(zelFinishedExecutingEvent(context, 41)) << "finished once only";
    EXPECT_EQ(zelGetOneExecutingEvent(context), 0u);

    zelSetNodeContextOutputEvent(context, 0, true);
    EXPECT_TRUE(zelGetNodeContextOutputEvent(context, 0));
    EXPECT_FALSE(zelGetNodeContextOutputEvent(context, 1)) << "the instance has one output";
}

TEST_F(CompositionRuntime, PoolTasksBlockedOnNodesHeldForInnerTasksAllComplete)
{
    // Fifteen pool tasks each wait for a node that only an inner task, queued on the same pool
    // behind them, lets go: the pool must grow past the blocked tasks.
    constexpr uint64_t tasks = 15;
    for (uint64_t i = 0; i < tasks; ++i)
        zelLockNode(top, i, 1000 + i);
    Latch done{int(tasks)};
    zel_dispatch_queue_t pool = zel_dispatch_get_global_queue(0, 0);
    for (uint64_t i = 0; i < tasks; ++i)
        zel_dispatch_async(pool, [this, i, pool, &done] {
            zel_dispatch_async(pool, [this, i] { zelUnlockNode(top, i); });
            zelLockNode(top, i, 2000 + i);
            zelUnlockNode(top, i);
            done.countDown();
        });
    EXPECT_TRUE(done.wait(20000ms));
}
