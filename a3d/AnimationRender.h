// Plays one 3D animation: its time, position, colour and mirroring, its
// drawing and the colour it shows at a point. Scenes hold no objects yet, so
// a render never has anything to play: its time and play time stay 0, it is
// finished, it draws nothing and every point reads colour 0.
#pragma once
#include <cstdint>
#include <memory>

#include "a3d/Animation.h"

namespace Velk {
class Graphics;
}

namespace tavik::wendle::a3d {

class AnimationRender {
public:
    AnimationRender() = default;
    virtual ~AnimationRender();

    void set_animation(const std::shared_ptr<Animation>& animation);
    const std::shared_ptr<Animation>& animation() const { return animation_; }
    bool has_animation() const { return animation_ != nullptr; }

    void update(float dt);
    float get_time() const { return time_; }
    void set_time(float t);
    float play_time() const { return 0; }
    bool finished() const { return !animation_ || time_ >= play_time(); }

    void set_position(float x, float y) {
        x_ = x;
        y_ = y;
    }
    void set_color(int r, int g, int b, int a);
    uint32_t color() const { return color_; }
    void set_factor(float factor) { factor_ = factor; }
    float factor() const { return factor_; }
    bool is_mirrored() const { return mirrored_; }
    void set_mirrored(bool mirrored) { mirrored_ = mirrored; }

    void draw(Velk::Graphics& g);
    // The ARGB colour drawn at a point of the animation's own coordinates.
    uint32_t color_at(int x, int y) const;

private:
    std::shared_ptr<Animation> animation_;
    float time_ = 0;
    float factor_ = 1.0f;
    float x_ = 0;
    float y_ = 0;
    uint32_t color_ = 0xFFFFFFFFu;
    bool mirrored_ = false;
};

} // namespace tavik::wendle::a3d
