// The animation spot: a light drawable element that plays a frame animation
// of a skin image. So far a spot only keeps the skin path it was set up from;
// frames, playing and drawing come with the skinned controls.
#pragma once
#include <string>

namespace tavik::wendle {

class AnimationSpot {
public:
    AnimationSpot();
    virtual ~AnimationSpot();

    // The skin path the spot was set up from; empty for a spot made empty.
    const std::string& skin_path() const { return skin_path_; }

private:
    friend void load_animation_spot(AnimationSpot& spot, const std::string& skin_path);

    std::string skin_path_;
};

// Sets the spot up from the animation at the skin path.
void load_animation_spot(AnimationSpot& spot, const std::string& skin_path);

} // namespace tavik::wendle
