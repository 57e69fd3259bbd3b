// The plain texel runs into Argb8888 (the TA span function and its strip
// batch) compiled for AVX2, eight pixels at a time, for the AVX2 copy of the
// span-function table. Everything this source compiles from the kernels lives
// in a namespace of its own, so no AVX2 code stands in for the baseline
// copies; the standard headers come first and stay baseline code.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/system/simd.h"
#include "velk/raster/SwTriangle.h"
#include "velk/raster/SwTriangleSpans.h"

#if defined(__x86_64__) || defined(__i386__)
#pragma GCC push_options
#pragma GCC target("avx2")
#define QV_SIMD_ISA avx2
#define QV_SIMD_GROUP 8
#include "velk/raster/SwTriRaster.h"

namespace Velk {

void SwTriangle_Argb8888_TA_Avx2(VELK_SW_TRI_PARAMS) {
    swtri::DrawSpanTriangle<swtri::FormatArgb8888, kSwTriFlagT | kSwTriFlagA>(vertices, bits, pitch,
                                                                              texture, colour);
}

void SwTriangles_Argb8888_TA_Avx2(const SwTriVertex* vertices, int triangles, void* bits, int pitch,
                                  const SwTriTexture* texture) {
    swtri::DrawSpanTriangleBatch<swtri::FormatArgb8888>(vertices, triangles, bits, pitch, texture);
}

} // namespace Velk
#pragma GCC pop_options

#else
#include "velk/raster/SwTriRaster.h"

namespace Velk {

// Never picked where the processor has no AVX2.
void SwTriangle_Argb8888_TA_Avx2(VELK_SW_TRI_PARAMS) {
    SwTriangle_Argb8888_TA(vertices, bits, pitch, texture, colour);
}

void SwTriangles_Argb8888_TA_Avx2(const SwTriVertex* vertices, int triangles, void* bits, int pitch,
                                  const SwTriTexture* texture) {
    SwTriangles_Argb8888_TA(vertices, triangles, bits, pitch, texture);
}

} // namespace Velk
#endif
