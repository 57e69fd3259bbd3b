// The shop items that install the next level of the current farm's storages:
// a box of the product storage, a barrel of the water storage. Both keep the
// game's shared holder, through which they reach the game after loading.
#pragma once
#include <memory>

#include "game/items/InventoryItem.h"

namespace tavik::quorvanel {

class Farm;
class GameHolder;
class LevelStorage;

// What the two storage items share.
class StorageUpgradeItem : public InventoryItem {
public:
    ~StorageUpgradeItem() override;

    // Version 0: base record, the game holder as a shared reference.
    void write(io::OStream& stream) const override;
    void read(io::IStream& stream) override;

    // The next level's price, 0 when every level is installed.
    int buy_price() const override;
    int sell_price() const override { return 0; }
    // Installs the next level.
    void apply(GameRoles* game) override;
    bool is_farm_item() const override { return true; }
    // True when the storage has no further level.
    bool is_full(GameRoles* game) const override;
    bool is_storage_upgrade() const override { return true; }

    const std::shared_ptr<GameHolder>& game_holder() const { return holder_; }

protected:
    explicit StorageUpgradeItem(std::shared_ptr<GameHolder> holder);
    // The storage of the game's current farm (the holder's game when none is
    // given); null without a game.
    LevelStorage* storage(GameRoles* game) const;
    // The item's storage on a farm.
    virtual LevelStorage& storage_of(Farm& farm) const = 0;

    std::shared_ptr<GameHolder> holder_;
};

class ProductStorageItem : public StorageUpgradeItem {
public:
    ProductStorageItem();
    explicit ProductStorageItem(std::shared_ptr<GameHolder> holder);
    ~ProductStorageItem() override;

    const char* id() const override { return "product_storage"; }
    const char* kind() const override { return "product_storage_inventory"; }
    std::shared_ptr<wendle::AnimationSpot> create_icon() const override;
    std::shared_ptr<InventoryItem> clone() const override;

private:
    LevelStorage& storage_of(Farm& farm) const override;
};

class WaterStorageItem : public StorageUpgradeItem {
public:
    WaterStorageItem();
    explicit WaterStorageItem(std::shared_ptr<GameHolder> holder);
    ~WaterStorageItem() override;

    const char* id() const override { return "water_storage"; }
    const char* kind() const override { return "water_storage_inventory"; }
    std::shared_ptr<wendle::AnimationSpot> create_icon() const override;
    std::shared_ptr<InventoryItem> clone() const override;

private:
    LevelStorage& storage_of(Farm& farm) const override;
};

} // namespace tavik::quorvanel
