// Value types of 2D drawing: colour, integer and double rectangles, points.
#pragma once
#include <cstdint>

namespace Velk {

// A colour as four ints; nothing clamps them to 0..255.
struct Color {
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 255;

    Color() = default;
    Color(int r, int g, int b) : red(r), green(g), blue(b), alpha(255) {}
    Color(int r, int g, int b, int a) : red(r), green(g), blue(b), alpha(a) {}
    // From a packed ARGB word (alpha in the top byte).
    explicit Color(uint32_t argb)
        : red(int((argb >> 16) & 0xFF)), green(int((argb >> 8) & 0xFF)), blue(int(argb & 0xFF)),
          alpha(int(argb >> 24)) {}
    // From red, green, blue; opaque.
    explicit Color(const int rgb[3]) : red(rgb[0]), green(rgb[1]), blue(rgb[2]), alpha(255) {}

    // Packs the channels with shifts and ors and no masking, so a channel
    // outside 0..255 spills into its neighbour.
    uint32_t ToArgb() const {
        return (uint32_t(alpha) << 24) | (uint32_t(red) << 16) | (uint32_t(green) << 8) |
               uint32_t(blue);
    }

    bool operator==(const Color& o) const {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    bool operator!=(const Color& o) const { return !(*this == o); }

    bool IsWhite() const { return red == 255 && green == 255 && blue == 255 && alpha == 255; }
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    Rect() = default;
    Rect(int x_, int y_, int w, int h) : x(x_), y(y_), width(w), height(h) {}

    // The common part of two rectangles; (0, 0, 0, 0) when they are apart, a
    // zero width or height (touching edges) keeps its position.
    Rect Intersection(const Rect& other) const;

    bool operator==(const Rect& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    bool operator!=(const Rect& o) const { return !(*this == o); }
};

struct Point {
    int x = 0;
    int y = 0;
};

struct FRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    FRect() = default;
    FRect(double x_, double y_, double w, double h) : x(x_), y(y_), width(w), height(h) {}
    explicit FRect(const Rect& r) : x(r.x), y(r.y), width(r.width), height(r.height) {}

    FRect Intersection(const FRect& other) const;
};

} // namespace Velk
