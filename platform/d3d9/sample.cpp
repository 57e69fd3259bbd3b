// The device's sampler, baseline copy (sample_avx2.cpp holds the AVX2 group
// kernels it picks where the processor has them): point and bilinear
// texels of a stage's texture, each axis wrapped or clamped, and the rows of
// texels that read one texture row in order.
#include <algorithm>
#include <type_traits>

#include "platform/d3d9/sample_kernels.h"
#include "platform/d3d9/texels.h"
#include "platform/system/simd.h"

namespace platform::d3d9 {

using namespace detail;

namespace {

// Four pixels at a time.
using simd::Load4;
using simd::Store4;

// What the bilinear sampler gathers of a texel (R5G6B5 stays 16-bit and is
// widened four at a time) and the widening.
template <class F> inline uint32_t gather(const uint8_t* row, int x) {
    if constexpr (std::is_same_v<F, R5G6B5>)
        return load16(row + 2 * x);
    else
        return F::get(row, x);
}
template <class F> inline uint32_t widen1(uint32_t t) {
    if constexpr (std::is_same_v<F, R5G6B5>)
        return R5G6B5::widen(t);
    else
        return t;
}
template <class F> inline __m128i widen4(__m128i t) {
    if constexpr (std::is_same_v<F, R5G6B5>)
        return R5G6B5::widen4(t);
    else
        return t;
}

template <bool Wrap> inline int address(int i, int size) {
    if constexpr (Wrap) {
        if (unsigned(i) < unsigned(size))
            return i; // inside: no division
        i %= size;
        return i < 0 ? i + size : i;
    } else {
        return i < 0 ? 0 : (i >= size ? size - 1 : i);
    }
}
// The next texel after x (already addressed) along a row or column.
template <bool Wrap> inline int next_texel(int x, int i, int size) {
    if constexpr (Wrap)
        return x + 1 == size ? 0 : x + 1;
    else
        return address<false>(i + 1, size);
}

// sat_int(std::floor(f)) without a call to the library: the clamp to
// +-1e9 (whole numbers) commutes with floor, and inside it the truncation
// is exact.
inline int floor_int(float f) {
    const int i = sat_int(f);
    return float(i) > f && f >= -1e9f ? i - 1 : i;
}

// floor_int((c * size - 0.5) * 256 + 0.5) of four coordinates, the same
// operations in the same order as one at a time.
inline __m128i texel_fixed4(__m128i c, float size) {
    const __m128 x = _mm_add_ps(
        _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(_mm_castsi128_ps(c), _mm_set1_ps(size)), _mm_set1_ps(0.5f)),
                   _mm_set1_ps(256.f)),
        _mm_set1_ps(0.5f));
    const __m128 clamped = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-1e9f)), _mm_set1_ps(1e9f));
    __m128i i = _mm_cvttps_epi32(clamped);
    i = _mm_add_epi32(i, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(i), clamped)));
    return _mm_and_si128(i, _mm_castps_si128(_mm_cmpord_ps(x, x))); // NaN gives 0
}
inline __m128i load4f(const float* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Four bilinear texels at once, as bilerp() gives them.
inline __m128i bilerp4(__m128i t00, __m128i t10, __m128i t01, __m128i t11, __m128i fx,
                       __m128i fy) {
    using U32 = simd::Vec<4>::U32;
    U32 out;
    bilerp_group<4>(out, U32(t00), U32(t10), U32(t01), U32(t11), U32(fx), U32(fy));
    return __m128i(out);
}


inline uint32_t texel_fixed1(float c, float size) {
    return uint32_t(floor_int((c * size - 0.5f) * 256.f + 0.5f));
}

// Whether the m floats at c (m > 0) all have the first one's bits.
inline bool same_floats(const float* c, int m) {
    const __m128i first = _mm_castps_si128(_mm_set1_ps(c[0]));
    __m128i off = _mm_setzero_si128();
    int i = 0;
    for (; i + 4 <= m; i += 4) {
        off = _mm_or_si128(off, _mm_xor_si128(load4f(c + i), first));
        if (i == 0 && _mm_movemask_epi8(_mm_cmpeq_epi32(off, _mm_setzero_si128())) != 0xFFFF)
            return false; // most blocks that change show it at once
    }
    bool same = _mm_movemask_epi8(_mm_cmpeq_epi32(off, _mm_setzero_si128())) == 0xFFFF;
    for (; i < m; ++i)
        same &= std::memcmp(c + i, c, 4) == 0;
    return same;
}

// Whether the fixed-point coordinates of m pixels step by one texel in u and
// not at all in v: then every pixel has the first one's fractions, and its
// taps are the next texels of the same two rows.
inline bool steady(const uint32_t* wx, const uint32_t* wy, int m) {
    const __m128i x0 = _mm_set1_epi32(int(wx[0])), y0 = _mm_set1_epi32(int(wy[0]));
    __m128i x = _mm_add_epi32(x0, _mm_setr_epi32(0, 256, 512, 768)), off = _mm_setzero_si128();
    int i = 0;
    for (; i + 4 <= m; i += 4) {
        off = _mm_or_si128(
            off, _mm_or_si128(_mm_xor_si128(Load4(wx + i), x), _mm_xor_si128(Load4(wy + i), y0)));
        x = _mm_add_epi32(x, _mm_set1_epi32(1024));
        if (i == 0 && _mm_movemask_epi8(_mm_cmpeq_epi32(off, _mm_setzero_si128())) != 0xFFFF)
            return false;
    }
    bool same = _mm_movemask_epi8(_mm_cmpeq_epi32(off, _mm_setzero_si128())) == 0xFFFF;
    for (; i < m; ++i)
        same &= wx[i] == wx[0] + 256u * uint32_t(i) && wy[i] == wy[0];
    return same;
}

// Texels ix .. ix + count - 1 of a row as the address mode finds them,
// widened: the row itself where they lie in order inside an A8R8G8B8 row,
// else `buf` filled.
template <class F, bool Wrap>
const uint32_t* texel_line(const uint8_t* row, int ix, int count, int w, uint32_t* buf) {
    constexpr bool kInPlace = std::is_same_v<F, A8R8G8B8>;
    auto copy = [&](int k, int x, int run) {
        if constexpr (kInPlace)
            std::memcpy(buf + k, row + 4 * size_t(x), 4 * size_t(run));
        else
            for (int j = 0; j < run; ++j)
                buf[k + j] = F::get(row, x + j);
    };
    if constexpr (Wrap) {
        int x = address<true>(ix, w);
        if (kInPlace && x <= w - count)
            return reinterpret_cast<const uint32_t*>(row) + x;
        for (int k = 0; k < count; x = 0) {
            const int run = std::min(count - k, w - x);
            copy(k, x, run);
            k += run;
        }
    } else {
        if (kInPlace && ix >= 0 && ix <= w - count)
            return reinterpret_cast<const uint32_t*>(row) + ix;
        // Left of the row, inside it, right of it.
        const int left = std::clamp(-ix, 0, count), inside = std::clamp(w - ix, 0, count) - left;
        const uint32_t first = F::get(row, 0), last = F::get(row, w - 1);
        std::fill(buf, buf + left, first);
        if (inside > 0)
            copy(left, ix + left, inside);
        std::fill(buf + left + inside, buf + count, last);
    }
    return buf;
}

// m pixels whose fixed-point coordinates are steady from (fx0, fy0): one
// texel a pixel along two texture rows with the same four weights.
template <class F, bool WrapU, bool WrapV>
void sample_steady(const Image& t, uint32_t fx0, uint32_t fy0, int m, uint32_t* out) {
    constexpr int kMax = 64;
    alignas(16) uint32_t l0[kMax + 1], l1[kMax + 1];
    const int w = int(t.width), h = int(t.height);
    const uint32_t fx = fx0 & 255, fy = fy0 & 255;
    const int ix = int(fx0) >> 8, iy = int(fy0) >> 8;
    const int y0 = address<WrapV>(iy, h);
    const int count = m + (fx != 0); // the last pixel's right tap, where it weighs
    const uint32_t* a = texel_line<F, WrapU>(t.row(uint32_t(y0)), ix, count, w, l0);
    const LerpFn lerp = simd::Pick(&lerp_texels, &lerp_texels_avx2);
    if (fy == 0) {
        if (fx == 0)
            std::memcpy(out, a, size_t(m) * 4);
        else
            lerp(a, a + 1, fx, out, m);
        return;
    }
    const int y1 = next_texel<WrapV>(y0, iy, h);
    const uint32_t* c = texel_line<F, WrapU>(t.row(uint32_t(y1)), ix, count, w, l1);
    if (fx == 0) {
        lerp(a, c, fy, out, m);
        return;
    }
    const __m128i wx = _mm_set1_epi32(int(fx)), wy = _mm_set1_epi32(int(fy));
    int i = 0;
    for (; i + 4 <= m; i += 4)
        Store4(out + i,
               bilerp4(Load4(a + i), Load4(a + i + 1), Load4(c + i), Load4(c + i + 1), wx, wy));
    for (; i < m; ++i)
        out[i] = bilerp(a[i], a[i + 1], c[i], c[i + 1], fx, fy);
}

// With Steady (the fast paths), a block of one v works it out once, and
// blocks whose coordinates prove steady take sample_steady.
template <class F, bool Linear, bool WrapU, bool WrapV, bool Steady>
void sample(const Image& t, const float* u, const float* v, int n, uint32_t* out) {
    const int w = int(t.width), h = int(t.height);
    const float fw = float(w), fh = float(h);
    if constexpr (!Linear) {
        for (int i = 0; i < n; ++i) {
            int x = address<WrapU>(floor_int(u[i] * fw), w);
            int y = address<WrapV>(floor_int(v[i] * fh), h);
            out[i] = F::get(t.row(y), x);
        }
    } else {
        // The four texels and fractions of a block are gathered first, then
        // weighted four pixels at a time.
        constexpr int kBlock = 64;
        const FixedFn fixed = simd::Pick(&texel_fixed, &texel_fixed_avx2);
        // 32-bit texels are gathered eight at a time under AVX2.
        constexpr bool k32 = std::is_same_v<F, A8R8G8B8> || std::is_same_v<F, X8R8G8B8>;
        const uint32_t alpha = std::is_same_v<F, X8R8G8B8> ? 0xFF000000u : 0;
        const GroupsFn groups = k32 && simd::ActiveIsa() == simd::Isa::Avx2
                                    ? pick_bilinear_groups_avx2(WrapU, WrapV)
                                    : nullptr;
        alignas(16) uint32_t t00[kBlock], t10[kBlock], t01[kBlock], t11[kBlock], wx[kBlock],
            wy[kBlock];
        for (int b = 0; b < n; b += kBlock) {
            const int m = std::min(kBlock, n - b);
            fixed(u + b, fw, m, wx);
            // A row of a layer keeps one v: the same bits give the same coordinate.
            if (Steady && same_floats(v + b, m))
                std::fill(wy, wy + m, texel_fixed1(v[b], fh));
            else
                fixed(v + b, fh, m, wy);
            if (Steady && steady(wx, wy, m)) {
                sample_steady<F, WrapU, WrapV>(t, wx[0], wy[0], m, out + b);
                continue;
            }
            int done = 0;
            if (groups)
                done = groups(t, wx, wy, m, alpha, out + b);
            for (int i = done; i < m; ++i) {
                const int fx = int(wx[i]), fy = int(wy[i]);
                const int x0 = address<WrapU>(fx >> 8, w), x1 = next_texel<WrapU>(x0, fx >> 8, w);
                const int y0 = address<WrapV>(fy >> 8, h), y1 = next_texel<WrapV>(y0, fy >> 8, h);
                const uint8_t *r0 = t.row(uint32_t(y0)), *r1 = t.row(uint32_t(y1));
                t00[i] = gather<F>(r0, x0);
                t10[i] = gather<F>(r0, x1);
                t01[i] = gather<F>(r1, x0);
                t11[i] = gather<F>(r1, x1);
                wx[i] = uint32_t(fx & 255);
                wy[i] = uint32_t(fy & 255);
            }
            int i = done;
            for (; i + 4 <= m; i += 4)
                Store4(out + b + i,
                       bilerp4(widen4<F>(Load4(t00 + i)), widen4<F>(Load4(t10 + i)),
                               widen4<F>(Load4(t01 + i)), widen4<F>(Load4(t11 + i)),
                               Load4(wx + i), Load4(wy + i)));
            for (; i < m; ++i)
                out[b + i] = bilerp(widen1<F>(t00[i]), widen1<F>(t10[i]), widen1<F>(t01[i]),
                                    widen1<F>(t11[i]), wx[i], wy[i]);
        }
    }
}

template <class F> SampleFn pick_filter(bool linear, bool wu, bool wv, bool fast) {
    if (!linear) {
        if (wu)
            return wv ? &sample<F, false, true, true, false>
                      : &sample<F, false, true, false, false>;
        return wv ? &sample<F, false, false, true, false> : &sample<F, false, false, false, false>;
    }
    static constexpr SampleFn kLinear[2][2][2] = {
        {{&sample<F, true, false, false, false>, &sample<F, true, false, true, false>},
         {&sample<F, true, true, false, false>, &sample<F, true, true, true, false>}},
        {{&sample<F, true, false, false, true>, &sample<F, true, false, true, true>},
         {&sample<F, true, true, false, true>, &sample<F, true, true, true, true>}}};
    return kLinear[fast][wu][wv];
}
} // namespace

SampleFn detail::pick_sampler(const StageSetup& s, bool fast) {
    switch (s.texture->format) {
    case D3DFMT_X8R8G8B8:
        return pick_filter<X8R8G8B8>(s.linear, s.wrap_u, s.wrap_v, fast);
    case D3DFMT_R5G6B5:
        return pick_filter<R5G6B5>(s.linear, s.wrap_u, s.wrap_v, fast);
    case D3DFMT_A4R4G4B4:
        return pick_filter<A4R4G4B4>(s.linear, s.wrap_u, s.wrap_v, fast);
    default:
        return pick_filter<A8R8G8B8>(s.linear, s.wrap_u, s.wrap_v, fast);
    }
}



void texel_fixed(const float* c, float size, int n, uint32_t* out) {
    int i = 0;
    for (; i + 4 <= n; i += 4)
        Store4(out + i, texel_fixed4(load4f(c + i), size));
    for (; i < n; ++i)
        out[i] = texel_fixed1(c[i], size);
}

void lerp_texels(const uint32_t* a, const uint32_t* b, uint32_t f, uint32_t* out, int n) {
    int i = lerp_groups<4>(a, b, f, out, n);
    for (; i < n; ++i)
        out[i] = lerp_texel(a[i], b[i], f);
}

namespace {

template <class F> void fetch_row(const Image& t, int x0, int y, int n, uint32_t* out) {
    const uint8_t* row = t.row(uint32_t(y));
    for (int i = 0; i < n; ++i)
        out[i] = F::get(row, x0 + i);
}
// R5G6B5 rows eight texels at a time: round(v * 255 / 31) = (v * 527 + 23) >> 6
// and round(v * 255 / 63) = (v * 259 + 33) >> 6, as the table widens them.
void fetch_row_565(const Image& t, int x0, int y, int n, uint32_t* out) {
    const uint8_t* row = t.row(uint32_t(y)) + 2 * x0;
    const __m128i m5 = _mm_set1_epi16(31), m6 = _mm_set1_epi16(63), alpha = _mm_set1_epi16(-256);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * i));
        auto widen5 = [](__m128i c) {
            return _mm_srli_epi16(
                _mm_add_epi16(_mm_mullo_epi16(c, _mm_set1_epi16(527)), _mm_set1_epi16(23)), 6);
        };
        const __m128i r = widen5(_mm_srli_epi16(v, 11)), b = widen5(_mm_and_si128(v, m5));
        const __m128i g =
            _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(v, 5), m6),
                                                         _mm_set1_epi16(259)),
                                         _mm_set1_epi16(33)),
                           6);
        const __m128i bg = _mm_or_si128(b, _mm_slli_epi16(g, 8)), ra = _mm_or_si128(r, alpha);
        Store4(out + i, _mm_unpacklo_epi16(bg, ra));
        Store4(out + i + 4, _mm_unpackhi_epi16(bg, ra));
    }
    for (; i < n; ++i)
        out[i] = R5G6B5::get(row, i);
}
} // namespace

FetchFn detail::pick_fetch(D3DFORMAT f) {
    switch (f) {
    case D3DFMT_X8R8G8B8:
        return &fetch_row<X8R8G8B8>;
    case D3DFMT_R5G6B5:
        return &fetch_row_565;
    case D3DFMT_A4R4G4B4:
        return &fetch_row<A4R4G4B4>;
    default:
        return &fetch_row<A8R8G8B8>;
    }
}

} // namespace platform::d3d9
