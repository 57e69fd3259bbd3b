/*
 * Holds a named effect's flight from start to target, sorted among the field objects by its start
 * point.
 */
#include "game/EffectsObject.h"

namespace tavik::quorvanel {

EffectsObject::EffectsObject(std::string name) : name_(std::move(name)) {}

EffectsObject::~EffectsObject() = default;

void EffectsObject::start(const math::Point2<float>& from, const math::Point2<float>& to) {
    start_ = from;
    target_ = to;
    started_ = true;
}

int32_t EffectsObject::draw_order() const {
    // The fraction is dropped: a y of 120.7 sorts as 120.
    return static_cast<int32_t>(start_.y);
}

void EffectsObject::draw(Velk::Graphics*) {}

} // namespace tavik::quorvanel
