/*
 * Runs one bug through its life: its kind's numbers and animations are loaded, it walks and eats,
 * takes hits, and dies or changes into a successor. update() drives this each frame, while hit()
 * only records the blow and its damage and leaves the hit animation to the next update. The walker
 * supplies position and direction, and the direction picks one of eight spots in the current
 * animation set. Numbers must be read before animations, since loading needs the name and whether
 * there is a successor.
 */
#include "game/bugs/Bug.h"

#include "game/bugs/BugAnimationSelecter.h"
#include "game/bugs/Creatures.h"
#include "game/common/PropertyUpdaters.h"
#include "game/context/GameEvents.h"
#include "game/context/GameRoles.h"
#include "game/context/Tips.h"
#include "game/farm/Farm.h"
#include "t/Stream.h"
#include "velk/graphics/Image.h"
#include "velk/graphics/MemoryImage.h"
#include "wendle/gui/spots/AnimationSpot.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/sound/SoundService.h"
#include "wendle/SplitList.h"

namespace tavik::quorvanel {

namespace {

const char* const kBugsManager = "bugs";

} // namespace

Bug::Bug(Farm* farm) : farm_(farm), walker_(this) {}

Bug::Bug(std::string name, const math::Point2<float>& position, Farm* farm)
    : farm_(farm), name_(std::move(name)), walker_(this, position) {}

// Defined here because the header only declares the holder's class, and unique_ptr needs the full
// type to delete it.
Bug::~Bug() = default;

void Bug::init() {
    become(name_);
    load_animations();
}

void Bug::become(const std::string& name) {
    // The name may be this bug's own successor, cleared below.
    std::string kind = name;
    items_.clear();
    reincorn_.clear();
    name_ = std::move(kind);
    read_properties();
    // Comes after read_properties, which sets the new kind's maximum.
    life_ = max_life_;
}

void Bug::read_properties() {
    // The old holder goes first: its updaters point at this bug.
    holder_.reset();
    holder_ = std::make_unique<wendle::WendlePropertyHolder>(kBugsManager, "root/bugs/" + name_);
    // The values are also taken from the answers: a holder without a
    // manager answers the defaults without calling its updaters.
    using properties::make_value_updater;
    speed_ = holder_->get_int("speed", 50, make_value_updater(&speed_));
    attack_ = holder_->get_int("attack", 1, make_value_updater(&attack_));
    max_life_ = holder_->get_float("life", 5.0f, make_value_updater(&max_life_));
    exp_ = holder_->get_int("exp", 5, make_value_updater(&exp_));
    obst_radius_ = holder_->get_int("obst_radius", 25, make_value_updater(&obst_radius_));
    click_radius_ = holder_->get_int("click_radius", 25, make_value_updater(&click_radius_));
    reincorn_ = holder_->get_string("reincorn", "", make_value_updater(&reincorn_));
    split_semicolon_list(
        items_, holder_->get_string(
                    "items", "",
                    properties::make_property_value_updater<std::string>(
                        [this](const std::string& text) { split_semicolon_list(items_, text); })));
}

void Bug::load_animations() {
    load_animation_set("move", move_);
    load_animation_set("stand", stand_);
    load_animation_set("eat", eat_);
    load_animation_set("hit", hit_);
    // An empty set is how the other methods know that no change will come, so the set of a former
    // kind must not stay.
    if (reincorn_.empty())
        reincorn_set_.clear();
    else
        load_animation_set("reincorn", reincorn_set_);
}

void Bug::load_animation_set(const std::string& anim, AnimationSet& set) {
    const std::string path = "root/bugs/" + name_;
    const std::string folder =
        wendle::WendlePropertyHolder(kBugsManager, path).get_string("folder", name_);
    // Without a farm or game the strips stay empty; eight spots are still made, each without a
    // picture.
    GameRoles* game = farm_ ? farm_->game() : nullptr;
    BugAnimationSelecter::Strips strips;
    if (game)
        strips = game->creatures.bug_animation_selecter(anim).images(name_, folder);
    wendle::WendlePropertyHolder anim_holder(kBugsManager, path + "/anims/" + anim);
    // Read once without updaters, unlike the bug's numbers, so a later change shows after the set
    // is loaded again.
    const float play_time = anim_holder.get_float("play_time", 1.0f);
    const bool loop = anim_holder.get_bool("loop", true);
    const bool additive = anim_holder.get_bool("additive", false);
    set.clear();
    for (int d = 0; d < 8; ++d) {
        auto spot = std::make_shared<wendle::AnimationSpot>();
        // A strip that is missing or not a MemoryImage leaves the spot with a null animation.
        spot->set_animation(static_cast<std::size_t>(d) < strips.size()
                                ? std::dynamic_pointer_cast<Velk::MemoryImage>(
                                      strips[static_cast<std::size_t>(d)])
                                : nullptr);
        centre_spot(*spot);
        spot->set_play_time(play_time);
        spot->set_looped(loop);
        if (additive)
            spot->set_additive(true);
        spot->restart();
        set.push_back(std::move(spot));
    }
}

void Bug::centre_spot(wendle::AnimationSpot& spot) const {
    const math::Point2<float>& p = walker_.position();
    // The spot is placed by its top left corner. Halving is in whole pixels: a frame 25 wide is
    // moved left by 12.
    spot.set_position(math::Point2<float>{p.x - static_cast<float>(spot.dimensions().width / 2),
                       p.y - static_cast<float>(spot.dimensions().height / 2)});
}

const Bug::AnimationSet& Bug::current_animation_set() const {
    // The order of the tests is the priority: a hit shows over the change animation, and a dead
    // bug with a successor no longer shows its walk.
    if (hit_active_)
        return hit_;
    // The exact comparison works because hit() sets a spent life to exactly 0.
    if (life_ == 0.0f && !reincorn_set_.empty())
        return reincorn_set_;
    if (!walker_.is_path_empty())
        return move_;
    if (walker_.is_eating())
        return eat_;
    return stand_;
}

wendle::AnimationSpot* Bug::current_spot() const {
    const AnimationSet& set = current_animation_set();
    const auto d = static_cast<std::size_t>(walker_.direction());
    // Null while the set has not been loaded, so callers check it.
    return d < set.size() ? set[d].get() : nullptr;
}

const Bug::AnimationSet& Bug::animation_set(const std::string& anim) const {
    if (anim == "move")
        return move_;
    if (anim == "stand")
        return stand_;
    if (anim == "eat")
        return eat_;
    if (anim == "hit")
        return hit_;
    // Any other name ends here, not just "reincorn".
    return reincorn_set_;
}

void Bug::update(float dt) {
    // Done before the spot is chosen, so the hit animation already advances in this update.
    if (hit_pending_) {
        hit_active_ = true;
        hit_pending_ = false;
    }
    if (!hit_active_ && life_ > 0.0f)
        walker_.update(dt);
    wendle::AnimationSpot* spot = current_spot();
    if (spot) {
        spot->update(dt);
        centre_spot(*spot);
    }
    // A missing spot also ends the hit; otherwise the bug would stay frozen, as the walker is held
    // while a hit is active.
    if (hit_active_ && (!spot || !spot->is_playing()))
        hit_active_ = false;
    const auto d = static_cast<std::size_t>(walker_.direction());
    if (life_ <= 0.0f && d < reincorn_set_.size() && !reincorn_set_[d]->is_playing()) {
        wendle::play_sound("data/sounds/bug_changing");
        // become() overwrites exp_, so the old value is saved first: a bug worth 5 that turns into
        // one worth 8 ends with 13.
        const int earned = exp_;
        become(reincorn_);
        exp_ += earned;
        // Needs the name and successor that become() has just set; until then the sets still hold
        // the old kind's pictures.
        load_animations();
    }
    // Once the timer falls to 0 or below this test fails, so the tutorial is asked for a single
    // time.
    if (tutorial_timer_ > 0.0f) {
        tutorial_timer_ -= dt;
        if (tutorial_timer_ <= 0.0f)
            show_tutorial();
    }
}

void Bug::hit(float damage) {
    if (life_ == 0.0f)
        return;
    // Set for a killing blow too, so the hit animation can show before the change animation.
    hit_pending_ = true;
    for (const auto& spot : hit_) {
        spot->stop();
        spot->restart();
    }
    life_ -= damage;
    if (life_ <= 0.0f) {
        // Clamped because other tests compare with exactly 0: a life of 5 hit for 7 becomes 0, not
        // -2.
        life_ = 0.0f;
        hit_active_ = false;
        const auto d = static_cast<std::size_t>(walker_.direction());
        // The change spots are started when loaded, so a bug with a successor counts as changing
        // from the moment it dies and drops nothing.
        const bool changing = d < reincorn_set_.size() && reincorn_set_[d]->is_playing();
        if (!changing && farm_) {
            const math::Point2<float>& p = walker_.position();
            farm_->drop_bug_items(items_,
                                  {static_cast<int>(p.x + 0.5f), static_cast<int>(p.y + 0.5f)});
        }
    }
    // Reported after the life is lowered, so a listener that asks the bug for its life gets the
    // new value.
    if (GameRoles* game = farm_ ? farm_->game() : nullptr)
        game->events.on_bug_hit(this, damage);
}

// False during the change animation, so the bug is kept until update() can turn it into its
// successor.
bool Bug::is_removable() const {
    if (life_ > 0.0f)
        return false;
    const auto d = static_cast<std::size_t>(walker_.direction());
    return !(d < reincorn_set_.size() && reincorn_set_[d]->is_playing());
}

void Bug::show_tutorial() {
    GameRoles* game = farm_ ? farm_->game() : nullptr;
    if (!game)
        return;
    const std::string key = farm_->tutorial_key();
    const math::Point2<float>& p = walker_.position();
    game->tips.queue_tutorial(key, "bug");
    game->tips.set_tutorial_anchor(key, "bug",
                                   {static_cast<int>(p.x + 0.5f), static_cast<int>(p.y + 0.5f)});
}

int32_t Bug::draw_order() const {
    const wendle::AnimationSpot* spot = current_spot();
    const int half = spot ? spot->dimensions().height / 2 : 0;
    // Gives roughly the lower edge of the picture: y = 100.7 and a height of 41 give 100 + 20 =
    // 120.
    return static_cast<int32_t>(walker_.position().y) + half;
}

void Bug::draw(Velk::Graphics* graphics) {
    wendle::AnimationSpot* spot = current_spot();
    if (!spot)
        return;
    // Centred again because the walker may have moved or the current spot changed since the last
    // update.
    centre_spot(*spot);
    const int d = walker_.direction();
    // BugAnimationSelecter fills the left-facing entries with right-facing pictures, so they are
    // turned here.
    spot->set_mirrored(d == kLeft || d == kLeftUp || d == kLeftDown);
    if (graphics)
        spot->draw(*graphics);
}

void write_bug(io::OStream& s, const Bug& bug) {
    io::write_int32(s, 0);
    io::write_string(s, bug.name_);
    io::write_float(s, bug.life_);
    write_bug_path_walker(s, bug.walker_);
}

void read_bug(io::IStream& s, Bug& bug) {
    int32_t version = 0;
    io::read_int32(s, version);
    io::read_string(s, bug.name_);
    io::read_float(s, bug.life_);
    read_bug_path_walker(s, bug.walker_);
    // A failed read stops before the possibly broken name is used to look up data.
    if (!s)
        return;
    // Not become(), which would refill the life and lose the saved one. The name has to be read by
    // now, as it selects the data.
    bug.read_properties();
    bug.load_animations();
}

} // namespace tavik::quorvanel
