#pragma once

// Timing shared by the benchmarks: the best of several timed runs of one piece of work.

#include <algorithm>
#include <chrono>

namespace bench
{
/** The shortest of `runs` timings of fn, in Unit (std::milli, std::micro...). */
template <typename Unit, typename Fn>
double bestOf (int runs, Fn&& fn)
{
    using Clock = std::chrono::steady_clock;
    double best = 1e30;
    for (int r = 0; r < runs; ++r)
    {
        const auto start = Clock::now();
        fn();
        best = std::min (best, std::chrono::duration<double, Unit> (Clock::now() - start).count());
    }
    return best;
}
} // namespace bench
