// The cost of a profiling scope on an existing node, against one bare read of
// the profiling clock: at most 10 reads' worth.
#include <benchmark/benchmark.h>

#include <chrono>

#include "t/Clock.h"
#include "t/Profiler.h"

namespace {

double clock_read_ns() {
    constexpr int kReads = 1000000;
    uint64_t sink = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kReads; ++i)
        sink += tavik::profile_clock_now();
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(sink);
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / kReads;
}

void BM_ProfileClockNow(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(tavik::profile_clock_now());
}
BENCHMARK(BM_ProfileClockNow);

void BM_ProfileScopeOnExistingNode(benchmark::State& state) {
    static const char kName[] = "bench";
    { tavik::ProfileScope warm(kName); } // the node exists from here on
    const double read_ns = clock_read_ns();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        tavik::ProfileScope scope(kName);
        benchmark::ClobberMemory();
    }
    const auto t1 = std::chrono::steady_clock::now();
    const double scope_ns =
        std::chrono::duration<double, std::nano>(t1 - t0).count() / state.iterations();
    const double ratio = scope_ns / read_ns;
    state.counters["clock_reads"] = ratio;
    // Short warm-up runs are dominated by timer overhead; judge the long ones.
    if (state.iterations() >= 100000 && ratio > 10)
        state.SkipWithError("a scope costs more than 10 clock reads");
}
BENCHMARK(BM_ProfileScopeOnExistingNode);

} // namespace
