// An ordered path of integer points in screen pixels, and a walker that
// moves a position along it at a speed, forwards or backwards, once or in a
// loop.
//
// A path is read from a marker image (every pixel that is not 0 is a point;
// a stable sort of the pixel values gives the order), built point by point,
// transformed, or read from an object stream: int32 version (0), width,
// height, count (-2 marks that the real count follows) and count pairs of
// int32 x, y. A count beyond the bytes left fails the stream before any
// point is appended. A walk of total length 0 finishes with progress 1.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "t/math/Vector2.h"

namespace Velk {
class Image;
}
namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io

namespace tavik::wendle {

class PositionsPath {
public:
    struct PixelPoint {
        uint32_t color = 0;
        int32_t x = 0;
        int32_t y = 0;
    };
    using Comparator = std::function<bool(const PixelPoint&, const PixelPoint&)>;
    using Point = math::Point2<int>;

    PositionsPath();
    explicit PositionsPath(Velk::Image* image);
    PositionsPath(Velk::Image* image, Comparator comparator);
    PositionsPath(const PositionsPath& other);
    PositionsPath& operator=(const PositionsPath& other);
    ~PositionsPath();

    void load(Velk::Image* image);
    void load(Velk::Image* image, Comparator comparator);

    int32_t size() const;
    bool empty() const;
    // Raises std::runtime_error for an index at or beyond the size.
    Point& position(int32_t index);
    const Point& position(int32_t index) const;
    void push_back(Point point);
    void push_front(Point point);
    void append(const Point* points, int32_t count);
    void clear();

    void mirror_horizontally();
    void mirror_vertically();
    void offset(const math::Vector2<int>& delta);
    bool is_inside(const Point& origin, const math::Dimensions2<int>& size) const;
    void rotate(float angle, const Point& centre);
    void scale(float sx, float sy, const Point& centre);

    void write(io::OStream& stream) const;
    void read(io::IStream& stream);

    int32_t width() const;
    int32_t height() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class PositionsPathWalker {
public:
    explicit PositionsPathWalker(PositionsPath& path);
    ~PositionsPathWalker();
    PositionsPathWalker(const PositionsPathWalker&) = delete;
    PositionsPathWalker& operator=(const PositionsPathWalker&) = delete;

    void start(bool reverse);
    void update(float dt);
    void finish();
    void set_speed(float speed);
    float speed() const;
    math::Point2<float> position() const;
    bool is_finished() const;
    bool is_reverse() const;
    void set_loop(bool loop);
    float progress() const;

private:
    struct State;
    bool prepare_segment();
    float place_on_segment();
    std::unique_ptr<State> state_;
};

} // namespace tavik::wendle
