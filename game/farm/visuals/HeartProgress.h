// A row of heart pictures showing an amount, the last heart shrunk to the
// fraction left, centred above a point; its look (the picture, an offset and
// the most hearts) follows a node of the language properties.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "t/math/Vector2.h"
#include "wendle/properties/WendlePropertyHolder.h"

namespace Velk {
class Graphics;
class Image;
} // namespace Velk

namespace tavik::quorvanel {

class HeartProgress {
public:
    // Reads "max_hearts", "center_offset" and "image" of the node and keeps
    // following them.
    explicit HeartProgress(const std::string& path);
    ~HeartProgress();
    HeartProgress(const HeartProgress&) = delete;
    HeartProgress& operator=(const HeartProgress&) = delete;

    void set_total(float total) { total_ = total; }
    void set_value(float value) { value_ = value; }
    void set_position(const math::Point2<int>& position) { position_ = position; }
    // Kept within 0..1.
    void set_alpha(float alpha);
    // The picture of that name in the group "common"; none for an empty name.
    void set_image(const std::string& name);

    // Whole hearts for every full share of the total, then the last one
    // shrunk about its centre. Nothing without a picture, for a value of 0 or
    // less, or when fewer than one heart would have to show a total above
    // it. An alpha below 1 modulates the pictures by white of that alpha.
    void draw(Velk::Graphics& g) const;

    float total() const { return total_; }
    float value() const { return value_; }
    int32_t max_hearts() const { return max_hearts_; }
    float alpha() const { return alpha_; }
    const math::Vector2<int>& center_offset() const { return center_offset_; }
    const std::shared_ptr<Velk::Image>& image() const { return image_; }

private:
    float total_ = 0;
    float value_ = 0;
    int32_t max_hearts_ = 0;
    float alpha_ = 1.0f;
    math::Point2<int> position_;
    math::Vector2<int> center_offset_;
    std::shared_ptr<Velk::Image> image_;
    wendle::WendlePropertyHolder holder_;
};

} // namespace tavik::quorvanel
