/*
 * Keeps the runtime's debug flag in a relaxed atomic and reads the monotonic clock as seconds;
 * elapsed time subtracts a reading taken during static initialisation, when the program was
 * loaded.
 */
#include "floor/log/ZelRuntimeLog.h"

#include <atomic>
#include <ctime>

namespace {

std::atomic<bool> debugEnabled{false};

double monotonicSeconds()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

const double loadTime = monotonicSeconds();

}  // namespace

extern "C" {

bool ZelIsDebugEnabled(void)
{
    return debugEnabled.load(std::memory_order_relaxed);
}

void ZelSetDebugEnabled(bool enabled)
{
    debugEnabled.store(enabled, std::memory_order_relaxed);
}

double ZelLogGetTime(void)
{
    return monotonicSeconds();
}

double ZelLogGetElapsedTime(void)
{
    return monotonicSeconds() - loadTime;
}
}
