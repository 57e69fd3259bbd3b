// The table of fast paths compiled for AVX2, eight words a group; picked by
// find_fast_path. The shared headers come first and stay baseline code.
#include <cstdint>
#include <span>

#include "g/formats/Pel.h"
#include "g/ops/FastPaths.h"
#include "g/ops/OpKernels.h"
#include "platform/system/simd.h"

#if defined(__x86_64__) || defined(__i386__)
#pragma GCC push_options
#pragma GCC target("avx2")
#define QV_SIMD_ISA avx2
#define QV_SIMD_GROUP 8
#include "g/ops/FastPathKernels.h"

namespace tavik::g::kernel {

std::span<const FastPath> fast_paths_avx2() {
    return fast_path_table();
}

} // namespace tavik::g::kernel
#pragma GCC pop_options

#else
#include "g/ops/FastPathKernels.h"

namespace tavik::g::kernel {

// Never picked where the processor has no AVX2.
std::span<const FastPath> fast_paths_avx2() {
    return fast_paths_baseline();
}

} // namespace tavik::g::kernel
#endif
