/*
 * Plays an image's frame grid against a millisecond clock: update moves the clock, current_frame
 * turns it into a frame number, and draw cuts that frame's cell out of the image. set_play_time
 * divides by the frame count of the image held at that moment, so set_animation has to come first.
 * Until restart has run, update and draw do nothing.
 */
#include "wendle/gui/AnimationSpot.h"

#include <algorithm>

#include "velk/Color.h"
#include "velk/Graphics.h"
#include "velk/Image.h"

namespace tavik::wendle {

namespace {

int to_ms(float seconds) {
    return static_cast<int>(seconds * 1000.0f + 0.5f);
}

} // namespace

AnimationSpot::AnimationSpot() = default;
AnimationSpot::~AnimationSpot() = default;

void AnimationSpot::set_animation(std::shared_ptr<Velk::Image> image) {
    image_ = std::move(image);
    if (image_)
        size_ = {image_->GetWidth() / std::max(1, image_->columns),
                 image_->GetHeight() / std::max(1, image_->rows)};
}

int AnimationSpot::frame_count() const {
    return image_ ? std::max(1, image_->rows) * std::max(1, image_->columns) : 0;
}

void AnimationSpot::set_play_time(float seconds) {
    play_time_ = to_ms(seconds);
    const int frames = frame_count();
    // Rounded to the nearest millisecond: 1000 ms over 8 frames gives 125, over 3 frames 333.
    frame_time_ = frames > 0 ? static_cast<int>(static_cast<double>(play_time_) / frames + 0.5) : 0;
    if (frame_time_ == 0)
        frame_time_ = 100;
}

void AnimationSpot::restart() {
    if (!image_)
        return;
    time_ = 0;
    playing_ = true;
    finished_ = false;
    paused_ = false;
}

void AnimationSpot::stop() {
    playing_ = false;
    finished_ = true;
    time_ = 0;
}

bool AnimationSpot::update(float seconds) {
    if (!image_ || !is_playing())
        return false;
    const int before = current_frame();
    time_ += to_ms(seconds);
    // A pass ends only past the play time, not on it, and a loop drops the overshoot instead of
    // carrying it into the next pass.
    if (time_ > play_time_) {
        if (!looped_) {
            stop();
            // After stop draw shows nothing, so the last frame must be cleared by a redraw.
            return true;
        }
        time_ = 0;
    }
    return current_frame() != before;
}

int AnimationSpot::current_frame() const {
    if (frame_time_ == 0)
        return 0;
    // Rounding can run one frame over: at 333 ms for 3 frames, time 999 gives 3, held to frame 2.
    return std::min(frame_count() - 1, time_ / frame_time_);
}

void AnimationSpot::set_position(const math::Point2<float>& position) {
    position_ = {static_cast<int>(position.x), static_cast<int>(position.y)};
    fraction_x_ = position.x - static_cast<float>(position_.x);
    fraction_y_ = position.y - static_cast<float>(position_.y);
}

math::Point2<float> AnimationSpot::float_position() const {
    return {static_cast<float>(position_.x) + fraction_x_,
            static_cast<float>(position_.y) + fraction_y_};
}

void AnimationSpot::draw(Velk::Graphics* graphics) {
    // Tests playing_ rather than is_playing, so a paused spot keeps showing its frame.
    if (!graphics || !image_ || !playing_)
        return;
    const int columns = std::max(1, image_->columns);
    const int frame = std::max(0, current_frame());
    // With 4 columns, frame 6 is column 2 of row 1.
    const Velk::Rect source((frame % columns) * size_.width, (frame / columns) * size_.height,
                            size_.width, size_.height);
    const int blend = graphics->GetBlendMode();
    if (additive_)
        graphics->SetBlendMode(1);
    graphics->DrawImageMirror(image_.get(), position_.x, position_.y, source, mirrored_);
    graphics->SetBlendMode(blend);
}

void load_animation_spot(AnimationSpot& spot, const std::string& skin_path) {
    spot.skin_path_ = skin_path;
}

} // namespace tavik::wendle
