// Two-dimensional integer and real value types of the maker's library: a
// point (x, y), an offset (x, y) and a size (width, height).
#pragma once

namespace tavik::math {

template <class T> struct Point2 {
    T x{};
    T y{};

    constexpr Point2() = default;
    constexpr Point2(T x_, T y_) : x(x_), y(y_) {}

    friend constexpr bool operator==(const Point2&, const Point2&) = default;
};

template <class T> struct Vector2 {
    T x{};
    T y{};

    constexpr Vector2() = default;
    constexpr Vector2(T x_, T y_) : x(x_), y(y_) {}

    friend constexpr bool operator==(const Vector2&, const Vector2&) = default;
};

template <class T> struct Dimensions2 {
    T width{};
    T height{};

    constexpr Dimensions2() = default;
    constexpr Dimensions2(T width_, T height_) : width(width_), height(height_) {}

    friend constexpr bool operator==(const Dimensions2&, const Dimensions2&) = default;
};

} // namespace tavik::math
