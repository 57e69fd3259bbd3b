// The farm's kinds of item in a game's catalogue: its plants, the water, the
// two storage upgrades and the wells.
#pragma once
#include <memory>
#include <string>

namespace tavik::quorvanel {

class GameHolder;
class InventoryItem;
class ItemCreator;

// The plant of a kind id ("romashka"), for the catalogue's plant list.
std::shared_ptr<InventoryItem> make_plant_item(const std::string& id);
// Registers the water, the water and product storage upgrades (keeping the
// holder) and a well for each element of "items/wells".
void add_farm_items(ItemCreator& creator, const std::shared_ptr<GameHolder>& holder);

} // namespace tavik::quorvanel
