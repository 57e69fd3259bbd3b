/*
 * Moves the field and panel effects step by step, draws them, and saves and loads their list.
 * update_controllers drops what has already finished and steps the rest; an effect ends by raising
 * the base class's flag, which draw_controllers tests too. The two drops share one pair of walker
 * helpers, the gathered product rides a curve whose clock speeds up, and the panel growth needs
 * draws and updates to alternate. Each saved class writes a version, the base record and then its
 * own fields, and must read them in that same order.
 */
#include "game/farm/visuals/Controller.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "game/common/Rounding.h"
#include "game/farm/crops/Product.h"
#include "game/farm/Farm.h"
#include "game/items/QuestItem.h"
#include "game/saving/StreamBindings.h"
#include "t/Factory.h"
#include "t/Log.h"
#include "t/SharedStream.h"
#include "t/Stream.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/Image.h"
#include "wendle/gui/skin/Skin.h"
#include "wendle/properties/WendlePropertyHolder.h"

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

namespace {

math::Point2<float> to_float(const math::Point2<int>& p) {
    return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

// The drops start at 500 pixels a second and gain 100 each second.
constexpr float drop_speed = 500.0f;
constexpr float drop_accel = 100.0f;

// The walker is bound to the path where the members are declared, so path_ has to stay declared
// before walker_. Both points go in before the walker starts.
void start_drop(wendle::PositionsPath& path, wendle::PositionsPathWalker& walker,
                const math::Point2<int>& start, const math::Point2<int>& target) {
    path.push_back(start);
    path.push_back(target);
    walker.set_speed(drop_speed);
    walker.start(false);
}

// Speeds up, walks dt; true once the walker is through.
bool step_drop(wendle::PositionsPathWalker& walker, float dt) {
    // The speed rises before the walk, so a first step of 0.1 seconds already runs at 510.
    walker.set_speed(walker.speed() + dt * drop_accel);
    walker.update(dt);
    return walker.is_finished();
}

} // namespace

DropBugItemController::DropBugItemController() = default;

DropBugItemController::DropBugItemController(const math::Point2<int>& start,
                                             const math::Point2<int>& target,
                                             std::shared_ptr<QuestItem> item)
    : position_(start), target_(target), item_(std::move(item)) {
    start_drop(path_, walker_, start, target);
    if (item_)
        item_->set_position(start);
}

DropBugItemController::~DropBugItemController() = default;

void DropBugItemController::update(float dt) {
    if (is_finished())
        return;
    const bool arrived = step_drop(walker_, dt);
    // Read after the step, so the item is moved on the arriving step too, before the drop is
    // marked finished.
    const math::Point2<float> p = walker_.position();
    position_ = {round_half_up(p.x), round_half_up(p.y)};
    if (item_)
        item_->set_position(position_);
    if (arrived)
        finish();
}

DropProductController::DropProductController() = default;

DropProductController::DropProductController(const math::Point2<int>& start,
                                             const math::Point2<int>& target)
    : position_(to_float(start)), target_(target) {
    start_drop(path_, walker_, start, target);
}

DropProductController::~DropProductController() = default;

void DropProductController::update(float dt) {
    // A drop restored by read() is finished and its path was never filled; this check keeps its
    // walker from being stepped.
    if (is_finished())
        return;
    const bool arrived = step_drop(walker_, dt);
    position_ = walker_.position();
    if (arrived)
        finish();
}

GatherProductEffectController::GatherProductEffectController() = default;

// Works out the whole flight up front: target, curve and picture are fixed here, and update() only
// advances the clock. The farm is held as a plain pointer and used again at the end of the flight,
// so it must outlive this controller.
GatherProductEffectController::GatherProductEffectController(const math::Point2<int>& start,
                                                             std::shared_ptr<Product> product,
                                                             Farm* farm)
    : start_(start), target_(start), product_(std::move(product)), farm_(farm) {
    if (farm_) {
        // The centre of the storage's picture; a farm without storage
        // levels keeps the flight where it started.
        const ProductStorage& storage = farm_->product_storage();
        if (storage.last_level() >= 0 && storage.last_level() < storage.level_count()) {
            const math::Point2<int>& at = storage.level_position(storage.last_level());
            const math::Dimensions2<int> size = storage.picture_size();
            // A 40 by 30 picture at (100, 50) gives the target (120, 65).
            target_ = {at.x + size.width / 2, at.y + size.height / 2};
        }
    }
    // The values are read once into this flight, each with a default for a missing entry; a later
    // change of the data does not reach a flight already under way.
    wendle::WendlePropertyHolder values("root/common/gether_product_effect", true);
    const float height = values.get_float("curve", 85.0f);
    const float time = values.get_float("time", 0.75f);
    const float bias = values.get_float("bias", 0.0f);
    const float tension = values.get_float("tens", 0.0f);
    const float continuity = values.get_float("cont", 0.0f);
    accel_ = values.get_float("accel", 0.298f);
    speed_ = values.get_float("start_speed", 0.1f);
    curve_.set_start(to_float(start_));
    curve_.set_end(to_float(target_));
    curve_.set_duration(time);
    curve_.set_parameter(height);
    curve_.interpolator().set_bias(bias);
    curve_.interpolator().set_tension(tension);
    curve_.interpolator().set_continuity(continuity);
    // Rebuilt only after the end points, duration, height and the three shape values are all set.
    curve_.rebuild();
    // A product without a picture flies nowhere: the flight ends at once.
    wendle::Skin* skin = wendle::skin();
    // The skin is asked for the resource before the product is asked for its picture. If any of
    // these is missing, image_ stays null, which update() and draw() both test.
    if (product_ && skin && skin->resource_image(std::string("root/products/") + product_->id()))
        image_ = product_->image(product_->id());
}

GatherProductEffectController::~GatherProductEffectController() = default;

void GatherProductEffectController::update(float dt) {
    LogEntry entry = log_channel_entry(info_log);
    char text[32];
    // to_chars writes no terminating zero, so the text's length comes from the returned end
    // pointer. The shortest form of a float fits well within 32 characters.
    const auto written = std::to_chars(text, text + sizeof text, dt);
    entry << std::string_view(text, static_cast<std::size_t>(written.ptr - text)) << '\n';
    if (is_finished())
        return;
    if (!image_) {
        finish();
        return;
    }
    // The speed grows first and then scales the step. With the defaults, a first step of 0.5
    // seconds raises it from 0.1 to 0.249 and advances the curve by 0.1245, not by 0.5.
    speed_ += dt * accel_;
    curve_.advance(dt * speed_);
    if (curve_.at_end()) {
        // The storage's picture is refreshed only on arrival, so it does not change while the
        // product is still in the air.
        if (farm_)
            farm_->product_storage().update_fill_level();
        finish();
    }
}

void GatherProductEffectController::draw(Velk::Graphics* graphics) {
    if (!image_)
        return;
    const InterpolatorManager::Point p = curve_.point();
    graphics->DrawImage(image_.get(), round_half_up(p.x) - image_->GetWidth() / 2,
                        round_half_up(p.y) - image_->GetHeight() / 2);
}

ComeUpControlFromPointController::ComeUpControlFromPointController(
    std::shared_ptr<Velk::Image> snapshot, const math::Point2<int>& from,
    const math::Point2<int>& to, const math::Dimensions2<int>& size, float duration,
    std::function<void()> on_finished, wendle::Control* host, bool reverse)
    : from_(from), to_(to), size_(size), host_(host), reverse_(reverse), duration_(duration),
      snapshot_(std::move(snapshot)), on_finished_(std::move(on_finished)),
      blocker_(std::make_shared<AllEventsHandler>()) {
    // The host gets a plain pointer while blocker_ keeps the ownership, so the blocker has to
    // leave the host before it is released.
    if (host_)
        host_->add_control(blocker_.get());
}

// Covers a growth that is destroyed before its end; after a normal end update() has already
// released the blocker and nothing is left to do.
ComeUpControlFromPointController::~ComeUpControlFromPointController() {
    if (blocker_)
        blocker_->remove_from_parent();
}

wendle::AcceptResult ComeUpControlFromPointController::AllEventsHandler::accept_event(
    const wendle::events::Event&) {
    return true;
}

wendle::ProcessResult ComeUpControlFromPointController::AllEventsHandler::process_event(
    const wendle::events::Event&) {
    return true;
}

// Never saved: the panel's own list holds it.
void ComeUpControlFromPointController::write(io::OStream&) const {}
void ComeUpControlFromPointController::read(io::IStream&) {}

// Moves the corner and scales the size by the same share of the time. From x 100 to x 300 with
// width 400, a quarter of the duration gives x 150 and width 100; reversed, the share is 0.75,
// giving x 250 and width 300.
ComeUpControlFromPointController::Rect ComeUpControlFromPointController::current_rect() const {
    // Without a positive duration the end state shows at once.
    float e = duration_ > 0.0f ? elapsed_ / duration_ : 1.0f;
    if (reverse_)
        e = 1.0f - e;
    return {round_half_up(static_cast<float>(from_.x) + static_cast<float>(to_.x - from_.x) * e),
            round_half_up(static_cast<float>(from_.y) + static_cast<float>(to_.y - from_.y) * e),
            round_half_up(static_cast<float>(size_.width) * e),
            round_half_up(static_cast<float>(size_.height) * e)};
}

void ComeUpControlFromPointController::draw(Velk::Graphics* graphics) {
    // Set even when the rectangle is still empty. A growth starts at size zero, and if that draw
    // did not count, update() would stop advancing and the panel would never appear.
    drawn_ = true;
    const Rect r = current_rect();
    if (snapshot_ && r.width > 0 && r.height > 0)
        graphics->DrawImage(snapshot_.get(), r.x, r.y, r.width, r.height);
}

void ComeUpControlFromPointController::update(float dt) {
    // The flag starts out true, so the first update counts even before a draw. After that, two
    // updates of 0.02 seconds without a draw between them add only 0.02.
    if (!drawn_ || is_finished())
        return;
    drawn_ = false;
    elapsed_ += dt;
    // Negated so that a zero or negative duration, or a NaN, ends the effect instead of keeping
    // the input blocked.
    if (!(elapsed_ < duration_)) {
        if (blocker_) {
            // The blocker goes and the finished flag is set before the callback, so the callback
            // finds the host open to input again and this effect over.
            blocker_->remove_from_parent();
            blocker_.reset();
        }
        finish();
        // The callback must leave both this controller and the host alive, because the host is
        // still used below.
        if (on_finished_)
            on_finished_();
    }
    if (host_)
        host_->mark_dirty();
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
    math::Point2<int> stored;
    io::read_int32(stream, stored.x);
    io::read_int32(stream, stored.y);
    io::read_int32(stream, target_.x);
    io::read_int32(stream, target_.y);
    // Both points are checked before the item is read; if either fails, the target is reset and no
    // item is taken from the stream.
    if (!check_field_point(stream, stored.x, stored.y, "dropped item start") ||
        !check_field_point(stream, target_.x, target_.y, "dropped item target")) {
        target_ = {};
        return;
    }
    io::read_shared_ptr(stream, item_);
    // The stored position is read only to be checked. A drop saved at (100, 40) on its way to
    // (100, 200) comes back lying at (100, 200).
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
    if (!check_field_point(stream, target_.x, target_.y, "dropped product target"))
        target_ = {};
    // The record holds only the target, so the position is rebuilt from it and the fall is not
    // replayed.
    position_ = to_float(target_);
    finish();
}

void GatherProductEffectController::write(io::OStream& stream) const {
    io::write_int32(stream, 0);
    Controller::write(stream);
}

void GatherProductEffectController::read(io::IStream& stream) {
    int32_t version = 0;
    io::read_int32(stream, version);
    Controller::read(stream);
    // Product, picture and farm are not in the record, so there is no flight to resume.
    finish();
}

WitheredPlantController::WitheredPlantController() = default;

WitheredPlantController::WitheredPlantController(const math::Point2<int>& point) : point_(point) {}

WitheredPlantController::~WitheredPlantController() = default;

void WitheredPlantController::write(io::OStream& stream) const {
    io::write_int32(stream, 0);
    Controller::write(stream);
    io::write_int32(stream, point_.x);
    io::write_int32(stream, point_.y);
}

void WitheredPlantController::read(io::IStream& stream) {
    int32_t version = 0;
    io::read_int32(stream, version);
    Controller::read(stream);
    io::read_int32(stream, point_.x);
    io::read_int32(stream, point_.y);
}

void WitheredPlantController::update(float) {}

void update_controllers(ControllerList& controllers, float dt) {
    for (auto it = controllers.begin(); it != controllers.end();) {
        if ((*it)->is_finished()) {
            // erase returns the next entry, so the loop must not step again here.
            it = controllers.erase(it);
            continue;
        }
        (*it)->update(dt);
        // Stepped after the update, so a controller appended to the list during it is reached in
        // this same pass. A list keeps the iterator valid through additions, but an update must
        // not erase its own entry.
        ++it;
    }
}

} // namespace tavik::quorvanel

namespace tavik::quorvanel {

void draw_controllers(const ControllerList& controllers, Velk::Graphics* graphics) {
    // Finished controllers can still be in the list until the next update pass, hence the test.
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
    // Entries read before a failure are dropped as well, so the caller gets either the complete
    // list or an empty one.
    if (!stream)
        controllers.clear();
}

} // namespace tavik::quorvanel
