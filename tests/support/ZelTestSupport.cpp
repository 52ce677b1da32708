/*
 * Gives the test program its main: a GoogleTest listener reads the heap's live count at each
 * test's start and end and adds a failure when it grew, unless the test was skipped or called
 * ZelTest_allowHeapGrowth. ZelLogCapture swaps its own sink into the log while it lives and puts
 * the previous one back when it goes.
 */
#include "ZelTestSupport.h"

#include <cstdlib>
#include <cstring>

#include "floor/heap/ZelHeap.h"

ZelLogCapture::ZelLogCapture()
{
    // Keeps the previous sink and context so the destructor can restore them; nested captures must
    // end in reverse order.
    ZelLog_setSink(&ZelLogCapture::sink, this, &previousSink, &previousContext);
}

ZelLogCapture::~ZelLogCapture()
{
    ZelLog_setSink(previousSink, previousContext, nullptr, nullptr);
}

void ZelLogCapture::sink(void *context, const char *, const char *, unsigned int, const char *, const char *message)
{
    auto *self = static_cast<ZelLogCapture *>(context);
    // The sink may be called from any thread, so every access to captured takes this lock.
    std::lock_guard<std::mutex> lock(self->mutex);
    self->captured.emplace_back(message);
}

std::vector<std::string> ZelLogCapture::messages() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return captured;
}

bool ZelLogCapture::contains(const std::string &fragment) const
{
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto &m : captured)
        if (m.find(fragment) != std::string::npos)
            return true;
    return false;
}

void ZelLogCapture::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    captured.clear();
}

std::string ZelTest_take(char *plainString)
{
    std::string s = plainString ? plainString : "";
    free(plainString);
    return s;
}

namespace {

bool heapGrowthAllowed = false;

class HeapLeakListener : public testing::EmptyTestEventListener
{
    uint64_t before = 0;

    void OnTestStart(const testing::TestInfo &) override
    {
        // Reset for every test, so an allowance covers only the test that asked for it.
        heapGrowthAllowed = false;
        before = ZelHeap_getLiveCount();
    }

    void OnTestEnd(const testing::TestInfo &info) override
    {
        uint64_t after = ZelHeap_getLiveCount();
        // Only growth fails: live count 10 before and 12 after reports "left 2".
        if (!heapGrowthAllowed && after > before && !info.result()->Skipped())
        {
            ADD_FAILURE_AT(info.file(), info.line())
                << info.test_suite_name() << "." << info.name() << " left " << (after - before)
                << " heap value(s) alive";
        }
    }
};

}  // namespace

void ZelTest_allowHeapGrowth()
{
    heapGrowthAllowed = true;
}

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    // GoogleTest takes ownership of the listener and deletes it.
    testing::UnitTest::GetInstance()->listeners().Append(new HeapLeakListener);
    return RUN_ALL_TESTS();
}
