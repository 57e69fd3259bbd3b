#include "wendle/gui/AnimationSpot.h"

namespace tavik::wendle {

AnimationSpot::AnimationSpot() = default;
AnimationSpot::~AnimationSpot() = default;

void load_animation_spot(AnimationSpot& spot, const std::string& skin_path) {
    spot.skin_path_ = skin_path;
}

} // namespace tavik::wendle
