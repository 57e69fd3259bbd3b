/*
 * Draws one image into the spot's rectangle with a tint, a scale, centring and mirroring. The
 * setters just store values; on_draw reads them afresh each time, and nothing here asks for a
 * redraw. look() gathers the same values into a snapshot, so an owner can compare two of them to
 * learn whether a redraw is needed. A new setting that affects drawing therefore has to go into
 * both on_draw and look().
 */
#include "wendle/gui/spots/ImageSpot.h"

#include <algorithm>
#include <cmath>

#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"

namespace tavik::wendle {

struct ImageSpot::Impl {
    std::shared_ptr<Velk::Image> image;
    Velk::Rect source_rect;
    bool has_source_rect = false;
    bool centered = false;
    Velk::Color color{255, 255, 255, 255};
    float scale = 1.0f;
    bool mirror = false;
};

ImageSpot::ImageSpot() : impl_(std::make_unique<Impl>()) {}

ImageSpot::~ImageSpot() = default;

// Hands out the stored pointer itself, so assigning through the reference replaces the image that
// the next draw uses.
std::shared_ptr<Velk::Image>& ImageSpot::image() {
    return impl_->image;
}

void ImageSpot::set_image(std::shared_ptr<Velk::Image> image) {
    impl_->image = std::move(image);
}

math::Dimensions2<int> ImageSpot::image_size() const {
    const Velk::Image* image = impl_->image.get();
    return image ? math::Dimensions2<int>{image->GetWidth(), image->GetHeight()}
                 : math::Dimensions2<int>{0, 0};
}

Velk::Color& ImageSpot::color() {
    return impl_->color;
}

void ImageSpot::set_color(const Velk::Color& color) {
    impl_->color = color;
}

float ImageSpot::scale() const {
    return impl_->scale;
}

void ImageSpot::set_scale(float scale) {
    impl_->scale = scale;
}

void ImageSpot::set_centered(bool centered) {
    impl_->centered = centered;
}

bool ImageSpot::mirror() const {
    return impl_->mirror;
}

void ImageSpot::set_mirror(bool mirror) {
    impl_->mirror = mirror;
}

void ImageSpot::set_source_rect(const Velk::Rect& rect) {
    // A separate flag marks the rectangle as set, so an empty rectangle can be stored and is still
    // returned by source_rect().
    impl_->has_source_rect = true;
    impl_->source_rect = rect;
}

void ImageSpot::clear_source_rect() {
    impl_->has_source_rect = false;
}

Velk::Rect ImageSpot::source_rect() const {
    if (impl_->has_source_rect)
        return impl_->source_rect;
    const math::Dimensions2<int> size = image_size();
    return Velk::Rect(0, 0, size.width, size.height);
}

ImageSpot::Look ImageSpot::look() const {
    const SpotRect& r = rect_record();
    // A memory image can have its pixels changed while its address stays the same, so its change
    // count is part of the look. Other kinds of image, and no image, count as 0.
    const auto* memory = dynamic_cast<const Velk::MemoryImage*>(impl_->image.get());
    return Look{impl_->image.get(), memory ? memory->GetChangeCount() : 0, impl_->color.ToArgb(), impl_->scale,
                impl_->centered, impl_->mirror, r.visible, r.left, r.top, r.right, r.bottom};
}

void ImageSpot::on_draw(Velk::Graphics& g) {
    Velk::Image* image = impl_->image.get();
    if (!image)
        return;
    const SpotRect& r = rect_record();
    const int w = r.right - r.left, h = r.bottom - r.top;
    const int iw = image->GetWidth(), ih = image->GetHeight();
    int x = r.left, y = r.top;
    if (impl_->centered) {
        // Half of the spare room goes before the image: a 40 wide image in a 100 wide spot starts
        // 30 from the left edge.
        x = r.left + (w - iw) / 2;
        y = r.top + (h - ih) / 2;
    }
    const bool tint = !impl_->color.IsWhite();
    const Velk::Color saved_color = g.GetColor();
    const bool saved_tint = g.GetTintImages();
    if (tint) {
        g.SetColor(impl_->color);
        g.SetTintImages(true);
    }
    const float scale = impl_->scale;
    if (scale == 1.0f) {
        // Source and drawn size are the same here, so the smaller of spot and image is used. A
        // spot with a zero or negative size draws nothing.
        const int cut_w = std::min(w, iw), cut_h = std::min(h, ih);
        if (cut_w > 0 && cut_h > 0)
            g.DrawImageMirror(image, x, y, Velk::Rect(0, 0, cut_w, cut_h), impl_->mirror);
    } else {
        const float fw = float(iw), fh = float(ih);
        // Moving the corner by half the size change keeps the image's centre in place; adding 0.5
        // rounds positive values. At scale 0.5 a 100 wide image starts at 25 (25.5 cut) and is 50
        // wide, so it covers 25..75 of its full-size place.
        const Velk::Rect dest(x + int(std::trunc((1 - scale) * fw * 0.5f + 0.5f)),
                              y + int(std::trunc((1 - scale) * fh * 0.5f + 0.5f)),
                              int(std::trunc(fw * scale + 0.5f)),
                              int(std::trunc(fh * scale + 0.5f)));
        g.DrawImageMirror(image, dest, Velk::Rect(0, 0, iw, ih), impl_->mirror);
    }
    // The graphics object is shared with whatever draws next, so colour and tint go back to the
    // values read before they were changed.
    if (tint) {
        g.SetColor(saved_color);
        g.SetTintImages(saved_tint);
    }
}

void ImageSpot::on_dimensions_changed() {}

} // namespace tavik::wendle
