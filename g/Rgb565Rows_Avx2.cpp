// The Rgb565 row narrowing compiled for AVX2, eight pixels at a time; the
// shared headers come first and stay baseline code.
#include <cstdint>

#include "platform/simd.h"

#if defined(__x86_64__) || defined(__i386__)
#pragma GCC push_options
#pragma GCC target("avx2")
#define QV_SIMD_ISA avx2
#define QV_SIMD_GROUP 8
#include "g/Rgb565Rows.h"

namespace tavik::g::kernel {

int32_t rgb565_rows_avx2(uint8_t* d, const uint8_t* s, int32_t n) {
    return rgb565_groups<8>(d, s, n);
}

} // namespace tavik::g::kernel
#pragma GCC pop_options

#else
#include "g/Rgb565Rows.h"

namespace tavik::g::kernel {

// Never picked where the processor has no AVX2.
int32_t rgb565_rows_avx2(uint8_t* d, const uint8_t* s, int32_t n) {
    return rgb565_rows_baseline(d, s, n);
}

} // namespace tavik::g::kernel
#endif
