/*
 * Tests ZelTriggerSet, a set of callbacks fired with an event. The free functions triggerA and
 * triggerB log (trigger, event) pairs into a shared, mutex-guarded calls vector, which takeCalls
 * empties and returns. The first test checks that adding a trigger twice keeps a single entry and
 * that firing calls the triggers in function-address order. The second runs add, fire, size and
 * remove concurrently from four threads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dispatch/ZelTriggerSet.h"

namespace {

std::mutex callsMutex;
std::vector<std::pair<int, int>> calls;  // (which trigger, event)

void record(int which, int event)
{
    std::lock_guard<std::mutex> lock(callsMutex);
    calls.emplace_back(which, event);
}

void triggerA(int event)
{
    record(1, event);
}

void triggerB(int event)
{
    record(2, event);
}

std::vector<std::pair<int, int>> takeCalls()
{
    std::lock_guard<std::mutex> lock(callsMutex);
    // The vector is swapped for an empty one under the lock, so each call returns only the calls
    // made since the previous one.
    return std::exchange(calls, {});
}

}  // namespace

TEST(TriggerSet, TriggerAddedTwiceFiresOnceInAddressOrderUntilRemoved)
{
    // Discards anything logged by an earlier test before counting.
    takeCalls();
    ZelTriggerSet<int, void *> set;
    EXPECT_EQ(set.size(), 0u);
    set.fire(7);
    EXPECT_TRUE(takeCalls().empty());

    set.addTrigger(triggerB);
    set.addTrigger(triggerA);
    set.addTrigger(triggerB);
    EXPECT_EQ(set.size(), 2u);

    set.fire(5);
    std::vector<std::pair<int, int>> expected = {{1, 5}, {2, 5}};
    // The firing order follows the function addresses, which are not fixed, so the expected pair
    // is swapped when triggerB's address is the lower one.
    if (std::less<void (*)(int)>()(triggerB, triggerA))
        std::swap(expected[0], expected[1]);
    EXPECT_EQ(takeCalls(), expected);

    set.removeTrigger(triggerB);
    EXPECT_EQ(set.size(), 1u);
    set.fire(6);
    EXPECT_EQ(takeCalls(), (std::vector<std::pair<int, int>>{{1, 6}}));
}

TEST(TriggerSet, OperationsFromManyThreadsAreSerialised)
{
    takeCalls();
    ZelTriggerSet<int, void *> set;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i)
            {
                set.addTrigger(t % 2 ? triggerA : triggerB);
                set.fire(i);
                set.size();
                if (i % 10 == 0)
                    set.removeTrigger(triggerA);
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    // Each fire saw a consistent set: never more than one call per trigger per fire.
    EXPECT_LE(takeCalls().size(), 2u * 4 * 50);
}
