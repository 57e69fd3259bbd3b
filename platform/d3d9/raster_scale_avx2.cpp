// The picture scaler's row kernels compiled for AVX2, eight pixels at a
// time; picked through platform/system/simd.h. Each channel is worked on 16 bits:
// the even bytes (blue, red) and the odd ones (green, alpha) of the words
// apart, where (256 - f) * a + f * b stays below 65536.
#include <cstdint>

#include "platform/d3d9/scale_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2")

namespace platform::d3d9 {
namespace {

// ((256 - w) * a + w * b) >> 8 of each channel, w each pixel's weight in
// both 16-bit halves of its word; the alpha byte as the other three.
[[gnu::always_inline]] inline __m256i lerp8(__m256i a, __m256i b, __m256i w) {
    const __m256i even = _mm256_set1_epi32(0x00FF00FF);
    const __m256i v = _mm256_sub_epi16(_mm256_set1_epi16(256), w);
    const __m256i lo =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(a, even), v),
                                           _mm256_mullo_epi16(_mm256_and_si256(b, even), w)),
                          8);
    const __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(a, 8), v),
                                        _mm256_mullo_epi16(_mm256_srli_epi16(b, 8), w));
    return _mm256_or_si256(lo, _mm256_andnot_si256(even, hi));
}

} // namespace

void scale_blend_rows_avx2(const uint32_t* a, const uint32_t* b, uint32_t f, uint32_t* out, int n) {
    const __m256i w = _mm256_set1_epi16(short(f));
    int i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            lerp8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
                                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i)), w));
    for (; i < n; ++i)
        out[i] = scale_lerp(a[i], b[i], f);
}

int scale_columns_avx2(const uint32_t* row, int last, const int32_t* i0, const int32_t* i1,
                       const uint32_t* fx, int n, uint32_t* out) {
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(i0 + k));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(i1 + k));
        __m256i t0, t1;
        const int first = i0[k];
        if (i1[k + 7] - first < 8 && first + 7 <= last) {
            // The group's texels lie within eight that follow each other
            // (an enlargement of at least 8 / 6 keeps them so): one load,
            // spread over the pixels.
            const __m256i texels =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + first));
            const __m256i from = _mm256_set1_epi32(first);
            t0 = _mm256_permutevar8x32_epi32(texels, _mm256_sub_epi32(a, from));
            t1 = _mm256_permutevar8x32_epi32(texels, _mm256_sub_epi32(b, from));
        } else {
            const int* base = reinterpret_cast<const int*>(row);
            t0 = _mm256_i32gather_epi32(base, a, 4);
            t1 = _mm256_i32gather_epi32(base, b, 4);
        }
        const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fx + k));
        const __m256i w = _mm256_or_si256(f, _mm256_slli_epi32(f, 16));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k),
                            _mm256_or_si256(lerp8(t0, t1, w), alpha));
    }
    return k;
}

} // namespace platform::d3d9
#pragma GCC pop_options

#else

namespace platform::d3d9 {

// Never picked where the processor has no AVX2.
void scale_blend_rows_avx2(const uint32_t* a, const uint32_t* b, uint32_t f, uint32_t* out, int n) {
    scale_blend_rows(a, b, f, out, n);
}
int scale_columns_avx2(const uint32_t*, int, const int32_t*, const int32_t*, const uint32_t*, int,
                       uint32_t*) {
    return 0;
}

} // namespace platform::d3d9
#endif
