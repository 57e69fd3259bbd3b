// The device sampler's group kernels compiled for AVX2, eight pixels at a
// time; picked through platform/system/simd.h. The shared headers come first and
// stay baseline code.
#include <cstdint>

#include "platform/system/simd.h"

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

namespace {

// The texel indices i0 and i1 = i0 + 1 along an axis of `size` texels for
// eight texel numbers i (|i| < 2^22, as fixed-point coordinates within
// +-1e9 give them), as the scalar addressing finds them: wrapped (by a mask
// on power-of-two sizes) or clamped.
template <bool Wrap>
[[gnu::always_inline]] inline void address8(__m256i i, int size, __m256i& i0, __m256i& i1) {
    const __m256i last = _mm256_set1_epi32(size - 1), one = _mm256_set1_epi32(1);
    if constexpr (!Wrap) {
        const __m256i z = _mm256_setzero_si256();
        i0 = _mm256_min_epi32(_mm256_max_epi32(i, z), last);
        i1 = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(i, one), z), last);
    } else {
        const __m256i n = _mm256_set1_epi32(size);
        if ((size & (size - 1)) == 0) {
            i0 = _mm256_and_si256(i, last);
        } else {
            // i and the quotient's floor are exact: |i| < 2^22 keeps the
            // division's rounding error below 1 / (4 size), less than the
            // distance of a quotient that is not whole from the next whole.
            const __m256 q =
                _mm256_floor_ps(_mm256_div_ps(_mm256_cvtepi32_ps(i), _mm256_set1_ps(float(size))));
            i0 = _mm256_sub_epi32(i, _mm256_mullo_epi32(_mm256_cvttps_epi32(q), n));
        }
        i1 = _mm256_add_epi32(i0, one);
        i1 = _mm256_andnot_si256(_mm256_cmpeq_epi32(i1, n), i1);
    }
}

template <bool WrapU, bool WrapV>
int bilinear_groups(const Image& t, const uint32_t* wx, const uint32_t* wy, int n, uint32_t alpha,
                    uint32_t* out) {
    const int w = int(t.width), h = int(t.height);
    const int* base = reinterpret_cast<const int*>(t.bits);
    const __m256i pitch = _mm256_set1_epi32(int(t.pitch)), a = _mm256_set1_epi32(int(alpha)),
                  low = _mm256_set1_epi32(255);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i cx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wx + i)),
                      cy = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wy + i));
        __m256i x0, x1, y0, y1;
        address8<WrapU>(_mm256_srai_epi32(cx, 8), w, x0, x1);
        address8<WrapV>(_mm256_srai_epi32(cy, 8), h, y0, y1);
        // Byte offsets: textures of at most 4096 x 4096 texels keep them
        // far inside 31 bits.
        x0 = _mm256_slli_epi32(x0, 2), x1 = _mm256_slli_epi32(x1, 2);
        y0 = _mm256_mullo_epi32(y0, pitch), y1 = _mm256_mullo_epi32(y1, pitch);
        auto tap = [&](__m256i y, __m256i x) {
            return _mm256_or_si256(_mm256_i32gather_epi32(base, _mm256_add_epi32(y, x), 1), a);
        };
        using U32 = simd::Vec<8>::U32;
        U32 r;
        bilerp_group<8>(r, U32(tap(y0, x0)), U32(tap(y0, x1)), U32(tap(y1, x0)), U32(tap(y1, x1)),
                        U32(_mm256_and_si256(cx, low)), U32(_mm256_and_si256(cy, low)));
        simd::Store(out + i, r);
    }
    return i;
}

} // namespace

GroupsFn pick_bilinear_groups_avx2(bool wrap_u, bool wrap_v) {
    if (wrap_u)
        return wrap_v ? &bilinear_groups<true, true> : &bilinear_groups<true, false>;
    return wrap_v ? &bilinear_groups<false, true> : &bilinear_groups<false, false>;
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
GroupsFn pick_bilinear_groups_avx2(bool, bool) {
    return nullptr;
}
void texel_fixed_avx2(const float* c, float size, int n, uint32_t* out) {
    texel_fixed(c, size, n, out);
}
void lerp_texels_avx2(const uint32_t* a, const uint32_t* b, uint32_t f, uint32_t* out, int n) {
    lerp_texels(a, b, f, out, n);
}

} // namespace platform::d3d9
#endif
