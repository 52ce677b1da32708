#pragma once
// How many times a benchmark of a fixed number of iterations runs: as many as it asks, or at
// most two in the test command's short run (ZEL_BENCH_SHORT set), which checks that every
// benchmark works and does not read the figures.
#include <algorithm>
#include <cstdlib>

namespace ZelBench {

inline int iterations(int asked)
{
    const char *shortRun = getenv("ZEL_BENCH_SHORT");
    return shortRun && *shortRun ? std::min(asked, 2) : asked;
}

}  // namespace ZelBench
