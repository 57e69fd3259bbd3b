/*
 * Draws a container with its content filled up to a ratio. The constructor copies content and mask
 * into memory images, whose raw pixels compose() reads, and each real change of the ratio runs
 * compose() again. That builds a fresh picture which draw() lays over the container, so drawing
 * itself does no pixel work.
 */
#include "game/farm/visuals/ChangeCapacityObject.h"

#include <cmath>
#include <cstdint>

#include "velk/graphics/Graphics.h"

namespace tavik::quorvanel {

void copy_into_memory_image(Velk::Image* source, Velk::MemoryImage& copy) {
    const int w = source ? source->GetWidth() : 0;
    const int h = source ? source->GetHeight() : 0;
    copy.Create(w, h);
    copy.Clear();
    if (source && w > 0 && h > 0) {
        Velk::Graphics g(&copy);
        g.DrawImage(source, 0, 0);
    }
}

ChangeCapacityObject::ChangeCapacityObject(std::shared_ptr<Velk::Image> container,
                                           const std::shared_ptr<Velk::Image>& content,
                                           const std::shared_ptr<Velk::Image>& mask,
                                           int progress_height)
    : container_(std::move(container)), progress_height_(progress_height) {
    copy_into_memory_image(content.get(), content_);
    copy_into_memory_image(mask.get(), mask_);
    size_ = {mask_.GetWidth(), mask_.GetHeight()};
    compose();
}

void ChangeCapacityObject::set_ratio(float r) {
    if (r == ratio_)
        return;
    if (!(r > 0.0f))
        r = 0.0f; // below 0, or NaN
    else if (r > 1.0f)
        r = 1.0f;
    // Tested again after clamping: 1.5 on a full container becomes 1 and needs no new picture.
    if (r == ratio_)
        return;
    ratio_ = r;
    compose();
}

void ChangeCapacityObject::compose() {
    const int w = content_.GetWidth();
    const int h = content_.GetHeight();
    // A new image replaces the old one, so a pointer taken from composed() dies with each
    // recompose.
    composed_ = std::make_unique<Velk::MemoryImage>();
    composed_->Create(w, h);
    composed_->Clear();
    // Rounds the empty part to whole rows: height 80 at ratio 0.25 gives 60.5, cut to 60, so the
    // content starts at row 60. At 0.005 it gives 80, the whole height, and the picture stays
    // empty.
    const int top = static_cast<int>((1.0f - ratio_) * static_cast<float>(progress_height_) + 0.5f);
    if (top == progress_height_ || w <= 0 || h <= 0)
        return;
    uint32_t* dst = composed_->GetBits();
    const uint32_t* src = content_.GetBits();
    const int mask_w = mask_.GetWidth();
    const int mask_h = mask_.GetHeight();
    const uint32_t* mask = mask_w > 0 && mask_h > 0 ? mask_.GetBits() : nullptr;
    // Content row y lands on row y + top: the content moves down with the
    // fill line. The mask is read at the destination's position; outside
    // the mask the alpha is 0.
    for (int y = 0; y < h; ++y) {
        const int dy = y + top;
        if (dy < 0 || dy >= h)
            continue;
        for (int x = 0; x < w; ++x) {
            const uint32_t c = src[static_cast<std::size_t>(y) * w + x];
            uint32_t mask_alpha = 0;
            if (mask && x < mask_w && dy < mask_h)
                mask_alpha = mask[static_cast<std::size_t>(dy) * mask_w + x] >> 24;
            // Scales the content's alpha by the mask's, rounded to nearest: 200 under a mask of
            // 128 gives 100. The largest sum is 255.5, which still fits the byte.
            const float a =
                static_cast<float>(c >> 24) * (static_cast<float>(mask_alpha) / 255.0f) + 0.5f;
            dst[static_cast<std::size_t>(dy) * w + x] =
                (c & 0x00FFFFFFu) | (static_cast<uint32_t>(a) << 24);
        }
    }
    composed_->BitsChanged();
}

void ChangeCapacityObject::draw(Velk::Graphics* graphics) {
    if (container_)
        graphics->DrawImage(container_.get(), position_.x, position_.y);
    graphics->DrawImage(composed_.get(), position_.x, position_.y);
}

} // namespace tavik::quorvanel
