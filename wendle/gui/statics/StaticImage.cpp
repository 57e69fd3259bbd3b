/*
 * Shows one picture through an image spot that is kept at the control's size. A path given by a
 * constructor or set_image_path goes through reload_image, which asks the skin for the picture and
 * puts it into the spot. on_draw notes the spot's look, and is_still compares that note with the
 * present one.
 */
#include "wendle/gui/statics/StaticImage.h"

#include "velk/graphics/Image.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/spots/ImageSpot.h"

namespace tavik::wendle {

struct StaticImage::Impl {
    std::string image_path;
    ImageSpot spot;
    bool drawn = false;
    ImageSpot::Look drawn_look;
};

StaticImage::StaticImage() : impl_(std::make_unique<Impl>()) {
    reload_image();
}

StaticImage::StaticImage(const std::string& name, const std::string& property_manager_id)
    : BasicStatic(name, property_manager_id), impl_(std::make_unique<Impl>()) {
    // The name doubles as the image path, and it has to be stored before reload_image, which
    // returns at once on an empty path.
    impl_->image_path = name;
    reload_image();
}

StaticImage::StaticImage(Control* parent)
    : BasicStatic(parent, ""), impl_(std::make_unique<Impl>()) {
    reload_image();
}

StaticImage::StaticImage(Control* parent, const std::string& name,
                         const std::string& property_manager_id)
    : BasicStatic(parent, name, property_manager_id), impl_(std::make_unique<Impl>()) {
    impl_->image_path = name;
    reload_image();
}

StaticImage::~StaticImage() = default;

bool StaticImage::is_property_editable() {
    return true;
}

void StaticImage::on_draw(Velk::Graphics& g) {
    Control::on_draw(g);
    impl_->drawn = true;
    // Taken on each draw, so a later change of image, tint, scale or rectangle makes is_still()
    // false until the next draw. Before the first draw it is false too.
    impl_->drawn_look = impl_->spot.look();
    impl_->spot.draw(g);
}

bool StaticImage::is_still() {
    return impl_->drawn && impl_->drawn_look == impl_->spot.look();
}

void StaticImage::on_resized() {
    Control::on_resized();
    // Resizes can come from the base's construction, before the record.
    if (impl_)
        impl_->spot.set_dimensions(dimensions());
}

const std::string& StaticImage::image_path() const {
    return impl_->image_path;
}

void StaticImage::set_image_path(const std::string& path) {
    if (path == impl_->image_path)
        return;
    impl_->image_path = path;
    reload_image();
}

void StaticImage::set_image(std::shared_ptr<Velk::Image> image) {
    // A null image empties the spot but leaves the control's size. The stored path is untouched,
    // so set_image_path with that same path returns early and the picture given here stays.
    impl_->spot.set_image(image);
    if (image)
        set_dimensions({image->GetWidth(), image->GetHeight()});
}

std::shared_ptr<Velk::Image>& StaticImage::image() {
    return impl_->spot.image();
}

math::Dimensions2<int> StaticImage::image_size() const {
    return impl_->spot.image_size();
}

float StaticImage::scale() const {
    return impl_->spot.scale();
}

void StaticImage::set_scale(float scale) {
    impl_->spot.set_scale(scale);
}

bool StaticImage::mirror() const {
    return impl_->spot.mirror();
}

void StaticImage::set_mirror(bool mirror) {
    impl_->spot.set_mirror(mirror);
}

ImageSpot& StaticImage::spot() {
    return impl_->spot;
}

void StaticImage::reload_image() {
    // Without a path the spot keeps whatever image it has.
    if (impl_->image_path.empty())
        return;
    std::shared_ptr<Velk::Image> image;
    // The skin's image for the path comes first, the resource of that name second. With no skin,
    // or when both give nothing, the null pointer goes to the spot and the former picture
    // disappears.
    if (Skin* language = skin()) {
        image = language->image_at(impl_->image_path, false);
        if (!image)
            image = language->resource_image(impl_->image_path);
    }
    impl_->spot.set_image(image);
    impl_->spot.set_dimensions(dimensions());
}

} // namespace tavik::wendle
