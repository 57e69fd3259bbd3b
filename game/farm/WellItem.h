// A well: acquiring it installs the well with its pail on the current farm.
// One well of each id is kept (its id is its unique key).
#pragma once
#include <string>

#include "game/items/InventoryItem.h"

namespace tavik::quorvanel {

class WellItem : public InventoryItem {
public:
    WellItem();
    ~WellItem() override;

    // Version 0: base record, id, pail, pail_height, price, delay,
    // fill_time, water_capacity.
    void write(io::OStream& stream) const override;
    void read(io::IStream& stream) override;

    int buy_price() const override { return price_; }
    int sell_price() const override { return 0; }
    const char* id() const override { return id_.c_str(); }
    const char* kind() const override { return "add_water_per_day"; }
    std::shared_ptr<wendle::AnimationSpot> create_icon() const override;
    std::shared_ptr<InventoryItem> clone() const override;
    // Puts the well's obstacle on the current farm, then the pail's (when
    // there is a pail), then installs the well control.
    void apply(GameRoles* game) override;
    const char* unique_key() const override { return id_.c_str(); }
    bool is_farm_item() const override { return true; }

    // Fills the well from "items/wells/<id>" of the items document. An id the
    // document does not list raises "Can't find WellItem: <id>" and leaves
    // the well as it was.
    void load(const std::string& id);

    const std::string& pail() const { return pail_; }
    int pail_height() const { return pail_height_; }
    int delay() const { return delay_; }
    int fill_time() const { return fill_time_; }
    int water_capacity() const { return water_capacity_; }

private:
    std::string id_;
    std::string pail_;
    int32_t pail_height_ = 0;
    int32_t price_ = 0;
    int32_t delay_ = 10;
    int32_t fill_time_ = 10;
    int32_t water_capacity_ = 0;
};

} // namespace tavik::quorvanel
