// Giving the heap's free memory back (every 2 s in the program), with nothing to give back and
// with 300 MiB freed, beside a bare trim of the C library's, which also gives back the huge-page
// range (it runs last, as the range does not come back). And the heap's counts, on the path of
// every port value and list item: retain and release of one value (alone, and from four threads
// at once), and a value's whole life (register, retain, release), many values alive at once, each
// beside the bare work an intrusive atomic count does.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <string.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "bench/ZelBenchRun.h"
#include "floor/heap/ZelHeap.h"
#include "floor/heap/ZelMallocPolicy.h"

namespace {

/// A value with its count in front, the baseline for the heap's side table.
struct Counted
{
    std::atomic<int64_t> count;
    char payload[24];
};

inline void retainCounted(Counted *value)
{
    value->count.fetch_add(1, std::memory_order_relaxed);
}

inline void releaseCounted(Counted *value)
{
    if (value->count.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        value->~Counted();
        free(value);
    }
}

void *sharedValue = nullptr;
Counted *sharedCounted = nullptr;

/// A program holds thousands of values at once: the table is measured with that many in it.
void populate()
{
    static bool done = [] {
        for (int i = 0; i < 20000; ++i)
        {
            void *value = malloc(32);
            ZelRegister(value, free, "population");
            ZelRetain(value);
        }
        return true;
    }();
    (void)done;
}

}  // namespace

static void HeapRetainRelease(benchmark::State &state)
{
    populate();
    if (state.thread_index() == 0)
    {
        sharedValue = malloc(32);
        ZelRegister(sharedValue, free, "bench");
        ZelRetain(sharedValue);
    }
    for (auto _ : state)
    {
        ZelRetain(sharedValue);
        ZelRelease(sharedValue);
    }
    if (state.thread_index() == 0)
        ZelRelease(sharedValue);
}
BENCHMARK(HeapRetainRelease);
BENCHMARK(HeapRetainRelease)->Threads(4)->UseRealTime();

static void BaselineAtomicRetainRelease(benchmark::State &state)
{
    if (state.thread_index() == 0)
    {
        sharedCounted = new (malloc(sizeof(Counted))) Counted{};
        sharedCounted->count = 1;
    }
    for (auto _ : state)
    {
        retainCounted(sharedCounted);
        releaseCounted(sharedCounted);
    }
    if (state.thread_index() == 0)
        releaseCounted(sharedCounted);
}
BENCHMARK(BaselineAtomicRetainRelease);
BENCHMARK(BaselineAtomicRetainRelease)->Threads(4)->UseRealTime();

// A value's whole life: made, registered, retained by its holder and released (destroyed).
static void HeapRegisterRetainRelease(benchmark::State &state)
{
    populate();
    for (auto _ : state)
    {
        void *value = malloc(32);
        ZelRegister(value, free, "bench");
        ZelRetain(value);
        ZelRelease(value);
    }
}
BENCHMARK(HeapRegisterRetainRelease);
BENCHMARK(HeapRegisterRetainRelease)->Threads(4)->UseRealTime();

static void BaselineMallocIntrusiveCount(benchmark::State &state)
{
    for (auto _ : state)
    {
        Counted *value = new (malloc(sizeof(Counted))) Counted{};
        benchmark::DoNotOptimize(value);
        retainCounted(value);
        releaseCounted(value);
    }
}
BENCHMARK(BaselineMallocIntrusiveCount);
BENCHMARK(BaselineMallocIntrusiveCount)->Threads(4)->UseRealTime();

// Many values alive at once (a large file split into a list of words): each registered and
// retained, then all released, per value.
static void HeapManyLiveValues(benchmark::State &state)
{
    std::vector<void *> values(size_t(state.range(0)));
    for (auto _ : state)
    {
        for (void *&value : values)
        {
            value = malloc(32);
            ZelRegister(value, free, "bench");
            ZelRetain(value);
        }
        for (void *value : values)
            ZelRelease(value);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(HeapManyLiveValues)->Arg(20000)->Arg(1000000)->Unit(benchmark::kMillisecond);

static void BaselineManyLiveCountedValues(benchmark::State &state)
{
    std::vector<Counted *> values(size_t(state.range(0)));
    for (auto _ : state)
    {
        for (Counted *&value : values)
        {
            value = new (malloc(sizeof(Counted))) Counted{};
            retainCounted(value);
        }
        for (Counted *value : values)
            releaseCounted(value);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BaselineManyLiveCountedValues)->Arg(20000)->Arg(1000000)->Unit(benchmark::kMillisecond);

namespace {

/// A heap in use, set up once: the policy, and 20,000 small blocks, every other one freed.
void useHeap()
{
    static std::vector<void *> live = [] {
        ZelMallocPolicy_keepLargeBlocks();
        std::vector<void *> blocks(20000);
        for (void *&block : blocks)
            block = malloc(64);
        for (size_t i = 0; i < blocks.size(); i += 2)
            free(blocks[i]);
        ZelMallocPolicy_giveBackFreeMemory();  // the first call gives back what the set-up left
        return blocks;
    }();
    (void)live;
}

/// `mib` MiB in 8 MiB blocks written and freed, timing paused.
void freeLargeBlocks(benchmark::State &state, int mib)
{
    state.PauseTiming();
    std::vector<void *> blocks(size_t(mib / 8));
    for (void *&block : blocks)
    {
        block = malloc(size_t(8) << 20);
        memset(block, 1, size_t(8) << 20);
    }
    for (void *block : blocks)
        free(block);
    state.ResumeTiming();
}

}  // namespace

static void MallocPolicyGiveBack(benchmark::State &state)
{
    useHeap();
    for (auto _ : state)
    {
        freeLargeBlocks(state, int(state.range(0)));
        ZelMallocPolicy_giveBackFreeMemory();
    }
}
BENCHMARK(MallocPolicyGiveBack)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(MallocPolicyGiveBack)->Arg(300)->Iterations(ZelBench::iterations(20))->Unit(benchmark::kMicrosecond);

static void BaselineMallocTrim(benchmark::State &state)
{
    useHeap();
    for (auto _ : state)
    {
        freeLargeBlocks(state, int(state.range(0)));
        malloc_trim(0);
    }
}
BENCHMARK(BaselineMallocTrim)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BaselineMallocTrim)->Arg(300)->Iterations(ZelBench::iterations(20))->Unit(benchmark::kMicrosecond);
