// The profiling clock and a profiling scope, each against a reading of the
// system's performance counter (what the clock reads where the time-stamp
// counter cannot serve) in the same run: the counters ours_ns and ref_ns are
// the time of one reading or scope, ratio is ours over the counter's. A scope
// costs at most 10 counter readings.
#include <benchmark/benchmark.h>

#include "bench_compare.h"
#include "platform/system/clock.h"
#include "t/Clock.h"
#include "t/Profiler.h"

namespace {

constexpr int kBatch = 1000;

void CounterReads() {
    for (int i = 0; i < kBatch; ++i)
        benchmark::DoNotOptimize(platform::performance_counter());
}

void PerReading(benchmark::State& state) {
    for (const char* name : {"ours_ns", "ref_ns"})
        state.counters[name] = state.counters[name] / kBatch;
}

void BM_ProfileClockNow(benchmark::State& state) {
    (void)tavik::profile_clock_now(); // calibrated
    bench::CompareInterleaved(
        state,
        [] {
            for (int i = 0; i < kBatch; ++i)
                benchmark::DoNotOptimize(tavik::profile_clock_now());
        },
        CounterReads);
    PerReading(state);
}
BENCHMARK(BM_ProfileClockNow)->Apply(bench::Repeated);

// A scope on a node that exists, opened and closed: four readings of the
// clock and the node's bookkeeping.
void BM_ProfileScopeOnExistingNode(benchmark::State& state) {
    static const char kName[] = "bench";
    { tavik::ProfileScope warm(kName); } // the node exists from here on
    bench::CompareInterleaved(
        state,
        [] {
            for (int i = 0; i < kBatch; ++i) {
                tavik::ProfileScope scope(kName);
                benchmark::ClobberMemory();
            }
        },
        CounterReads);
    PerReading(state);
    // Short warm-up runs are dominated by timer overhead; judge the long ones.
    if (state.iterations() >= 100 && state.counters["ratio"] > 10)
        state.SkipWithError("a scope costs more than 10 readings of the system's counter");
}
BENCHMARK(BM_ProfileScopeOnExistingNode)->Apply(bench::Repeated);

} // namespace
