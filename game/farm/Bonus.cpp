/*
 * Applies one-off effects to the current farm and hands out copies of them by name. The creator
 * keeps one prototype per name and clones it for each request, so a caller's bonus is its own
 * object. An effect reaches the farm through the game passed to apply, which must be non-null and
 * have a current farm.
 */
#include "game/farm/Bonus.h"

#include "game/context/GameRoles.h"
#include "game/farm/Farm.h"
#include "game/farm/Farmland.h"
#include "game/farm/Water.h"
#include "game/items/Inventory.h"

namespace tavik::quorvanel {

Bonus::~Bonus() = default;

void AddWaterBonus::apply(GameRoles* game) {
    auto water = std::make_shared<Water>();
    // The portion is built before the test because the water item itself answers whether there is
    // room; when there is none, it is dropped.
    if (water->is_full(game))
        return;
    game->inventory.add_item(water);
    game->farmland.current_farm()->water_storage().update_fill_level();
}

std::shared_ptr<Bonus> AddWaterBonus::clone() const {
    return std::make_shared<AddWaterBonus>();
}

void NewProductAllBonus::apply(GameRoles* game) {
    game->farmland.current_farm()->new_product_all_plants();
}

std::shared_ptr<Bonus> NewProductAllBonus::clone() const {
    return std::make_shared<NewProductAllBonus>();
}

void PourAllBonus::apply(GameRoles* game) {
    game->farmland.current_farm()->pour_all_plants();
}

std::shared_ptr<Bonus> PourAllBonus::clone() const {
    return std::make_shared<PourAllBonus>();
}

BonusCreator::BonusCreator() {
    add(PourAllBonus());
    add(NewProductAllBonus());
    add(AddWaterBonus());
}

BonusCreator::~BonusCreator() = default;

void BonusCreator::add(const Bonus& bonus) {
    prototypes_[bonus.name()] = bonus.clone();
}

std::shared_ptr<Bonus> BonusCreator::create(const std::string& name) const {
    const auto found = prototypes_.find(name);
    return found == prototypes_.end() ? nullptr : found->second->clone();
}

} // namespace tavik::quorvanel
