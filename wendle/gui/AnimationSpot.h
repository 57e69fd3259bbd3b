// The animation spot: a light drawable element that plays a frame animation
// of a skin image. So far a spot keeps the skin path it was set up from, or a
// frame strip given to it (the strip's frame grid of rows by columns), plays
// it over a play time, looped or once, and draws its current frame at its
// position, mirrored on request; the animation records, additive drawing and
// the skinned spot controls come with the skinned controls.
#pragma once
#include <memory>
#include <string>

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

    // The frame strip; the spot takes the size of one frame.
    void set_animation(std::shared_ptr<Velk::Image> strip);
    const std::shared_ptr<Velk::Image>& animation() const { return strip_; }
    // One frame's size (0 without a strip).
    int frame_width() const;
    int frame_height() const;
    int frame_count() const;
    // The frame shown now.
    int current_frame() const;

    // Seconds for one run of all frames.
    void set_play_time(float seconds) { play_time_ = seconds; }
    float play_time() const { return play_time_; }
    // Whether the animation wraps instead of stopping at its end.
    void set_looped(bool looped) { looped_ = looped; }
    bool looped() const { return looped_; }
    void set_additive(bool additive) { additive_ = additive; }
    bool additive() const { return additive_; }
    void set_mirrored(bool mirrored) { mirrored_ = mirrored; }
    bool mirrored() const { return mirrored_; }

    // Rewinds to 0 and plays.
    void restart();
    // Stops and rewinds to 0.
    void stop();
    bool is_playing() const { return playing_; }
    float time() const { return time_; }

    // The top-left corner; the integer parts place the frame.
    void set_position(float x, float y);
    float x() const { return x_; }
    float y() const { return y_; }

    // Advances a playing spot; a spot that is not looped stops at its end.
    void update(float dt);
    // The current frame at the position (nothing without a strip).
    void draw(Velk::Graphics* graphics);

private:
    friend void load_animation_spot(AnimationSpot& spot, const std::string& skin_path);

    std::string skin_path_;
    std::shared_ptr<Velk::Image> strip_;
    float play_time_ = 1.0f;
    float time_ = 0.0f;
    bool looped_ = true;
    bool additive_ = false;
    bool mirrored_ = false;
    bool playing_ = false;
    float x_ = 0.0f;
    float y_ = 0.0f;
};

// Sets the spot up from the animation at the skin path.
void load_animation_spot(AnimationSpot& spot, const std::string& skin_path);

} // namespace tavik::wendle
