// A short particle effect on the farm field: an emitter carried along a
// curve from one point to another in the time its kind configures
// ("root/effects/" + name: "time", "interpolator_k", "part_path" and the
// particle description "particles"), its particles shrinking or fading with
// the time left. Finished effects stay still and go on being drawn until the
// farm clears its list.
#pragma once
#include <memory>
#include <string>

#include "game/farm/visuals/VisualObject.h"
#include "t/math/Vector2.h"

namespace tavik::wendle {
class ParticleEmitter;
class StaticParticles;
} // namespace tavik::wendle

namespace tavik::quorvanel {

class InterpolatorManager;

class EffectsObject : public VisualObject {
public:
    using Point = math::Point2<float>;

    explicit EffectsObject(std::string name);
    ~EffectsObject() override;
    EffectsObject(const EffectsObject&) = delete;
    EffectsObject& operator=(const EffectsObject&) = delete;

    // The curve runs from `from` to `to`; the emitter starts at `from` and
    // its two scale values are remembered; the draw base is the larger y.
    void set_points(const Point& from, const Point& to);
    // Moves the emitter along the curve while the flight lasts.
    void update(float dt) override;
    // The draw base + 410.
    int32_t draw_order() const override;
    // The emitter's particles (nothing without an emitter).
    void draw(Velk::Graphics* graphics) override;
    // Replaces the emitter with one of the picture part_path + name and the
    // kind's particle description; nothing when either is missing.
    void set_particle_image(const std::string& name);

    const std::string& name() const { return name_; }
    float time() const { return time_; }
    float elapsed() const { return elapsed_; }
    float remaining() const { return remaining_; }
    // Null when the kind has no particle description.
    wendle::ParticleEmitter* emitter() const { return emitter_; }
    const InterpolatorManager& interpolators() const { return *interpolators_; }

private:
    std::unique_ptr<InterpolatorManager> interpolators_;
    std::unique_ptr<wendle::StaticParticles> particles_;
    float time_ = 0;
    float elapsed_ = 0;
    float interpolator_k_ = 0;
    int32_t draw_base_ = 0;
    std::string part_path_;
    std::string path_;
    std::string name_;
    wendle::ParticleEmitter* emitter_ = nullptr;
    float base_a_ = 0;
    float base_b_ = 0;
    float remaining_ = 0;
};

} // namespace tavik::quorvanel
