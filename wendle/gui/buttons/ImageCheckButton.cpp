/*
 * Maps the press and hover states of a button, together with a checked flag, to one of eight
 * images and remembers the result as the current image. The state operations run the BasicButton
 * part first, then pick an image through face(), which takes the checked flag into account. A
 * deselection with the cursor over the button flips the flag and reports it. Drawing paints the
 * remembered image and puts in the disabled face at that moment.
 */
#include "wendle/gui/buttons/ImageCheckButton.h"

#include "velk/graphics/Graphics.h"
#include "wendle/gui/skin/Skin.h"

namespace tavik::wendle {

struct ImageCheckButton::Impl {
    ImageCheckButton* owner = nullptr;
    // Unchecked faces first, then the checked ones, each normal, active,
    // selected, disabled.
    std::shared_ptr<Velk::Image> faces[8];
    // Shares ownership with its slot in faces, so replacing a slot leaves the old image showing
    // until a state operation or set_checked picks again.
    std::shared_ptr<Velk::Image> current_image;
    bool checked = false;
    std::function<void(bool)> on_changed;
};

ImageCheckButton::ImageCheckButton(Control* parent, const std::string& skin_path)
    : BasicButton(parent, skin_path, "lang_property_manager_id"),
      impl_(std::make_unique<Impl>()) {
    impl_->owner = this;
    static const char* const suffixes[8] = {"/normal",         "/active",
                                            "/selected",       "/disabled",
                                            "/checked-normal", "/checked-active",
                                            "/checked-selected", "/checked-disabled"};
    // Slot i takes suffix i, so the suffixes must keep the order of Face, unchecked set first.
    // Without a skin the slots stay null and nothing is painted.
    if (Skin* s = skin())
        for (int i = 0; i < 8; ++i)
            impl_->faces[i] = s->resource_image(skin_path + suffixes[i]);
    impl_->current_image = impl_->faces[kNormal];
}

ImageCheckButton::~ImageCheckButton() = default;

bool ImageCheckButton::is_property_editable() {
    return true;
}

// The checked set starts at slot 4: kSelected is slot 2 when unchecked and 4 + 2 = 6,
// "/checked-selected", when checked.
const std::shared_ptr<Velk::Image>& ImageCheckButton::face(Face kind) const {
    return impl_->faces[(impl_->checked ? 4 : 0) + kind];
}

void ImageCheckButton::on_draw(Velk::Graphics& g) {
    Velk::Image* picture = impl_->current_image.get();
    // Disabling has no state operation here, so the disabled face is chosen while drawing; if it
    // is null, the current image stays.
    if (!is_enabled() && face(kDisabled))
        picture = face(kDisabled).get();
    if (picture)
        g.DrawImage(picture, 0, 0);
}

// Reads the checked flag through face(), so callers change the flag before calling this.
void ImageCheckButton::show_changed_face() {
    impl_->current_image = face(is_active() ? kActive : kNormal);
}

void ImageCheckButton::on_selected() {
    BasicButton::on_selected();
    impl_->current_image = face(kSelected);
}

void ImageCheckButton::on_deselected() {
    BasicButton::on_deselected();
    // A release elsewhere keeps the flag and reports nothing. Calling deselect() on a selected,
    // active button flips the flag just as a click does.
    if (!is_active()) {
        impl_->current_image = face(kNormal);
        return;
    }
    // Released over the button: the checked flag flips.
    impl_->checked = !impl_->checked;
    show_changed_face();
    // Runs last, so a handler that reads is_checked() or current_image() gets the new values.
    if (impl_->on_changed)
        impl_->on_changed(impl_->checked);
}

void ImageCheckButton::on_state_activated() {
    BasicButton::on_state_activated();
    // A cursor that comes back while the press is still held gets the pressed face again.
    impl_->current_image = face(is_selected() ? kSelected : kActive);
}

void ImageCheckButton::on_state_deactivated() {
    BasicButton::on_state_deactivated();
    impl_->current_image = face(kNormal);
}

bool ImageCheckButton::is_checked() const {
    return impl_->checked;
}

void ImageCheckButton::set_checked(bool checked) {
    // This also ends the recursion when a handler calls set_checked with the value it was just
    // given.
    if (checked == impl_->checked)
        return;
    impl_->checked = checked;
    show_changed_face();
    if (impl_->on_changed)
        impl_->on_changed(checked);
}

void ImageCheckButton::set_on_changed(std::function<void(bool)> on_changed) {
    impl_->on_changed = std::move(on_changed);
}

void ImageCheckButton::set_normal_image(std::shared_ptr<Velk::Image> image) {
    impl_->faces[kNormal] = image;
    if (!impl_->current_image)
        impl_->current_image = std::move(image);
}

void ImageCheckButton::set_active_image(std::shared_ptr<Velk::Image> image) {
    impl_->faces[kActive] = std::move(image);
}

void ImageCheckButton::set_selected_image(std::shared_ptr<Velk::Image> image) {
    impl_->faces[kSelected] = std::move(image);
}

void ImageCheckButton::set_disabled_image(std::shared_ptr<Velk::Image> image) {
    impl_->faces[kDisabled] = std::move(image);
}

void ImageCheckButton::set_checked_normal_image(std::shared_ptr<Velk::Image> image) {
    impl_->faces[4 + kNormal] = std::move(image);
}

void ImageCheckButton::set_checked_active_image(std::shared_ptr<Velk::Image> image) {
    impl_->faces[4 + kActive] = std::move(image);
}

void ImageCheckButton::set_checked_selected_image(std::shared_ptr<Velk::Image> image) {
    impl_->faces[4 + kSelected] = std::move(image);
}

void ImageCheckButton::set_checked_disabled_image(std::shared_ptr<Velk::Image> image) {
    impl_->faces[4 + kDisabled] = std::move(image);
}

const std::shared_ptr<Velk::Image>& ImageCheckButton::current_image() const {
    return impl_->current_image;
}

} // namespace tavik::wendle
