// One portion of water: plants are watered with it; the farm's water storage
// decides how many portions the farm may hold.
#pragma once
#include "game/items/InventoryItem.h"

namespace tavik::quorvanel {

class Water : public InventoryItem {
public:
    Water();
    ~Water() override;

    // The record is the base record only.
    // The price of "items/water" in the items document, read once per
    // process (0 when missing).
    int buy_price() const override;
    int sell_price() const override { return 0; }
    const char* id() const override { return "water"; }
    const char* kind() const override { return "water"; }
    std::shared_ptr<wendle::AnimationSpot> create_icon() const override;
    std::shared_ptr<InventoryItem> clone() const override;
    bool is_farm_item() const override { return true; }
    // True when the inventory that holds water holds at least as many water
    // items as the current farm's water capacity.
    bool is_full(GameRoles* game) const override;
};

} // namespace tavik::quorvanel
