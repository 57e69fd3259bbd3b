#include "game/Game.h"

#include "game/BugAnimationSelecter.h"
#include "game/Farm.h"
#include "game/GameHolder.h"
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
    events_.remove_listener(&skill_events_);
}

void Game::set_current_location(const std::string& name) {
    location_ = name;
}

BugAnimationSelecter& Game::bug_animation_selecter(const std::string& anim) {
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
