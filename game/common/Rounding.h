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

// An amount times a factor such as a skill's. Factors are written with a
// few decimals ("0.95") and kept, summed from deltas, in floats
// (0.94999998...): the factor counts to the ten-thousandth, so that 10 coins
// at 0.95 are exactly 9.5 and round half up to 10, not to 9.
inline double times_factor(double amount, float factor) {
    if (!std::isfinite(factor) || std::abs(factor) > 1e9f)
        return amount * double(factor);
    return amount * std::round(double(factor) * 10000.0) / 10000.0;
}

// The same bounds for a value truncated toward zero.
inline int truncate_toward_zero(double v) {
    return std::isfinite(v) ? round_half_up(std::trunc(v) - 0.5) : 0;
}

} // namespace tavik::quorvanel
