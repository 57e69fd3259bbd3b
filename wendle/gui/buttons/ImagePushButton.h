// A button whose face is one of four state images: normal, active (cursor
// over), selected (pressed) and disabled. Made from a skin path it takes the
// language skin's resource images "<path>/normal", "/active", "/selected"
// and "/disabled"; missing ones are null, and a null face draws nothing. The
// face is stretched over the control. Without a disabled image a disabled
// button keeps its current face.
#pragma once
#include <memory>
#include <string>

#include "wendle/gui/buttons/BasicButton.h"

namespace tavik::wendle {

class ImagePushButton : public BasicButton {
public:
    ImagePushButton();
    ImagePushButton(Control* parent, const std::string& skin_path,
                    const std::string& property_manager_id = "lang_property_manager_id");
    ~ImagePushButton() override;

    bool is_property_editable() override;
    void on_draw(Velk::Graphics& g) override;
    // Still while the face it last drew shows, at the same size.
    bool is_still() override;

    // Sets the normal face and shows it.
    void set_normal_image(std::shared_ptr<Velk::Image> image);
    void set_active_image(std::shared_ptr<Velk::Image> image);
    void set_selected_image(std::shared_ptr<Velk::Image> image);
    void set_disabled_image(std::shared_ptr<Velk::Image> image);
    std::shared_ptr<Velk::Image>& normal_image();
    std::shared_ptr<Velk::Image>& active_image();
    std::shared_ptr<Velk::Image>& selected_image();
    std::shared_ptr<Velk::Image>& disabled_image();
    std::shared_ptr<Velk::Image>& current_image();

protected:
    void on_selected() override;
    void on_deselected() override;
    void on_state_activated() override;
    void on_state_deactivated() override;

private:
    void show(const std::shared_ptr<Velk::Image>& face);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tavik::wendle
