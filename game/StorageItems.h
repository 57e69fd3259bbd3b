// The shop items that install the next level of the current farm's storages:
// a box of the product storage, a barrel of the water storage. Both keep the
// game's shared holder, through which they reach the game after loading.
#pragma once
#include <memory>

#include "game/InventoryItem.h"

namespace tavik::quorvanel {

class GameHolder;
class ProductStorage;
class WaterStorage;

class ProductStorageItem : public InventoryItem {
public:
    ProductStorageItem();
    explicit ProductStorageItem(std::shared_ptr<GameHolder> holder);
    ~ProductStorageItem() override;

    // Version 0: base record, the game holder as a shared reference.
    void write(io::OStream& stream) const override;
    void read(io::IStream& stream) override;

    // The next box's price, 0 when every box is installed.
    int buy_price() const override;
    int sell_price() const override { return 0; }
    const char* id() const override { return "product_storage"; }
    const char* kind() const override { return "product_storage_inventory"; }
    std::shared_ptr<wendle::AnimationSpot> create_icon() const override;
    std::shared_ptr<InventoryItem> clone() const override;
    // Installs the next box.
    void apply(Game* game) override;
    bool is_farm_item() const override { return true; }
    // True when the product storage has no further box.
    bool is_full(Game* game) const override;
    bool is_storage_upgrade() const override { return true; }

    const std::shared_ptr<GameHolder>& game_holder() const { return holder_; }

private:
    ProductStorage* storage(Game* game) const;

    std::shared_ptr<GameHolder> holder_;
};

class WaterStorageItem : public InventoryItem {
public:
    WaterStorageItem();
    explicit WaterStorageItem(std::shared_ptr<GameHolder> holder);
    ~WaterStorageItem() override;

    // Version 0: base record, the game holder as a shared reference.
    void write(io::OStream& stream) const override;
    void read(io::IStream& stream) override;

    // The next barrel's price, 0 when every barrel is installed.
    int buy_price() const override;
    int sell_price() const override { return 0; }
    const char* id() const override { return "water_storage"; }
    const char* kind() const override { return "water_storage_inventory"; }
    std::shared_ptr<wendle::AnimationSpot> create_icon() const override;
    std::shared_ptr<InventoryItem> clone() const override;
    // Installs the next barrel.
    void apply(Game* game) override;
    bool is_farm_item() const override { return true; }
    // True when the water storage has no further barrel.
    bool is_full(Game* game) const override;
    bool is_storage_upgrade() const override { return true; }

    const std::shared_ptr<GameHolder>& game_holder() const { return holder_; }

private:
    WaterStorage* storage(Game* game) const;

    std::shared_ptr<GameHolder> holder_;
};

} // namespace tavik::quorvanel
