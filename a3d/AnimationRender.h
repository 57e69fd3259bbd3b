// Plays one 3D animation: keeps its time, starts and stops the scene's
// sounds as the time passes their marks, places it on the screen (position,
// scale, mirroring, rotation about a centre, attachment to a named
// transformation of a parent player), draws it and reads the colour under a
// point.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "a3d/Animation.h"

namespace Velk {
class Graphics;
class Image;
}

namespace tavik::wendle::a3d {

class AnimationRender {
public:
    struct PlayingSound {
        std::weak_ptr<Animation::SoundInfo> info;
        int32_t play_id = 0;
    };

    AnimationRender() = default;
    AnimationRender(const AnimationRender&) = delete;
    AnimationRender& operator=(const AnimationRender&) = delete;
    virtual ~AnimationRender();

    // Time and sounds stay as they are.
    void set_animation(const std::shared_ptr<Animation>& animation);
    const std::shared_ptr<Animation>& animation() const { return animation_; }
    bool has_animation() const { return animation_ != nullptr; }

    void update(float dt);
    float get_time() const { return time_; }
    // Jumps to a time: sounds stop, and those playing at t start again.
    void set_time(float t);
    float play_time() const { return animation_ ? animation_->play_time() : 0.0f; }
    bool is_finished() const { return !animation_ || animation_->play_time() < time_; }
    bool finished() const { return is_finished(); }

    void set_position(float x, float y) {
        position[0] = x;
        position[1] = y;
    }
    void set_color(int r, int g, int b, int a) { color_ = {r, g, b, a}; }
    const DrawColor& get_color() const { return color_; }
    // Packed ARGB of the colour.
    uint32_t color() const;
    void set_factor(float factor) { scale = factor; }
    float factor() const { return scale; }
    bool is_mirrored() const { return mirrored; }
    void set_mirrored(bool on) { mirrored = on; }

    void draw(Velk::Graphics& g);
    // The chunks draw would draw now and the scene-wide state (see
    // Animation::chunk_looks); false when it cannot tell.
    bool chunk_looks(std::vector<ChunkLook>& out, uint64_t& scene);
    g::Matrix4x4 get_transformation() const;
    // The packed colour under a point of the animation's own coordinates,
    // x negated when mirrored; 0 without an animation.
    uint32_t get_pixel(int x, int y) const;
    // As get_pixel for a point already mirrored by the caller.
    uint32_t color_at(int x, int y) const;
    // Fades out (speed above 0) or stops every playing sound.
    void stop_sounds(double fade_speed);
    const std::vector<PlayingSound>& playing_sounds() const { return playing_; }

    float position[2] = {0, 0};
    float scale = 1.0f;
    bool mirrored = false;
    bool sounds_enabled = true;
    const AnimationRender* parent = nullptr;
    std::string attach_name;
    int blend_override = -1;
    int blend_filter = -1;
    float rotation = 0;
    float rotation_centre[2] = {0, 0};
    std::map<std::string, std::shared_ptr<Velk::Image>> texture_substitutions;

private:
    void start(const std::shared_ptr<Animation::SoundInfo>& info, std::size_t candidate, bool fade);

    float time_ = 0;
    DrawColor color_;
    std::shared_ptr<Animation> animation_;
    std::vector<PlayingSound> playing_;
};

} // namespace tavik::wendle::a3d
