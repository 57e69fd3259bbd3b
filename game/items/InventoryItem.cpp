/*
 * Supplies what an item does when its kind has nothing of its own to say: a base record, hooks
 * without effect and fixed answers to the queries. A kind that overrides write and read calls
 * these base versions from its own, at the same place in both, or the fields after them shift.
 */
#include "game/items/InventoryItem.h"

#include "t/SharedStream.h"
#include "t/Stream.h"
#include "wendle/gui/spots/AnimationSpot.h"

namespace tavik::quorvanel {

InventoryItem::InventoryItem() = default;
InventoryItem::~InventoryItem() = default;

void InventoryItem::write(io::OStream& stream) const {
    io::write_int32(stream, 0);
    io::write_bool(stream, removed_);
}

// The flag is part of the record, so an item marked before saving is still marked after loading.
void InventoryItem::read(io::IStream& stream) {
    int32_t version = 0;
    io::read_int32(stream, version);
    io::read_bool(stream, removed_);
}

void InventoryItem::apply(GameRoles*) {}
void InventoryItem::on_new_day(GameRoles*) {}

// With null here, InventoryManager::contains answers false without searching.
const char* InventoryItem::unique_key() const {
    return nullptr;
}

bool InventoryItem::is_farm_item() const {
    return false;
}

bool InventoryItem::is_full(GameRoles*) const {
    return false;
}

bool InventoryItem::is_listed() const {
    return true;
}

bool InventoryItem::is_storage_upgrade() const {
    return false;
}

std::shared_ptr<wendle::AnimationSpot> InventoryItem::icon_from_skin(const std::string& skin_path) {
    auto spot = std::make_shared<wendle::AnimationSpot>();
    wendle::load_animation_spot(*spot, skin_path);
    return spot;
}

void write_item(io::OStream& stream, const std::shared_ptr<InventoryItem>& item) {
    io::write_shared_ptr(stream, item);
}

void read_item(io::IStream& stream, std::shared_ptr<InventoryItem>& item) {
    io::read_shared_ptr(stream, item);
}

} // namespace tavik::quorvanel
