#pragma once

#include <algorithm>
#include <chrono>
#include <functional>

// The shortest of a few runs of the work, in milliseconds: the figure least disturbed by the rest
// of a loaded machine.
inline double BestMs(int runs, const std::function<void()>& work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}
