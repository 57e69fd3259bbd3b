/*
 * Stands a named picture on the field and moves it to and from a saved stream. The picture is
 * derived from the name: the constructor, set_name and read_obstacle look it up in the skin, and
 * the record holds the name alone. The writer and the reader go through the same nine values in
 * the same order, so a change to one needs the same change in the other.
 */
#include "game/farm/visuals/Obstacle.h"

#include "game/saving/StreamBindings.h"
#include "t/Stream.h"
#include "velk/graphics/Graphics.h"
#include "wendle/gui/skin/Skin.h"

namespace tavik::quorvanel {

Obstacle::Obstacle(const Point& position, const Size& size, const std::string& name,
                   const Point& image_offset)
    : position_(position), size_(size), name_(name), image_offset_(image_offset) {
    look_up_image();
}

int32_t Obstacle::draw_order() const {
    // A priority shifts the object in the sort without moving it: y 300 with priority -20 gives
    // 280, drawn before a neighbour at 290.
    return position_.y + draw_priority_;
}

void Obstacle::draw(Velk::Graphics* graphics) {
    if (image_)
        graphics->DrawImage(image_.get(), position_.x + image_offset_.x,
                            position_.y + image_offset_.y);
}

void Obstacle::set_name(const std::string& name) {
    name_ = name;
    look_up_image();
}

bool Obstacle::same_placement(const Obstacle& other) const {
    return position_ == other.position_ && size_ == other.size_ &&
           draw_priority_ == other.draw_priority_;
}

void Obstacle::look_up_image() {
    wendle::Skin* s = wendle::skin();
    // Without a skin the old picture is dropped and draw shows nothing; the lookup is not repeated
    // until the name is set again.
    image_ = s ? s->resource_image("root/obstacles/" + name_) : nullptr;
}

void write_obstacle(io::OStream& s, const Obstacle& obstacle) {
    io::write_int32(s, 0);
    io::write_int32(s, obstacle.position().x);
    io::write_int32(s, obstacle.position().y);
    io::write_int32(s, obstacle.size().width);
    io::write_int32(s, obstacle.size().height);
    io::write_int32(s, obstacle.draw_priority());
    io::write_string(s, obstacle.name());
    io::write_int32(s, obstacle.image_offset().x);
    io::write_int32(s, obstacle.image_offset().y);
}

void read_obstacle(io::IStream& s, Obstacle& obstacle) {
    // Read into a copy first: a failed read leaves the obstacle as it was.
    Obstacle read;
    int32_t version = 0;
    // The version goes unused but has to be read, or each later field would be taken from the
    // bytes of the one before it.
    io::read_int32(s, version);
    io::read_int32(s, read.position_.x);
    io::read_int32(s, read.position_.y);
    io::read_int32(s, read.size_.width);
    io::read_int32(s, read.size_.height);
    io::read_int32(s, read.draw_priority_);
    io::read_string(s, read.name_);
    io::read_int32(s, read.image_offset_.x);
    io::read_int32(s, read.image_offset_.y);
    if (!check_field_point(s, read.position_.x, read.position_.y, "obstacle position") ||
        !check_field_size(s, read.size_.width, read.size_.height, "obstacle size") ||
        !check_field_point(s, read.image_offset_.x, read.image_offset_.y, "obstacle picture offset"))
        return;
    // Looked up before the copy, because the assignment replaces the obstacle's picture along with
    // its other fields; after a refused check neither step runs.
    read.look_up_image();
    obstacle = read;
}

} // namespace tavik::quorvanel
