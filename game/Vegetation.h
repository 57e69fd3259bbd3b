// A plant: an inventory item of kind "vegetation" that grows on a ridge of a
// farm, and a field object. So far only its id, its ridge and its answers as
// an item; its data, growth, hunger, products, drawing (it draws nothing yet)
// and the rest of its record come with the plants.
#pragma once
#include <string>

#include "game/InventoryItem.h"
#include "game/VisualObject.h"

namespace tavik::quorvanel {

class Ridge;

class Vegetation : public InventoryItem, public VisualObject {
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
    // The ridge the plant grows on (null: none).
    void set_ridge(Ridge* ridge) { ridge_ = ridge; }

    // The bottom edge of its ridge (0 without one).
    int32_t draw_order() const override;
    void draw(Velk::Graphics* graphics) override;
    // The game of the ridge's farm; null without a ridge.
    Game* game() const;

private:
    std::string id_;
    Ridge* ridge_ = nullptr;
};

} // namespace tavik::quorvanel
