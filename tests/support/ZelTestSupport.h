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

