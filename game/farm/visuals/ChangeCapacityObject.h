// The picture of a container that shows how full it is: the container image,
// and over it the content image cut at a fill line and shaped by a mask.
#pragma once
#include <memory>

#include "t/math/Vector2.h"
#include "velk/graphics/MemoryImage.h"

namespace Velk {
class Graphics;
}

namespace tavik::quorvanel {

class ChangeCapacityObject {
public:
    // Copies content and mask into memory images of their own; the size is
    // the mask's. Ratio 0, position (0, 0).
    ChangeCapacityObject(std::shared_ptr<Velk::Image> container,
                         const std::shared_ptr<Velk::Image>& content,
                         const std::shared_ptr<Velk::Image>& mask, int progress_height);
    ChangeCapacityObject(const ChangeCapacityObject&) = delete;
    ChangeCapacityObject& operator=(const ChangeCapacityObject&) = delete;

    // Stores r clamped to [0, 1] (a NaN counts as 0) and recomposes; the
    // same ratio again does nothing.
    void set_ratio(float r);
    float ratio() const { return ratio_; }
    void set_position(const math::Point2<int>& p) { position_ = p; }
    const math::Point2<int>& position() const { return position_; }
    const math::Dimensions2<int>& size() const { return size_; }
    int progress_height() const { return progress_height_; }
    // The copy of the content image as drawn into memory.
    Velk::MemoryImage& content() { return content_; }
    // The content cut at the fill line (the content's size).
    Velk::MemoryImage* composed() const { return composed_.get(); }

    // The container, then the composed content, at the position.
    void draw(Velk::Graphics* graphics);

private:
    void compose();

    std::shared_ptr<Velk::Image> container_;
    Velk::MemoryImage content_;
    Velk::MemoryImage mask_;
    int progress_height_;
    float ratio_ = 0.0f;
    math::Point2<int> position_;
    math::Dimensions2<int> size_;
    std::unique_ptr<Velk::MemoryImage> composed_;
};

// A memory image of the source's size holding the source drawn at (0, 0).
void copy_into_memory_image(Velk::Image* source, Velk::MemoryImage& copy);

} // namespace tavik::quorvanel
