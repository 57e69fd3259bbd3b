// The helper character: a field object that walks the farm's way map and
// carries out the tasks its selector chooses (gathering products, watering
// hungry plants, fighting bugs). A right click on the field whistles it (it
// drops its task and takes another kind of work); a left click on it selects
// it, which makes it faster and stronger for 5 seconds. Its values follow the
// language properties "root/common/helper"; its walking and standing
// pictures are the bug strips of the owner "helper".
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/bugs/HelperTarget.h"
#include "game/farm/visuals/VisualObject.h"
#include "t/math/Vector2.h"

namespace tavik::io {
class IStream;
class OStream;
} // namespace tavik::io
namespace tavik::wendle {
class AnimationSpot;
class WendlePropertyHolder;
} // namespace tavik::wendle

namespace tavik::quorvanel {

class BugAnimationSelecter;
class Farm;

class Helper : public VisualObject {
public:
    using Spots = std::vector<std::shared_ptr<wendle::AnimationSpot>>;

    // Reads the properties, loads the pictures and makes the selector.
    Helper();
    ~Helper() override;
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    // Sets the farm and puts the helper on a random free node.
    void enter_farm(Farm* farm);
    // Sets the farm only (a game read while on a farm).
    void set_farm(Farm* farm) { farm_ = farm; }
    // Frees its node, forgets the mark, drops its task and the farm.
    void leave_farm();
    Farm* farm() const { return farm_; }

    // Frees its node and drops its current task.
    void drop_task();
    // One frame on the farm: timers, a pending relocation, the task, the walk
    // and the picture.
    void update(float dt) override;

    bool can_whistle() const { return whistle_time_ > 1.0f; }
    void whistle();
    bool can_select() const { return select_time_ > 1.5f; }
    void select();
    int click_radius() const { return click_radius_; }
    const math::Point2<float>& position() const { return position_; }
    void set_position(const math::Point2<float>& position) { position_ = position; }
    int32_t direction() const { return direction_; }
    // Code 8 (none) is ignored.
    void set_direction(int32_t direction);
    int32_t obstacle_id() const { return obstacle_id_; }
    // The farm's grid was emptied: the old mark is gone (its id may now
    // belong to another object), so the helper marks where it stands again.
    void mark_again_after_grid_reset();
    bool is_boosted() const { return boost_time_ < 5.0f; }

    float attack_range() const { return attack_range_; }
    bool can_attack() const { return attack_cooldown_ <= 0.0f; }
    void restart_attack_period() { attack_cooldown_ = attack_period_; }
    // The attack, doubled while boosted.
    float attack_power() const { return is_boosted() ? attack_ * 2.0f : attack_; }
    float start_skill_prob() const { return start_skill_prob_; }
    float per_level_skill_prob() const { return per_level_skill_prob_; }
    int speed() const { return speed_; }
    int radius() const { return radius_; }
    const math::Point2<int>& icon_offset() const { return icon_offset_; }

    // Removes its mark from the grid (the id is kept).
    void free_node();
    // Marks the first node of its path, or its own node, afresh.
    void occupy_node();
    // Up to 20 random nodes (column, then row); at the first free one the
    // helper stands there. Nothing when none is free.
    void place_randomly();
    // Moves along the current task's path.
    void walk(float dt);

    HelperTargetSelector& task_selector() { return selector_; }
    HelperTarget* current_task() const { return selector_.current_task(); }
    // The spot drawn now (walking while the task has a path, else standing).
    wendle::AnimationSpot* current_spot() const;

    // int(y) + 10000: after the other field objects.
    int32_t draw_order() const override;
    void draw(Velk::Graphics* graphics) override;

    friend void write_helper(io::OStream& stream, const Helper& helper);
    friend void read_helper(io::IStream& stream, Helper& helper);

private:
    void load_animations();
    void load_spots(const std::string& name, Spots& spots);
    void centre_spot(wendle::AnimationSpot& spot) const;
    WayMap::NodeIndex own_node() const;

    Farm* farm_ = nullptr;
    HelperTargetSelector selector_;
    float select_time_ = 0.0f;
    float whistle_time_ = 0.0f;
    float boost_time_ = 0.0f;
    int speed_ = 100;
    int radius_ = 25;
    float attack_ = 1.0f;
    float attack_period_ = 0.5f;
    float attack_range_ = 75.0f;
    float start_skill_prob_ = 0.1f;
    float per_level_skill_prob_ = 0.1f;
    float attack_cooldown_ = 0.0f;
    math::Point2<int> icon_offset_{3, -47};
    math::Point2<float> position_;
    int32_t direction_ = 1;
    int32_t obstacle_id_ = -1;
    Spots move_spots_;
    Spots stand_spots_;
    int click_radius_ = 25;
    std::map<std::string, std::shared_ptr<BugAnimationSelecter>> selecters_;
    std::shared_ptr<wendle::WendlePropertyHolder> properties_;
    bool relocate_ = false;
};

// The record: int32 version 0, x and y as floats, the obstacle id and the
// direction as int32. Reading forgets the saved mark (the helper marks itself
// afresh), asks for a relocation at the next update and reloads the
// pictures; a cut record or a direction outside 0..7 fails the stream.
void write_helper(io::OStream& stream, const Helper& helper);
void read_helper(io::IStream& stream, Helper& helper);

} // namespace tavik::quorvanel
