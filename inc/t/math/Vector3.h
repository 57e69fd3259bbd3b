// Three-dimensional vector of the maker's library.
#pragma once
#include <cmath>

namespace tavik::math {

template <class T> struct Vector3 {
    T x{};
    T y{};
    T z{};

    constexpr Vector3() = default;
    constexpr Vector3(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}

    // Divides by the length; a zero vector is the caller's to avoid.
    Vector3& normalise() {
        const T length = std::sqrt(x * x + y * y + z * z);
        x /= length;
        y /= length;
        z /= length;
        return *this;
    }

    friend constexpr Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr Vector3 operator*(Vector3 a, T f) { return {a.x * f, a.y * f, a.z * f}; }
    friend constexpr bool operator==(const Vector3&, const Vector3&) = default;
};

template <class T> constexpr T dot(Vector3<T> a, Vector3<T> b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

template <class T> constexpr Vector3<T> cross(Vector3<T> a, Vector3<T> b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A unit vector perpendicular to v: v crossed with +Z, or with +X when v lies
// on the Z axis; the zero vector for the zero vector.
template <class T> Vector3<T> perpendicular(Vector3<T> v) {
    if (v.x != 0 || v.y != 0)
        return Vector3<T>(v.y, -v.x, 0).normalise();
    if (v.z == 0)
        return {};
    return Vector3<T>(0, v.z, 0).normalise();
}

template <class T> Vector3<T> perpendicular_unit_vector(Vector3<T> v) {
    return perpendicular(v);
}

} // namespace tavik::math
