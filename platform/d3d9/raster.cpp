#include "platform/d3d9/raster.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <type_traits>

#include "platform/d3d9/raster_kernels.h"
#include "platform/d3d9/scale_kernels.h"
#include "platform/d3d9/texels.h"
#include "platform/system/simd.h"

namespace platform::d3d9 {

using namespace detail;

namespace {

std::atomic<bool> g_fast_paths{true};

constexpr int kSpan = 256;        // pixels shaded per batch
constexpr int kPrefetchRows = 4;  // rows of a blended quad's target asked for ahead
constexpr float kGuard = 16384.f; // triangles reaching past this are clipped first

inline int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
inline int64_t ceil_div(int64_t a, int64_t b) {
    return -floor_div(-a, b);
}

// ------------------------------------------------------------ combining
inline uint32_t mul_rgb(uint32_t x, uint32_t y) {
    return simd::Div255(((x >> 16) & 255) * ((y >> 16) & 255)) << 16 |
           simd::Div255(((x >> 8) & 255) * ((y >> 8) & 255)) << 8 |
           simd::Div255((x & 255) * (y & 255));
}

template <bool ColorMod, bool AlphaMod>
void combine(const uint32_t* c1, const uint32_t* c2, const uint32_t* a1, const uint32_t* a2,
             uint32_t* out, int n) {
    int i = combine_groups<4, ColorMod, AlphaMod>(c1, c2, a1, a2, out, n);
    for (; i < n; ++i) {
        uint32_t c = ColorMod ? mul_rgb(c1[i], c2[i]) : (c1[i] & 0xFFFFFFu);
        uint32_t a =
            AlphaMod ? simd::Div255((a1[i] >> 24) * (a2[i] >> 24)) << 24 : (a1[i] & 0xFF000000u);
        out[i] = c | a;
    }
}

// ------------------------------------------------------------ writing
inline uint32_t blend_channel(uint32_t s, uint32_t d, uint32_t sa, const BlendFactor& fs,
                              const BlendFactor& fd, uint32_t sc_for_factor) {
    int f_s = fs.k0 + fs.k1 * int(sc_for_factor) + fs.k2 * int(sa);
    int f_d = fd.k0 + fd.k1 * int(sc_for_factor) + fd.k2 * int(sa);
    uint32_t x = s * uint32_t(f_s) + d * uint32_t(f_d);
    return simd::Div255(std::min<uint32_t>(x, 65025));
}

inline uint32_t blend_pixel(uint32_t s, uint32_t d, const PixelState& ps) {
    const uint32_t sa = s >> 24;
    uint32_t out = blend_channel(sa, d >> 24, sa, ps.src_alpha, ps.dst_alpha, sa) << 24;
    for (int sh = 0; sh < 24; sh += 8) {
        uint32_t sc = (s >> sh) & 255;
        out |= blend_channel(sc, (d >> sh) & 255, sa, ps.src_color, ps.dst_color, sc) << sh;
    }
    return out;
}

void write_blend(const PixelState& ps, const uint32_t* src, uint32_t* dst, int n, uint32_t mask) {
    const int ref = ps.alpha_ref;
    for (int i = 0; i < n; ++i) {
        uint32_t s = src[i], d = dst[i];
        uint32_t r = blend_pixel(s, d, ps) | mask;
        dst[i] = int(s >> 24) > ref ? r : d;
    }
}

void write_replace(const PixelState& ps, const uint32_t* src, uint32_t* dst, int n, uint32_t mask) {
    const int ref = ps.alpha_ref;
    if (ref < 0) {
        // No alpha test: every pixel is the source's (a copy the compiler
        // vectorises).
        for (int i = 0; i < n; ++i)
            dst[i] = src[i] | mask;
        return;
    }
    for (int i = 0; i < n; ++i) {
        uint32_t s = src[i];
        dst[i] = int(s >> 24) > ref ? (s | mask) : dst[i];
    }
}

// Value of an attribute over the screen: a + dx * x + dy * y.
struct Plane {
    double a = 0, dx = 0, dy = 0;
    double at(double x, double y) const { return a + dx * x + dy * y; }
};

Plane make_plane(const ScreenVertex* v[3], double q0, double q1, double q2) {
    const double x0 = v[0]->x, y0 = v[0]->y;
    const double x1 = v[1]->x - x0, y1 = v[1]->y - y0, x2 = v[2]->x - x0, y2 = v[2]->y - y0;
    const double det = x1 * y2 - x2 * y1;
    Plane p;
    if (det == 0) {
        p.a = q0;
        return p;
    }
    p.dx = ((q1 - q0) * y2 - (q2 - q0) * y1) / det;
    p.dy = ((q2 - q0) * x1 - (q1 - q0) * x2) / det;
    p.a = q0 - p.dx * x0 - p.dy * y0;
    return p;
}

bool finite(const ScreenVertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.rhw) &&
           v.rhw > 0;
}

uint32_t pack_color(const float* c) {
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        float f = c[k] + 0.5f;
        int v = f != f ? 0 : int(std::clamp(f, 0.f, 255.f));
        out |= uint32_t(v) << (24 - 8 * k);
    }
    return out;
}

} // namespace

CombineFn pick_combine(bool color_mod, bool alpha_mod) {
    if (color_mod)
        return alpha_mod ? &combine<true, true> : &combine<true, false>;
    return alpha_mod ? &combine<false, true> : &combine<false, false>;
}

namespace {

// SRCALPHA / INVSRCALPHA: alpha 0 leaves the pixel and alpha 255 copies it,
// exactly as the general formula does; pixels i .. n - 1 one by one, after
// the groups. With Tint each source colour is first modulated by the colour
// `tint`, its alpha kept.
template <bool Tint>
void over_rest(const PixelState& ps, const uint32_t* src, uint32_t* dst, int i, int n,
               uint32_t mask, uint32_t tint) {
    const int ref = ps.alpha_ref;
    for (; i < n; ++i) {
        uint32_t s = src[i];
        uint32_t a = s >> 24;
        if (a == 0 || int(a) <= ref)
            continue;
        if (Tint)
            s = mul_rgb(s, tint) | (s & 0xFF000000u);
        dst[i] = (a == 255 ? s : blend_pixel(s, dst[i], ps)) | mask;
    }
}

} // namespace

void write_over(const PixelState& ps, const uint32_t* src, uint32_t* dst, int n, uint32_t mask) {
    over_rest<false>(ps, src, dst, over_groups<4>(ps, src, dst, n, mask), n, mask, 0);
}

void write_over_tinted(const PixelState& ps, const uint32_t* src, uint32_t tint, uint32_t* dst,
                       int n, uint32_t mask) {
    over_rest<true>(ps, src, dst, over_groups<4, true>(ps, src, dst, n, mask, tint), n, mask, tint);
}

void write_over_rows(const PixelState& ps, const uint32_t* src, size_t src_pitch, bool tinted,
                     uint32_t tint, uint32_t* dst, size_t dst_pitch, int n, int rows,
                     uint32_t mask, const AlphaRuns* runs, int tx, int ty) {
    over_rows<4>(ps, src, src_pitch, tinted, tint, dst, dst_pitch, n, rows, mask, runs, tx, ty);
}

namespace {

AlphaRuns::Kind kind_of(uint32_t texel) {
    const uint32_t a = texel >> 24;
    return a == 0 ? AlphaRuns::Skip : a == 255 ? AlphaRuns::Copy : AlphaRuns::Blend;
}

// Cuts the rows of an A8R8G8B8 image into alpha runs (see AlphaRuns).
void cut_runs(const Image& t, AlphaRuns& out) {
    out.first.clear();
    out.runs.clear();
    out.first.reserve(size_t(t.height) + 1);
    for (uint32_t y = 0; y < t.height; ++y) {
        const size_t row_first = out.runs.size();
        out.first.push_back(uint32_t(row_first));
        const uint32_t* row = reinterpret_cast<const uint32_t*>(t.row(y));
        for (uint32_t x = 0, e; x < t.width; x = e) {
            AlphaRuns::Kind kind = kind_of(row[x]);
            for (e = x + 1; e < t.width && kind_of(row[e]) == kind;)
                ++e;
            if (e - x < AlphaRuns::kMinRun)
                kind = AlphaRuns::Blend;
            const uint32_t run = e << 2 | kind;
            if (out.runs.size() > row_first && AlphaRuns::kind(out.runs.back()) == kind)
                out.runs.back() = run;
            else
                out.runs.push_back(run);
        }
    }
    out.first.push_back(uint32_t(out.runs.size()));
    // The writes of whole rows, as the baseline writer makes them.
    out.width = int(t.width);
    out.first_write.clear();
    out.writes.clear();
    out.first_write.reserve(size_t(t.height) + 1);
    using Write = AlphaRuns::Write;
    const auto add = [&](Write::Op op, int a, int b) {
        out.writes.push_back({op, uint16_t(a), uint16_t(b)});
    };
    for (uint32_t y = 0; y < t.height; ++y) {
        out.first_write.push_back(uint32_t(out.writes.size()));
        walk_runs<4>(
            out.runs.data() + out.first[y], 0, int(t.width),
            [&](int i, int count) { add(Write::Groups, i, count); },
            [&](int from, int to) { add(Write::Opaque, from, to); },
            [&](int i, int e) { add(Write::Others, i, e); });
    }
    out.first_write.push_back(uint32_t(out.writes.size()));
}

} // namespace

void set_fast_paths_enabled(bool on) {
    g_fast_paths = on;
}
bool fast_paths_enabled() {
    return g_fast_paths;
}

uint32_t bytes_per_texel(D3DFORMAT format) {
    return format == D3DFMT_R5G6B5 || format == D3DFMT_A4R4G4B4 ? 2 : 4;
}

uint32_t pitch_of(D3DFORMAT format, uint32_t width) {
    return (width * bytes_per_texel(format) + 15) & ~15u;
}

void widen_texels(const Image& image, uint32_t* out) {
    const FetchFn fetch = pick_fetch(image.format);
    for (uint32_t y = 0; y < image.height; ++y)
        fetch(image, 0, int(y), int(image.width), out + size_t(y) * image.width);
}

void fill(Image& image, const ClipRect& r, uint32_t argb) {
    if (image.format == D3DFMT_X8R8G8B8)
        argb |= 0xFF000000u;
    for (int y = r.y0; y < r.y1; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(image.row(uint32_t(y)));
        std::fill(row + r.x0, row + r.x1, argb);
    }
}

void stretch(const Image& src, const ClipRect& from, Image& dst, const ClipRect& to, bool linear) {
    const uint32_t mask = dst.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
    const double sx = double(from.x1 - from.x0) / (to.x1 - to.x0),
                 sy = double(from.y1 - from.y0) / (to.y1 - to.y0);
    auto texel = [&](int x, int y) {
        x = std::clamp(x, from.x0, from.x1 - 1);
        y = std::clamp(y, from.y0, from.y1 - 1);
        return src.word(uint32_t(x), uint32_t(y)) |
               (src.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0);
    };
    for (int y = to.y0; y < to.y1; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(dst.row(uint32_t(y)));
        const double v = (y - to.y0 + 0.5) * sy;
        for (int x = to.x0; x < to.x1; ++x) {
            const double u = (x - to.x0 + 0.5) * sx;
            uint32_t c;
            if (!linear) {
                c = texel(from.x0 + int(std::floor(u)), from.y0 + int(std::floor(v)));
            } else {
                int fx = int(std::floor((u - 0.5) * 256 + 0.5)),
                    fy = int(std::floor((v - 0.5) * 256 + 0.5));
                int x0 = from.x0 + (fx >> 8), y0 = from.y0 + (fy >> 8);
                c = bilerp(texel(x0, y0), texel(x0 + 1, y0), texel(x0, y0 + 1),
                           texel(x0 + 1, y0 + 1), uint32_t(fx & 255), uint32_t(fy & 255));
            }
            row[x] = c | mask;
        }
    }
}

// Source texel centres sit at +0.5: destination pixel X of n takes the
// source position (X + 0.5) * src / n - 0.5, in 1/256 steps.
void PictureScaler::Axis::fit(int src_size, int dst_size) {
    if (src == src_size && dst == dst_size)
        return;
    src = src_size;
    dst = dst_size;
    first.resize(size_t(dst));
    i0.resize(size_t(dst));
    i1.resize(size_t(dst));
    weight.resize(size_t(dst));
    weight4.resize(size_t(dst) * 4);
    for (int x = 0; x < dst; ++x) {
        const int64_t u = (int64_t(2 * x + 1) * src * 256) / (int64_t(2) * dst) - 128;
        const int32_t t = int32_t(u >> 8); // floor
        first[size_t(x)] = t;
        i0[size_t(x)] = std::clamp(t, 0, src - 1);
        i1[size_t(x)] = std::clamp(t + 1, 0, src - 1);
        weight[size_t(x)] = uint32_t(u & 255);
        for (int c = 0; c < 4; ++c)
            weight4[size_t(x) * 4 + size_t(c)] = uint16_t(u & 255);
    }
}

void PictureScaler::Axis::span(int a, int b, int* lo, int* hi) const {
    // first[] never decreases: the pixels whose first texel lies in
    // [a - 1, b - 1] take a texel of [a, b).
    *lo = int(std::lower_bound(first.begin(), first.end(), a - 1) - first.begin());
    *hi = int(std::upper_bound(first.begin(), first.end(), b - 1) - first.begin());
}

// (256 - f) * a + f * b per channel of n pixels (the source rows' blend),
// four at a time; the same bytes as scale_lerp.
void scale_blend_rows(const uint32_t* a, const uint32_t* b, uint32_t f, uint32_t* out, int n) {
    int i = 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i wa = _mm_set1_epi16(short(256 - f)), wb = _mm_set1_epi16(short(f));
    for (; i + 4 <= n; i += 4) {
        const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i lo = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pa, zero), wa),
                          _mm_mullo_epi16(_mm_unpacklo_epi8(pb, zero), wb)),
            8);
        const __m128i hi = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pa, zero), wa),
                          _mm_mullo_epi16(_mm_unpackhi_epi8(pb, zero), wb)),
            8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
    for (; i < n; ++i)
        out[i] = scale_lerp(a[i], b[i], f);
}

ClipRect PictureScaler::scale(const Image& src, uint8_t* dst, uint32_t pitch, const ClipRect& to,
                              const ClipRect& part) {
    const int w = to.x1 - to.x0, h = to.y1 - to.y0;
    if (w <= 0 || h <= 0 || src.width == 0 || src.height == 0 || part.empty())
        return {};
    x_.fit(int(src.width), w);
    y_.fit(int(src.height), h);
    ClipRect out;
    x_.span(std::max(part.x0, 0), std::min(part.x1, int(src.width)), &out.x0, &out.x1);
    y_.span(std::max(part.y0, 0), std::min(part.y1, int(src.height)), &out.y0, &out.y1);
    if (out.empty())
        return {};
    // Each row blends its two source rows over the columns it reads, then
    // each pixel blends two texels of that row.
    const int first = x_.i0[size_t(out.x0)], last = x_.i1[size_t(out.x1 - 1)];
    row_.resize(size_t(last - first + 1));
    const ScaleRowsFn blend_rows = simd::Pick(&scale_blend_rows, &scale_blend_rows_avx2);
    const ScaleColumnsFn columns = simd::Pick<ScaleColumnsFn>(nullptr, &scale_columns_avx2);
    for (int y = out.y0; y < out.y1; ++y) {
        const auto* r0 = reinterpret_cast<const uint32_t*>(src.row(uint32_t(y_.i0[size_t(y)]))) + first;
        const auto* r1 = reinterpret_cast<const uint32_t*>(src.row(uint32_t(y_.i1[size_t(y)]))) + first;
        const uint32_t fy = y_.weight[size_t(y)];
        const uint32_t* blended = r0;
        if (fy != 0 && r0 != r1) {
            blend_rows(r0, r1, fy, row_.data(), int(row_.size()));
            blended = row_.data();
        }
        blended -= first;
        auto* row = reinterpret_cast<uint32_t*>(dst + size_t(to.y0 + y) * pitch) + to.x0;
        const int32_t* i0 = x_.i0.data();
        const int32_t* i1 = x_.i1.data();
        const uint32_t* fx = x_.weight.data();
        const uint16_t* fx4 = x_.weight4.data();
        int x = out.x0;
        if (columns)
            x += columns(blended, last, i0 + x, i1 + x, fx + x, out.x1 - x, row + x);
        // Four pixels at a time: their texels gathered, then blended as
        // scale_lerp blends them.
        const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(256);
        const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
        for (; x + 4 <= out.x1; x += 4) {
            const __m128i a = _mm_set_epi32(int(blended[i0[x + 3]]), int(blended[i0[x + 2]]),
                                            int(blended[i0[x + 1]]), int(blended[i0[x]]));
            const __m128i b = _mm_set_epi32(int(blended[i1[x + 3]]), int(blended[i1[x + 2]]),
                                            int(blended[i1[x + 1]]), int(blended[i1[x]]));
            const __m128i wlo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fx4 + 4 * x));
            const __m128i whi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fx4 + 4 * x + 8));
            const __m128i lo = _mm_srli_epi16(
                _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), _mm_sub_epi16(full, wlo)),
                              _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), wlo)),
                8);
            const __m128i hi = _mm_srli_epi16(
                _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), _mm_sub_epi16(full, whi)),
                              _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), whi)),
                8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x),
                             _mm_or_si128(_mm_packus_epi16(lo, hi), alpha));
        }
        for (; x < out.x1; ++x)
            row[x] = scale_lerp(blended[i0[x]], blended[i1[x]], fx[x]) | 0xFF000000u;
    }
    out.x0 += to.x0;
    out.x1 += to.x0;
    out.y0 += to.y0;
    out.y1 += to.y0;
    return out;
}

// Texels of a stage whose texture arguments have no texture.
const std::array<uint32_t, kSpan> kWhite = [] {
    std::array<uint32_t, kSpan> a;
    a.fill(0xFFFFFFFFu);
    return a;
}();

// ================================================================ Impl
struct Rasterizer::Impl {
    Target target;
    PixelState ps;
    uint32_t mask = 0; // top byte forced on X8R8G8B8 targets
    bool fast = true;
    SampleFn samplers[2] = {};
    FetchFn fetchers[2] = {};
    WriteFn writer = nullptr;
    TintedWriteFn tinted_writer = nullptr; // the writer with a tint, where there is one
    bool over = false;                     // the writer is SRCALPHA / INVSRCALPHA's
    decltype(&write_over_rows) over_rows = nullptr;
    CombineFn (*combiner)(bool, bool) = &pick_combine;

    // Per primitive.
    bool perspective = false;
    bool const_diffuse = false;
    uint32_t diffuse_value = 0;
    bool direct[2] = {};
    int direct_dx[2] = {}, direct_dy[2] = {};
    Plane rhw, z, attr[8];

    // Span buffers.
    alignas(16) uint32_t diffuse[kSpan];
    alignas(16) uint32_t tex[kSpan];
    alignas(16) uint32_t cur[kSpan];
    alignas(16) float coords[4][kSpan];
    alignas(16) float dist[kSpan];

    Impl(const Target& t, const PixelState& s) { reset(t, s); }

    // Everything a draw starts from; the span buffers are reused as they are.
    void reset(const Target& t, const PixelState& s) {
        target = t;
        ps = s;
        mask = t.image->format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
        fast = g_fast_paths;
        for (int k = 0; k < 2; ++k) {
            samplers[k] = nullptr;
            fetchers[k] = nullptr;
        }
        for (int k = 0; k < ps.stage_count; ++k)
            if (ps.stages[k].texture) {
                samplers[k] = pick_sampler(ps.stages[k], fast);
                fetchers[k] = pick_fetch(ps.stages[k].texture->format);
            }
        perspective = const_diffuse = false;
        diffuse_value = 0;
        direct[0] = direct[1] = false;
        if (!ps.blend)
            writer = &write_replace;
        else
            writer = fast && ps.src_alpha_over ? simd::Pick(&write_over, &write_over_avx2)
                                               : &write_blend;
        over = writer != &write_blend && writer != &write_replace;
        tinted_writer =
            over && !ps.fog ? simd::Pick(&write_over_tinted, &write_over_tinted_avx2) : nullptr;
        over_rows = simd::Pick(&write_over_rows, &write_over_rows_avx2);
        combiner = simd::Pick(&pick_combine, &pick_combine_avx2);
    }

    bool needs_coords(int stage) const {
        return stage < ps.stage_count && ps.stages[stage].texture && !direct[stage];
    }

    // Whether the last stage s, a texture lookup, writes its 1:1 texel rows
    // straight into the target: opaque texels replace the pixels, as
    // blending them would.
    bool opaque_rows_at(int s) const {
        const StageSetup& st = ps.stages[s];
        const D3DFORMAT f = st.texture ? st.texture->format : D3DFMT_UNKNOWN;
        return direct[s] && s + 1 == ps.stage_count && !ps.fog &&
               (f == D3DFMT_R5G6B5 || f == D3DFMT_X8R8G8B8) && writer != &write_blend &&
               ps.alpha_ref < 255;
    }

    // The first stage's arguments as shade takes them for the primitive set
    // up now: a modulation by an all-255 constant diffuse colour is dropped
    // (the other argument stands alone). In the first stage the current
    // colour is the diffuse one.
    struct Args {
        Arg c1, c2, a1, a2;
        bool cmod, amod;
    };
    static bool diffuse_arg(Arg a) { return a != Arg::Texture; }
    Args first_stage_args() const {
        const StageSetup& st = ps.stages[0];
        Args g{st.color1,
               st.color2,
               st.alpha1,
               st.alpha2,
               st.color_op == Op::Modulate,
               st.alpha_op == Op::Modulate};
        if (fast && const_diffuse) {
            if (g.cmod && (diffuse_value | 0xFF000000u) == 0xFFFFFFFFu) {
                if (diffuse_arg(g.c1))
                    g.c1 = g.c2, g.cmod = false;
                else if (diffuse_arg(g.c2))
                    g.cmod = false;
            }
            if (g.amod && (diffuse_value >> 24) == 255) {
                if (diffuse_arg(g.a1))
                    g.a1 = g.a2, g.amod = false;
                else if (diffuse_arg(g.a2))
                    g.amod = false;
            }
        }
        return g;
    }

    // Whether shade, for the primitive set up now, writes every pixel from
    // opaque texel rows: the one stage is a plain lookup of its texture.
    bool writes_opaque_rows() const {
        if (ps.stage_count != 1 || !opaque_rows_at(0))
            return false;
        const Args g = first_stage_args();
        return !g.cmod && !g.amod && g.c1 == Arg::Texture && g.a1 == Arg::Texture;
    }

    // Whether shade, for the primitive set up now, writes every pixel it
    // covers: opaque texel rows, or any plain lookup of 1:1 texels written
    // without a blend or an alpha test (a kept picture copied as it is).
    bool replaces_every_pixel() const {
        if (writes_opaque_rows())
            return true;
        if (ps.stage_count != 1 || !direct[0] || !ps.stages[0].texture || ps.fog ||
            writer != &write_replace || ps.alpha_ref >= 0)
            return false;
        const Args g = first_stage_args();
        return !g.cmod && !g.amod && g.c1 == Arg::Texture && g.a1 == Arg::Texture;
    }

    // How shade writes a row of the primitive set up now when its one stage
    // reads A8R8G8B8 texel rows in place: the texels as they are through the
    // writer (Lookup), or tinted by the constant diffuse colour through the
    // tinted writer (Tinted); None for anything else.
    enum class Rows { None, Lookup, Tinted };
    Rows texel_rows() const {
        const StageSetup& st = ps.stages[0];
        if (!fast || ps.stage_count != 1 || ps.fog || !direct[0] || !st.texture ||
            st.texture->format != D3DFMT_A8R8G8B8 || opaque_rows_at(0))
            return Rows::None;
        const Args g = first_stage_args();
        if (!g.cmod && !g.amod && g.c1 == Arg::Texture && g.a1 == Arg::Texture)
            return Rows::Lookup;
        if (tinted_writer && g.cmod && !g.amod && const_diffuse && g.a1 == Arg::Texture &&
            ((g.c1 == Arg::Texture && diffuse_arg(g.c2)) ||
             (diffuse_arg(g.c1) && g.c2 == Arg::Texture)))
            return Rows::Tinted;
        return Rows::None;
    }

    // Stage s's opaque 1:1 texels for pixels (x .. x + n - 1, y) replace the
    // pixels, as blending them would; widened ones kept by the texture are
    // copied as they are.
    void copy_opaque_row(int s, int n, int x, int y, uint32_t* dst) const {
        const Image& t = *ps.stages[s].texture;
        const int tx = x + direct_dx[s], ty = y + direct_dy[s];
        if (t.words)
            std::memcpy(dst, t.words + size_t(ty) * t.width + size_t(tx), size_t(n) * 4);
        else if (t.opaque_alpha)
            std::memcpy(dst, t.row(uint32_t(ty)) + size_t(tx) * 4, size_t(n) * 4);
        else
            fetchers[s](t, tx, ty, n, dst);
    }

    // Shades n pixels whose inputs are in the span buffers and writes them.
    void shade(int n, int x, int y, uint32_t* dst) {
        bool diffuse_ready = !const_diffuse;
        auto use = [&](const uint32_t* p) {
            if (p == diffuse && !diffuse_ready) {
                std::fill(diffuse, diffuse + n, diffuse_value);
                diffuse_ready = true;
            }
            return p;
        };
        const uint32_t* current = diffuse;
        for (int s = 0; s < ps.stage_count; ++s) {
            const StageSetup& st = ps.stages[s];
            // Argument pointers first: the shortcuts do not depend on texel values.
            const uint32_t* texels = st.texture ? tex : kWhite.data();
            auto arg = [&](Arg a) {
                return a == Arg::Texture ? texels : (a == Arg::Diffuse ? diffuse : current);
            };
            const uint32_t *c1 = arg(st.color1), *c2 = arg(st.color2);
            const uint32_t *a1 = arg(st.alpha1), *a2 = arg(st.alpha2);
            bool cmod = st.color_op == Op::Modulate, amod = st.alpha_op == Op::Modulate;
            if (fast && const_diffuse) {
                // Modulating by an all-255 diffuse colour is the other argument.
                if (cmod && (diffuse_value | 0xFF000000u) == 0xFFFFFFFFu) {
                    if (c1 == diffuse)
                        c1 = c2, cmod = false;
                    else if (c2 == diffuse)
                        cmod = false;
                }
                if (amod && (diffuse_value >> 24) == 255) {
                    if (a1 == diffuse)
                        a1 = a2, amod = false;
                    else if (a2 == diffuse)
                        amod = false;
                }
            }
            const bool lookup = !cmod && !amod && c1 == tex && a1 == tex;
            if (st.texture) {
                const D3DFORMAT f = st.texture->format;
                if (lookup && opaque_rows_at(s)) {
                    copy_opaque_row(s, n, x, y, dst);
                    return;
                }
                if (direct[s] && f == D3DFMT_A8R8G8B8 && fast) {
                    texels = reinterpret_cast<const uint32_t*>(
                                 st.texture->row(uint32_t(y + direct_dy[s]))) +
                             (x + direct_dx[s]);
                    auto swap = [&](const uint32_t*& p) { p = p == tex ? texels : p; };
                    swap(c1), swap(c2), swap(a1), swap(a2);
                } else if (direct[s]) {
                    fetchers[s](*st.texture, x + direct_dx[s], y + direct_dy[s], n, tex);
                } else {
                    samplers[s](*st.texture, coords[2 * s], coords[2 * s + 1], n, tex);
                }
            }
            if (lookup) {
                // A plain texture lookup. A later stage samples into the same
                // buffer, so what it modulates is kept apart first.
                current = texels;
                if (texels == tex && s + 1 < ps.stage_count) {
                    std::memcpy(cur, tex, size_t(n) * 4);
                    current = cur;
                }
                continue;
            }
            if (tinted_writer && cmod && !amod && s + 1 == ps.stage_count && const_diffuse &&
                a1 == texels &&
                ((c1 == texels && c2 == diffuse) || (c1 == diffuse && c2 == texels))) {
                // The texels tinted by the diffuse colour, written over as they are made.
                tinted_writer(ps, texels, diffuse_value, dst, n, mask);
                return;
            }
            combiner(cmod, amod)(use(c1), use(c2), use(a1), use(a2), cur, n);
            current = cur;
        }
        use(current);
        if (ps.fog) {
            const float fr = float((ps.fog_color >> 16) & 255),
                        fg = float((ps.fog_color >> 8) & 255), fb = float(ps.fog_color & 255);
            for (int i = 0; i < n; ++i) {
                float f = std::clamp(std::exp(-ps.fog_density * dist[i]), 0.f, 1.f);
                if (f != f)
                    f = 0;
                uint32_t c = current[i];
                auto mix = [&](uint32_t ch, float fc) {
                    return uint32_t(f * float(ch) + (1 - f) * fc + 0.5f);
                };
                cur[i] = (c & 0xFF000000u) | mix((c >> 16) & 255, fr) << 16 |
                         mix((c >> 8) & 255, fg) << 8 | mix(c & 255, fb);
            }
            current = cur;
        }
        writer(ps, current, dst, n, mask);
    }

    // The texels of the one stage's A8R8G8B8 texture tinted by the constant
    // diffuse colour, as the tinted writer tints them, from the copy the
    // texture keeps (made again when the texels or the tint changed); null
    // where the texture keeps none, or where making it would cost more than
    // twice tinting the `drawn` pixels as they are drawn.
    const uint32_t* tinted_texels(uint64_t drawn) {
        const Image& t = *ps.stages[0].texture;
        TintedCopy* copy = t.tinted;
        const uint32_t tint = diffuse_value | 0xFF000000u;
        // A texture drawn into itself changes under its copy.
        if (!copy || t.bits == target.image->bits)
            return nullptr;
        if (copy->valid && copy->tint == tint)
            return copy->words.get();
        const uint64_t texels = uint64_t(t.width) * t.height;
        if (texels > 2 * drawn)
            return nullptr;
        if (!copy->words)
            copy->words.reset(new (std::nothrow) uint32_t[texels]);
        if (!copy->words)
            return nullptr;
        std::fill(diffuse, diffuse + kSpan, tint);
        const CombineFn tint_rgb = combiner(true, false);
        for (uint32_t y = 0; y < t.height; ++y) {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(t.row(y));
            uint32_t* out = copy->words.get() + size_t(y) * t.width;
            for (uint32_t x = 0; x < t.width; x += kSpan) {
                const int n = int(std::min<uint32_t>(kSpan, t.width - x));
                tint_rgb(row + x, diffuse, row + x, diffuse, out + x, n);
            }
        }
        copy->valid = true;
        copy->tint = tint;
        return copy->words.get();
    }

    // The alpha runs of the one stage's A8R8G8B8 texture (see AlphaRuns),
    // cut again after a change of its texels once the draws since then have
    // covered half its texels, counting the `drawn` pixels of this one; null
    // before that, where the texture keeps none, where the draw goes into the
    // texture itself, where memory runs out, and for the AVX2 writer, which
    // does not follow them.
    const AlphaRuns* alpha_runs(uint64_t drawn) {
        const Image& t = *ps.stages[0].texture;
        AlphaRuns* runs = t.runs;
        if (!runs || t.bits == target.image->bits || over_rows != &write_over_rows)
            return nullptr;
        if (runs->valid)
            return runs;
        runs->drawn += drawn;
        if (uint64_t(t.width) * t.height > 2 * runs->drawn)
            return nullptr;
        try {
            cut_runs(t, *runs);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        runs->valid = true;
        return runs;
    }

    uint32_t* pixel_ptr(int x, int y) const {
        return reinterpret_cast<uint32_t*>(target.image->row(uint32_t(y))) + x;
    }

    // Asks the cache for the target's pixels x0 .. x1 of row y.
    void prefetch_row(int x0, int x1, int y) const {
        const char* p = reinterpret_cast<const char*>(pixel_ptr(x0, y));
        const char* end = reinterpret_cast<const char*>(pixel_ptr(x1, y));
        for (; p <= end; p += 64)
            __builtin_prefetch(p, 1);
        __builtin_prefetch(end, 1);
    }

    // Fills the span buffers for pixels (x .. x + n - 1, y) from the planes.
    void fill_span(int x, int y, int n) {
        const double px = x, py = y;
        const float r0 = float(rhw.at(px, py)), rd = float(rhw.dx);
        if (!const_diffuse) {
            float c0[4], cd[4];
            for (int k = 0; k < 4; ++k)
                c0[k] = float(attr[k].at(px, py)), cd[k] = float(attr[k].dx);
            for (int i = 0; i < n; ++i) {
                float w = perspective ? 1.f / (r0 + rd * float(i)) : 1.f;
                float c[4];
                for (int k = 0; k < 4; ++k)
                    c[k] = (c0[k] + cd[k] * float(i)) * w;
                diffuse[i] = pack_color(c);
            }
        }
        for (int s = 0; s < 2; ++s) {
            if (!needs_coords(s))
                continue;
            for (int k = 0; k < 2; ++k) {
                const Plane& p = attr[4 + 2 * s + k];
                const float q0 = float(p.at(px, py)), qd = float(p.dx);
                float* out = coords[2 * s + k];
                if (perspective)
                    for (int i = 0; i < n; ++i)
                        out[i] = (q0 + qd * float(i)) / (r0 + rd * float(i));
                else
                    for (int i = 0; i < n; ++i)
                        out[i] = q0 + qd * float(i);
            }
        }
        if (ps.fog) {
            if (ps.fog_eye) {
                for (int i = 0; i < n; ++i)
                    dist[i] = 1.f / (r0 + rd * float(i));
            } else {
                const float z0 = float(z.at(px, py)), zd = float(z.dx);
                for (int i = 0; i < n; ++i)
                    dist[i] = z0 + zd * float(i);
            }
        }
    }

    void span(int xl, int xr, int y) {
        for (int x = xl; x <= xr; x += kSpan) {
            int n = std::min(kSpan, xr - x + 1);
            fill_span(x, y, n);
            shade(n, x, y, pixel_ptr(x, y));
        }
    }

    // Planes and per-primitive shortcuts of a triangle (vertices in any order).
    void setup(const ScreenVertex* v[3]) {
        perspective = !(v[0]->rhw == v[1]->rhw && v[0]->rhw == v[2]->rhw);
        rhw = make_plane(v, v[0]->rhw, v[1]->rhw, v[2]->rhw);
        z = make_plane(v, v[0]->z, v[1]->z, v[2]->z);
        for (int k = 0; k < 8; ++k) {
            auto q = [&](int i) { return double(v[i]->attr[k]) * (perspective ? v[i]->rhw : 1.0); };
            attr[k] = make_plane(v, q(0), q(1), q(2));
        }
        const_diffuse = true;
        for (int k = 0; k < 4; ++k)
            const_diffuse =
                const_diffuse && v[0]->attr[k] == v[1]->attr[k] && v[0]->attr[k] == v[2]->attr[k];
        if (const_diffuse)
            diffuse_value = pack_color(v[0]->attr);
        direct[0] = direct[1] = false;
    }

    // 1:1 texel mapping: each covered pixel (x, y) samples texel (x + dx, y + dy),
    // all inside the texture, with POINT or LINEAR alike.
    void detect_direct(int x0, int y0, int x1, int y1) {
        if (!fast || perspective)
            return;
        for (int s = 0; s < ps.stage_count; ++s) {
            const Image* t = ps.stages[s].texture;
            if (!t)
                continue;
            const Plane &pu = attr[4 + 2 * s], &pv = attr[5 + 2 * s];
            const double w = t->width, h = t->height;
            const double ou = pu.at(x0, y0) * w - 0.5 - x0, ov = pv.at(x0, y0) * h - 0.5 - y0;
            const double ru = std::round(ou), rv = std::round(ov);
            // How far, in texels, the covered pixels' centres stray from the
            // centres of the texels a 1:1 fetch would take.
            const double sx = x1 - x0, sy = y1 - y0;
            const double du =
                std::abs(pu.dx * w - 1) * sx + std::abs(pu.dy * w) * sy + std::abs(ou - ru);
            const double dv =
                std::abs(pv.dx * h) * sx + std::abs(pv.dy * h - 1) * sy + std::abs(ov - rv);
            if (ps.stages[s].linear) {
                if (!(std::abs(pu.dx * w - 1) <= 1e-6 && std::abs(pu.dy * w) <= 1e-6 &&
                      std::abs(pv.dx * h) <= 1e-6 && std::abs(pv.dy * h - 1) <= 1e-6))
                    continue;
                if (!(std::abs(ou - ru) <= 1e-3 && std::abs(ov - rv) <= 1e-3))
                    continue;
                // Linear filtering takes 1/256 fractions rounded to nearest:
                // the drift over the covered pixels must stay below half of one.
                if (!(256 * du < 0.5 && 256 * dv < 0.5))
                    continue;
            } else if (!(du < 0.25 && dv < 0.25 && w <= 65536 && h <= 65536)) {
                // Point sampling takes the texel under each pixel's centre: it
                // is the 1:1 texel while the centre stays well inside it (a
                // quarter texel leaves room for the float steps of the
                // general path). Texture coordinates in floats drift by a few
                // millionths per pixel over an atlas of glyphs.
                continue;
            }
            if (!(x0 + ru >= 0 && x1 + ru < w && y0 + rv >= 0 && y1 + rv < h))
                continue; // also refuses NaN
            direct[s] = true;
            direct_dx[s] = int(ru);
            direct_dy[s] = int(rv);
        }
    }

    void raster_triangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
        const ScreenVertex* v[3] = {&a, &b, &c};
        int64_t X[3], Y[3];
        for (int i = 0; i < 3; ++i)
            X[i] = std::llround(double(v[i]->x) * 256), Y[i] = std::llround(double(v[i]->y) * 256);
        int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
        if (area == 0)
            return;
        if (area < 0) {
            std::swap(X[1], X[2]);
            std::swap(Y[1], Y[2]);
            std::swap(v[1], v[2]);
        }
        const ClipRect& clip = target.clip;
        int64_t ymin = std::max<int64_t>(ceil_div(std::min({Y[0], Y[1], Y[2]}), 256), clip.y0);
        int64_t ymax = std::min<int64_t>(floor_div(std::max({Y[0], Y[1], Y[2]}), 256), clip.y1 - 1);
        int64_t xmin = std::max<int64_t>(ceil_div(std::min({X[0], X[1], X[2]}), 256), clip.x0);
        int64_t xmax = std::min<int64_t>(floor_div(std::max({X[0], X[1], X[2]}), 256), clip.x1 - 1);
        if (ymin > ymax || xmin > xmax)
            return;
        setup(v);
        detect_direct(int(xmin), int(ymin), int(xmax), int(ymax));
        struct Edge {
            int64_t dx, dy, ax, ay, bias;
        } e[3];
        for (int i = 0; i < 3; ++i) {
            int j = (i + 1) % 3;
            e[i].dx = X[j] - X[i];
            e[i].dy = Y[j] - Y[i];
            e[i].ax = X[i];
            e[i].ay = Y[i];
            bool top_left = e[i].dy < 0 || (e[i].dy == 0 && e[i].dx > 0);
            e[i].bias = top_left ? 0 : -1;
        }
        for (int64_t y = ymin; y <= ymax; ++y) {
            int64_t xl = xmin, xr = xmax;
            for (const Edge& ed : e) {
                // Inside when dx * (Y - ay) - dy * (X - ax) + bias >= 0, X = 256 x.
                const int64_t cst = ed.dx * (y * 256 - ed.ay) + ed.dy * ed.ax + ed.bias;
                if (ed.dy == 0) {
                    if (cst < 0)
                        xl = xr + 1;
                } else if (ed.dy > 0) {
                    xr = std::min(xr, floor_div(cst, 256 * ed.dy));
                } else {
                    xl = std::max(xl, ceil_div(-cst, -256 * ed.dy));
                }
            }
            if (xl <= xr)
                span(int(xl), int(xr), int(y));
        }
    }

    // Sutherland-Hodgman against one guard-band side; attributes are
    // interpolated perspective-correctly.
    static ScreenVertex lerp(const ScreenVertex& a, const ScreenVertex& b, double t) {
        auto mix = [t](double p, double q) { return p + t * (q - p); };
        ScreenVertex r;
        r.x = float(mix(a.x, b.x));
        r.y = float(mix(a.y, b.y));
        r.z = float(mix(a.z, b.z));
        const double rhw = mix(a.rhw, b.rhw);
        r.rhw = float(rhw);
        for (int k = 0; k < 8; ++k)
            r.attr[k] = float(mix(double(a.attr[k]) * a.rhw, double(b.attr[k]) * b.rhw) / rhw);
        return r;
    }

    void guard_clip(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
        std::vector<ScreenVertex> poly{a, b, c}, next;
        for (int side = 0; side < 4 && poly.size() >= 3; ++side) {
            auto dist = [&](const ScreenVertex& p) {
                double coord = side < 2 ? p.x : p.y;
                return side % 2 == 0 ? coord + kGuard : kGuard - coord;
            };
            next.clear();
            for (size_t i = 0; i < poly.size(); ++i) {
                const ScreenVertex &p = poly[i], &q = poly[(i + 1) % poly.size()];
                double dp = dist(p), dq = dist(q);
                if (dp >= 0)
                    next.push_back(p);
                if ((dp >= 0) != (dq >= 0))
                    next.push_back(lerp(p, q, dp / (dp - dq)));
            }
            poly.swap(next);
        }
        for (size_t i = 2; i < poly.size(); ++i)
            raster_triangle(poly[0], poly[i - 1], poly[i]);
    }
};

// Each thread keeps the span state of its last draw for the next one, so a
// draw allocates nothing.
std::unique_ptr<Rasterizer::Impl>& Rasterizer::spare() {
    thread_local std::unique_ptr<Impl> kept;
    return kept;
}

Rasterizer::Rasterizer(const Target& target, const PixelState& state) {
    if (std::unique_ptr<Impl>& kept = spare()) {
        impl_ = kept.release();
        impl_->reset(target, state);
    } else {
        impl_ = new Impl(target, state);
    }
}
Rasterizer::~Rasterizer() {
    std::unique_ptr<Impl>& kept = spare();
    if (!kept)
        kept.reset(impl_);
    else
        delete impl_;
}

void Rasterizer::triangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
    if (!finite(a) || !finite(b) || !finite(c) || impl_->target.clip.empty())
        return;
    auto inside = [](const ScreenVertex& v, float limit) {
        return std::abs(v.x) <= limit && std::abs(v.y) <= limit;
    };
    // Beyond this the clipped edges would lose their precision: dropped.
    constexpr float kFar = 1e8f;
    if (!inside(a, kFar) || !inside(b, kFar) || !inside(c, kFar))
        return;
    if (inside(a, kGuard) && inside(b, kGuard) && inside(c, kGuard))
        impl_->raster_triangle(a, b, c);
    else
        impl_->guard_clip(a, b, c);
}

// The rectangle path's test and set-up: Rect when v is a rectangle it draws
// (then `area` holds the covered pixels, inclusive, and the primitive is set
// up), Empty when it is one that covers no pixel, No otherwise.
Rasterizer::QuadFit Rasterizer::fit_quad(const ScreenVertex* v, ClipRect& area) {
    Impl& m = *impl_;
    if (!m.fast || m.ps.fog)
        return QuadFit::No;
    for (int i = 0; i < 4; ++i)
        if (!finite(v[i]) || std::abs(v[i].x) > kGuard || std::abs(v[i].y) > kGuard ||
            v[i].rhw != v[0].rhw)
            return QuadFit::No;
    if (v[0].y != v[1].y || v[2].y != v[3].y || v[0].x != v[2].x || v[1].x != v[3].x ||
        !(v[0].x < v[1].x) || !(v[0].y < v[2].y))
        return QuadFit::No;
    for (int k = 0; k < 4; ++k)
        if (v[1].attr[k] != v[0].attr[k] || v[2].attr[k] != v[0].attr[k] ||
            v[3].attr[k] != v[0].attr[k])
            return QuadFit::No;
    const ClipRect& clip = m.target.clip;
    int64_t x0 = std::max<int64_t>(ceil_div(std::llround(double(v[0].x) * 256), 256), clip.x0);
    int64_t x1 = std::min<int64_t>(ceil_div(std::llround(double(v[1].x) * 256), 256), clip.x1) - 1;
    int64_t y0 = std::max<int64_t>(ceil_div(std::llround(double(v[0].y) * 256), 256), clip.y0);
    int64_t y1 = std::min<int64_t>(ceil_div(std::llround(double(v[2].y) * 256), 256), clip.y1) - 1;
    const ScreenVertex* tri[3] = {&v[0], &v[1], &v[2]};
    m.setup(tri);
    if (x0 > x1 || y0 > y1)
        return QuadFit::Empty;
    // Every stage's texels must be the 1:1 row fetch, so the two triangles'
    // interpolation cannot differ from this one.
    m.detect_direct(int(x0), int(y0), int(x1), int(y1));
    for (int s = 0; s < m.ps.stage_count; ++s)
        if (m.ps.stages[s].texture && !m.direct[s])
            return QuadFit::No;
    bool flat = true;
    for (int k = 4; k < 8; ++k)
        flat = flat && v[3].attr[k] == v[1].attr[k] + v[2].attr[k] - v[0].attr[k];
    if (!flat) {
        // The fourth corner's coordinates (floats) leave the first triangle's
        // plane: the second triangle interpolates a plane of its own, and
        // must fetch the very same texels 1:1 over the whole rectangle.
        const bool direct[2] = {m.direct[0], m.direct[1]};
        const int dx[2] = {m.direct_dx[0], m.direct_dx[1]},
                  dy[2] = {m.direct_dy[0], m.direct_dy[1]};
        const ScreenVertex* other[3] = {&v[1], &v[3], &v[2]};
        m.setup(other);
        m.detect_direct(int(x0), int(y0), int(x1), int(y1));
        bool same = true;
        for (int s = 0; s < m.ps.stage_count; ++s)
            if (m.ps.stages[s].texture)
                same = same && m.direct[s] && m.direct_dx[s] == dx[s] && m.direct_dy[s] == dy[s];
        m.setup(tri);
        for (int s = 0; s < 2; ++s)
            m.direct[s] = direct[s], m.direct_dx[s] = dx[s], m.direct_dy[s] = dy[s];
        if (!same)
            return QuadFit::No;
    }
    area = {int(x0), int(y0), int(x1), int(y1)};
    return QuadFit::Rect;
}

ClipRect Rasterizer::replaced_area(const ScreenVertex* v) {
    ClipRect area;
    if (fit_quad(v, area) != QuadFit::Rect || !impl_->replaces_every_pixel())
        return {};
    return {area.x0, area.y0, area.x1 + 1, area.y1 + 1};
}

bool Rasterizer::quad(const ScreenVertex* v) {
    Impl& m = *impl_;
    ClipRect area;
    const QuadFit fit = fit_quad(v, area);
    if (fit != QuadFit::Rect)
        return fit == QuadFit::Empty;
    const int64_t x0 = area.x0, x1 = area.x1, y0 = area.y0, y1 = area.y1;
    // Blending reads the target: its rows are asked for a few rows ahead, so
    // that their loads do not hold up the writes.
    const bool reads_target = m.ps.blend;
    for (int64_t y = y0; reads_target && y < y0 + kPrefetchRows && y <= y1; ++y)
        m.prefetch_row(int(x0), int(x1), int(y));
    const auto ask_ahead = [&](int64_t y) {
        if (reads_target && y + kPrefetchRows <= y1)
            m.prefetch_row(int(x0), int(x1), int(y + kPrefetchRows));
    };
    // Rows of A8R8G8B8 texels read in place go to the writer whole; tinted
    // ones from the texture's tinted copy where it keeps one.
    Impl::Rows rows = m.texel_rows();
    if (rows != Impl::Rows::None) {
        const Image& t = *m.ps.stages[0].texture;
        const int n = int(x1 - x0 + 1);
        const uint8_t* bits = t.bits;
        size_t pitch = t.pitch;
        if (rows == Impl::Rows::Tinted) {
            if (const uint32_t* words = m.tinted_texels(uint64_t(n) * uint64_t(y1 - y0 + 1))) {
                bits = reinterpret_cast<const uint8_t*>(words);
                pitch = size_t(t.width) * 4;
                rows = Impl::Rows::Lookup;
            }
        }
        const uint32_t* first =
            reinterpret_cast<const uint32_t*>(bits + size_t(y0 + m.direct_dy[0]) * pitch) +
            (x0 + m.direct_dx[0]);
        if (m.over) {
            // SRCALPHA / INVSRCALPHA over every row in one go, along the
            // texture's alpha runs where it keeps them.
            const int rows_drawn = int(y1 - y0 + 1);
            m.over_rows(m.ps, first, pitch / 4, rows == Impl::Rows::Tinted, m.diffuse_value,
                        m.pixel_ptr(int(x0), int(y0)), m.target.image->pitch / 4, n, rows_drawn,
                        m.mask, m.alpha_runs(uint64_t(n) * uint64_t(rows_drawn)),
                        int(x0 + m.direct_dx[0]), int(y0 + m.direct_dy[0]));
            return true;
        }
        for (int64_t y = y0; y <= y1; ++y) {
            ask_ahead(y);
            const uint32_t* texels = first + size_t(y - y0) * (pitch / 4);
            uint32_t* dst = m.pixel_ptr(int(x0), int(y));
            if (rows == Impl::Rows::Lookup)
                m.writer(m.ps, texels, dst, n, m.mask);
            else
                m.tinted_writer(m.ps, texels, m.diffuse_value, dst, n, m.mask);
        }
        return true;
    }
    if (m.writes_opaque_rows()) {
        // Whole rows of opaque texels, as shade writes them span by span.
        for (int64_t y = y0; y <= y1; ++y)
            m.copy_opaque_row(0, int(x1 - x0 + 1), int(x0), int(y), m.pixel_ptr(int(x0), int(y)));
        return true;
    }
    for (int64_t y = y0; y <= y1; ++y) {
        ask_ahead(y);
        for (int x = int(x0); x <= int(x1); x += kSpan) {
            int n = std::min<int>(kSpan, int(x1) - x + 1);
            m.shade(n, x, int(y), m.pixel_ptr(x, int(y)));
        }
    }
    return true;
}

void Rasterizer::line(const ScreenVertex& a, const ScreenVertex& b) {
    Impl& m = *impl_;
    const ClipRect& clip = m.target.clip;
    if (!finite(a) || !finite(b) || clip.empty())
        return;
    const float dx = b.x - a.x, dy = b.y - a.y;
    const bool x_major = std::abs(dx) >= std::abs(dy);
    const float a_major = x_major ? a.x : a.y, b_major = x_major ? b.x : b.y;
    const float d_major = x_major ? dx : dy, a_minor = x_major ? a.y : a.x,
                d_minor = x_major ? dy : dx;
    int s = sat_int(std::floor(a_major + 0.5f)), e = sat_int(std::floor(b_major + 0.5f));
    const int lo = x_major ? clip.x0 : clip.y0, hi = (x_major ? clip.x1 : clip.y1) - 1;
    const int step = s <= e ? 1 : -1;
    if (step > 0)
        s = std::max(s, lo), e = std::min(e, hi);
    else
        s = std::min(s, hi), e = std::max(e, lo);
    if ((e - s) * step < 0)
        return;
    m.perspective = a.rhw != b.rhw;
    m.const_diffuse = false;
    m.direct[0] = m.direct[1] = false;
    for (int p = s;; p += step) {
        float t = d_major != 0 ? std::clamp((float(p) - a_major) / d_major, 0.f, 1.f) : 0.f;
        int q = sat_int(std::floor(a_minor + t * d_minor + 0.5f));
        int x = x_major ? p : q, y = x_major ? q : p;
        if (x >= clip.x0 && x < clip.x1 && y >= clip.y0 && y < clip.y1) {
            ScreenVertex v = Impl::lerp(a, b, t);
            m.diffuse[0] = pack_color(v.attr);
            for (int k = 0; k < 4; ++k)
                m.coords[k][0] = v.attr[4 + k];
            m.dist[0] = m.ps.fog_eye ? 1.f / v.rhw : v.z;
            m.shade(1, x, y, m.pixel_ptr(x, y));
        }
        if (p == e)
            break;
    }
}

} // namespace platform::d3d9
