// Rows of 32-bit colour words narrowed to Rgb565 by the channel rule, W pixels
// at a time in the vector lanes of platform/simd.h: red and blue as
// (v * 249 + 1014) >> 11, green as (v * 253 + 505) >> 10 (the same values as
// the rule's tables, checked in OpKernels.h). Compiled once per instruction
// set (the baseline copy in Rgb565Rows.cpp, the AVX2 one in
// Rgb565Rows_Avx2.cpp); the caller finishes the pixels short of a group.
#pragma once

#include <cstdint>

#include "platform/simd.h"

#ifndef QV_SIMD_ISA
#define QV_SIMD_ISA baseline
#define QV_SIMD_GROUP 4
#endif

namespace tavik::g::kernel {

// Narrows the leading whole groups of the n words at s into d; returns the
// pixels done.
int32_t rgb565_rows_baseline(uint8_t* d, const uint8_t* s, int32_t n);
int32_t rgb565_rows_avx2(uint8_t* d, const uint8_t* s, int32_t n);

inline namespace QV_SIMD_ISA {

template <int W>
[[gnu::always_inline]] inline int32_t rgb565_groups(uint8_t* d, const uint8_t* s, int32_t n) {
    using L = platform::simd::Vec<W>;
    using U32 = typename L::U32;
    using H = typename L::Halves;
    int32_t j = 0;
    for (; j + W <= n; j += W) {
        U32 x;
        platform::simd::Load(x, s + 4 * j);
        const H h = (H)x;
        // Blue and red in the low bytes' lanes, green (and alpha) in the
        // high bytes' lanes.
        const H br = (h & 0xFF) * 249 + 1014;
        const H ga = (h >> 8) * 253 + 505;
        // Blue | green << 5 from the low halves beside red << 11 in the high.
        const H bg = (br >> 11) | ((ga >> 5) & 0x7E0);
        const U32 v = ((U32)bg << 16 | ((U32)br & 0xF8000000u)) >> 16;
        const typename L::P16 out = __builtin_convertvector(v, typename L::P16);
        platform::simd::Store(d + 2 * j, out);
    }
    return j;
}

} // namespace QV_SIMD_ISA
} // namespace tavik::g::kernel
