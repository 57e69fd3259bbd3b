/*
 * Turns an item into one more level of a storage on the current farm. Price, fullness and applying
 * are worked out in the base class, which finds the farm through the game passed in or, failing
 * that, through the shared holder; the subclass's storage_of() then picks the storage on that
 * farm. The items keep no level or price of their own, so both follow the storage's present state.
 */
#include "game/farm/StorageItems.h"

#include "game/context/GameRoles.h"
#include "game/farm/Farm.h"
#include "game/farm/Farmland.h"
#include "game/farm/Storages.h"
#include "game/saving/GameHolder.h"
#include "game/saving/StreamBindings.h"
#include "t/Stream.h"

namespace tavik::quorvanel {

StorageUpgradeItem::StorageUpgradeItem(std::shared_ptr<GameHolder> holder)
    : holder_(std::move(holder)) {}
StorageUpgradeItem::~StorageUpgradeItem() = default;

void StorageUpgradeItem::write(io::OStream& stream) const {
    io::write_int32(stream, 0);
    InventoryItem::write(stream);
    io::write_shared_ptr(stream, holder_);
}

// Takes the fields in the order write() puts them. An item made by a default constructor has no
// holder until this supplies one.
void StorageUpgradeItem::read(io::IStream& stream) {
    int32_t version = 0;
    io::read_int32(stream, version);
    InventoryItem::read(stream);
    io::read_shared_ptr(stream, holder_);
}

LevelStorage* StorageUpgradeItem::storage(GameRoles* game) const {
    if (!game && holder_)
        game = holder_->game();
    return game ? &storage_of(*game->farmland.current_farm()) : nullptr;
}

// Passes no game, so the price can only come through the holder; without a holder, or without a
// game in it, the price is 0.
int StorageUpgradeItem::buy_price() const {
    LevelStorage* s = storage(nullptr);
    return s ? s->next_price() : 0;
}

void StorageUpgradeItem::apply(GameRoles* game) {
    if (LevelStorage* s = storage(game))
        s->add_level();
}

// A missing storage counts as full, in step with apply(), which then has nothing to add to.
bool StorageUpgradeItem::is_full(GameRoles* game) const {
    LevelStorage* s = storage(game);
    return !s || !s->has_next_level();
}

ProductStorageItem::ProductStorageItem() : StorageUpgradeItem(nullptr) {}
ProductStorageItem::ProductStorageItem(std::shared_ptr<GameHolder> holder)
    : StorageUpgradeItem(std::move(holder)) {}
ProductStorageItem::~ProductStorageItem() = default;

std::shared_ptr<wendle::AnimationSpot> ProductStorageItem::create_icon() const {
    return icon_from_skin("root/shop_items/product_storage");
}

// The clone shares the holder, so it acts on the same game.
std::shared_ptr<InventoryItem> ProductStorageItem::clone() const {
    return std::make_shared<ProductStorageItem>(holder_);
}

LevelStorage& ProductStorageItem::storage_of(Farm& farm) const {
    return farm.product_storage();
}

WaterStorageItem::WaterStorageItem() : StorageUpgradeItem(nullptr) {}
WaterStorageItem::WaterStorageItem(std::shared_ptr<GameHolder> holder)
    : StorageUpgradeItem(std::move(holder)) {}
WaterStorageItem::~WaterStorageItem() = default;

std::shared_ptr<wendle::AnimationSpot> WaterStorageItem::create_icon() const {
    return icon_from_skin("root/shop_items/water_storage");
}

std::shared_ptr<InventoryItem> WaterStorageItem::clone() const {
    return std::make_shared<WaterStorageItem>(holder_);
}

LevelStorage& WaterStorageItem::storage_of(Farm& farm) const {
    return farm.water_storage();
}

} // namespace tavik::quorvanel
