/*
 * Moves dropped things across the field in timed steps and saves and restores the list of such
 * effects. update_controllers drives each effect's update(), the two drops advance a
 * StraightFlight and copy its point, and finish() marks an effect for removal on a later pass.
 * Flights are not part of the records, so effects read back successfully are finished at once
 * rather than resumed. Each derived record holds its own version, then the base record, then its
 * fields, and read() must consume them in that same order.
 */
#include "game/Controller.h"

#include <cmath>

#include "game/Product.h"
#include "game/QuestItem.h"
#include "game/StreamBindings.h"
#include "t/Factory.h"
#include "t/Log.h"
#include "t/SharedStream.h"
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
    // The version must be consumed although nothing branches on it, or the flag would be read from
    // its bytes.
    io::read_int32(stream, version);
    io::read_bool(stream, finished_);
}

void Controller::draw(Velk::Graphics*) {}

StraightFlight::StraightFlight(const math::Point2<float>& start, const math::Point2<float>& target)
    : start_(start), target_(target), point_(start) {}

bool StraightFlight::advance(float dt) {
    // speed_ and time_ both grow with the summed dt, so the distance covered is time * (500 + 100
    // * time): 275 pixels after half a second, 600 after one. Splitting the same time into more
    // frames gives the same point, apart from float rounding.
    speed_ += dt * 100.0f;
    time_ += dt;
    const float dx = target_.x - start_.x;
    const float dy = target_.y - start_.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A zero length would divide by zero, so it counts as already arrived.
    const float t = length > 0.0f ? std::min(1.0f, time_ * speed_ / length) : 1.0f;
    if (t >= 1.0f) {
        // The target is assigned rather than computed, so no rounding error remains at the end.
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
    // Places the item now, so it is not left elsewhere until the first update.
    if (item_)
        item_->set_position(start);
}

DropBugItemController::~DropBugItemController() = default;

void DropBugItemController::update(float dt) {
    if (is_finished())
        return;
    const bool arrived = flight_.advance(dt);
    // The cast drops the fraction, so adding 0.5 first rounds: 10.5 becomes 11 and 10.4 becomes
    // 10.
    position_ = {static_cast<int>(flight_.point().x + 0.5f),
                 static_cast<int>(flight_.point().y + 0.5f)};
    if (item_)
        item_->set_position(position_);
    // Finishing comes after the item has moved, because later updates return early and would never
    // bring it to the target.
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
    // Ends at the first step whatever its length; the product stays referenced until the
    // controller itself is destroyed.
    finish();
}

void DropBugItemController::write(io::OStream& stream) const {
    io::write_int32(stream, 0);
    Controller::write(stream);
    io::write_int32(stream, position_.x);
    io::write_int32(stream, position_.y);
    io::write_int32(stream, target_.x);
    io::write_int32(stream, target_.y);
    io::write_shared_ptr(stream, item_);
}

void DropBugItemController::read(io::IStream& stream) {
    int32_t version = 0;
    io::read_int32(stream, version);
    Controller::read(stream);
    // The stored position is read to keep the stream in step and to be checked, then given up in
    // favour of the target.
    math::Point2<int> stored;
    io::read_int32(stream, stored.x);
    io::read_int32(stream, stored.y);
    io::read_int32(stream, target_.x);
    io::read_int32(stream, target_.y);
    // Both points are checked before the item is read, so a refused record ends here without
    // creating or moving an item.
    if (!check_field_point(stream, stored.x, stored.y, "dropped item start") ||
        !check_field_point(stream, target_.x, target_.y, "dropped item target")) {
        target_ = {};
        return;
    }
    io::read_shared_ptr(stream, item_);
    // The flight is not in the record, and flight_ here is a default one that does not lead to
    // target_. Jumping to the target and finishing keeps update() from advancing it and dragging
    // the item away.
    position_ = target_;
    if (item_)
        item_->set_position(target_);
    finish();
}

void DropProductController::write(io::OStream& stream) const {
    io::write_int32(stream, 0);
    Controller::write(stream);
    io::write_int32(stream, target_.x);
    io::write_int32(stream, target_.y);
}

void DropProductController::read(io::IStream& stream) {
    int32_t version = 0;
    io::read_int32(stream, version);
    Controller::read(stream);
    io::read_int32(stream, target_.x);
    io::read_int32(stream, target_.y);
    // A refused target falls back to a default point, and the controller still finishes.
    if (!check_field_point(stream, target_.x, target_.y, "dropped product target"))
        target_ = {};
    position_ = to_float(target_);
    finish();
}

void GatherProductEffectController::write(io::OStream& stream) const {
    // Start, product and farm are left out of the record, so a controller read back has nothing to
    // fly and read() finishes it.
    io::write_int32(stream, 0);
    Controller::write(stream);
}

void GatherProductEffectController::read(io::IStream& stream) {
    int32_t version = 0;
    io::read_int32(stream, version);
    Controller::read(stream);
    finish();
}

void update_controllers(ControllerList& controllers, float dt) {
    for (auto it = controllers.begin(); it != controllers.end();) {
        if ((*it)->is_finished()) {
            // erase() returns the following element, so the loop must not step again or it would
            // skip one.
            it = controllers.erase(it);
            continue;
        }
        (*it)->update(dt);
        // List iterators stay valid when elements are added, so a controller that an update()
        // appends is reached in this same pass.
        ++it;
    }
}

} // namespace tavik::quorvanel

namespace tavik::quorvanel {

void draw_controllers(const ControllerList& controllers, Velk::Graphics* graphics) {
    // A controller that finished in the last update pass is still in the list, hence the test.
    for (const auto& controller : controllers)
        if (!controller->is_finished())
            controller->draw(graphics);
}

void write_controller_list(io::OStream& stream, const ControllerList& controllers) {
    io::write_int32(stream, 0);
    io::write_container(stream, controllers, [](io::OStream& s, const auto& controller) {
        io::write_shared_ptr(s, controller);
    });
}

void read_controller_list(io::IStream& stream, ControllerList& controllers) {
    controllers.clear();
    int32_t version = 0;
    io::read_int32(stream, version);
    if (!stream)
        return;
    // The callback tests the stream first, so an entry whose read has already failed is not also
    // logged as lacking a factory.
    io::read_list(stream, controllers, [](io::IStream& s, std::shared_ptr<Controller>& c) {
        io::read_shared_ptr(s, c);
        // The list holds no empty entries: a class without factory reads as
        // one, and so does a damaged reference.
        if (s && !c) {
            log_text_entry(io::io_error_log, "Controller without factory in the controller list.")
                << std::endl;
            s.setstate(io::Stream::failbit);
        }
    });
    // Entries read before the failure are dropped too, so the caller gets a complete list or an
    // empty one.
    if (!stream)
        controllers.clear();
}

} // namespace tavik::quorvanel
