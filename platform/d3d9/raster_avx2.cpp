// The device rasteriser's group kernels compiled for AVX2, eight pixels at a
// time; picked through platform/system/simd.h. The shared headers come first and
// stay baseline code.
#include <cstdint>
#include <cstring>

#include "platform/d3d9/raster.h"
#include "platform/system/simd.h"

#if defined(__x86_64__) || defined(__i386__)
#pragma GCC push_options
#pragma GCC target("avx2")
// Names the inline namespace that raster_kernels.h wraps its templates in, so it must be defined
// before that include. Without a name of its own, an instantiation compiled here could be merged
// at link time with a baseline one and run AVX2 instructions on a processor without them.
#define QV_SIMD_ISA avx2
#define QV_SIMD_GROUP 8
#include "platform/d3d9/raster_kernels.h"

namespace platform::d3d9 {
namespace {

// The four sources advance by the same i, so colour and alpha stay in step where the baseline
// kernel takes over.
template <bool ColorMod, bool AlphaMod>
void combine8(const uint32_t* c1, const uint32_t* c2, const uint32_t* a1, const uint32_t* a2,
              uint32_t* out, int n) {
    const int i = combine_groups<8, ColorMod, AlphaMod>(c1, c2, a1, a2, out, n);
    // For n = 21 the groups do 16 pixels and the baseline the last 5; below 8 it does them all.
    if (i < n)
        pick_combine(ColorMod, AlphaMod)(c1 + i, c2 + i, a1 + i, a2 + i, out + i, n - i);
}

} // namespace

void write_over_rows_avx2(const PixelState& ps, const uint32_t* src, size_t src_pitch, bool tinted,
                          uint32_t tint, uint32_t* dst, size_t dst_pitch, int n, int rows,
                          uint32_t mask, const AlphaRuns* runs, int tx, int ty) {
    // Needs no tail here, as over_rows finishes each row itself. At W = 8 its branch for `runs` is
    // compiled out, so runs, tx and ty have no effect.
    over_rows<8>(ps, src, src_pitch, tinted, tint, dst, dst_pitch, n, rows, mask, runs, tx, ty);
}

CombineFn pick_combine_avx2(bool color_mod, bool alpha_mod) {
    if (color_mod)
        return alpha_mod ? &combine8<true, true> : &combine8<true, false>;
    return alpha_mod ? &combine8<false, true> : &combine8<false, false>;
}

void write_over_avx2(const PixelState& ps, const uint32_t* src, uint32_t* dst, int n,
                     uint32_t mask) {
    // i also counts transparent groups that were skipped, so the tail starts after them.
    const int i = over_groups<8>(ps, src, dst, n, mask);
    if (i < n)
        write_over(ps, src + i, dst + i, n - i, mask);
}

void write_over_tinted_avx2(const PixelState& ps, const uint32_t* src, uint32_t tint, uint32_t* dst,
                            int n, uint32_t mask) {
    const int i = over_groups<8, true>(ps, src, dst, n, mask, tint);
    // The tail needs the tinted writer too, or up to 7 pixels at the row's end would lose the
    // tint.
    if (i < n)
        write_over_tinted(ps, src + i, tint, dst + i, n - i, mask);
}

} // namespace platform::d3d9
#pragma GCC pop_options

#else
#include "platform/d3d9/raster_kernels.h"

namespace platform::d3d9 {

// Never picked where the processor has no AVX2.
CombineFn pick_combine_avx2(bool color_mod, bool alpha_mod) {
    // Without x86 the AVX2 names still have to link, so each forwards to its baseline twin.
    return pick_combine(color_mod, alpha_mod);
}
void write_over_avx2(const PixelState& ps, const uint32_t* src, uint32_t* dst, int n,
                     uint32_t mask) {
    write_over(ps, src, dst, n, mask);
}
void write_over_tinted_avx2(const PixelState& ps, const uint32_t* src, uint32_t tint, uint32_t* dst,
                            int n, uint32_t mask) {
    write_over_tinted(ps, src, tint, dst, n, mask);
}
void write_over_rows_avx2(const PixelState& ps, const uint32_t* src, size_t src_pitch, bool tinted,
                          uint32_t tint, uint32_t* dst, size_t dst_pitch, int n, int rows,
                          uint32_t mask, const AlphaRuns* runs, int tx, int ty) {
    write_over_rows(ps, src, src_pitch, tinted, tint, dst, dst_pitch, n, rows, mask, runs, tx, ty);
}

} // namespace platform::d3d9
#endif
