#include "a3d/AnimationRender.h"

namespace tavik::wendle::a3d {

AnimationRender::~AnimationRender() = default;

void AnimationRender::set_animation(const std::shared_ptr<Animation>& animation) {
    animation_ = animation;
    time_ = 0;
}

// Nothing plays: the time stays at the play time, 0.
void AnimationRender::update(float) {}

void AnimationRender::set_time(float) {}

void AnimationRender::set_color(int r, int g, int b, int a) {
    color_ = (uint32_t(a & 0xFF) << 24) | (uint32_t(r & 0xFF) << 16) | (uint32_t(g & 0xFF) << 8) |
             uint32_t(b & 0xFF);
}

void AnimationRender::draw(Velk::Graphics&) {}

uint32_t AnimationRender::color_at(int, int) const {
    return 0;
}

} // namespace tavik::wendle::a3d
