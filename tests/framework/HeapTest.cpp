/*
 * Tests the reference-counted registry of ZelHeap and the logging helpers beside it. A registered
 * pointer starts at a count of zero, retains and releases move that count, and the release that
 * returns it to zero runs its destructor once and forgets the pointer. Null, unknown and permanent
 * pointers are never destroyed by releases, and the tests also check live counts, concurrent use
 * and destructors that release other values.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "ZelTestSupport.h"
#include "floor/heap/ZelDeferCleanup.h"
#include "floor/heap/ZelHeap.h"
#include "floor/log/ZelLog.h"

namespace {

std::atomic<int> destroyed{0};
// Counts destructions so that tests can check each value was destroyed exactly once; every test
// that uses it resets it first.
void countingDestructor(void *p)
{
    ++destroyed;
    free(p);
}

struct Record
{
    int value;
};
Record *destroyedRecord = nullptr;
// Keeps the pointer it was given before deleting it, so the test can check that the destructor
// received the registered record.
void freeRecord(Record *record)
{
    destroyedRecord = record;
    delete record;
}

}  // namespace

// A destructor typed for its record is called as that type (the sanitizer build's function
// checks stop a call through a cast pointer of another type).
TEST(Heap, TypedDestructorRunsThroughItsOwnType)
{
    destroyedRecord = nullptr;
    auto *record = new Record{7};
    ZelRegister(record, freeRecord, "record");
    ZelRetain(record);
    ZelRelease(record);
    // One retain and one release take the count from zero to one and back to zero, which is what
    // runs the destructor here.
    EXPECT_EQ(destroyedRecord, record);
}

TEST(Heap, CountStartsAtZeroAndLastReleaseDestroysOnce)
{
    destroyed = 0;
    void *p = malloc(8);
    ZelRegister(p, countingDestructor, "test");
    EXPECT_EQ(ZelHeap_getReferenceCount(p), 0);
    ZelRetain(p);
    ZelRetain(p);
    ZelRelease(p);
    EXPECT_EQ(destroyed, 0);
    EXPECT_TRUE(ZelHeap_isRegistered(p));
    ZelRelease(p);
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(ZelHeap_isRegistered(p));
    // After destruction the pointer is no longer registered, so this release must not run the
    // destructor a second time.
    ZelRelease(p);  // no longer known: ignored
    EXPECT_EQ(destroyed, 1);
}

TEST(Heap, NullAndUnknownPointersAreIgnored)
{
    ZelRetain(nullptr);
    ZelRelease(nullptr);
    int local = 0;
    ZelRetain(&local);
    ZelRelease(&local);
    EXPECT_EQ(ZelHeap_getReferenceCount(&local), -1);
}

TEST(Heap, LiveCountFollowsRegistrationsAndDestruction)
{
    uint64_t before = ZelHeap_getLiveCount();
    void *p = malloc(1);
    ZelRegister(p, free, "test");
    EXPECT_EQ(ZelHeap_getLiveCount(), before + 1);
    ZelRetain(p);
    ZelRelease(p);
    EXPECT_EQ(ZelHeap_getLiveCount(), before);
}

namespace {
void *nested = nullptr;
void destroyOuter(void *p)
{
    // A destructor that releases another value must not deadlock: it runs outside the lock.
    ZelRelease(nested);
    free(p);
}
}  // namespace

TEST(Heap, DestructorMayReleaseOtherValues)
{
    destroyed = 0;
    nested = malloc(1);
    ZelRegister(nested, countingDestructor, "inner");
    ZelRetain(nested);
    void *outer = malloc(1);
    ZelRegister(outer, destroyOuter, "outer");
    ZelRetain(outer);
    ZelRelease(outer);
    // Releasing outer runs destroyOuter, which releases nested from its single retain down to
    // zero, so countingDestructor runs once, for nested only; outer is freed directly.
    EXPECT_EQ(destroyed, 1);
}

TEST(Heap, ConcurrentRetainAndReleaseOnOneValue)
{
    destroyed = 0;
    void *p = malloc(1);
    ZelRegister(p, countingDestructor, "shared");
    ZelRetain(p);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([p] {
            for (int i = 0; i < 10000; ++i)
            {
                ZelRetain(p);
                ZelRelease(p);
            }
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(destroyed, 0);
    // Eight threads each make 10000 balanced retain and release pairs on top of the single initial
    // retain, so the count never reaches zero during the run and ends back at one.
    EXPECT_EQ(ZelHeap_getReferenceCount(p), 1);
    ZelRelease(p);
    EXPECT_EQ(destroyed, 1);
}

TEST(DeferCleanup, RunsInReverseOrderOnScopeExit)
{
    std::vector<int> order;
    {
        ZelDeferCleanup(order.push_back(1));
        ZelDeferCleanup(order.push_back(2));
        EXPECT_TRUE(order.empty());
    }
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST(Log, ModuleNameFromImagePath)
{
    struct Case
    {
        const char *path;
        const char *name;
    } cases[] = {
        {"/usr/bin/calib", "calib"},
        {"/opt/x/libfoo.bar.baz", "foo.bar"},
        {"libZelHeap.dylib", "ZelHeap"},
        {"/a/b/domecalib", "domecalib"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZelTest_take(const_cast<char *>(ZelLog_moduleNameFromPath(c.path))), c.name) << c.path;
    EXPECT_EQ(ZelLog_moduleNameFromPath(""), nullptr);
    EXPECT_EQ(ZelLog_moduleNameFromPath(nullptr), nullptr);
}

TEST(Log, SinkReceivesFormattedMessagesFromAnyThread)
{
    ZelLogCapture capture;
    std::thread([] { ZelLog("mod", "file.cpp", 12, "fn", "Error: %d items", 3); }).join();
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0], "Error: 3 items");
}

TEST(Heap, PermanentValuesSurviveReleasesAndAreNotCountedLive)
{
    destroyed = 0;
    uint64_t before = ZelHeap_getLiveCount();
    void *p = malloc(1);
    ZelRegister(p, countingDestructor, "singleton");
    ZelHeap_makePermanent(p);
    EXPECT_EQ(ZelHeap_getLiveCount(), before);
    ZelRetain(p);
    ZelRelease(p);
    // This release goes beyond the single retain and would have destroyed an ordinary value; the
    // permanent value stays registered and is not destroyed.
    ZelRelease(p);
    EXPECT_EQ(destroyed, 0);
    EXPECT_TRUE(ZelHeap_isRegistered(p));
}

// Many threads register, share and destroy values at once, enough of them that buckets
// overflow into chains while other threads look values up.
TEST(Heap, ConcurrentValuesComeAndGoWithExactCounts)
{
    destroyed = 0;
    constexpr int threadCount = 4, perThread = 12000;
    uint64_t before = ZelHeap_getLiveCount();
    std::vector<std::vector<void *>> values(threadCount, std::vector<void *>(perThread));
    std::atomic<int> registered{0}, shared{0};
    auto work = [&](int t) {
        for (void *&value : values[size_t(t)])
        {
            value = malloc(8);
            ZelRegister(value, countingDestructor, "stress");
            ZelRetain(value);
        }
        ++registered;
        // Each thread waits here until all of them have registered their values, so the sharing
        // loop below never touches a value that has not been made yet.
        while (registered < threadCount)
            std::this_thread::yield();
        // Every thread holds every value for a moment.
        for (const std::vector<void *> &own : values)
            for (void *value : own)
            {
                ZelRetain(value);
                ZelRelease(value);
            }
        ++shared;
        // This second barrier stops a thread from dropping its own values while others may still
        // retain them; without it, a retain could arrive after the value was destroyed.
        while (shared < threadCount)
            std::this_thread::yield();
        for (void *value : values[size_t(t)])
            ZelRelease(value);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back(work, t);
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(destroyed, threadCount * perThread);
    EXPECT_EQ(ZelHeap_getLiveCount(), before);
}
