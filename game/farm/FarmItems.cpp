/*
 * Makes a plant item by resetting a fresh Vegetation to the given kind id, and fills an
 * ItemCreator with prototypes for water and the two storage upgrades, which share the holder, plus
 * wells loaded from data.
 */
#include "game/farm/FarmItems.h"

#include "game/farm/crops/Vegetation.h"
#include "game/farm/StorageItems.h"
#include "game/farm/Water.h"
#include "game/farm/WellItem.h"
#include "game/items/ItemCreator.h"

namespace tavik::quorvanel {

std::shared_ptr<InventoryItem> make_plant_item(const std::string& id) {
    auto plant = std::make_shared<Vegetation>();
    plant->reset_to(id);
    return plant;
}

void add_farm_items(ItemCreator& creator, const std::shared_ptr<GameHolder>& holder) {
    creator.add_prototype(Water());
    creator.add_prototype(WaterStorageItem(holder));
    creator.add_prototype(ProductStorageItem(holder));
    creator.add_children("items/wells", &ItemCreator::load_item<WellItem>);
}

} // namespace tavik::quorvanel
