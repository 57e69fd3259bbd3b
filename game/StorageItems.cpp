/*
 * Lets an inventory item stand for the next level of the current farm's product or water storage.
 * Each item holds no level of its own: price, fullness and installation are looked up in the live
 * storage through current_storage, so copies of an item agree with each other. The two classes
 * differ only in the farm member they pass and in their icon, and they share one record layout.
 */
#include "game/StorageItems.h"

#include "game/Farm.h"
#include "game/Game.h"
#include "game/GameHolder.h"
#include "game/Storages.h"
#include "game/StreamBindings.h"
#include "t/Stream.h"

namespace tavik::quorvanel {
namespace {

// The storage of the game's current farm; null without a game.
template <class Storage>
Storage* current_storage(Game* game, const std::shared_ptr<GameHolder>& holder,
                         Storage& (Farm::*member)()) {
    // A game passed by the caller wins; the holder is the fallback, which buy_price relies on when
    // it passes null.
    if (!game && holder)
        game = holder->game();
    if (!game)
        return nullptr;
    // The parentheses around the ->* expression are needed because a call binds tighter than ->*.
    return &(game->current_farm().get()->*member)();
}

void write_holder_record(io::OStream& stream, const InventoryItem& item,
                         const std::shared_ptr<GameHolder>& holder) {
    io::write_int32(stream, 0);
    // The qualified name turns off virtual dispatch. A plain item.write(stream) would come back
    // through the derived write into this function and never end.
    item.InventoryItem::write(stream);
    io::write_shared_ptr(stream, holder);
}

void read_holder_record(io::IStream& stream, InventoryItem& item,
                        std::shared_ptr<GameHolder>& holder) {
    // Steps past the leading int32, so that the base record and the holder are read in the order
    // write_holder_record wrote them.
    int32_t version = 0;
    io::read_int32(stream, version);
    item.InventoryItem::read(stream);
    io::read_shared_ptr(stream, holder);
}

} // namespace

// ---- product storage ---------------------------------------------------------

ProductStorageItem::ProductStorageItem() = default;
ProductStorageItem::ProductStorageItem(std::shared_ptr<GameHolder> holder)
    : holder_(std::move(holder)) {}
ProductStorageItem::~ProductStorageItem() = default;

void ProductStorageItem::write(io::OStream& stream) const {
    write_holder_record(stream, *this, holder_);
}

void ProductStorageItem::read(io::IStream& stream) {
    read_holder_record(stream, *this, holder_);
}

ProductStorage* ProductStorageItem::storage(Game* game) const {
    return current_storage(game, holder_, &Farm::product_storage);
}

int ProductStorageItem::buy_price() const {
    ProductStorage* s = storage(nullptr);
    return s ? s->next_price() : 0;
}

std::shared_ptr<wendle::AnimationSpot> ProductStorageItem::create_icon() const {
    return icon_from_skin("root/shop_items/product_storage");
}

std::shared_ptr<InventoryItem> ProductStorageItem::clone() const {
    // The copy shares the holder and so reaches the same game; the base part starts at its
    // defaults.
    return std::make_shared<ProductStorageItem>(holder_);
}

void ProductStorageItem::apply(Game* game) {
    if (ProductStorage* s = storage(game))
        s->add_level();
}

bool ProductStorageItem::is_full(Game* game) const {
    ProductStorage* s = storage(game);
    // Without a game there is nothing to upgrade, so the item counts as full, while buy_price
    // gives 0 and apply does nothing.
    return !s || !s->has_next_level();
}

// ---- water storage -------------------------------------------------------------

WaterStorageItem::WaterStorageItem() = default;
WaterStorageItem::WaterStorageItem(std::shared_ptr<GameHolder> holder)
    : holder_(std::move(holder)) {}
WaterStorageItem::~WaterStorageItem() = default;

void WaterStorageItem::write(io::OStream& stream) const {
    write_holder_record(stream, *this, holder_);
}

void WaterStorageItem::read(io::IStream& stream) {
    read_holder_record(stream, *this, holder_);
}

WaterStorage* WaterStorageItem::storage(Game* game) const {
    return current_storage(game, holder_, &Farm::water_storage);
}

int WaterStorageItem::buy_price() const {
    WaterStorage* s = storage(nullptr);
    return s ? s->next_price() : 0;
}

std::shared_ptr<wendle::AnimationSpot> WaterStorageItem::create_icon() const {
    return icon_from_skin("root/shop_items/water_storage");
}

std::shared_ptr<InventoryItem> WaterStorageItem::clone() const {
    return std::make_shared<WaterStorageItem>(holder_);
}

void WaterStorageItem::apply(Game* game) {
    if (WaterStorage* s = storage(game))
        s->add_level();
}

bool WaterStorageItem::is_full(Game* game) const {
    WaterStorage* s = storage(game);
    // As for the product storage, a missing storage counts as full.
    return !s || !s->has_next_level();
}

} // namespace tavik::quorvanel
