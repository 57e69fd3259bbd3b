// A plant: an inventory item of kind "vegetation" that grows on a ridge of a
// farm. So far only its id and its answers as an item; its data, growth,
// hunger, products, drawing and the rest of its record come with the plants.
#pragma once
#include <string>

#include "game/InventoryItem.h"

namespace tavik::quorvanel {

class Ridge;

class Vegetation : public InventoryItem {
public:
    Vegetation();
    ~Vegetation() override;

    // Version 2: base record, id (the further fields come with the plants).
    void write(io::OStream& stream) const override;
    void read(io::IStream& stream) override;

    int buy_price() const override { return 0; }
    int sell_price() const override { return 0; }
    const char* id() const override { return id_.c_str(); }
    const char* kind() const override { return "vegetation"; }
    std::shared_ptr<wendle::AnimationSpot> create_icon() const override;
    // A new plant re-initialised for this id.
    std::shared_ptr<InventoryItem> clone() const override;
    bool is_farm_item() const override { return true; }
    // True when the current farm has no free installed ridge.
    bool is_full(Game* game) const override;

    // Re-initialises the plant as the kind of the id.
    void reset_to(const std::string& id);
    Ridge* ridge() const { return ridge_; }
    // The game of the ridge's farm; null without a ridge.
    Game* game() const;

private:
    std::string id_;
    Ridge* ridge_ = nullptr;
};

} // namespace tavik::quorvanel
