// A particle effect running on the farm field, such as the water thrown from
// the barrels to the well. So far its name, start and target; its particles,
// update and drawing come with the effects.
#pragma once
#include <string>

#include "game/VisualObject.h"
#include "t/math/Vector2.h"

namespace tavik::quorvanel {

class EffectsObject : public VisualObject {
public:
    explicit EffectsObject(std::string name);
    ~EffectsObject() override;

    // Starts the effect flying from start to target.
    void start(const math::Point2<float>& from, const math::Point2<float>& to);

    // The start's y.
    int32_t draw_order() const override;
    void draw(Velk::Graphics* graphics) override;

    const std::string& name() const { return name_; }
    bool is_started() const { return started_; }
    const math::Point2<float>& start_point() const { return start_; }
    const math::Point2<float>& target() const { return target_; }

private:
    std::string name_;
    math::Point2<float> start_;
    math::Point2<float> target_;
    bool started_ = false;
};

} // namespace tavik::quorvanel
