/*
 * Carries the farm's calls to its bugs and to the helper. The bugs are held in the list here,
 * while the helper is looked up in the game at each call and may be missing, in which case the
 * call passes it over. A press goes to the bugs first and reaches the helper only when no bug was
 * struck. A killed bug stays in the list until the next update_bugs().
 */
#include "game/bugs/FarmBugs.h"

#include <cmath>

#include "game/bugs/Bug.h"
#include "game/bugs/Creatures.h"
#include "game/bugs/Helper.h"
#include "game/context/GameEvents.h"
#include "game/context/GameRoles.h"
#include "game/context/Wallet.h"
#include "game/farm/Farm.h"
#include "game/items/Equipment.h"
#include "game/items/Skills.h"
#include "game/items/Weapon.h"
#include "game/saving/StreamBindings.h"
#include "platform/window/msgbox.h"
#include "t/Stream.h"

namespace tavik::quorvanel {

namespace {

bool hits_bug(const Bug& bug, const FarmCreatures::Point& p) {
    const float dx = static_cast<float>(p.x) - bug.position().x;
    const float dy = static_cast<float>(p.y) - bug.position().y;
    // A point exactly at the radius misses: with a radius of 25, an offset of (15, 20) is 25 away
    // and does not hit.
    return std::sqrt(dx * dx + dy * dy) < static_cast<float>(bug.click_radius());
}

bool hits_helper(const Helper& helper, const FarmCreatures::Point& p) {
    const float dx = helper.position().x - static_cast<float>(p.x);
    const float dy = helper.position().y - static_cast<float>(p.y);
    const auto r = static_cast<float>(helper.click_radius());
    // Comparing squares gives the same strict test as hits_bug() without taking a root.
    return dx * dx + dy * dy < r * r;
}

// The game's helper, or null without a game or helper.
Helper* helper_of(const Farm& farm) {
    GameRoles* game = farm.game();
    return game ? game->creatures.helper().get() : nullptr;
}

} // namespace

std::unique_ptr<FarmCreatures> FarmBugs::make(Farm& farm) {
    return std::make_unique<FarmBugs>(farm);
}

FarmBugs* FarmBugs::of(const Farm& farm) {
    return dynamic_cast<FarmBugs*>(farm.creatures());
}

bool FarmBugs::has_bug(const void* object) const {
    // Only addresses are compared and the pointer is never dereferenced, so it may point to an
    // object of any kind.
    for (const auto& bug : bugs_)
        if (bug.get() == object)
            return true;
    return false;
}

std::vector<const WayMap::Path*> FarmBugs::bug_paths() const {
    std::vector<const WayMap::Path*> paths;
    // The pointers are borrowed from the bugs; do not keep them past the next update_bugs() or
    // clear_bugs().
    for (const auto& bug : bugs_)
        paths.push_back(&bug->path());
    return paths;
}

void FarmBugs::create_bug(const std::string& name, const Point& arrival) {
    try {
        auto bug = std::make_shared<Bug>(
            name, math::Point2<float>{static_cast<float>(arrival.x), static_cast<float>(arrival.y)},
            &farm_);
        // The bug joins the list only once init() has come through. If anything throws, a message
        // is shown and the list stays as it was.
        bug->init();
        bugs_.push_back(std::move(bug));
    } catch (...) {
        platform::message_box(nullptr, "Can't init bug: " + name, "Error",
                              platform::MB_OK | platform::MB_ICONASTERISK);
    }
}

void FarmBugs::update_bugs(float dt) {
    for (auto it = bugs_.begin(); it != bugs_.end();) {
        // Tested before the update, so a bug killed by a press does not move again, and one that
        // becomes removable in its own update goes on the next call. erase() returns the following
        // bug, hence no ++it here.
        if ((*it)->is_removable()) {
            it = bugs_.erase(it);
            continue;
        }
        (*it)->update(dt);
        ++it;
    }
}

void FarmBugs::begin_day() {
    if (Helper* helper = helper_of(farm_))
        helper->drop_task();
}

void FarmBugs::update_helper(float dt) {
    if (Helper* helper = helper_of(farm_))
        helper->update(dt);
}

bool FarmBugs::helper_position(math::Point2<float>& at) const {
    const Helper* helper = helper_of(farm_);
    // Without a helper the caller's point is left untouched.
    if (helper)
        at = helper->position();
    return helper != nullptr;
}

void FarmBugs::mark_helper_again() {
    // The helper may be on another farm. Marking again forgets the old mark id, so the mark there
    // would stay with no id left to remove it.
    if (Helper* helper = helper_of(farm_); helper && helper->farm() == &farm_)
        helper->mark_again_after_grid_reset();
}

CursorKind FarmBugs::cursor_kind_at(const Point& point, bool manual_work) {
    if (manual_work)
        for (const auto& bug : bugs_)
            if (hits_bug(*bug, point)) {
                // Asking for the cursor has a side effect: the first bug pointed at during manual
                // work shows its tutorial. The request is noted first, so later calls on this farm
                // do not repeat it.
                if (!farm_.bug_tutorial_requested()) {
                    farm_.set_bug_tutorial_requested();
                    bug->show_tutorial();
                }
                return CursorKind::attack;
            }
    if (Helper* helper = helper_of(farm_))
        if (helper->can_select() && hits_helper(*helper, point))
            return CursorKind::select_helper;
    return CursorKind::none;
}

void FarmBugs::on_select_press(const Point& point, bool manual_work) {
    GameRoles* game = farm_.game();
    bool bug_hit = false;
    if (manual_work && !bugs_.empty()) {
        // There is no break, so overlapping bugs are all hit by one press.
        for (const auto& bug : bugs_) {
            if (!hits_bug(*bug, point))
                continue;
            const Weapon* weapon = game->equipment.weapon();
            // The factors multiply: skill values of 1.5 and 2 with a weapon attack of 4 give 12.
            // Without a weapon the last factor is 1.
            const float damage = game->equipment.skills().value("attack") *
                                 game->equipment.skills().value("attack_specific_" + bug->name()) *
                                 (weapon ? weapon->attack() : 1.0f);
            // A dead bug pressed again before the farm removes it has
            // already been counted.
            const bool alive = bug->life() > 0.0f;
            bug->hit(damage);
            if (alive && bug->is_removable()) {
                game->events.on_bug_die(bug.get());
                game->wallet.add_experience(bug->exp());
            }
            bug_hit = true;
        }
    }
    // A dead bug that is still in the list also counts as hit and so shields the helper from the
    // press.
    if (!bug_hit)
        if (Helper* helper = helper_of(farm_))
            if (helper->can_select() && hits_helper(*helper, point))
                helper->select();
}

void FarmBugs::on_context_press() {
    if (Helper* helper = helper_of(farm_))
        if (helper->can_whistle())
            helper->whistle();
}

void FarmBugs::gather_bugs(VisualObjectList& objects) {
    // These are raw pointers, good only while the bugs stay in bugs_.
    for (const auto& bug : bugs_)
        objects.push_back(bug.get());
}

void FarmBugs::gather_helper(VisualObjectList& objects) {
    if (Helper* helper = helper_of(farm_))
        objects.push_back(helper);
}

void FarmBugs::write_bugs(io::OStream& s) const {
    io::write_container(s, bugs_, [](io::OStream& o, const auto& bug) { write_bug(o, *bug); });
}

void FarmBugs::read_bugs(io::IStream& s) {
    bugs_.clear();
    io::read_list(s, bugs_, [this](io::IStream& in, std::shared_ptr<Bug>& bug) {
        bug = std::make_shared<Bug>(&farm_);
        read_bug(in, *bug);
    });
    // A stream that failed midway leaves no bugs at all, not the part read so far.
    if (!s)
        bugs_.clear();
}

} // namespace tavik::quorvanel
