#include "game/Controller.h"

#include <cmath>

#include "game/Product.h"
#include "game/QuestItem.h"
#include "t/Stream.h"

namespace tavik::quorvanel {

Controller::Controller() = default;
Controller::~Controller() = default;

void Controller::write(io::OStream& stream) const {
    io::write_int32(stream, 0);
    io::write_bool(stream, finished_);
}

void Controller::read(io::IStream& stream) {
    int32_t version = 0;
    io::read_int32(stream, version);
    io::read_bool(stream, finished_);
}

void Controller::draw(Velk::Graphics*) {}

StraightFlight::StraightFlight(const math::Point2<float>& start, const math::Point2<float>& target)
    : start_(start), target_(target), point_(start) {}

bool StraightFlight::advance(float dt) {
    speed_ += dt * 100.0f;
    time_ += dt;
    const float dx = target_.x - start_.x;
    const float dy = target_.y - start_.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    const float t = length > 0.0f ? std::min(1.0f, time_ * speed_ / length) : 1.0f;
    if (t >= 1.0f) {
        point_ = target_;
        return true;
    }
    point_ = {start_.x + dx * t, start_.y + dy * t};
    return false;
}

namespace {

math::Point2<float> to_float(const math::Point2<int>& p) {
    return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

} // namespace

DropBugItemController::DropBugItemController() = default;

DropBugItemController::DropBugItemController(const math::Point2<int>& start,
                                             const math::Point2<int>& target,
                                             std::shared_ptr<QuestItem> item)
    : position_(start), target_(target), item_(std::move(item)),
      flight_(to_float(start), to_float(target)) {
    if (item_)
        item_->set_position(start);
}

DropBugItemController::~DropBugItemController() = default;

void DropBugItemController::update(float dt) {
    if (is_finished())
        return;
    const bool arrived = flight_.advance(dt);
    position_ = {static_cast<int>(flight_.point().x + 0.5f),
                 static_cast<int>(flight_.point().y + 0.5f)};
    if (item_)
        item_->set_position(position_);
    if (arrived)
        finish();
}

DropProductController::DropProductController() = default;

DropProductController::DropProductController(const math::Point2<int>& start,
                                             const math::Point2<int>& target)
    : position_(to_float(start)), target_(target), flight_(to_float(start), to_float(target)) {}

DropProductController::~DropProductController() = default;

void DropProductController::update(float dt) {
    if (is_finished())
        return;
    const bool arrived = flight_.advance(dt);
    position_ = flight_.point();
    if (arrived)
        finish();
}

GatherProductEffectController::GatherProductEffectController() = default;

GatherProductEffectController::GatherProductEffectController(const math::Point2<int>& start,
                                                             std::shared_ptr<Product> product,
                                                             Farm* farm)
    : start_(start), product_(std::move(product)), farm_(farm) {}

GatherProductEffectController::~GatherProductEffectController() = default;

void GatherProductEffectController::update(float) {
    finish();
}

void update_controllers(ControllerList& controllers, float dt) {
    for (auto it = controllers.begin(); it != controllers.end();) {
        if ((*it)->is_finished()) {
            it = controllers.erase(it);
            continue;
        }
        (*it)->update(dt);
        ++it;
    }
}

} // namespace tavik::quorvanel
