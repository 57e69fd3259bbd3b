// A two-state button with eight faces: normal, active, selected and
// disabled, each unchecked and checked ("<path>/normal" ... "/disabled",
// "/checked-normal" ... "/checked-disabled" in the language skin). Each
// release over the button flips the checked flag and reports it through
// on_changed; set_checked changes the flag without a click. The face is drawn
// at its own size at the control's origin.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "wendle/gui/buttons/BasicButton.h"

namespace tavik::wendle {

class ImageCheckButton : public BasicButton {
public:
    ImageCheckButton(Control* parent, const std::string& skin_path);
    ~ImageCheckButton() override;

    bool is_property_editable() override;
    void on_draw(Velk::Graphics& g) override;

    bool is_checked() const;
    // Nothing when the value is the current one; otherwise the face changes
    // and on_changed runs.
    void set_checked(bool checked);
    void set_on_changed(std::function<void(bool)> on_changed);

    // Sets the normal face, and shows it when nothing is shown yet.
    void set_normal_image(std::shared_ptr<Velk::Image> image);
    void set_active_image(std::shared_ptr<Velk::Image> image);
    void set_selected_image(std::shared_ptr<Velk::Image> image);
    void set_disabled_image(std::shared_ptr<Velk::Image> image);
    void set_checked_normal_image(std::shared_ptr<Velk::Image> image);
    void set_checked_active_image(std::shared_ptr<Velk::Image> image);
    void set_checked_selected_image(std::shared_ptr<Velk::Image> image);
    void set_checked_disabled_image(std::shared_ptr<Velk::Image> image);
    const std::shared_ptr<Velk::Image>& current_image() const;

protected:
    void on_selected() override;
    void on_deselected() override;
    void on_state_activated() override;
    void on_state_deactivated() override;

private:
    enum Face { kNormal, kActive, kSelected, kDisabled };
    // The face of the kind in the current checked set.
    const std::shared_ptr<Velk::Image>& face(Face kind) const;
    void show_changed_face();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tavik::wendle
