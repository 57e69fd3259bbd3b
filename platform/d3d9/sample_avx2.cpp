// The device sampler's group kernels compiled for AVX2, eight pixels at a
// time; picked through platform/simd.h. The shared headers come first and
// stay baseline code.
#include <cstdint>

#include "platform/simd.h"

#if defined(__x86_64__) || defined(__i386__)
#pragma GCC push_options
#pragma GCC target("avx2")
#define QV_SIMD_ISA avx2
#define QV_SIMD_GROUP 8
#include "platform/d3d9/sample_kernels.h"

namespace platform::d3d9 {

// The same operations in the same order as the baseline copy: the floor
// taken before the clamp gives the same whole numbers, as +-1e9 are whole.
void texel_fixed_avx2(const float* c, float size, int n, uint32_t* out) {
    const __m256 k = _mm256_set1_ps(size), half = _mm256_set1_ps(0.5f),
                 scale = _mm256_set1_ps(256.f), lo = _mm256_set1_ps(-1e9f),
                 hi = _mm256_set1_ps(1e9f);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 x = _mm256_add_ps(
            _mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(_mm256_loadu_ps(c + i), k), half), scale),
            half);
        const __m256 f = _mm256_round_ps(x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
        const __m256i v = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(f, lo), hi));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_and_si256(v, _mm256_castps_si256(_mm256_cmp_ps(
                                                    x, x, _CMP_ORD_Q)))); // NaN gives 0
    }
    if (i < n)
        texel_fixed(c + i, size, n - i, out + i);
}

void lerp_texels_avx2(const uint32_t* a, const uint32_t* b, uint32_t f, uint32_t* out, int n) {
    int i = lerp_groups<8>(a, b, f, out, n);
    for (; i < n; ++i)
        out[i] = lerp_texel(a[i], b[i], f);
}

} // namespace platform::d3d9
#pragma GCC pop_options

#else
#include "platform/d3d9/sample_kernels.h"

namespace platform::d3d9 {

// Never picked where the processor has no AVX2.
void texel_fixed_avx2(const float* c, float size, int n, uint32_t* out) {
    texel_fixed(c, size, n, out);
}
void lerp_texels_avx2(const uint32_t* a, const uint32_t* b, uint32_t f, uint32_t* out, int n) {
    lerp_texels(a, b, f, out, n);
}

} // namespace platform::d3d9
#endif
