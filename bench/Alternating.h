// Timing a piece of work against its baseline inside one benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace bench {

// Runs `work` and `baseline` once each per iteration of `state`, each first in
// turn, so that both see the same moments of machine load and neither always
// follows the other's cache footprint; `before` runs untimed ahead of each
// iteration. Each returns false on a failure, which ends the benchmark with
// `failure`. The iteration time is the work's (register with UseManualTime).
// Counters: "<workName>_ms" and "<baseName>_ms" (mean a run), "ratio" (total
// work time over total baseline time), "ratio_of_min" (fastest over fastest)
// and "ratio_median" (the median of each iteration's work over baseline: a
// burst of load that slows one pair moves it least).
template <typename Before, typename Work, typename Baseline>
void TimeAlternately(benchmark::State& state, const std::string& workName,
                     const std::string& baseName, const char* failure, Before&& before, Work&& work,
                     Baseline&& baseline) {
    using Clock = std::chrono::steady_clock;
    double workSum = 0, baseSum = 0, workMin = 1e300, baseMin = 1e300;
    bool workFirst = false;
    std::vector<double> ratios;
    for (auto _ : state) {
        workFirst = !workFirst;
        before();
        double tw = 0, tb = 0;
        bool okWork = false, okBase = false;
        for (int side = 0; side < 2; ++side) {
            const bool doWork = (side == 0) == workFirst;
            const auto t0 = Clock::now();
            if (doWork) {
                okWork = work();
            } else {
                okBase = baseline();
            }
            const auto t1 = Clock::now();
            (doWork ? tw : tb) = std::chrono::duration<double>(t1 - t0).count();
        }
        if (!okWork || !okBase) {
            state.SkipWithError(failure);
            break;
        }
        workSum += tw;
        baseSum += tb;
        workMin = std::min(workMin, tw);
        baseMin = std::min(baseMin, tb);
        if (tb > 0) ratios.push_back(tw / tb);
        state.SetIterationTime(tw);
    }
    if (baseSum > 0) {
        const auto n = static_cast<double>(state.iterations());
        state.counters[baseName + "_ms"] = 1e3 * baseSum / n;
        state.counters[workName + "_ms"] = 1e3 * workSum / n;
        state.counters["ratio"] = workSum / baseSum;
        state.counters["ratio_of_min"] = workMin / baseMin;
        if (!ratios.empty()) {
            const std::size_t mid = ratios.size() / 2;
            std::nth_element(ratios.begin(), ratios.begin() + mid, ratios.end());
            double median = ratios[mid];
            if (ratios.size() % 2 == 0) {
                median = (median + *std::max_element(ratios.begin(), ratios.begin() + mid)) / 2;
            }
            state.counters["ratio_median"] = median;
        }
    }
}

// Sets how long a goal benchmark of a list of `films` runs: small lists for
// two seconds, a million films and more for a fixed count of pairs
// (`pairsAtMillion`, a third as many from ten million, at least three) so
// that the median has enough to choose from however long one pair takes.
inline void GoalRuns(benchmark::internal::Benchmark* b, std::size_t films, int pairsAtMillion) {
    b->Unit(benchmark::kMillisecond)->UseManualTime();
    if (films < 1000000) {
        b->MinTime(2.0);
    } else if (films < 10000000) {
        b->Iterations(pairsAtMillion);
    } else {
        b->Iterations(std::max(3, pairsAtMillion / 3));
    }
}

}  // namespace bench
