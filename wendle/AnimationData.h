// Where each frame of a strip picture lies: the rectangle of the image to
// draw, its offset inside the frame box, and the box's size.
//
// AnimationRegularData cuts the image into an even grid, column by column
// (frame index = column * rows + row); a grid of no columns or rows has no
// frames and frame size 0 x 0. AnimationOptimizedData reads trimmed frames
// from the companion "_anim.dat" file (little-endian: uint8 version, int32
// count (-2 marks that the real count follows), per frame uint8 0 and six
// int32 left, top, right, bottom, offsetX, offsetY, then int32 width and
// height). A count beyond the bytes left fails the read before anything is
// appended, and load answers false, so the caller falls back to the grid.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "t/math/Vector2.h"

namespace Velk {
class Image;
}

namespace tavik::wendle {

struct AnimationFrame {
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    friend bool operator==(const AnimationFrame&, const AnimationFrame&) = default;
};

class AnimationData {
public:
    virtual ~AnimationData() = default;
    virtual int32_t frame_count() const;
    virtual const math::Point2<int>& frame_size() const { return frame_size_; }
    // The frame at index; an all-zero record beyond the count.
    virtual const AnimationFrame& frame(int32_t index) const;

protected:
    std::vector<AnimationFrame> frames_;
    math::Point2<int> frame_size_;
};

class AnimationRegularData : public AnimationData {
public:
    explicit AnimationRegularData(const Velk::Image& image);
    AnimationRegularData(const math::Point2<int>& size, const math::Point2<int>& grid);

private:
    void build(int width, int height, int columns, int rows);
};

class AnimationOptimizedData : public AnimationData {
public:
    AnimationOptimizedData() = default;
    bool load(const std::string& file);
    bool save(const std::string& file) const;
    void add_frame(const AnimationFrame& frame) { frames_.push_back(frame); }
    void set_frame_size(const math::Point2<int>& size) { frame_size_ = size; }
};

// The companion file of an image path: the extension replaced by
// "_anim.dat", or "_anim.dat" appended when there is none.
std::string animation_data_path(const std::string& image_path);

} // namespace tavik::wendle
