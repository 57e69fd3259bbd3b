// Portable SIMD for the software drawing kernels: GCC vector types of W
// pixels, written once and compiled for SSE2 (always there on x86-64) and,
// inside functions with target("avx2"), for AVX2 picked at run time.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace Velk::simd {

// W pixels as 32-bit words (unsigned, signed, float), as bytes, as 16-bit
// channels (one a byte) and as the 16-bit halves of the words.
template <int W> struct Vec {
    typedef uint32_t U32 __attribute__((vector_size(4 * W)));
    typedef int32_t I32 __attribute__((vector_size(4 * W)));
    typedef float F32 __attribute__((vector_size(4 * W)));
    typedef uint8_t U8 __attribute__((vector_size(4 * W)));
    typedef uint16_t U16 __attribute__((vector_size(8 * W)));
    typedef uint16_t Halves __attribute__((vector_size(4 * W)));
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

// Whether the processor (and the system) run AVX2 code.
inline bool HasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
#else
    return false;
#endif
}

} // namespace Velk::simd

// Marks a function compiled for AVX2; it runs only when HasAvx2().
#if defined(__x86_64__) || defined(__i386__)
#define VELK_TARGET_AVX2 [[gnu::target("avx2")]]
#else
#define VELK_TARGET_AVX2
#endif
