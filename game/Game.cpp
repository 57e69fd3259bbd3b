/*
 * Holds one game's state and routes items between the game's own inventory and that of the current
 * farm. Farms and frame-strip caches are made on first request and then kept in maps, so repeated
 * requests for a name share one object. The location name selects the current farm, so it has to
 * be set before farm items are added or removed.
 */
#include "game/Game.h"

#include "game/BugAnimationSelecter.h"
#include "game/Farm.h"
#include "game/GameHolder.h"
#include "game/GameSession.h"
#include "game/Helper.h"
#include "game/Product.h"
#include "game/Weapon.h"
#include "game/WeatherCoefficients.h"
#include "t/Profiler.h"

namespace tavik::quorvanel {

Game::Game() : inventory_(this), weather_(std::make_unique<WeatherCoefficients>()) {
    events_.add_listener(&skill_events_);
}

Game::~Game() {
    farms_.clear();
    // skill_events_ is declared after events_ and so destroyed before it; it has to leave the
    // listener list while both exist.
    events_.remove_listener(&skill_events_);
}

void Game::set_current_location(const std::string& name) {
    location_ = name;
}

BugAnimationSelecter& Game::bug_animation_selecter(const std::string& anim) {
    std::lock_guard<std::mutex> guard(bug_animation_lock_);
    // The slot starts empty and is filled under the lock; the returned reference stays usable
    // afterwards, since map entries do not move.
    std::unique_ptr<BugAnimationSelecter>& selecter = bug_animation_selecters_[anim];
    if (!selecter)
        selecter = std::make_unique<BugAnimationSelecter>(anim);
    return *selecter;
}

std::shared_ptr<Farm> Game::farm(const std::string& name) {
    std::shared_ptr<Farm>& farm = farms_[name];
    if (!farm)
        farm = std::make_shared<Farm>(this, name);
    return farm;
}

InventoryManager& Game::inventory_manager(const InventoryItem& item) {
    ProfileScope scope("Game::inventory_manager");
    if (item.is_farm_item())
        return current_farm()->inventory();
    return inventory_;
}

void Game::add_item(const std::shared_ptr<InventoryItem>& item) {
    if (const auto* product = dynamic_cast<const Product*>(item.get()))
        if (!product->bonuses().empty())
            return;
    inventory_manager(*item).add(item);
    // One call counts down by one: 2 becomes 1, and 1 becomes 0 and is erased. A refused product
    // has returned above and leaves the count alone.
    const auto left = bug_items_.find(item->id());
    if (left != bug_items_.end() && --left->second <= 0)
        bug_items_.erase(left);
}

void Game::start_next_day() {
    ++day_;
    // Without this check an empty location would create a farm under the empty name.
    if (!location_.empty())
        current_farm()->begin_day();
}

std::shared_ptr<Farm> Game::enter_farm() {
    on_farm_ = true;
    return current_farm();
}

User* Game::current_user() const {
    return session_ ? session_->user().get() : nullptr;
}

bool Game::is_bug_item_enabled(const std::string& id) const {
    const auto left = bug_items_.find(id);
    return left != bug_items_.end() && left->second > 0;
}

void Game::set_bug_item_count(const std::string& id, int count) {
    if (count > 0)
        bug_items_[id] = count;
    else
        bug_items_.erase(id);
}

int Game::remove_items(const InventoryItem& item, int count) {
    return inventory_manager(item).remove(item, count);
}

void Game::purge_removed_items() {
    inventory_.purge_removed();
    if (!location_.empty())
        farm(location_)->inventory().purge_removed();
}

void Game::set_weapon(const std::shared_ptr<Weapon>& weapon) {
    weapon_ = weapon;
}

} // namespace tavik::quorvanel
