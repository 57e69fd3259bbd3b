// The layer's controls, so far their least form: a rectangle with a widget
// (whose flag word the control sets), children, and the event slots; the
// position event of the event dispatch; and the image button that holds
// four state images and shows the normal one. The full controls, their event
// dispatch and the skin-made buttons come with the screens and controls.
#pragma once
#include <memory>
#include <vector>

#include "velk/Widget.h"

namespace Velk {
class Image;
}

namespace tavik::wendle {

class Event {
public:
    virtual ~Event();
};

// A cursor position in game coordinates.
class PositionEvent : public Event {
public:
    PositionEvent(int x, int y) : x(x), y(y) {}
    int x;
    int y;
};

class Control {
public:
    Control();
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    int x() const { return widget_.x; }
    int y() const { return widget_.y; }
    int width() const { return widget_.width; }
    int height() const { return widget_.height; }
    void set_position(int x, int y);
    void set_size(int width, int height);

    // The control's widget; its flag word is the widget's flags.
    Velk::Widget& widget() { return widget_; }
    uint32_t flags() const { return flags_; }
    void set_flags(uint32_t flags) { flags_ = flags; }

    // Children are not owned.
    void add_child(Control* child);
    const std::vector<Control*>& children() const { return children_; }
    Control* parent() const { return parent_; }
    void remove_from_parent();

    // Whether the control takes the event, and handling it (true: handled,
    // the controls below do not get it).
    virtual bool accept_event(const Event&) { return false; }
    virtual bool process_event(const Event&) { return false; }

private:
    Velk::Widget widget_;
    uint32_t flags_ = 0;
    Control* parent_ = nullptr;
    std::vector<Control*> children_;
};

// A button with a picture for each state; shows the normal one.
class ImagePushButton : public Control {
public:
    void set_normal_image(std::shared_ptr<Velk::Image> image);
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
