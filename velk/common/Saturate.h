// Conversions to int that never overflow: values beyond the int range take
// its nearest end, and NaN becomes 0. Font sizes, glyph positions and pen
// advances pass through these, so hostile descriptor numbers stay defined.
#pragma once
#include <algorithm>
#include <cstdint>

namespace Velk {

inline int SaturateInt(int64_t v) {
    return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Toward zero.
inline int TruncToInt(double v) {
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return int(v);
}

} // namespace Velk
