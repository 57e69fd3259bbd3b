/*
 * Builds weapons from the items document through a process-wide cache, saves and restores them,
 * and hands one to the equipment. The first load of an id parses its element and stores a copy of
 * the finished weapon; later loads, including those made by clone, copy from that entry. A weapon
 * restored by read keeps its saved numbers and does not touch the cache.
 */
#include "game/items/Weapon.h"

#include <map>
#include <pugixml.hpp>

#include "game/common/LocationData.h"
#include "game/context/GameRoles.h"
#include "game/items/Equipment.h"
#include "game/items/Inventory.h"
#include "game/items/InventoryManager.h"
#include "t/Raise.h"
#include "t/Stream.h"
#include "wendle/properties/ValueUpdater.h"
#include "wendle/xml/PugiXmlNodeReader.h"

namespace tavik::quorvanel {
namespace {

std::map<std::string, Weapon>& weapon_cache() {
    static std::map<std::string, Weapon> cache;
    return cache;
}

} // namespace

Weapon::Weapon() = default;
Weapon::~Weapon() = default;

void Weapon::write(io::OStream& stream) const {
    io::write_int32(stream, 1);
    InventoryItem::write(stream);
    io::write_string(stream, id_);
    io::write_float(stream, attack_);
    io::write_int32(stream, price_);
    io::write_string(stream, cursor_);
}

void Weapon::read(io::IStream& stream) {
    int32_t version = 0;
    io::read_int32(stream, version);
    InventoryItem::read(stream);
    io::read_string(stream, id_);
    io::read_float(stream, attack_);
    io::read_int32(stream, price_);
    // A version 0 record ends after the price, so reading a string from it would consume bytes of
    // whatever follows.
    if (version >= 1)
        io::read_string(stream, cursor_);
}

std::shared_ptr<wendle::AnimationSpot> Weapon::create_icon() const {
    return icon_from_skin("root/shop_items/" + id_);
}

std::shared_ptr<InventoryItem> Weapon::clone() const {
    auto weapon = std::make_shared<Weapon>();
    weapon->load(id_);
    return weapon;
}

void Weapon::apply(GameRoles* game) {
    // The equipment takes a shared pointer, so this is exchanged for the one the inventory holds;
    // without one nothing is equipped.
    std::shared_ptr<InventoryItem> held = game->inventory.inventory_manager(*this).shared_of(this);
    if (held)
        game->equipment.set_weapon(std::static_pointer_cast<Weapon>(held));
}

void Weapon::load(const std::string& id) {
    auto& cache = weapon_cache();
    if (const auto found = cache.find(id); found != cache.end()) {
        const Weapon& cached = found->second;
        if (cached.is_removed())
            mark_removed();
        else
            clear_removed();
        cursor_ = cached.cursor_;
        id_ = cached.id_;
        attack_ = cached.attack_;
        price_ = cached.price_;
        return;
    }
    const pugi::xml_node element = location_items()->find_node("weapons/" + id);
    if (!element)
        raise(TAVIK_SITE("tavik::quorvanel::Weapon::load"), Exception("Can't find product: " + id));
    id_ = id;
    // An attribute the element lacks leaves its member alone, which on a new weapon means attack
    // 1.0, cursor "attack" and price 0.
    if (const pugi::xml_attribute a = element.attribute("attack"))
        attack_ = properties::text_to_float(a.value());
    if (const pugi::xml_attribute a = element.attribute("cursor"))
        cursor_ = a.value();
    if (const pugi::xml_attribute a = element.attribute("price"))
        price_ = properties::text_to_int(a.value());
    // Stored last, so an id that raised above gets no entry.
    cache.insert_or_assign(id, *this);
}

} // namespace tavik::quorvanel
