// Vector lanes and the one processor-feature check of the software drawing
// paths (memory images and the rasteriser in velk/, the Direct3D 9 device).
//
// Dispatch: kernels are written once in headers whose code sits in
// `inline namespace QV_SIMD_ISA`. The baseline source includes them as they
// are (SSE2, always there on x86-64, groups of QV_SIMD_GROUP = 4 pixels); a
// source of its own per wider instruction set opens with its target pragma
// and defines QV_SIMD_ISA and QV_SIMD_GROUP first. Callers choose between the
// compiled copies with Pick(), never by testing the processor themselves.
//
// The environment variable QV_SIMD=baseline, read once, makes every Pick()
// take the baseline copy, so tests and benchmarks run both on one machine;
// SetIsa() does the same inside a process. The copies give the same bytes.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace platform::simd {

enum class Isa : uint8_t { Baseline, Avx2 };

// The widest instruction set the processor runs.
Isa ProcessorIsa();
// The instruction set the dispatches use: the processor's, or Baseline when
// QV_SIMD=baseline.
Isa ActiveIsa();
// Sets the instruction set the dispatches use (never above the processor's)
// and returns the one used before.
Isa SetIsa(Isa isa);

// The copy of a kernel for the active instruction set.
template <class F> inline F Pick(F baseline, F avx2) {
    return ActiveIsa() == Isa::Avx2 ? avx2 : baseline;
}

// W pixels as 32-bit words (unsigned, signed, float), as bytes, as 16-bit
// channels (one a byte), as the 16-bit halves of the words and as one 16-bit
// value each.
template <int W> struct Vec {
    typedef uint32_t U32 __attribute__((vector_size(4 * W)));
    typedef int32_t I32 __attribute__((vector_size(4 * W)));
    typedef float F32 __attribute__((vector_size(4 * W)));
    typedef uint8_t U8 __attribute__((vector_size(4 * W)));
    typedef uint16_t U16 __attribute__((vector_size(8 * W)));
    typedef uint16_t Halves __attribute__((vector_size(4 * W)));
    typedef uint16_t P16 __attribute__((vector_size(2 * W)));
};

// Loads and stores go through references: vectors wider than the baseline
// never pass by value.
template <class V> [[gnu::always_inline]] inline void Load(V& v, const void* p) {
    std::memcpy(&v, p, sizeof v);
}
template <class V> [[gnu::always_inline]] inline void Store(void* p, const V& v) {
    std::memcpy(p, &v, sizeof v);
}

// Whether any lane of v is not zero.
template <class V> [[gnu::always_inline]] inline bool Any(const V& v) {
    uint64_t parts[sizeof(V) / 8];
    std::memcpy(parts, &v, sizeof v);
    uint64_t any = 0;
    for (uint64_t p : parts) {
        any |= p;
    }
    return any != 0;
}

// Whether any lane of a comparison result (lanes all ones or all zeros) is set.
[[gnu::always_inline]] inline bool AnyMask(const Vec<4>::I32& m) {
#if defined(__SSE2__)
    return _mm_movemask_epi8(__m128i(m)) != 0;
#else
    return Any(m);
#endif
}
#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2"), gnu::always_inline]] inline bool AnyMask(const Vec<8>::I32& m) {
    return _mm256_movemask_epi8(__m256i(m)) != 0;
}
#else
[[gnu::always_inline]] inline bool AnyMask(const Vec<8>::I32& m) {
    return Any(m);
}
#endif

// Whether every lane of a comparison result is set.
[[gnu::always_inline]] inline bool AllMask(const Vec<4>::I32& m) {
#if defined(__SSE2__)
    return _mm_movemask_epi8(__m128i(m)) == 0xFFFF;
#else
    return !Any(~m);
#endif
}
#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2"), gnu::always_inline]] inline bool AllMask(const Vec<8>::I32& m) {
    return _mm256_movemask_epi8(__m256i(m)) == -1;
}
#else
[[gnu::always_inline]] inline bool AllMask(const Vec<8>::I32& m) {
    return !Any(~m);
}
#endif

// The even bytes (blue, red) and the odd ones (green, alpha) of each word,
// one a 16-bit lane: the four channels of W pixels meet in two vectors of the
// words' own size, with no widening, and JoinBytes puts them back once every
// lane holds a byte again. Like loads and stores, these go through
// references.
template <int W>
[[gnu::always_inline]] inline void SplitBytes(const typename Vec<W>::U32& x,
                                              typename Vec<W>::Halves& even,
                                              typename Vec<W>::Halves& odd) {
    even = (typename Vec<W>::Halves)(x & 0x00FF00FFu);
    odd = (typename Vec<W>::Halves)((x >> 8) & 0x00FF00FFu);
}
template <int W>
[[gnu::always_inline]] inline void JoinBytes(typename Vec<W>::U32& out,
                                             const typename Vec<W>::Halves& even,
                                             const typename Vec<W>::Halves& odd) {
    using U32 = typename Vec<W>::U32;
    out = (U32)even | (U32)odd << 8;
}

// round(x / 255) on each 16-bit lane, for 0 <= x <= 65025, in place.
template <int W> [[gnu::always_inline]] inline void Div255(typename Vec<W>::Halves& x) {
    x += 128;
    x = (x + (x >> 8)) >> 8;
}

// round(x / 255) for 0 <= x <= 65025: the scalar twin of Div255.
[[gnu::always_inline]] inline uint32_t Div255(uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// round(x * y / 255) for each byte of W pixels.
template <int W>
[[gnu::always_inline]] inline void
MulDiv255(typename Vec<W>::U32& out, const typename Vec<W>::U32& x, const typename Vec<W>::U32& y) {
    typename Vec<W>::Halves xe, xo, ye, yo;
    SplitBytes<W>(x, xe, xo);
    SplitBytes<W>(y, ye, yo);
    xe *= ye;
    xo *= yo;
    Div255<W>(xe);
    Div255<W>(xo);
    JoinBytes<W>(out, xe, xo);
}

// The high 16 bits of the products of the 16-bit lanes of a and b.
#if defined(__SSE2__)
[[gnu::always_inline]] inline void MulHigh(Vec<4>::Halves& out, const Vec<4>::Halves& a,
                                           const Vec<4>::Halves& b) {
    out = (Vec<4>::Halves)_mm_mulhi_epu16(__m128i(a), __m128i(b));
}
#endif
#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2"), gnu::always_inline]] inline void
MulHigh(Vec<8>::Halves& out, const Vec<8>::Halves& a, const Vec<8>::Halves& b) {
    out = (Vec<8>::Halves)_mm256_mulhi_epu16(__m256i(a), __m256i(b));
}
#endif

// round(x / 255) on each 16-bit lane, for 0 <= x <= 65025, in place, as
// Div255 with one high product: (x + 128) * 257 >> 16 is the same value.
#if defined(__SSE2__)
[[gnu::always_inline]] inline void Div255High(Vec<4>::Halves& x) {
    MulHigh(x, x + 128, Vec<4>::Halves{} + 257);
}
#endif
#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2"), gnu::always_inline]] inline void Div255High(Vec<8>::Halves& x) {
    MulHigh(x, x + 128, Vec<8>::Halves{} + 257);
}
#endif

// Lanes that change width, in pixel order at every width (the AVX2 forms
// undo the 128-bit halves of their packs and unpacks):
// PackWords puts the 2W words of a and b, each within signed 16 bits, into
// 16-bit lanes; JoinHalves makes the 2W words lo[i] | hi[i] << 16 of two
// vectors of 16-bit lanes, the first W in out0; JoinPairs makes the 2W words
// of bytes lo[2i], hi[2i], lo[2i + 1], hi[2i + 1] of two vectors of bytes.
// PackLanes and SpreadLanes are the same within the 128-bit halves of the
// vectors, and each undoes the other: the AVX2 pack leaves its halves out of
// pixel order, and the spread brings them back (for masks and factors that
// go back to the words they came from). SpreadOrder puts 16-bit lanes loaded
// in pixel order into the order SpreadLanes takes: one permute before the
// spread instead of two after it.
#if defined(__SSE2__)
[[gnu::always_inline]] inline void SpreadOrder(Vec<4>::Halves&) {}
[[gnu::always_inline]] inline void PackLanes(Vec<4>::Halves& out, const Vec<4>::U32& a,
                                             const Vec<4>::U32& b) {
    out = (Vec<4>::Halves)_mm_packs_epi32(__m128i(a), __m128i(b));
}
[[gnu::always_inline]] inline void SpreadLanes(Vec<4>::U32& out0, Vec<4>::U32& out1,
                                               const Vec<4>::Halves& lo,
                                               const Vec<4>::Halves& hi) {
    out0 = (Vec<4>::U32)_mm_unpacklo_epi16(__m128i(lo), __m128i(hi));
    out1 = (Vec<4>::U32)_mm_unpackhi_epi16(__m128i(lo), __m128i(hi));
}
#endif
#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2"), gnu::always_inline]] inline void SpreadOrder(Vec<8>::Halves& v) {
    v = (Vec<8>::Halves)_mm256_permute4x64_epi64(__m256i(v), 0xD8);
}
[[gnu::target("avx2"), gnu::always_inline]] inline void
PackLanes(Vec<8>::Halves& out, const Vec<8>::U32& a, const Vec<8>::U32& b) {
    out = (Vec<8>::Halves)_mm256_packs_epi32(__m256i(a), __m256i(b));
}
[[gnu::target("avx2"), gnu::always_inline]] inline void
SpreadLanes(Vec<8>::U32& out0, Vec<8>::U32& out1, const Vec<8>::Halves& lo,
            const Vec<8>::Halves& hi) {
    out0 = (Vec<8>::U32)_mm256_unpacklo_epi16(__m256i(lo), __m256i(hi));
    out1 = (Vec<8>::U32)_mm256_unpackhi_epi16(__m256i(lo), __m256i(hi));
}
#endif

#if defined(__SSE2__)
[[gnu::always_inline]] inline void PackWords(Vec<4>::Halves& out, const Vec<4>::U32& a,
                                             const Vec<4>::U32& b) {
    out = (Vec<4>::Halves)_mm_packs_epi32(__m128i(a), __m128i(b));
}
[[gnu::always_inline]] inline void JoinHalves(Vec<4>::U32& out0, Vec<4>::U32& out1,
                                              const Vec<4>::Halves& lo, const Vec<4>::Halves& hi) {
    out0 = (Vec<4>::U32)_mm_unpacklo_epi16(__m128i(lo), __m128i(hi));
    out1 = (Vec<4>::U32)_mm_unpackhi_epi16(__m128i(lo), __m128i(hi));
}
[[gnu::always_inline]] inline void JoinPairs(Vec<4>::U32& out0, Vec<4>::U32& out1,
                                             const Vec<4>::Halves& lo, const Vec<4>::Halves& hi) {
    out0 = (Vec<4>::U32)_mm_unpacklo_epi8(__m128i(lo), __m128i(hi));
    out1 = (Vec<4>::U32)_mm_unpackhi_epi8(__m128i(lo), __m128i(hi));
}
#endif
#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2"), gnu::always_inline]] inline void
PackWords(Vec<8>::Halves& out, const Vec<8>::U32& a, const Vec<8>::U32& b) {
    out = (Vec<8>::Halves)_mm256_permute4x64_epi64(_mm256_packs_epi32(__m256i(a), __m256i(b)),
                                                    0xD8);
}
[[gnu::target("avx2"), gnu::always_inline]] inline void
JoinHalves(Vec<8>::U32& out0, Vec<8>::U32& out1, const Vec<8>::Halves& lo,
           const Vec<8>::Halves& hi) {
    const __m256i l = _mm256_unpacklo_epi16(__m256i(lo), __m256i(hi));
    const __m256i h = _mm256_unpackhi_epi16(__m256i(lo), __m256i(hi));
    out0 = (Vec<8>::U32)_mm256_permute2x128_si256(l, h, 0x20);
    out1 = (Vec<8>::U32)_mm256_permute2x128_si256(l, h, 0x31);
}
[[gnu::target("avx2"), gnu::always_inline]] inline void
JoinPairs(Vec<8>::U32& out0, Vec<8>::U32& out1, const Vec<8>::Halves& lo,
          const Vec<8>::Halves& hi) {
    const __m256i l = _mm256_unpacklo_epi8(__m256i(lo), __m256i(hi));
    const __m256i h = _mm256_unpackhi_epi8(__m256i(lo), __m256i(hi));
    out0 = (Vec<8>::U32)_mm256_permute2x128_si256(l, h, 0x20);
    out1 = (Vec<8>::U32)_mm256_permute2x128_si256(l, h, 0x31);
}
#endif

#if defined(__SSE2__)
[[gnu::always_inline]] inline __m128i Load4(const uint32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
[[gnu::always_inline]] inline void Store4(uint32_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
#endif

} // namespace platform::simd
