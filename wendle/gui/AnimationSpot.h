// The animation spot: a light drawable element that plays a frame animation
// of one image cut into frames. So far the frames are the image's frame grid
// (rows by columns, row after row, each frame a grid cell); a spot plays
// forward with its play time, loops or stops at the end of a pass, and draws
// its current frame at its position, mirrored and additive on request. The
// frame tables of the skin, colour, rotation, scale and the extra transform
// come with the skinned controls.
#pragma once
#include <memory>
#include <string>

#include "t/math/Vector2.h"

namespace Velk {
class Graphics;
class Image;
} // namespace Velk

namespace tavik::wendle {

class AnimationSpot {
public:
    AnimationSpot();
    virtual ~AnimationSpot();

    // The skin path the spot was set up from; empty for a spot made empty.
    const std::string& skin_path() const { return skin_path_; }

    // Sets the image and sizes the spot to one frame; no image leaves no
    // frames.
    void set_animation(std::shared_ptr<Velk::Image> image);
    const std::shared_ptr<Velk::Image>& image() const { return image_; }
    // rows x columns of the image's grid; 0 without an image.
    int frame_count() const;
    // The size of one frame.
    const math::Dimensions2<int>& dimensions() const { return size_; }

    // Milliseconds of one pass ((int)(seconds x 1000 + 0.5)); the time per
    // frame is the play time over the frames, 100 ms when that is 0.
    void set_play_time(float seconds);
    void set_looped(bool looped) { looped_ = looped; }
    bool is_looped() const { return looped_; }
    void set_mirrored(bool mirrored) { mirrored_ = mirrored; }
    bool is_mirrored() const { return mirrored_; }
    void set_additive(bool additive) { additive_ = additive; }
    bool is_additive() const { return additive_; }

    // Without an image nothing; else plays from time 0.
    void restart();
    // Stops and rewinds to time 0 (finished).
    void stop();
    // Started and not paused.
    bool is_playing() const { return playing_ && !paused_; }
    bool is_finished() const { return finished_; }
    void pause() { paused_ = true; }
    void resume() { paused_ = false; }

    // Advances by (int)(seconds x 1000 + 0.5) ms; a non-looping pass that
    // runs past its play time stops, a looping one wraps to 0. True when
    // the spot must be redrawn.
    bool update(float seconds);
    int time_ms() const { return time_; }
    // min(frames - 1, time / frame time); 0 without a frame time.
    int current_frame() const;

    // The top-left corner (integer parts; the fractions are kept).
    void set_position(const math::Point2<float>& position);
    const math::Point2<int>& position() const { return position_; }
    math::Point2<float> float_position() const;

    // The current frame at the position while playing (nothing once a pass
    // has ended, nothing without an image).
    void draw(Velk::Graphics* graphics);

private:
    friend void load_animation_spot(AnimationSpot& spot, const std::string& skin_path);

    std::string skin_path_;
    std::shared_ptr<Velk::Image> image_;
    math::Dimensions2<int> size_;
    math::Point2<int> position_;
    float fraction_x_ = 0;
    float fraction_y_ = 0;
    int time_ = 0;
    int play_time_ = 0;
    int frame_time_ = 0;
    bool playing_ = false;
    bool finished_ = false;
    bool paused_ = false;
    bool looped_ = false;
    bool mirrored_ = false;
    bool additive_ = false;
};

// Sets the spot up from the animation at the skin path.
void load_animation_spot(AnimationSpot& spot, const std::string& skin_path);

} // namespace tavik::wendle
