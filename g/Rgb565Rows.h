// Rows of 32-bit colour words narrowed to Rgb565 by the channel rule, a group
// of pixels at a time (8 with SSE2, 16 with AVX2): red and blue as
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

#if defined(__SSE2__)
// The factors of the products come in registers: as constants the compiler
// would turn each product into four shifts and sums.
template <int W> struct Rgb565Factors {
    typename platform::simd::Vec<W>::Halves red_blue, green;
};

// W words narrowed, each Rgb565 value sign-extended in its 32-bit lane so that
// a signed pack keeps its 16 bits: blue and red in the low bytes' lanes,
// green in the high bytes' lanes; blue | green << 5 from the low halves is
// moved up beside red << 11, which stays in place.
template <int W>
[[gnu::always_inline]] inline typename platform::simd::Vec<W>::I32
rgb565_lanes(const uint8_t* s, const Rgb565Factors<W>& k) {
    using L = platform::simd::Vec<W>;
    using H = typename L::Halves;
    using U32 = typename L::U32;
    U32 x;
    platform::simd::Load(x, s);
    const H h = (H)x;
    const H br = (h & 0xFF) * k.red_blue + 1014;
    const H ga = (h >> 8) * k.green + 505;
    const H bg = (br >> 11) | ((ga >> 5) & 0x7E0);
    return (typename L::I32)((U32)bg << 16 | ((U32)br & 0xF8000000u)) >> 16;
}

#if QV_SIMD_GROUP == 8
// Sixteen pixels a group: two vectors of eight words packed (the pack works
// within 128-bit halves; the permute puts the four quarters in order).
constexpr int32_t kRgb565Group = 16;
[[gnu::always_inline]] inline void rgb565_group(uint8_t* d, const uint8_t* s,
                                                const Rgb565Factors<8>& k) {
    const __m256i packed = _mm256_packs_epi32(__m256i(rgb565_lanes<8>(s, k)),
                                              __m256i(rgb565_lanes<8>(s + 32, k)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_permute4x64_epi64(packed, 0xD8));
}
#else
// Eight pixels a group: two vectors of four words packed.
constexpr int32_t kRgb565Group = 8;
[[gnu::always_inline]] inline void rgb565_group(uint8_t* d, const uint8_t* s,
                                                const Rgb565Factors<4>& k) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                     _mm_packs_epi32(__m128i(rgb565_lanes<4>(s, k)),
                                     __m128i(rgb565_lanes<4>(s + 16, k))));
}
#endif

[[gnu::always_inline]] inline int32_t rgb565_groups(uint8_t* d, const uint8_t* s, int32_t n) {
    Rgb565Factors<kRgb565Group / 2> k{};
    k.red_blue += 249;
    k.green += 253;
    asm("" : "+x"(k.red_blue), "+x"(k.green));
    int32_t j = 0;
    for (; j + kRgb565Group <= n; j += kRgb565Group)
        rgb565_group(d + 2 * j, s + 4 * j, k);
    return j;
}
#else
// Without SSE2 the caller's pixel loop does every pixel.
[[gnu::always_inline]] inline int32_t rgb565_groups(uint8_t*, const uint8_t*, int32_t) {
    return 0;
}
#endif

} // namespace QV_SIMD_ISA
} // namespace tavik::g::kernel
