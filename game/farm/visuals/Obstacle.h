// A static picture standing on the farm field: the location's decorations,
// the buildings of the storages and the well, and the picture of every
// ridge. Its owner marks the rectangle on the farm's way map.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "game/farm/visuals/VisualObject.h"
#include "t/math/Vector2.h"

namespace Velk {
class Image;
}
namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io

namespace tavik::quorvanel {

class Obstacle : public VisualObject {
public:
    using Point = math::Point2<int>;
    using Size = math::Dimensions2<int>;

    Obstacle() = default;
    // Draw priority 0; the picture is looked up by name.
    Obstacle(const Point& position, const Size& size, const std::string& name,
             const Point& image_offset);

    // Position y plus the draw priority.
    int32_t draw_order() const override;
    // The picture, unscaled, at position + image offset; nothing without one.
    void draw(Velk::Graphics* graphics) override;

    const Point& position() const { return position_; }
    const Size& size() const { return size_; }
    int32_t draw_priority() const { return draw_priority_; }
    const std::string& name() const { return name_; }
    const Point& image_offset() const { return image_offset_; }
    const std::shared_ptr<Velk::Image>& image() const { return image_; }

    // Store the field only; the owner unmarks and re-marks the way map.
    void set_position(const Point& p) { position_ = p; }
    void set_size(const Size& s) { size_ = s; }
    void set_draw_priority(int32_t priority) { draw_priority_ = priority; }
    // Stores the name and looks the picture up again.
    void set_name(const std::string& name);
    void set_image_offset(const Point& offset) { image_offset_ = offset; }

    // Same position, size and draw priority (the name does not count).
    bool same_placement(const Obstacle& other) const;

private:
    friend void read_obstacle(io::IStream& s, Obstacle& obstacle);
    void look_up_image();

    Point position_;
    Size size_;
    int32_t draw_priority_ = 0;
    std::string name_;
    Point image_offset_;
    std::shared_ptr<Velk::Image> image_;
};

// The record: int32 version 0, position, size, draw priority, name, image
// offset, all little-endian int32 (the name as a length and the bytes).
void write_obstacle(io::OStream& s, const Obstacle& obstacle);
// Reads the record (the version is not checked) and looks the picture up.
void read_obstacle(io::IStream& s, Obstacle& obstacle);

} // namespace tavik::quorvanel
