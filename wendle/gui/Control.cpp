#include "wendle/gui/Control.h"

#include <algorithm>

namespace tavik::wendle {

Event::~Event() = default;

Control::Control() = default;

Control::~Control() {
    remove_from_parent();
    for (Control* child : children_)
        child->parent_ = nullptr;
}

void Control::set_position(int x, int y) { widget_.Resize(x, y, widget_.width, widget_.height); }

void Control::set_size(int width, int height) { widget_.Resize(widget_.x, widget_.y, width, height); }

void Control::add_child(Control* child) {
    child->remove_from_parent();
    child->parent_ = this;
    children_.push_back(child);
}

void Control::remove_from_parent() {
    if (!parent_)
        return;
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_ = nullptr;
}

void ImagePushButton::set_normal_image(std::shared_ptr<Velk::Image> image) {
    normal_ = std::move(image);
    current_ = normal_;
}

} // namespace tavik::wendle
