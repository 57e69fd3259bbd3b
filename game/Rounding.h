// Screen coordinates, prices and alphas computed in floats become integers by
// adding 0.5 and truncating toward zero. A value that is not finite counts as
// 0, and one beyond the int range stops at its end, so a damaged value never
// reaches an undefined conversion.
#pragma once
#include <cmath>

namespace tavik::quorvanel {

inline int round_half_up(double v) {
    if (!std::isfinite(v))
        return 0;
    const double r = v + 0.5;
    if (r >= 2147483647.0)
        return 2147483647;
    if (r <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(r);
}

// The same bounds for a value truncated toward zero.
inline int truncate_toward_zero(double v) {
    return std::isfinite(v) ? round_half_up(std::trunc(v) - 0.5) : 0;
}

} // namespace tavik::quorvanel
