// A window's opacity fade: its steps, its end and its completion, and a fade replaced midway.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "ZelTestSupport.h"
#include "framework/app/ZelEventLoop.h"
#include "library/ZelAlphaAnimation.h"

namespace {

/// Runs the main queue until `done` or the time has passed.
template <class Done>
bool runMainQueueUntil(Done done, std::chrono::milliseconds time = std::chrono::seconds(2))
{
    // Handles events without blocking until done is true or the time is up; it returns done() once
    // more so a condition met on the last pass still counts.
    auto end = std::chrono::steady_clock::now() + time;
    while (!done() && std::chrono::steady_clock::now() < end)
        ZelEventLoop_processEvent(ZelEventLoop_doNotWait);
    return done();
}

}  // namespace

TEST(AlphaAnimation, StepsUpToItsValueThenCompletesOnce)
{
    ZelAlphaAnimation animation;
    std::vector<float> steps;
    int completions = 0;
    // Fades from 0 to 1 over 0.1 s. Each step is reported to the first callback and completion to
    // the second.
    animation.start(0, 1, 0.1, [&](float value) { steps.push_back(value); }, [&] { ++completions; });
    ASSERT_TRUE(runMainQueueUntil([&] { return completions > 0; }));
    // Runs the queue for another 200 ms to catch a second completion.
    runMainQueueUntil([] { return false; }, std::chrono::milliseconds(200));  // nothing more comes
    EXPECT_EQ(completions, 1);
    ASSERT_GE(steps.size(), 2u);
    // The last step lands exactly on the end value.
    EXPECT_EQ(steps.back(), 1.f);
    for (size_t i = 1; i < steps.size(); ++i)
        EXPECT_GE(steps[i], steps[i - 1]);
}

TEST(AlphaAnimation, WithoutTimeItSetsAtOnceAndCompletesOnTheMainQueue)
{
    ZelAlphaAnimation animation;
    float value = -1;
    bool completed = false;
    // With no duration, the value is set before start returns, but completion only comes from the
    // main queue.
    animation.start(1, 0.25f, 0, [&](float v) { value = v; }, [&] { completed = true; });
    EXPECT_EQ(value, 0.25f);
    EXPECT_FALSE(completed);
    EXPECT_TRUE(runMainQueueUntil([&] { return completed; }));
}

TEST(AlphaAnimation, AReplacedOrCancelledFadeStopsAndDoesNotComplete)
{
    ZelAlphaAnimation animation;
    int firstSteps = 0, firstCompletions = 0, secondCompletions = 0;
    animation.start(0, 1, 0.5, [&](float) { ++firstSteps; }, [&] { ++firstCompletions; });
    runMainQueueUntil([&] { return firstSteps > 0; });
    // Starting again while the first fade runs replaces it, so the first fade gets no further
    // steps and no completion.
    animation.start(1, 0, 0.05, [](float) {}, [&] { ++secondCompletions; });
    int stepsWhenReplaced = firstSteps;
    EXPECT_TRUE(runMainQueueUntil([&] { return secondCompletions > 0; }));
    EXPECT_EQ(firstSteps, stepsWhenReplaced);

    int thirdSteps = 0, thirdCompletions = 0;
    animation.start(0, 1, 0.2, [&](float) { ++thirdSteps; }, [&] { ++thirdCompletions; });
    runMainQueueUntil([&] { return thirdSteps > 0; });
    // Cancelling stops the steps, and the fade never completes.
    animation.cancel();
    int stepsWhenCancelled = thirdSteps;
    runMainQueueUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(thirdSteps, stepsWhenCancelled);
    // Neither the replaced fade nor the cancelled one ever completes.
    EXPECT_EQ(firstCompletions + thirdCompletions, 0);
}
