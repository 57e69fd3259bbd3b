/*
 * Flies a particle emitter along a timed curve. The constructor reads the flight's settings from a
 * property node named after the effect and spawns the emitter at (0, 0). set_points then supplies
 * the real ends and notes the particles' base sizes, so it has to run before update for the sizes
 * to scale. update adds to elapsed_, takes the curve's point at that time and shrinks or fades the
 * particles by the seconds left.
 */
#include "game/farm/visuals/EffectsObject.h"

#include <algorithm>

#include "game/common/PropertyUpdaters.h"
#include "game/farm/visuals/InterpolatorManager.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/gui/statics/StaticParticles.h"
#include "wendle/properties/WendlePropertyHolder.h"

namespace tavik::quorvanel {

EffectsObject::EffectsObject(std::string name)
    : interpolators_(std::make_unique<InterpolatorManager>()),
      particles_(std::make_unique<wendle::StaticParticles>()), name_(std::move(name)) {
    // Built from the member, since the parameter has already been moved from.
    path_ = "root/effects/" + name_;
    {
        wendle::WendlePropertyHolder holder(path_, true);
        holder.get_float("time", 0.0f, properties::make_value_updater(&time_));
        holder.get_float("interpolator_k", 0.0f, properties::make_value_updater(&interpolator_k_));
        holder.get_string("part_path", "", properties::make_value_updater(&part_path_));
    }
    interpolators_->set_start({0.0f, 0.0f});
    interpolators_->set_end({0.0f, 0.0f});
    // The interpolator keeps its own copies of the duration and parameter, so both properties have
    // to be read before this point.
    interpolators_->set_duration(time_);
    interpolators_->set_parameter(interpolator_k_);
    emitter_ = particles_->spawn(path_ + "/particles", 0.0f, 0.0f);
    interpolators_->rebuild();
}

EffectsObject::~EffectsObject() = default;

void EffectsObject::set_points(const Point& from, const Point& to) {
    interpolators_->set_start(from);
    interpolators_->set_end(to);
    if (emitter_) {
        // The emitter was made at the field's corner: it is carried to the
        // start whole, so that its first particles are born there and not
        // along the way from the corner.
        emitter_->move_to(from.x, from.y, true);
        // update scales from these bases and overwrites the same fields of info(), so they are
        // noted here; scaling the previous frame's value would compound.
        base_a_ = emitter_->info().size_start;
        base_b_ = emitter_->info().size_end;
    }
    interpolators_->rebuild();
    draw_base_ = static_cast<int32_t>(std::max(from.y, to.y));
}

void EffectsObject::update(float dt) {
    interpolators_->advance(dt);
    if (emitter_)
        emitter_->update(dt);
    // The emitter has already been stepped, so its particles go on living after the flight. The
    // test sees the time before this step, so the step that crosses time_ still runs and brings
    // the emitter to the end point.
    if (elapsed_ > time_)
        return;
    elapsed_ += dt;
    const Point p = interpolators_->point_at(elapsed_);
    remaining_ = time_ - elapsed_;
    if (!emitter_)
        return;
    wendle::ParticleInfo& info = emitter_->info();
    if (name_ == "product") {
        // The factor is seconds left, not a fraction of the flight: a base of 2 with 1.5 s left
        // gives 3.
        info.size_start = base_a_ * remaining_;
        info.size_end = base_b_ * remaining_;
    } else if (name_ == "water") {
        // The water fades as its flight runs out.
        info.color_start[3] = remaining_;
    } else if (name_ == "prizes") {
        // The added 0.4 is the size that remains when the time left reaches 0.
        info.size_start = base_a_ * remaining_ + 0.4f;
        info.size_end = base_b_ * remaining_ + 0.4f;
    }
    emitter_->move_to(p.x, p.y, false);
}

int32_t EffectsObject::draw_order() const {
    return draw_base_ + 410;
}

void EffectsObject::draw(Velk::Graphics* graphics) {
    if (emitter_ && graphics)
        emitter_->draw(*graphics);
}

void EffectsObject::set_particle_image(const std::string& name) {
    wendle::Skin* skin = wendle::skin();
    if (!skin)
        return;
    auto picture =
        std::dynamic_pointer_cast<Velk::MemoryImage>(skin->image_ptr(part_path_ + name, false));
    // Both the picture and the description are checked before the old emitter is killed, so a
    // failed lookup keeps the current one.
    if (!picture || !skin->value_exist(path_ + "/particles", "psi"))
        return;
    const wendle::ParticleInfo info = skin->particles(path_ + "/particles");
    Point at;
    if (emitter_) {
        // The position is taken before the kill, so that the new emitter carries on from the same
        // place.
        at = emitter_->position();
        particles_->kill(emitter_);
    }
    emitter_ = particles_->spawn(std::move(picture), info, at.x, at.y);
}

} // namespace tavik::quorvanel
