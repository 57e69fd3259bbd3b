// The untinted row groups of memory-image blits compiled for AVX2, eight
// pixels at a time; picked by BlendRowsUntinted. The shared headers come first
// and stay baseline code.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/system/simd.h"
#include "velk/graphics/PixelOps.h"

#if defined(__x86_64__) || defined(__i386__)
#pragma GCC push_options
#pragma GCC target("avx2")
#define QV_SIMD_ISA avx2
#define QV_SIMD_GROUP 8
#include "velk/graphics/MemoryImageBlitGroups.h"

namespace Velk::pixel {

void BlendRowsUntintedAvx2(const uint32_t* s, const uint8_t* runs, size_t srcStride, uint32_t* d,
                           size_t dstStride, int count, int rows, bool onOpaque) {
    BlendRowsUntintedIn<8>(s, runs, srcStride, d, dstStride, count, rows, onOpaque);
}

} // namespace Velk::pixel
#pragma GCC pop_options

#else
#include "velk/graphics/MemoryImageBlitGroups.h"

namespace Velk::pixel {

// Never picked where the processor has no AVX2.
void BlendRowsUntintedAvx2(const uint32_t* s, const uint8_t* runs, size_t srcStride, uint32_t* d,
                           size_t dstStride, int count, int rows, bool onOpaque) {
    BlendRowsUntintedBaseline(s, runs, srcStride, d, dstStride, count, rows, onOpaque);
}

} // namespace Velk::pixel
#endif
