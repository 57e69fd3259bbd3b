// The animation spot: a spot that plays a frame animation, one image cut
// into frames by the frame table the language skin builds for it. It has a
// play time, looping, direction, pause, a tint colour whose alpha is the
// spot's opacity, additive drawing, mirroring, rotation and scale about the
// frame box centre, and an optional extra 4x4 transform applied after the
// spot's own. The owner calls update each frame and draw from its on_draw.
#pragma once
#include <memory>
#include <string>

#include "g/Matrix4x4.h"
#include "velk/graphics/Color.h"
#include "wendle/gui/spots/BasicSpot.h"

namespace Velk {
class Graphics;
class MemoryImage;
} // namespace Velk

namespace tavik::wendle {

class AnimationData;

// A rectangle as its four edges.
struct EdgeRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const EdgeRect&, const EdgeRect&) = default;
};

class AnimationSpot : public BasicSpot {
public:
    AnimationSpot();
    ~AnimationSpot() override;

    // Takes the image and its frame table, sizes the spot to the frame box
    // and picks the frame of the current time when the spot is playing. No
    // image leaves no frames.
    void set_animation(std::shared_ptr<Velk::MemoryImage> image);
    const std::shared_ptr<Velk::MemoryImage>& image() const;
    bool has_image() const;
    const std::shared_ptr<AnimationData>& animation_data() const;
    // 0 frames and size (0, 0) without a frame table.
    int frame_count() const;
    math::Point2<int> frame_size() const;

    // The length of one pass, (int)(seconds x 1000 + 0.5) ms; the time per
    // frame is the pass over the frames rounded, and 100 ms when that is 0
    // or there are no frames.
    void set_play_time(float seconds);
    int play_time_ms() const;
    int frame_time_ms() const;
    // Moves to the time and shows its frame.
    void set_time(float seconds);
    int time_ms() const;

    // Without an image nothing; else plays from time 0.
    void restart();
    // Stops, rewinds to time 0 and marks the pass finished.
    void stop();
    void pause();
    void resume();
    // Started and not paused.
    bool is_playing() const;
    bool is_finished() const;

    void set_looped(bool looped);
    bool is_looped() const;
    void set_mirrored(bool mirrored);
    bool is_mirrored() const;
    void set_additive(bool additive);
    bool is_additive() const;
    // Set (the default): nothing is drawn once a pass has finished.
    void set_hide_when_finished(bool hide);
    bool hide_when_finished() const;
    // 0 forward, 1 backward; update raises for any other value.
    void set_direction(int direction);
    int direction() const;

    const Velk::Color& color() const;
    void set_color(const Velk::Color& color);
    // The colour's alpha over 255 (exactly 1 at 255).
    float alpha() const;
    // (int)(value x 255 + 0.5) kept within 0..255; NaN gives 0.
    void set_alpha(float value);
    float rotation() const;
    void set_rotation(float radians);
    float scale() const;
    void set_scale(float scale);
    const g::Matrix4x4& transform() const;
    void set_transform(const g::Matrix4x4& transform);

    // The integer parts (toward zero) move the rectangle; the fractions are
    // kept for drawing. An integer move drops them.
    using BasicSpot::set_position;
    void set_position(const math::Point2<float>& position);
    math::Point2<float> float_position() const;

    // min(frames - 1, time / frame time), 0 without a frame time.
    int current_frame() const;
    // The current frame's rectangle in the image (x, y, width, height).
    const Velk::Rect& frame_rect() const;
    // The frame box at the frame's corner in the image.
    EdgeRect box_rect() const;
    // The current frame's own matrix times the extra transform.
    g::Matrix4x4 matrix() const;
    // The box of the current frame's corners under matrix(); all 0 without
    // a frame.
    g::Box bounds() const;

    // A stopped copy: image, frames and play time, loop, additive, alpha
    // (on white), hide_when_finished, direction, size, float position,
    // rotation, scale and transform. Mirroring and visibility stay default.
    virtual std::unique_ptr<AnimationSpot> clone() const;

protected:
    void on_draw(Velk::Graphics& g) override;
    bool on_update(float seconds) override;
    void on_position_changed() override;

private:
    struct State;
    bool update_frame();
    g::Matrix4x4 frame_matrix() const;

    std::unique_ptr<State> state_;
};

// Sets the spot up from the skin path: the language skin's image of that id
// (a missing one raises there), then "position", "play_time", "loop" and
// "additive" from the path's node in the common properties. Without a
// language skin the spot keeps no image.
void load_animation_spot(AnimationSpot& spot, const std::string& skin_path);

} // namespace tavik::wendle
