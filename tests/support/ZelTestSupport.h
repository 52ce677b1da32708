#pragma once
// Shared test helpers: capturing what is logged, and checking that a test leaves no heap
// value alive.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "floor/heap/ZelHeap.h"
#include "floor/log/ZelLog.h"
#include "ZelTestHeld.h"

// A sanitizer's allocator stands in for the C library's, with no heap of the C library's and
// a quarantine that keeps freed memory resident a while.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZEL_TEST_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ZEL_TEST_SANITIZED_ALLOCATOR 1
#endif
#endif

/// Collects every message logged while it exists (from any thread).
class ZelLogCapture
{
public:
    ZelLogCapture();
    ~ZelLogCapture();
    std::vector<std::string> messages() const;
    /// Whether some message contains `fragment`.
    bool contains(const std::string &fragment) const;
    void clear();

private:
    static void sink(void *context, const char *moduleName, const char *file, unsigned int line, const char *func,
                     const char *message);
    mutable std::mutex mutex;
    std::vector<std::string> captured;
    ZelLogSink previousSink = nullptr;
    void *previousContext = nullptr;
};

/// Every test is checked for heap values it made and left alive. A test that makes values
/// meant to outlive it (process-wide singletons, caches) calls this first.
void ZelTest_allowHeapGrowth();

/// A plain string from the system allocator, freed when the holder goes.
std::string ZelTest_take(char *plainString);

