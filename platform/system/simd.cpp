/*
 * Detects the processor's instruction set once and holds the active choice in one atomic that
 * SetIsa can replace; QV_SIMD is read when that atomic is first used.
 */
#include "platform/system/simd.h"

#include <atomic>
#include <cstdlib>

namespace platform::simd {
namespace {

Isa Detect() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? Isa::Avx2 : Isa::Baseline;
#else
    return Isa::Baseline;
#endif
}

Isa FromEnvironment() {
    const char* v = std::getenv("QV_SIMD");
    if (v && std::strcmp(v, "baseline") == 0) {
        return Isa::Baseline;
    }
    return ProcessorIsa();
}

std::atomic<Isa>& Active() {
    static std::atomic<Isa> active{FromEnvironment()};
    return active;
}

} // namespace

Isa ProcessorIsa() {
    static const Isa isa = Detect();
    return isa;
}

Isa ActiveIsa() {
    return Active().load(std::memory_order_relaxed);
}

Isa SetIsa(Isa isa) {
    // The comparison relies on Isa listing wider sets later: asking for Avx2 on a processor
    // without it stores Baseline.
    if (isa > ProcessorIsa()) {
        isa = ProcessorIsa();
    }
    return Active().exchange(isa, std::memory_order_relaxed);
}

} // namespace platform::simd
