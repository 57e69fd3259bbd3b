// Rows of 32-bit colour words narrowed to Rgb565 by the channel rule, a group
// of pixels at a time (8 with SSE2, 16 with AVX2), with the same values as the
// rule's tables. Compiled once per instruction set with the fast paths
// (FastPaths.cpp, FastPaths_Avx2.cpp); the caller finishes the pixels short of
// a group.
//
// Each byte of a word is widened to a 16-bit lane with a constant byte above
// it, v + 256 * c, and one high product, (lane * k) >> 16, gives the channel's
// narrowed value plus a constant (for alpha, the constant alone). Two
// multiply-adds sum each pixel's lanes weighted by their places in Rgb565 (the
// first weighs blue 1, green 32, red 64 and alpha's constant, the second the
// two partial sums 1 and 32), where the constants come to -32768: the signed
// pack keeps the value less 32768, and an exclusive or restores the top bit.
#pragma once

#include <cstdint>

#include "platform/system/simd.h"

#ifndef QV_SIMD_ISA
#define QV_SIMD_ISA baseline
#define QV_SIMD_GROUP 4
#endif

namespace tavik::g::kernel {

// The constants of the four byte lanes (blue, green, red, alpha): the byte
// above the channel, the factor of the high product and the lane's weight in
// the first multiply-add.
struct Rgb565Lane {
    uint32_t above, factor;
    int32_t weight;
};
inline constexpr Rgb565Lane kRgb565Lanes[4] = {
    {36, 7968, 1}, {2, 16192, 32}, {3, 7977, 64}, {1, 256, -7137}};

// What lane i gives for the byte v.
consteval int32_t rgb565_lane(int i, uint32_t v) {
    return int32_t(((v + 256 * kRgb565Lanes[i].above) * kRgb565Lanes[i].factor) >> 16);
}

// Every byte value gives its channel's narrowed value, (v * max + 127) / 255
// rounded down, plus a constant of the lane (alpha the constant alone); the
// weighted constants come to -32768, and both partial sums of every pixel stay
// within signed 16 bits for the pack between the multiply-adds.
consteval bool rgb565_lanes_exact() {
    constexpr uint32_t max[4] = {31, 63, 31, 0};
    int32_t offset[4] = {};
    for (int i = 0; i < 4; ++i) {
        offset[i] = rgb565_lane(i, 0);
        for (uint32_t v = 0; v < 256; ++v)
            if (rgb565_lane(i, v) - int32_t((v * max[i] + 127) / 255) != offset[i])
                return false;
    }
    const int32_t low = offset[0] * kRgb565Lanes[0].weight + offset[1] * kRgb565Lanes[1].weight;
    const int32_t high = offset[2] * kRgb565Lanes[2].weight + offset[3] * kRgb565Lanes[3].weight;
    return low + 32 * high == -32768 && low >= -32768 && low + 31 + 32 * 63 <= 32767 &&
           high >= -32768 && high + 64 * 31 <= 32767;
}
static_assert(rgb565_lanes_exact());

// With an unsigned pack (AVX2) the constants may come to 0 instead, and the
// exclusive or goes: alpha's weight for that sum, the partial sums still
// within signed 16 bits.
inline constexpr int32_t kRgb565AlphaWeightUnsigned = -6113;
consteval bool rgb565_unsigned_exact() {
    int32_t offset[4] = {};
    for (int i = 0; i < 4; ++i)
        offset[i] = rgb565_lane(i, 0);
    const int32_t low = offset[0] * kRgb565Lanes[0].weight + offset[1] * kRgb565Lanes[1].weight;
    const int32_t high =
        offset[2] * kRgb565Lanes[2].weight + offset[3] * kRgb565AlphaWeightUnsigned;
    return low + 32 * high == 0 && low >= -32768 && low + 31 + 32 * 63 <= 32767 && high >= -32768 &&
           high + 64 * 31 <= 32767;
}
static_assert(rgb565_unsigned_exact());

// The constants packed as the vector lanes want them.
inline constexpr int32_t kRgb565Above =
    int32_t(kRgb565Lanes[0].above | kRgb565Lanes[1].above << 8 | kRgb565Lanes[2].above << 16 |
            kRgb565Lanes[3].above << 24);
consteval int64_t rgb565_quad(uint32_t l0, uint32_t l1, uint32_t l2, uint32_t l3) {
    return int64_t(uint64_t(l0 & 0xFFFF) | uint64_t(l1 & 0xFFFF) << 16 |
                   uint64_t(l2 & 0xFFFF) << 32 | uint64_t(l3 & 0xFFFF) << 48);
}
inline constexpr int64_t kRgb565Factors = rgb565_quad(
    kRgb565Lanes[0].factor, kRgb565Lanes[1].factor, kRgb565Lanes[2].factor, kRgb565Lanes[3].factor);
inline constexpr int64_t kRgb565Weights =
    rgb565_quad(uint32_t(kRgb565Lanes[0].weight), uint32_t(kRgb565Lanes[1].weight),
                uint32_t(kRgb565Lanes[2].weight), uint32_t(kRgb565Lanes[3].weight));
inline constexpr int64_t kRgb565WeightsUnsigned =
    rgb565_quad(uint32_t(kRgb565Lanes[0].weight), uint32_t(kRgb565Lanes[1].weight),
                uint32_t(kRgb565Lanes[2].weight), uint32_t(kRgb565AlphaWeightUnsigned));
inline constexpr int32_t kRgb565Pairs = 1 | 32 << 16;

inline namespace QV_SIMD_ISA {

#if QV_SIMD_GROUP == 8 && (defined(__x86_64__) || defined(__i386__))
// Sixteen pixels a group. The unpacks and packs work within 128-bit halves:
// the first pack leaves every pixel's two sums in its own place, the last
// (unsigned: the constants come to 0) puts the four quarters out of order and
// the permute sets them right.
struct Rgb565Constants {
    __m256i above, factors, weights, pairs;
    [[gnu::always_inline]] Rgb565Constants()
        : above(_mm256_set1_epi32(kRgb565Above)), factors(_mm256_set1_epi64x(kRgb565Factors)),
          weights(_mm256_set1_epi64x(kRgb565WeightsUnsigned)),
          pairs(_mm256_set1_epi32(kRgb565Pairs)) {}
};

// Eight words narrowed, each in a 32-bit lane.
[[gnu::always_inline]] inline __m256i rgb565_eight(const uint8_t* s, const Rgb565Constants& k) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    const __m256i lo = _mm256_madd_epi16(
        _mm256_mulhi_epu16(_mm256_unpacklo_epi8(x, k.above), k.factors), k.weights);
    const __m256i hi = _mm256_madd_epi16(
        _mm256_mulhi_epu16(_mm256_unpackhi_epi8(x, k.above), k.factors), k.weights);
    return _mm256_madd_epi16(_mm256_packs_epi32(lo, hi), k.pairs);
}

// The group's sixteen Rgb565 values in pixel order.
[[gnu::always_inline]] inline __m256i rgb565_values(const uint8_t* s, const Rgb565Constants& k) {
    const __m256i packed = _mm256_packus_epi32(rgb565_eight(s, k), rgb565_eight(s + 32, k));
    return _mm256_permute4x64_epi64(packed, 0xD8);
}

// The group's values in a form whose lane order is the values' order
// (rgb565_ordered), back to the values (rgb565_from_ordered), the lanewise
// smaller and larger of two such groups, and whether a lane holds a value:
// a group's smallest or largest value is tested in one compare. The unsigned
// pack leaves the values themselves.
[[gnu::always_inline]] inline __m256i rgb565_ordered(const uint8_t* s, const Rgb565Constants& k) {
    return rgb565_values(s, k);
}
[[gnu::always_inline]] inline __m256i rgb565_from_ordered(__m256i v, const Rgb565Constants&) {
    return v;
}
[[gnu::always_inline]] inline __m256i rgb565_min(__m256i a, __m256i b) {
    return _mm256_min_epu16(a, b);
}
[[gnu::always_inline]] inline __m256i rgb565_max(__m256i a, __m256i b) {
    return _mm256_max_epu16(a, b);
}
[[gnu::always_inline]] inline bool rgb565_any_is(__m256i v, uint16_t value) {
    return _mm256_movemask_epi8(_mm256_cmpeq_epi16(v, _mm256_set1_epi16(int16_t(value)))) != 0;
}
#elif defined(__SSE2__)
// Eight pixels a group.
struct Rgb565Constants {
    __m128i above, factors, weights, pairs, top;
    [[gnu::always_inline]] Rgb565Constants()
        : above(_mm_set1_epi32(kRgb565Above)), factors(_mm_set1_epi64x(kRgb565Factors)),
          weights(_mm_set1_epi64x(kRgb565Weights)), pairs(_mm_set1_epi32(kRgb565Pairs)),
          top(_mm_set1_epi16(int16_t(0x8000))) {}
};

// Four words narrowed, less 32768, each in a 32-bit lane.
[[gnu::always_inline]] inline __m128i rgb565_four(const uint8_t* s, const Rgb565Constants& k) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i lo =
        _mm_madd_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(x, k.above), k.factors), k.weights);
    const __m128i hi =
        _mm_madd_epi16(_mm_mulhi_epu16(_mm_unpackhi_epi8(x, k.above), k.factors), k.weights);
    return _mm_madd_epi16(_mm_packs_epi32(lo, hi), k.pairs);
}

// The group's eight Rgb565 values as the signed pack leaves them, each less
// 32768: their signed order is the values' order.
[[gnu::always_inline]] inline __m128i rgb565_ordered(const uint8_t* s, const Rgb565Constants& k) {
    return _mm_packs_epi32(rgb565_four(s, k), rgb565_four(s + 16, k));
}
[[gnu::always_inline]] inline __m128i rgb565_from_ordered(__m128i v, const Rgb565Constants& k) {
    return _mm_xor_si128(v, k.top);
}
[[gnu::always_inline]] inline __m128i rgb565_min(__m128i a, __m128i b) {
    return _mm_min_epi16(a, b);
}
[[gnu::always_inline]] inline __m128i rgb565_max(__m128i a, __m128i b) {
    return _mm_max_epi16(a, b);
}
// Whether a lane of ordered values holds `value`.
[[gnu::always_inline]] inline bool rgb565_any_is(__m128i v, uint16_t value) {
    return _mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_set1_epi16(int16_t(value ^ 0x8000)))) != 0;
}

// The group's eight Rgb565 values in pixel order.
[[gnu::always_inline]] inline __m128i rgb565_values(const uint8_t* s, const Rgb565Constants& k) {
    return rgb565_from_ordered(rgb565_ordered(s, k), k);
}
#endif

} // namespace QV_SIMD_ISA
} // namespace tavik::g::kernel
