// The row kernels of the picture scaler (raster.h's PictureScaler) that have
// a copy per instruction set (platform/system/simd.h). A destination row is made in
// two steps, each channel truncated: the two source rows blended,
// ((256 - fy) * a + fy * b) >> 8, then each pixel's two texels of that row,
// ((256 - fx) * t0 + fx * t1) >> 8, alpha set to 255.
#pragma once

#include <cstdint>

namespace platform::d3d9 {

// One channel pair step of the rule above for one pixel.
[[gnu::always_inline]] inline uint32_t scale_lerp(uint32_t a, uint32_t b, uint32_t f) {
    const uint32_t g = 256 - f;
    const uint32_t rb = (((a & 0xFF00FFu) * g + (b & 0xFF00FFu) * f) >> 8) & 0xFF00FFu;
    const uint32_t ag = (((a >> 8) & 0xFF00FFu) * g + ((b >> 8) & 0xFF00FFu) * f) & 0xFF00FF00u;
    return rb | ag;
}

// The blend of n texels of two source rows with weight f (0 to 255): the
// baseline copy and the AVX2 one, with the same bytes.
using ScaleRowsFn = void (*)(const uint32_t* a, const uint32_t* b, uint32_t f, uint32_t* out,
                             int n);
void scale_blend_rows(const uint32_t* a, const uint32_t* b, uint32_t f, uint32_t* out, int n);
void scale_blend_rows_avx2(const uint32_t* a, const uint32_t* b, uint32_t f, uint32_t* out, int n);

// The n destination pixels out[k]: row[i0[k]] and row[i1[k]] blended with
// weight fx[k] (0 to 255), alpha 255, where i0[k] <= i1[k] <= last are
// texels the row holds and both never decrease with k. The AVX2 copy does
// whole groups of eight and answers the pixels it did; the baseline scaler
// finishes the row with the same bytes.
using ScaleColumnsFn = int (*)(const uint32_t* row, int last, const int32_t* i0, const int32_t* i1,
                               const uint32_t* fx, int n, uint32_t* out);
int scale_columns_avx2(const uint32_t* row, int last, const int32_t* i0, const int32_t* i1,
                       const uint32_t* fx, int n, uint32_t* out);

} // namespace platform::d3d9
