// Rotation quaternion of the maker's library: x, y, z, then the scalar w.
#pragma once
#include <cmath>

namespace tavik::math {

template <class T> struct Quaternion {
    T x{};
    T y{};
    T z{};
    T w{};

    constexpr Quaternion() = default;
    constexpr Quaternion(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}

    // Divides all four parts by the norm.
    Quaternion& normalise() {
        const T n = std::sqrt(x * x + y * y + z * z + w * w);
        x /= n;
        y /= n;
        z /= n;
        w /= n;
        return *this;
    }

    friend constexpr bool operator==(const Quaternion&, const Quaternion&) = default;
};

} // namespace tavik::math
