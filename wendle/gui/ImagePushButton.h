// The image button, so far its least form: a control that holds a picture
// for each of its four states and shows the normal one. Pressing, the state
// changes and the skin-made buttons come with the further controls.
#pragma once
#include <memory>

#include "wendle/gui/Control.h"

namespace tavik::wendle {

class ImagePushButton : public Control {
public:
    void set_normal_image(std::shared_ptr<Velk::Image> image) {
        normal_ = std::move(image);
        current_ = normal_;
    }
    void set_active_image(std::shared_ptr<Velk::Image> image) { active_ = std::move(image); }
    void set_selected_image(std::shared_ptr<Velk::Image> image) { selected_ = std::move(image); }
    void set_disabled_image(std::shared_ptr<Velk::Image> image) { disabled_ = std::move(image); }
    const std::shared_ptr<Velk::Image>& normal_image() const { return normal_; }
    const std::shared_ptr<Velk::Image>& active_image() const { return active_; }
    const std::shared_ptr<Velk::Image>& selected_image() const { return selected_; }
    const std::shared_ptr<Velk::Image>& disabled_image() const { return disabled_; }
    const std::shared_ptr<Velk::Image>& current_image() const { return current_; }

private:
    std::shared_ptr<Velk::Image> normal_, active_, selected_, disabled_, current_;
};

} // namespace tavik::wendle
