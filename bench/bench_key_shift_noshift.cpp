// One key event through the key shift/no-shift composition, from the keyboard button's trigger
// callback to the event's end in the instance (Shift+X fires Increment), beside a hand-written
// function that matches the same key against the same two listeners and fires the same
// function. The keyboard-button and published-input classes are the tests' fakes; the
// instance's Increment fires a plain counter instead of the parent's callback.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <thread>

#define COMPOSITION_FAKES_PARENT
#include "tests/composition/CompositionFakes.h"

using namespace CompositionFakes;

namespace {

std::atomic<uint64_t> fired{0};

void fire()
{
    fired.fetch_add(1, std::memory_order_relaxed);
}

class FinishedEvents : public ZelTelemetrySink
{
public:
    void eventFinished(const char *composition, uint64_t) override
    {
        if (strcmp(composition, "Top/KeyShiftNoshift9") == 0)
            count.fetch_add(1, std::memory_order_release);
    }
    std::atomic<uint64_t> count{0};
};

void BM_KeyEventThroughComposition(benchmark::State &state)
{
    useFakeClasses(true);
    FinishedEvents sink;
    auto *runtime = new ZelRuntimeState;
    runtime->setTelemetrySink(&sink);
    runtime->setCompositionEntryPoints(parentEntryPoints());
    zelRuntimeState = runtime;
    runtime->startComposition();
    while (!started())
        std::this_thread::yield();
    {
        void *top = zelCreateCompositionState(runtime, "Top");
        zelSetPortContextTriggerFunction(zelGetNodeContextPortContext(zelGetNodeContext(top, 1), 2),
                                         reinterpret_cast<const void *>(&fire));
        zelFreeCompositionState(top);
    }
    const ZelKey x = key("X");
    for (auto _ : state)
    {
        uint64_t before = sink.count.load(std::memory_order_acquire);
        press(x, ZelModifierKey_Shift);
        while (sink.count.load(std::memory_order_acquire) == before)
            std::this_thread::yield();
    }
    state.counters["fired"] = double(fired.load());
    runtime->fini();
    delete runtime;
    zelRuntimeState = nullptr;
    useFakeClasses(false);
}
BENCHMARK(BM_KeyEventThroughComposition)->UseRealTime();

/// The same matching and firing written by hand.
struct Listener
{
    ZelKey key;
    ZelModifierKey modifiers;
    void (*pressed)();
};

__attribute__((noinline)) void handleKey(const Listener *listeners, size_t count, ZelKey key, ZelModifierKey modifiers)
{
    for (size_t i = 0; i < count; ++i)
        if (listeners[i].key == key && listeners[i].modifiers == modifiers)
            listeners[i].pressed();
}

void BM_KeyEventByHand(benchmark::State &state)
{
    const ZelKey x = key("X");
    static void (*decrement)() = [] { fired.fetch_sub(1, std::memory_order_relaxed); };
    const Listener listeners[] = {{x, ZelModifierKey_Shift, fire}, {x, ZelModifierKey_None, decrement}};
    for (auto _ : state)
    {
        handleKey(listeners, 2, x, ZelModifierKey_Shift);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_KeyEventByHand);

}  // namespace
