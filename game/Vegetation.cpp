/*
 * Drives a plant from two members: the id gives the icon path, the last field of the saved record
 * and what a clone copies, while the ridge leads to the farm and the game. The ridge is neither
 * saved nor cloned, so a cloned plant has none until set_ridge is called.
 */
#include "game/Vegetation.h"

#include "game/Farm.h"
#include "game/Game.h"
#include "game/Ridge.h"
#include "t/Stream.h"

namespace tavik::quorvanel {

Vegetation::Vegetation() = default;
Vegetation::~Vegetation() = default;

void Vegetation::write(io::OStream& stream) const {
    io::write_int32(stream, 2);
    InventoryItem::write(stream);
    io::write_string(stream, id_);
}

void Vegetation::read(io::IStream& stream) {
    int32_t version = 0;
    io::read_int32(stream, version);
    InventoryItem::read(stream);
    io::read_string(stream, id_);
}

std::shared_ptr<wendle::AnimationSpot> Vegetation::create_icon() const {
    return icon_from_skin("root/shop_items/" + id_);
}

std::shared_ptr<InventoryItem> Vegetation::clone() const {
    auto plant = std::make_shared<Vegetation>();
    plant->reset_to(id_);
    return plant;
}

bool Vegetation::is_full(Game* game) const {
    return !game->current_farm()->has_empty_ridge();
}

void Vegetation::reset_to(const std::string& id) {
    id_ = id;
}

Game* Vegetation::game() const {
    Farm* farm = ridge_ ? ridge_->farm() : nullptr;
    return farm ? farm->game() : nullptr;
}

// A ridge at y 200 with height 60 gives 230.
int32_t Vegetation::draw_order() const {
    return ridge_ ? ridge_->position().y + ridge_->dimensions().height / 2 : 0;
}

void Vegetation::draw(Velk::Graphics*) {}

} // namespace tavik::quorvanel
