// The runtime state: start and stop of a composition on the control thread while the main
// thread (the test's) keeps its event loop running, paused events, the control endpoint and
// the runner watch.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zmq.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "SyntheticComposition.h"
#include "ZelTestSupport.h"
#include "framework/app/ZelApp.h"
#include "framework/runtime/ZelCompositionRuntime.h"
#include "framework/runtime/ZelRuntimeState.h"
#include "platform/dispatch/ZelDispatch.h"

using namespace SyntheticComposition;
using namespace std::chrono_literals;

namespace {

/// A runtime state running the synthetic composition, made current for its trigger callbacks.
class RuntimeState : public testing::Test
{
protected:
    // Runs on the main thread because pumpUntil drives the event loop of the calling thread, and
    // node A's hook in the first test needs that loop to reach the main thread. The journal and
    // the hook are reset so that entries and behaviour from an earlier test do not leak in.
    // zelRuntimeState is set because the synthetic entry points and fireTrigger find the runtime
    // only through that global.
    void SetUp() override
    {
        ASSERT_TRUE(ZelApp_isMainThread());
        journal().clear();
        setNodeClass(nullptr);
        runtime = new ZelRuntimeState;
        runtime->setTelemetrySink(&telemetry);
        runtime->setCompositionEntryPoints(entryPoints());
        zelRuntimeState = runtime;
    }

    // fini runs before delete, and the global is cleared afterwards so nothing reaches the deleted
    // runtime through zelRuntimeState.
    void TearDown() override
    {
        runtime->fini();
        delete runtime;
        zelRuntimeState = nullptr;
        setNodeClass(nullptr);
    }

    ZelRecordingTelemetrySink telemetry;
    ZelRuntimeState *runtime = nullptr;
};

}  // namespace

TEST_F(RuntimeState, StopReturnsAtOnceAndEndsOnceRunningChainsHaveFinished)
{
    // Node A's class waits for a gate, then needs the main thread, as window work does.
    std::atomic<bool> gate{false};
    // The hook runs on the chain's thread while A is claimed, and it busy-waits on the gate. The
    // expected journal order later requires its main-thread note to come before "A finished", so
    // that work completes only while the test keeps pumping.
    setNodeClass([&] {
        journal().note("A started");
        while (!gate)
            std::this_thread::sleep_for(1ms);
        ZelApp_executeOnMainThread([] { journal().note("A on the main thread"); });
        journal().note("A finished");
    });
    // startComposition returns before the chain runs; pumping until "A started" shows the start-up
    // trigger's chain is now held at the gate.
    runtime->startComposition();
    ASSERT_TRUE(pumpUntil([] { return journal().contains("A started"); }));

    // The stop call is timed: because it only posts, it must return in under 100 ms even though A
    // still holds its node.
    auto requested = std::chrono::steady_clock::now();
    runtime->stopCompositionAsOrderedByComposition();
    EXPECT_LT(std::chrono::steady_clock::now() - requested, 100ms) << "a stop request only posts";
    EXPECT_TRUE(runtime->persistentState->isStopRequested());
    // A 0.1 second pump that returns false proves the stop cannot finish while the chain is still
    // held at the gate.
    EXPECT_FALSE(pumpUntil([&] { return runtime->isStopped(); }, 0.1)) << "the stop waits for the running chain";

    // Opening the gate lets A finish, so instanceTriggerStop's claim of every node can succeed.
    // The expected list shows the full order: the lifecycle entry points surround the chain, and
    // cleanup comes last.
    gate = true;
    ASSERT_TRUE(pumpUntil([&] { return runtime->isStopped(); }));
    std::vector<std::string> expected = {"setup", "instanceInit", "instanceTriggerStart", "A started",
                                         "A on the main thread", "A finished", "instanceTriggerStop",
                                         "instanceFini", "cleanup"};
    EXPECT_EQ(journal().entries(), expected);
    EXPECT_FALSE(runtime->hasStartFailed());

    // A trigger that fires after the composition has gone is dropped and leaves the group.
    fireTrigger();
    // fireTrigger entered the trigger-workers group; with ZEL_DISPATCH_TIME_NOW, a zero result
    // means the dropped event already left it, without any waiting.
    void *state = zelCreateCompositionState(runtime, "Top");
    EXPECT_EQ(zel_dispatch_group_wait(zelGetTriggerWorkersScheduled(state), ZEL_DISPATCH_TIME_NOW), 0);
    free(state);
}

TEST_F(RuntimeState, APausedCompositionDropsItsEventsAndReportsThemFinished)
{
    // Paused before the start, so the start-up trigger reaches the paused branch of
    // Trigger__fired, which reports the event finished and never runs A.
    runtime->setPaused(true);
    runtime->startComposition();
    // A record that begins with "event Top " (rfind at position 0 is a prefix test) is the
    // finished report of the dropped event.
    ASSERT_TRUE(pumpUntil([&] {
        for (const std::string &record : telemetry.records())
            if (record.rfind("event Top ", 0) == 0)
                return true;
        return false;
    }));
    runtime->stopCompositionAsOrderedByComposition();
    ASSERT_TRUE(pumpUntil([&] { return runtime->isStopped(); }));
    int finished = 0;
    for (const std::string &record : telemetry.records())
    {
        // Any record that names A, such as A's execution or its "A:in" update, would mean the
        // chain ran despite the pause.
        EXPECT_EQ(record.find("A"), std::string::npos) << "a node ran: " << record;
        finished += record.rfind("event Top ", 0) == 0;
    }
    EXPECT_EQ(finished, 1) << "the dropped event is reported finished once";
}

TEST_F(RuntimeState, AStopRequestedBeforeTheStartLetsNothingRun)
{
    // A stop requested before the start makes the start run no setup at all, so "setup" never
    // reaches the journal.
    runtime->stopCompositionAsOrderedByComposition();
    runtime->startComposition();
    ASSERT_TRUE(pumpUntil([&] { return runtime->isStopped(); }));
    runtime->fini();
    EXPECT_FALSE(journal().contains("setup"));
}

TEST_F(RuntimeState, ACompositionThatCannotBeSetUpIsCleanedUpAndNeverStarted)
{
    // A copy of the normal entry points in which only setup changes: it does the real setup, then
    // reports the failure through a temporary "Top" state.
    ZelCompositionEntryPoints entry = entryPoints();
    entry.setup = [] {
        entryPoints().setup();
        void *state = zelCreateCompositionState(zelRuntimeState, "Top");
        zelCompositionSetupFailed(state);
        zelFreeCompositionState(state);
    };
    runtime->setCompositionEntryPoints(entry);
    ZelLogCapture log;
    runtime->startComposition();
    // The expected journal holds only setup and cleanup, which shows that a failed setup is still
    // cleaned up and that no instance entry point runs.
    ASSERT_TRUE(pumpUntil([&] { return runtime->isStopped(); }));
    EXPECT_TRUE(runtime->hasStartFailed());
    EXPECT_TRUE(log.contains("The composition couldn't be set up; it doesn't start."));
    EXPECT_EQ(journal().entries(), (std::vector<std::string>{"setup", "cleanup"}));
}

// A null composition reads the top level, and a true summary flag arrives in getPortValue as form
// 0, which the journal shows as " summary". Unknown ports and event-only ports have no data slot,
// so both read as null.
TEST_F(RuntimeState, PortReadsOnTheControlThreadLockTheNodeAndNeedARunningComposition)
{
    // Before the start no contexts exist, so even a known port reads as null.
    EXPECT_EQ(runtime->readPortValue(nullptr, "A:in", false), nullptr) << "nothing runs yet";
    runtime->startComposition();
    ASSERT_TRUE(pumpUntil([] { return journal().contains("instanceTriggerStart"); }));
    EXPECT_EQ(ZelTest_take(runtime->readPortValue(nullptr, "A:in", false)), "5");
    EXPECT_EQ(ZelTest_take(runtime->readPortValue("Top/Sub", "X:value", true)), "7");
    EXPECT_EQ(runtime->readPortValue(nullptr, "A:nothing", false), nullptr);
    EXPECT_EQ(runtime->readPortValue(nullptr, "Trigger:fired", false), nullptr) << "no value to read";
    EXPECT_TRUE(journal().contains("get A:in locked"));
    EXPECT_TRUE(journal().contains("get X:value summary locked"));
    runtime->stopCompositionAsOrderedByComposition();
    ASSERT_TRUE(pumpUntil([&] { return runtime->isStopped(); }));
    // After cleanup has finished the contexts, the same read that gave "5" gives null again.
    EXPECT_EQ(runtime->readPortValue(nullptr, "A:in", false), nullptr) << "cleaned up";
}

// No entry points are set, so startComposition stops at once. isStopped is checked without
// pumping, which shows the failure is synchronous.
TEST(RuntimeStateStart, WithoutACompositionTheStateStopsAtOnceAndSaysWhy)
{
    ZelLogCapture log;
    ZelRuntimeState runtime;
    runtime.init(nullptr, nullptr, nullptr, false, 0, -1, false, "", nullptr);
    runtime.startComposition();
    EXPECT_TRUE(runtime.isStopped());
    EXPECT_TRUE(runtime.hasStartFailed());
    EXPECT_TRUE(log.contains("No composition could be started"));
    runtime.fini();
}

TEST(RuntimeStateEndpoints, TheControlEndpointStopsPausesAndUnpauses)
{
    // The process id in the ipc path keeps concurrent test processes from sharing one endpoint.
    std::string endpoint = "ipc:///tmp/zel-runtime-test-" + std::to_string(getpid());
    ZelRuntimeState runtime;
    runtime.init(nullptr, endpoint.c_str(), nullptr, false, 0, -1, false, "", nullptr);
    void *context = zmq_ctx_new();
    void *socket = zmq_socket(context, ZMQ_REQ);
    // A 5 second receive timeout turns a missing reply into "(no reply)" instead of a hang. Zero
    // linger keeps zmq_close and zmq_ctx_term from waiting on unsent messages.
    int timeout = 5000, linger = 0;
    zmq_setsockopt(socket, ZMQ_RCVTIMEO, &timeout, sizeof timeout);
    zmq_setsockopt(socket, ZMQ_LINGER, &linger, sizeof linger);
    ASSERT_EQ(zmq_connect(socket, endpoint.c_str()), 0);
    auto ask = [&](const char *command) {
        zmq_send(socket, command, strlen(command), 0);
        char reply[128] = {};
        // At most 127 bytes are received, so the zero-filled buffer keeps a terminator.
        int length = zmq_recv(socket, reply, sizeof reply - 1, 0);
        return length < 0 ? std::string("(no reply)") : std::string(reply, size_t(length));
    };
    EXPECT_EQ(ask("pause"), "ok");
    EXPECT_TRUE(runtime.isPaused());
    EXPECT_EQ(ask("unpause"), "ok");
    EXPECT_FALSE(runtime.isPaused());
    EXPECT_EQ(ask("jump"), "Error: Unknown command.");
    EXPECT_EQ(ask("get A:in"), "Error: There is no running port \"A:in\" to read.") << "no composition runs";
    // "stop" only sets the stop request; nothing ran, so nothing needs to end.
    EXPECT_EQ(ask("stop"), "ok");
    EXPECT_TRUE(runtime.persistentState->isStopRequested());
    zmq_close(socket);
    zmq_ctx_term(context);
    runtime.fini();
}

TEST_F(RuntimeState, TheControlEndpointReadsPortsWithTheirNodesLocked)
{
    // A second, served runtime with a control endpoint. zelRuntimeState is pointed at it because
    // the entry points read that global, and at the end the global is pointed back at the
    // fixture's runtime before TearDown.
    ZelRuntimeState served;
    std::string endpoint = "ipc:///tmp/zel-runtime-read-" + std::to_string(getpid());
    served.init(nullptr, endpoint.c_str(), nullptr, false, 0, -1, false, "", nullptr);
    served.setCompositionEntryPoints(entryPoints());
    zelRuntimeState = &served;
    served.startComposition();
    ASSERT_TRUE(pumpUntil([] { return journal().contains("instanceTriggerStart"); }));
    void *context = zmq_ctx_new();
    void *socket = zmq_socket(context, ZMQ_REQ);
    int timeout = 5000, linger = 0;
    zmq_setsockopt(socket, ZMQ_RCVTIMEO, &timeout, sizeof timeout);
    zmq_setsockopt(socket, ZMQ_LINGER, &linger, sizeof linger);
    ASSERT_EQ(zmq_connect(socket, endpoint.c_str()), 0);
    auto ask = [&](const char *command) {
        zmq_send(socket, command, strlen(command), 0);
        char reply[128] = {};
        int length = zmq_recv(socket, reply, sizeof reply - 1, 0);
        return length < 0 ? std::string("(no reply)") : std::string(reply, size_t(length));
    };
    // "get" reads the top level, and "summary <composition> <port>" reads the child in summary
    // form. "A:in" does not exist in Top/Sub, whose nodes are X and Y.
    EXPECT_EQ(ask("get A:in"), "5");
    EXPECT_EQ(ask("summary Top/Sub X:value"), "7");
    EXPECT_EQ(ask("get Top/Sub A:in"), "Error: There is no running port \"A:in\" to read.");
    EXPECT_TRUE(journal().contains("get A:in locked")) << "a read of the endpoint always locks";
    EXPECT_TRUE(journal().contains("get X:value summary locked"));
    zmq_close(socket);
    zmq_ctx_term(context);
    served.fini();
    zelRuntimeState = runtime;
}

TEST(RuntimeStateEndpoints, OnlyLocalEndpointsAreServed)
{
    // Any TCP address, the wildcard, UDP and a malformed string are refused. Each is tried as the
    // control endpoint (second argument) and as the telemetry endpoint (third argument), each time
    // on a fresh runtime.
    for (const char *endpoint : {"tcp://0.0.0.0:5599", "tcp://*:5599", "udp://127.0.0.1:5599", "bogus"})
    {
        ZelRuntimeState runtime;
        EXPECT_THROW(runtime.init(nullptr, endpoint, nullptr, false, 0, -1, false, "", nullptr), ZelException)
            << endpoint;
        ZelRuntimeState telemetry;
        EXPECT_THROW(telemetry.init(nullptr, nullptr, endpoint, false, 0, -1, false, "", nullptr), ZelException)
            << endpoint;
    }
}

TEST(RuntimeStateRunner, TheEndOfTheRunnersPipeStopsTheCompositionUnlessToldToGoOn)
{
    for (bool continueIfRunnerDies : {false, true})
    {
        int ends[2];
        // The read end is watched by the runtime. Closing the write end makes that read end reach
        // end-of-file, as it does when the runner exits.
        ASSERT_EQ(pipe(ends), 0);
        ZelRuntimeState runtime;
        runtime.init(nullptr, nullptr, nullptr, false, 0, ends[0], continueIfRunnerDies, "", nullptr);
        close(ends[1]);  // the runner is gone
        // When continuing is expected, 200 ms of seeing no stop is enough. Otherwise the loop
        // polls up to 3 s for the stop request.
        auto deadline = std::chrono::steady_clock::now() + (continueIfRunnerDies ? 200ms : 3000ms);
        while (!runtime.persistentState->isStopRequested() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        EXPECT_EQ(runtime.persistentState->isStopRequested(), !continueIfRunnerDies);
        runtime.fini();
        close(ends[0]);
    }
}
