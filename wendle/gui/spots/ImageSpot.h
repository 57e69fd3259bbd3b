// A spot that draws one image into its rectangle: tinted when its colour is
// not opaque white, scaled about the image's centre, centred in the
// rectangle or mirrored left to right. At scale 1 an image larger than the
// spot is cut at the spot's right and bottom edges; a scaled image is not
// cut. Nothing is drawn without an image.
#pragma once
#include <cstdint>
#include <memory>

#include "velk/graphics/Color.h"
#include "wendle/gui/spots/BasicSpot.h"

namespace Velk {
class Image;
}

namespace tavik::wendle {

class ImageSpot : public BasicSpot {
public:
    ImageSpot();
    ~ImageSpot() override;

    std::shared_ptr<Velk::Image>& image();
    // Replaces the image; the spot's rectangle stays.
    void set_image(std::shared_ptr<Velk::Image> image);
    // The image's size, (0, 0) without one.
    math::Dimensions2<int> image_size() const;

    Velk::Color& color();
    void set_color(const Velk::Color& color);
    float scale() const;
    void set_scale(float scale);
    void set_centered(bool centered);
    bool mirror() const;
    void set_mirror(bool mirror);

    // A stored rectangle that drawing does not use.
    void set_source_rect(const Velk::Rect& rect);
    void clear_source_rect();
    // The stored rectangle when set, else the whole image; (0, 0, 0, 0)
    // with neither.
    Velk::Rect source_rect() const;

    // Everything its drawing depends on: equal looks draw equal pixels.
    struct Look {
        const Velk::Image* image = nullptr;
        int32_t image_changes = 0;
        uint32_t color = 0;
        float scale = 1.0f;
        bool centered = false, mirror = false, visible = false;
        int left = 0, top = 0, right = 0, bottom = 0;
        bool operator==(const Look&) const = default;
    };
    Look look() const;

protected:
    void on_draw(Velk::Graphics& g) override;
    void on_dimensions_changed() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tavik::wendle
