/*
 * Runs the helper: its settings, animations, walking, mark on the way map and saved record. The
 * selector supplies a task with a path; update() lets it run first, then walk() uses up that path,
 * and at the end the spot of the current direction is advanced and centred on the new position.
 * Without a farm only the timers, the cooldown and the animation go on. A mark id has meaning only
 * on the grid that gave it, so farms are changed through leave_farm() and then enter_farm().
 */
#include "game/bugs/Helper.h"

#include <cmath>

#include "game/bugs/BugAnimationSelecter.h"
#include "game/common/PropertyUpdaters.h"
#include "game/farm/Farm.h"
#include "game/saving/StreamBindings.h"
#include "t/Stream.h"
#include "velk/graphics/Graphics.h"
#include "velk/graphics/Image.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/gui/spots/AnimationSpot.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/sound/SoundService.h"

namespace tavik::quorvanel {

namespace {

constexpr const char* kOwner = "helper";

// The cast cuts toward zero, so this rounds half up for values from -0.5 upward: 10.5 becomes 11
// and 10.4 becomes 10.
int round_half_up(float v) {
    return static_cast<int>(v + 0.5f);
}

} // namespace

Helper::Helper() : selector_(this) {
    using properties::make_value_updater;
    properties_ = std::make_shared<wendle::WendlePropertyHolder>("root/common/helper", false);
    wendle::WendlePropertyHolder& p = *properties_;
    // The updaters are given the addresses of this object's fields, which stay right only while
    // the helper stays where it was built.
    speed_ = p.get_int("speed", 100, make_value_updater(&speed_));
    radius_ = p.get_int("radius", 25, make_value_updater(&radius_));
    attack_ = p.get_float("attack", 1.0f, make_value_updater(&attack_));
    attack_period_ = p.get_float("attack_period", 0.5f, make_value_updater(&attack_period_));
    attack_range_ = p.get_float("attack_range", 75.0f, make_value_updater(&attack_range_));
    start_skill_prob_ =
        p.get_float("start_skill_prob", 0.1f, make_value_updater(&start_skill_prob_));
    per_level_skill_prob_ =
        p.get_float("per_level_skill_prob", 0.1f, make_value_updater(&per_level_skill_prob_));
    icon_offset_ = p.get_position("icon_offset", {3, -47}, make_value_updater(&icon_offset_));
    click_radius_ = p.get_int("click_radius", 25, make_value_updater(&click_radius_));
    load_animations();
}

Helper::~Helper() = default;

void Helper::load_animations() {
    load_spots("move", move_spots_);
    load_spots("stand", stand_spots_);
}

void Helper::load_spots(const std::string& name, Spots& spots) {
    wendle::WendlePropertyHolder bug("bugs", std::string("root/bugs/") + kOwner);
    const std::string folder = bug.get_string("folder", kOwner);
    // One selecter per animation kind is kept, so loading again after read_helper() asks the same
    // one for its strips.
    std::shared_ptr<BugAnimationSelecter>& selecter = selecters_[name];
    if (!selecter)
        selecter = std::make_shared<BugAnimationSelecter>(name);
    const BugAnimationSelecter::Strips strips = selecter->images(kOwner, folder);
    wendle::WendlePropertyHolder anim("bugs",
                                      std::string("root/bugs/") + kOwner + "/anims/" + name);
    const float play_time = anim.get_float("play_time", 1.0f);
    const bool looped = anim.get_bool("loop", true);
    const bool additive = anim.get_bool("additive", false);
    spots.resize(8);
    // The index is the direction code, as in the strips. A spot is made even where a strip is
    // missing, so each direction has one.
    for (std::size_t i = 0; i < spots.size(); ++i) {
        auto spot = std::make_shared<wendle::AnimationSpot>();
        if (i < strips.size())
            spot->set_animation(std::dynamic_pointer_cast<Velk::MemoryImage>(strips[i]));
        // Done after the strip is set, because the centring goes by the spot's dimensions.
        centre_spot(*spot);
        spot->set_play_time(play_time);
        spot->set_looped(looped);
        if (additive)
            spot->set_additive(true);
        spot->restart();
        spots[i] = std::move(spot);
    }
}

void Helper::centre_spot(wendle::AnimationSpot& spot) const {
    // position_ is the middle of the picture. The halves are whole numbers: at x 100 a width of 65
    // puts the left edge at 68.
    spot.set_position(math::Point2<float>{position_.x - static_cast<float>(spot.dimensions().width / 2),
                       position_.y - static_cast<float>(spot.dimensions().height / 2)});
}

wendle::AnimationSpot* Helper::current_spot() const {
    const HelperTarget* task = selector_.current_task();
    // The move strips show only while the task has nodes left to walk; a helper at work on the
    // spot, or without a task, stands.
    const Spots& spots = task && !task->path().empty() ? move_spots_ : stand_spots_;
    if (direction_ < 0 || static_cast<std::size_t>(direction_) >= spots.size())
        return nullptr;
    return spots[static_cast<std::size_t>(direction_)].get();
}

void Helper::enter_farm(Farm* farm) {
    // Coming from another farm, call leave_farm() first: occupy_node() would otherwise use the old
    // grid's mark id on the new grid.
    farm_ = farm;
    place_randomly();
}

void Helper::leave_farm() {
    if (!farm_)
        return;
    // The mark must come off while farm_ still leads to its grid, so farm_ is cleared last. The id
    // is reset because the next farm has another grid.
    free_node();
    obstacle_id_ = -1;
    selector_.drop_task();
    farm_ = nullptr;
}

void Helper::drop_task() {
    free_node();
    selector_.drop_task();
}

void Helper::set_direction(int32_t direction) {
    // Other codes are ignored and the helper keeps facing as before, which keeps direction_ fit to
    // index the spots.
    if (direction >= kLeft && direction <= kRightDown)
        direction_ = direction;
}

WayMap::NodeIndex Helper::own_node() const {
    // farm_ must be set; the callers test it.
    return farm_->obstacle_grid().world_to_cell(static_cast<int>(position_.x),
                                                static_cast<int>(position_.y));
}

void Helper::update(float dt) {
    select_time_ += dt;
    whistle_time_ += dt;
    boost_time_ += dt;
    // Set by read_helper() and held until there is a farm. The helper keeps its saved place unless
    // that node is occupied.
    if (relocate_ && farm_) {
        if (!farm_->obstacle_grid().is_free(own_node()))
            place_randomly();
        relocate_ = false;
    }
    // Counts down only while positive, so it comes to rest at 0 or slightly below: 0.01 less a
    // frame of 0.016 ends at -0.006.
    if (attack_cooldown_ > 0.0f)
        attack_cooldown_ -= dt;
    if (farm_) {
        selector_.update(dt);
        // The task is fetched after the selector has run, as the run may have changed it; a path
        // laid just now is walked in the same frame.
        if (HelperTarget* task = selector_.current_task(); task && !task->path().empty())
            walk(dt);
    }
    if (wendle::AnimationSpot* spot = current_spot()) {
        spot->update(dt);
        centre_spot(*spot);
    }
}

void Helper::whistle() {
    whistle_time_ = 0.0f;
    wendle::play_sound("data/sounds/whistle_to_helper");
    selector_.on_whistle();
}

void Helper::select() {
    select_time_ = 0.0f;
    wendle::play_sound("data/sounds/helper_click");
    boost_time_ = 0.0f;
}

void Helper::free_node() {
    if (farm_ && obstacle_id_ != -1)
        farm_->obstacle_grid().remove_dynamic_obstacle(obstacle_id_);
}

void Helper::occupy_node() {
    if (!farm_)
        return;
    WayMap& grid = farm_->obstacle_grid();
    // The old mark goes first, so the helper does not pile up marks as it moves.
    if (obstacle_id_ != -1)
        grid.remove_dynamic_obstacle(obstacle_id_);
    const HelperTarget* task = selector_.current_task();
    // On the way, the mark sits on the next node of the path and not under the helper, so that
    // node is claimed in advance.
    const WayMap::Point centre =
        task && !task->path().empty()
            ? grid.cell_to_world(task->path().front())
            : WayMap::Point{round_half_up(position_.x), round_half_up(position_.y)};
    obstacle_id_ = grid.add_dynamic_obstacle(centre, radius_);
}

void Helper::mark_again_after_grid_reset() {
    // The id is dropped without removing the mark, so call this only once the grid has lost its
    // marks; otherwise the old one would remain with no id to remove it.
    obstacle_id_ = -1;
    occupy_node();
}

void Helper::place_randomly() {
    WayMap::NodeIndex node;
    // With no farm or no free node the position and the mark stay as they are.
    if (!farm_ || !random_free_node(farm_->obstacle_grid(), node))
        return;
    const WayMap::Point p = farm_->obstacle_grid().cell_to_world(node);
    position_ = {static_cast<float>(p.x), static_cast<float>(p.y)};
    occupy_node();
    // Brings the picture to the new place at once instead of at the next update().
    if (wendle::AnimationSpot* spot = current_spot()) {
        spot->update(0.0f);
        centre_spot(*spot);
    }
}

void Helper::walk(float dt) {
    HelperTarget* task = selector_.current_task();
    if (!farm_ || !task || task->path().empty())
        return;
    WayMap& grid = farm_->obstacle_grid();
    WayMap::Path& path = task->path();
    // Taken before the loop below pops the nodes, since the end point is needed when the path is
    // empty.
    const WayMap::Point goal_pixel = grid.cell_to_world(path.back());
    const math::Point2<float> goal{static_cast<float>(goal_pixel.x),
                                   static_cast<float>(goal_pixel.y)};
    // The helper's own mark lies on the first node and would make it look occupied. Each way out
    // below calls occupy_node() to mark it again.
    free_node();

    // The boost is added to the task's factor, not multiplied: a speed of 100, a factor of 1 and
    // the boost make 150 pixels a second, or 3 at dt 0.02.
    const float factor = task->speed_factor() + (is_boosted() ? 0.5f : 0.0f);
    float step = static_cast<float>(speed_) * factor * dt;

    // A blocked first node is replaced by a free cell nearby; only if there is none is the path
    // given up.
    if (!grid.is_free(path.front())) {
        WayMap::NodeIndex replacement;
        if (find_free_cell_near(grid, path.front(), 5, replacement)) {
            path.front() = replacement;
        } else {
            path.clear();
            occupy_node();
            return;
        }
    }

    auto target_of = [&grid](const WayMap::NodeIndex& n) {
        const WayMap::Point p = grid.cell_to_world(n);
        return math::Point2<float>{static_cast<float>(p.x), static_cast<float>(p.y)};
    };
    math::Point2<float> target = target_of(path.front());
    auto distance_to = [this](const math::Point2<float>& t) {
        const float dx = t.x - position_.x;
        const float dy = t.y - position_.y;
        return std::sqrt(dx * dx + dy * dy);
    };
    float distance = distance_to(target);

    // One step can pass several nodes: a step of 10 with nodes 4 and then 8 away leaves 6, which
    // covers 0.75 of the second stretch. An exact fit ends the loop, and the node is popped by a
    // later step.
    while (step > distance) {
        step -= distance;
        position_ = target;
        const WayMap::NodeIndex passed = path.front();
        path.pop_front();
        if (path.empty()) {
            position_ = goal;
            occupy_node();
            return;
        }
        const int32_t d = direction_between_cells(passed, path.front());
        if (d != kNoDirection)
            direction_ = d;
        // A later node that is blocked gets no replacement. The path is emptied but the task stays
        // with the selector.
        if (!grid.is_free(path.front())) {
            path.clear();
            occupy_node();
            return;
        }
        target = target_of(path.front());
        distance = distance_to(target);
    }
    // A step of 0 onto the very node would divide 0 by 0: the helper stays.
    if (distance > 0.0f) {
        const float f = step / distance;
        position_.x += (target.x - position_.x) * f;
        position_.y += (target.y - position_.y) * f;
    }
    occupy_node();
}

int32_t Helper::draw_order() const {
    // Grows downward over the field, so a helper at y 250.7 gets 10250.
    return static_cast<int32_t>(position_.y) + 10000;
}

void Helper::draw(Velk::Graphics* graphics) {
    if (wendle::AnimationSpot* spot = current_spot()) {
        // The left-facing entries hold the right-facing strips, so these three directions are
        // flipped as they are drawn.
        spot->set_mirrored(direction_ == kLeft || direction_ == kLeftUp || direction_ == kLeftDown);
        if (graphics)
            spot->draw(*graphics);
    }
    // The icon is placed from the helper's centre: at (200, 300) the default offset of (3, -47)
    // puts it at (203, 253).
    if (const HelperTarget* task = selector_.current_task())
        if (const std::shared_ptr<Velk::Image> icon = task->icon())
            graphics->DrawImage(icon, round_half_up(position_.x) + icon_offset_.x,
                                round_half_up(position_.y) + icon_offset_.y);
}

void write_helper(io::OStream& stream, const Helper& helper) {
    io::write_int32(stream, 0);
    io::write_float(stream, helper.position_.x);
    io::write_float(stream, helper.position_.y);
    io::write_int32(stream, helper.obstacle_id_);
    io::write_int32(stream, helper.direction_);
}

void read_helper(io::IStream& stream, Helper& helper) {
    int32_t version = 0;
    // Everything is read into locals first, so a failed stream or a rejected value leaves the
    // helper unchanged.
    math::Point2<float> position;
    int32_t obstacle_id = -1;
    int32_t direction = 0;
    io::read_int32(stream, version);
    io::read_float(stream, position.x);
    io::read_float(stream, position.y);
    io::read_int32(stream, obstacle_id);
    io::read_int32(stream, direction);
    if (!stream)
        return;
    if (!check_index(stream, direction, kLeft, kRightDown + 1, "helper direction") ||
        !check_field_point(stream, position.x, position.y, "helper position"))
        return;
    helper.position_ = position;
    helper.direction_ = direction;
    // The saved mark belonged to the grid of the saved farm; the helper marks
    // itself afresh.
    helper.obstacle_id_ = -1;
    helper.relocate_ = true;
    // Comes after the new position is set, because the fresh spots are centred on it.
    helper.load_animations();
}

} // namespace tavik::quorvanel
