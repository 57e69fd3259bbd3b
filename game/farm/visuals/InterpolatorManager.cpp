/*
 * Builds an arc of three keys over time and reads points off it. The setters change stored values
 * alone, so a new shape shows once rebuild has replaced the keys. The clock runs apart from the
 * curve: advance stops it at the duration, while point_at takes whatever time the caller passes.
 */
#include "game/farm/visuals/InterpolatorManager.h"

#include "game/common/Rounding.h"
#include "velk/graphics/Graphics.h"

namespace tavik::quorvanel {

InterpolatorManager::InterpolatorManager() : interpolator_(std::make_shared<Interpolator>()) {
    interpolator_->set_start_tangent({0.0f, 0.0f});
    interpolator_->set_end_tangent({0.0f, 0.0f});
}

void InterpolatorManager::rebuild() {
    // Old keys go first; after a change of duration they would otherwise stay at their former
    // times.
    interpolator_->clear();
    interpolator_->add_key(0.0f, {start_.x, start_.y});
    // With the default values the middle key sits at time 5 and at (500, 370): the midpoint's y of
    // 400, less 30.
    interpolator_->add_key(duration_ * 0.5f, {(start_.x + end_.x) * 0.5f,
                                              (start_.y + end_.y) * 0.5f - parameter_});
    interpolator_->add_key(duration_, {end_.x, end_.y});
}

void InterpolatorManager::advance(float dt) {
    clock_ += dt;
    if (clock_ > duration_)
        clock_ = duration_;
}

float InterpolatorManager::progress() const {
    return duration_ == 0.0f ? 1.0f : clock_ / duration_;
}

InterpolatorManager::Point InterpolatorManager::point_at(float t) const {
    if (interpolator_->key_count() == 0)
        return start_;
    const auto v = interpolator_->value(t);
    return {v.x, v.y};
}

void InterpolatorManager::draw_path(Velk::Graphics* graphics) const {
    Point from = start_;
    for (int step = 0;; ++step) {
        // Multiplied out from the step number, so rounding errors do not add up along the path.
        const float t = static_cast<float>(step) * 0.01f;
        if (!(t < duration_))
            break;
        const Point to = point_at(t);
        const Velk::Color saved = graphics->GetColor();
        graphics->SetColor(Velk::Color(255, 255, 255, 255));
        graphics->DrawLine(round_half_up(from.x), round_half_up(from.y), round_half_up(to.x),
                           round_half_up(to.y));
        graphics->SetColor(saved);
        from = to;
    }
}

} // namespace tavik::quorvanel
