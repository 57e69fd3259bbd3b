// Timing our drawing against a reference (pixman, memcpy) on the same work.
// The two sides are interleaved, one frame of ours and then one of the
// reference in every iteration, so that load on the machine falls on both;
// the counters give each side's time per frame and their ratio (ours over
// the reference). Comparisons are registered once per instruction set of the
// drawing dispatches and repeated, and the median of the repetitions is the
// figure to read.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <type_traits>

#include "platform/system/simd.h"

namespace bench {

using platform::simd::Isa;

inline constexpr int kRepetitions = 7;

// Repeats a benchmark and reports the aggregates (the median among them):
// BENCHMARK(f)->Apply(bench::Repeated).
inline void Repeated(benchmark::internal::Benchmark* b) {
    b->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
}

// Sets the dispatches' instruction set for the benchmark's lifetime.
class IsaScope {
public:
    explicit IsaScope(Isa isa) : before_(platform::simd::SetIsa(isa)) {}
    ~IsaScope() { platform::simd::SetIsa(before_); }
    IsaScope(const IsaScope&) = delete;
    IsaScope& operator=(const IsaScope&) = delete;

private:
    Isa before_;
};

// Times ours and the reference in turn every iteration; with a second
// reference (a memcpy of the same bytes, where the first has no like-for-like
// operation) that one too, reported as the counters memcpy_ns and vs_memcpy
// (ours over it).
template <class Ours, class Theirs, class Copy = std::nullptr_t>
void CompareInterleaved(benchmark::State& state, Ours&& ours, Theirs&& theirs,
                        Copy&& copy = nullptr) {
    using Clock = std::chrono::steady_clock;
    constexpr bool copies = !std::is_same_v<std::decay_t<Copy>, std::nullptr_t>;
    double oursNs = 0, theirsNs = 0, copyNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ours();
        const auto t1 = Clock::now();
        theirs();
        const auto t2 = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        theirsNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        if constexpr (copies) {
            copy();
            copyNs += std::chrono::duration<double, std::nano>(Clock::now() - t2).count();
        }
    }
    const double n = double(state.iterations());
    state.counters["ours_ns"] = oursNs / n;
    state.counters["ref_ns"] = theirsNs / n;
    state.counters["ratio"] = theirsNs > 0 ? oursNs / theirsNs : 0;
    if constexpr (copies) {
        state.counters["memcpy_ns"] = copyNs / n;
        state.counters["vs_memcpy"] = copyNs > 0 ? oursNs / copyNs : 0;
    }
}

} // namespace bench

// Registers fn(state, isa) for the baseline and the AVX2 kernels, repeated,
// reporting the aggregates (the median among them).
#define QV_BENCH_BOTH_ISAS(fn)                                                                     \
    BENCHMARK_CAPTURE(fn, baseline, ::bench::Isa::Baseline)                                        \
        ->Repetitions(::bench::kRepetitions)                                                       \
        ->ReportAggregatesOnly(true);                                                              \
    BENCHMARK_CAPTURE(fn, avx2, ::bench::Isa::Avx2)                                                \
        ->Repetitions(::bench::kRepetitions)                                                       \
        ->ReportAggregatesOnly(true)
