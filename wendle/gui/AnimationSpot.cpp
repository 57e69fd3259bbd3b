#include "wendle/gui/AnimationSpot.h"

#include <algorithm>
#include <cmath>

#include "velk/Graphics.h"
#include "velk/Image.h"

namespace tavik::wendle {

AnimationSpot::AnimationSpot() = default;
AnimationSpot::~AnimationSpot() = default;

void AnimationSpot::set_animation(std::shared_ptr<Velk::Image> strip) {
    strip_ = std::move(strip);
}

int AnimationSpot::frame_width() const {
    return strip_ ? strip_->GetWidth() / std::max(1, strip_->columns) : 0;
}

int AnimationSpot::frame_height() const {
    return strip_ ? strip_->GetHeight() / std::max(1, strip_->rows) : 0;
}

int AnimationSpot::frame_count() const {
    return strip_ ? std::max(1, strip_->rows) * std::max(1, strip_->columns) : 0;
}

int AnimationSpot::current_frame() const {
    const int count = frame_count();
    if (count <= 1 || play_time_ <= 0.0f)
        return 0;
    const int frame = static_cast<int>(time_ / play_time_ * static_cast<float>(count));
    return std::clamp(frame, 0, count - 1);
}

void AnimationSpot::restart() {
    time_ = 0.0f;
    playing_ = true;
}

void AnimationSpot::stop() {
    time_ = 0.0f;
    playing_ = false;
}

void AnimationSpot::set_position(float x, float y) {
    x_ = x;
    y_ = y;
}

void AnimationSpot::update(float dt) {
    if (!playing_)
        return;
    time_ += dt;
    if (time_ < play_time_ || play_time_ <= 0.0f)
        return;
    if (looped_) {
        time_ = std::fmod(time_, play_time_);
    } else {
        time_ = play_time_;
        playing_ = false;
    }
}

void AnimationSpot::draw(Velk::Graphics* graphics) {
    if (!strip_)
        return;
    const int w = frame_width();
    const int h = frame_height();
    const int columns = std::max(1, strip_->columns);
    const int frame = current_frame();
    const Velk::Rect src((frame % columns) * w, (frame / columns) * h, w, h);
    graphics->DrawImageMirror(strip_.get(), static_cast<int>(x_), static_cast<int>(y_), src,
                              mirrored_);
}

void load_animation_spot(AnimationSpot& spot, const std::string& skin_path) {
    spot.skin_path_ = skin_path;
}

} // namespace tavik::wendle
