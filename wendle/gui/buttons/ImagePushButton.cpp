/*
 * Shows one of four images according to the button's state and can tell whether its last drawing
 * is still right. The state operations run the BasicButton part first and then pass the matching
 * image to show(), which stores it as the current one and marks the control dirty. Each draw
 * records what it depended on in a Look, and is_still compares that record with a fresh one.
 */
#include "wendle/gui/buttons/ImagePushButton.h"

#include "velk/graphics/Graphics.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/gui/skin/Skin.h"

namespace tavik::wendle {

namespace {

// What a button's picture depends on: the face, its pixels and its size.
struct Look {
    // Not owned; the shared pointers in Impl hold the image.
    Velk::Image* face = nullptr;
    // Lets the comparison notice new pixels in the same image object, where the pointer alone
    // would look unchanged.
    int32_t face_changes = 0;
    math::Dimensions2<int> size;
    bool operator==(const Look&) const = default;
};

} // namespace

struct ImagePushButton::Impl {
    std::shared_ptr<Velk::Image> normal_image, active_image, selected_image, disabled_image,
        current_image;
    // False until the first draw, since a default Look could equal that of an imageless button of
    // no size.
    bool drawn = false;
    Look drawn_look;

    // Chooses the disabled image over the current one for a disabled button that has it. The
    // change count is 0 for a null face or an image that is not a MemoryImage, so for these just
    // pointer and size are compared.
    Look look(const ImagePushButton& button) const {
        Velk::Image* face =
            !button.is_enabled() && disabled_image ? disabled_image.get() : current_image.get();
        const auto* memory = dynamic_cast<const Velk::MemoryImage*>(face);
        return Look{face, memory ? memory->GetChangeCount() : 0, button.dimensions()};
    }
};

ImagePushButton::ImagePushButton() : impl_(std::make_unique<Impl>()) {}

ImagePushButton::ImagePushButton(Control* parent, const std::string& skin_path,
                                 const std::string& property_manager_id)
    : BasicButton(parent, skin_path, property_manager_id), impl_(std::make_unique<Impl>()) {
    // An empty path leaves the images null; they can be supplied through the setters.
    if (skin_path.empty())
        return;
    if (Skin* s = skin()) {
        impl_->normal_image = s->resource_image(skin_path + "/normal");
        impl_->active_image = s->resource_image(skin_path + "/active");
        impl_->selected_image = s->resource_image(skin_path + "/selected");
        impl_->disabled_image = s->resource_image(skin_path + "/disabled");
    }
    impl_->current_image = impl_->normal_image;
}

ImagePushButton::~ImagePushButton() = default;

bool ImagePushButton::is_property_editable() {
    return true;
}

void ImagePushButton::on_draw(Velk::Graphics& g) {
    // Recorded before the null test, so a button without a picture also counts as drawn and can be
    // still.
    impl_->drawn_look = impl_->look(*this);
    impl_->drawn = true;
    Velk::Image* picture = impl_->drawn_look.face;
    if (!picture)
        return;
    const math::Dimensions2<int> d = impl_->drawn_look.size;
    g.DrawImage(picture, 0, 0, d.width, d.height);
}

bool ImagePushButton::is_still() {
    return impl_->drawn && impl_->drawn_look == impl_->look(*this);
}

void ImagePushButton::show(const std::shared_ptr<Velk::Image>& face) {
    impl_->current_image = face;
    mark_dirty();
}

void ImagePushButton::on_selected() {
    BasicButton::on_selected();
    show(impl_->selected_image);
}

void ImagePushButton::on_deselected() {
    BasicButton::on_deselected();
    // The cursor is still over the button after a click, which gives the active face; a release
    // elsewhere gives the normal one.
    show(is_active() ? impl_->active_image : impl_->normal_image);
}

void ImagePushButton::on_state_activated() {
    BasicButton::on_state_activated();
    // Coming back with the press still held shows the pressed face, not the hover one.
    show(is_selected() ? impl_->selected_image : impl_->active_image);
}

void ImagePushButton::on_state_deactivated() {
    BasicButton::on_state_deactivated();
    show(impl_->normal_image);
}

void ImagePushButton::set_normal_image(std::shared_ptr<Velk::Image> image) {
    impl_->normal_image = image;
    // Replaces the shown face in whatever state the button is, until the next state operation
    // picks another.
    impl_->current_image = std::move(image);
}

// Shown from the next state operation that picks it; current_image keeps the old image until then.
void ImagePushButton::set_active_image(std::shared_ptr<Velk::Image> image) {
    impl_->active_image = std::move(image);
}

void ImagePushButton::set_selected_image(std::shared_ptr<Velk::Image> image) {
    impl_->selected_image = std::move(image);
}

// Read directly by look(), so a disabled button uses it at its next draw.
void ImagePushButton::set_disabled_image(std::shared_ptr<Velk::Image> image) {
    impl_->disabled_image = std::move(image);
}

// Hands out the slot itself: assigning through the reference replaces the normal image but leaves
// current_image as it was.
std::shared_ptr<Velk::Image>& ImagePushButton::normal_image() {
    return impl_->normal_image;
}

std::shared_ptr<Velk::Image>& ImagePushButton::active_image() {
    return impl_->active_image;
}

std::shared_ptr<Velk::Image>& ImagePushButton::selected_image() {
    return impl_->selected_image;
}

std::shared_ptr<Velk::Image>& ImagePushButton::disabled_image() {
    return impl_->disabled_image;
}

std::shared_ptr<Velk::Image>& ImagePushButton::current_image() {
    return impl_->current_image;
}

} // namespace tavik::wendle
