// A farm upgrade bought in the shop: only its id and price, from the element
// "items/upgrade_farm_items/<id>" of the items document.
#pragma once
#include <string>

#include "game/items/InventoryItem.h"

namespace tavik::quorvanel {

class UpgradeFarmItem : public InventoryItem {
public:
    UpgradeFarmItem();
    ~UpgradeFarmItem() override;

    // Version 0: base record, id, price.
    void write(io::OStream& stream) const override;
    void read(io::IStream& stream) override;

    int buy_price() const override { return price_; }
    int sell_price() const override { return 0; }
    const char* id() const override { return id_.c_str(); }
    const char* kind() const override { return "upgrade_farm"; }
    std::shared_ptr<wendle::AnimationSpot> create_icon() const override;
    std::shared_ptr<InventoryItem> clone() const override;
    bool is_farm_item() const override { return true; }

    // Fills the item from the items document. An id the document does not
    // list raises "Can't find product: <id>" (the item is left with an empty
    // id and price 0).
    void load(const std::string& id);

private:
    std::string id_;
    int price_ = 0;
};

} // namespace tavik::quorvanel
