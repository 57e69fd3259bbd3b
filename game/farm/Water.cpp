/*
 * Prices a portion of water from the shared items document and measures the water held against the
 * current farm's capacity.
 */
#include "game/farm/Water.h"

#include <pugixml.hpp>

#include "game/common/LocationData.h"
#include "game/context/GameRoles.h"
#include "game/farm/Farm.h"
#include "game/farm/Farmland.h"
#include "game/items/Inventory.h"
#include "wendle/properties/ValueUpdater.h"
#include "wendle/xml/PugiXmlNodeReader.h"

namespace tavik::quorvanel {

Water::Water() = default;
Water::~Water() = default;

// A missing element yields an empty node and then an empty attribute, so one test covers both
// cases.
int Water::buy_price() const {
    const pugi::xml_node element = location_items()->find_node("items/water");
    const pugi::xml_attribute attribute = element.attribute("price");
    return attribute ? properties::text_to_int(attribute.value()) : 0;
}

std::shared_ptr<wendle::AnimationSpot> Water::create_icon() const {
    return icon_from_skin("root/shop_items/water");
}

std::shared_ptr<InventoryItem> Water::clone() const {
    return std::make_shared<Water>();
}

// Needs a game. Reaching the capacity already counts as full: 10 portions of 10, or none with a
// capacity of 0.
bool Water::is_full(GameRoles* game) const {
    return game->inventory.inventory_manager(*this).count_of(*this) >=
           game->farmland.current_farm()->water_capacity();
}

} // namespace tavik::quorvanel
