/*
 * Narrows whole groups of eight pixels with baseline instructions; 21 pixels give 16.
 */
#include "g/Rgb565Rows.h"

namespace tavik::g::kernel {

int32_t rgb565_rows_baseline(uint8_t* d, const uint8_t* s, int32_t n) {
    return rgb565_groups<8>(d, s, n);
}

} // namespace tavik::g::kernel
