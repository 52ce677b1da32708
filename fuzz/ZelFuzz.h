#pragma once
// What every fuzz target shares: a quiet log, and a check that one input leaves no heap value
// alive. The leak sanitizer cannot see a value the heap's table still points at, so a reader
// that forgets a release would pass it unseen.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "floor/heap/ZelHeap.h"
#include "floor/log/ZelLog.h"

/// Drops what is logged: most inputs are bad, and each bad input logs why. ZEL_FUZZ_LOG=1 in
/// the environment keeps the log (to see why an input was refused).
inline void ZelFuzz_quietLog()
{
    if (getenv("ZEL_FUZZ_LOG"))
        return;
    ZelLog_setSink([](void *, const char *, const char *, unsigned int, const char *, const char *) {}, nullptr,
                   nullptr, nullptr);
}

/// Runs one input's work and stops the run (so that the input is kept) when it leaves heap
/// values alive.
template <class Body>
void ZelFuzz_run(Body body)
{
    uint64_t before = ZelHeap_getLiveCount();
    body();
    uint64_t after = ZelHeap_getLiveCount();
    if (after > before)
    {
        fprintf(stderr, "==fuzz== the input left %llu heap value(s) alive\n", (unsigned long long)(after - before));
        abort();
    }
}

/// Frees a plain string from a `_getString` or `_getSummary`.
inline void ZelFuzz_free(char *string)
{
    free(string);
}

/// The entry points of a target whose inputs are read through a FuzzedDataProvider: a quiet
/// log, and `operate(provider)` run once per input under the live-value check.
#define ZEL_FUZZ_PROVIDER_TARGET(operate)                                   \
    extern "C" int LLVMFuzzerInitialize(int *, char ***)                   \
    {                                                                       \
        ZelFuzz_quietLog();                                                 \
        return 0;                                                           \
    }                                                                       \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) \
    {                                                                       \
        FuzzedDataProvider in(data, size);                                  \
        ZelFuzz_run([&] { operate(in); });                                  \
        return 0;                                                           \
    }
