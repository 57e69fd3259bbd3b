#include "game/Bug.h"

namespace tavik::quorvanel {

Bug::Bug(std::string name, const math::Point2<float>& position, Farm* farm)
    : name_(std::move(name)), position_(position), farm_(farm) {}

Bug::~Bug() = default;

} // namespace tavik::quorvanel
