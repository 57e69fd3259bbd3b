// Drawing under each instruction set's kernels in one process, so a test can
// compare the baseline groups with the wider ones on a machine that has both.
#pragma once

#include "platform/system/simd.h"

#include <initializer_list>

namespace simdtest {

using platform::simd::Isa;

// Sets the dispatches' instruction set for its lifetime.
class ScopedIsa {
public:
    explicit ScopedIsa(Isa isa) : before_(platform::simd::SetIsa(isa)) {}
    ~ScopedIsa() { platform::simd::SetIsa(before_); }
    ScopedIsa(const ScopedIsa&) = delete;
    ScopedIsa& operator=(const ScopedIsa&) = delete;

private:
    Isa before_;
};

inline const char* IsaName(Isa isa) {
    return isa == Isa::Avx2 ? "avx2" : "baseline";
}

// Calls fn(isa) once with the baseline kernels and once with the processor's.
template <class Fn> void ForEachIsa(Fn fn) {
    for (Isa isa : {Isa::Baseline, platform::simd::ProcessorIsa()}) {
        ScopedIsa scoped(isa);
        fn(isa);
        if (isa == platform::simd::ProcessorIsa() && isa == Isa::Baseline) {
            break;
        }
    }
}

} // namespace simdtest
