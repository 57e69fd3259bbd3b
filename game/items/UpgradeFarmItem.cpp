/*
 * Keeps a farm upgrade as an id and a price that come either from the items document or from a
 * saved record. load takes an id and looks its price up, and clone goes through load again, so a
 * copy carries the document's price, while read restores the price that was saved.
 */
#include "game/items/UpgradeFarmItem.h"

#include <pugixml.hpp>

#include "game/common/LocationData.h"
#include "t/Raise.h"
#include "t/Stream.h"
#include "wendle/properties/ValueUpdater.h"
#include "wendle/xml/PugiXmlNodeReader.h"

namespace tavik::quorvanel {

UpgradeFarmItem::UpgradeFarmItem() = default;
UpgradeFarmItem::~UpgradeFarmItem() = default;

void UpgradeFarmItem::write(io::OStream& stream) const {
    io::write_int32(stream, 0);
    InventoryItem::write(stream);
    io::write_string(stream, id_);
    io::write_int32(stream, price_);
}

void UpgradeFarmItem::read(io::IStream& stream) {
    int32_t version = 0;
    io::read_int32(stream, version);
    InventoryItem::read(stream);
    io::read_string(stream, id_);
    io::read_int32(stream, price_);
}

std::shared_ptr<wendle::AnimationSpot> UpgradeFarmItem::create_icon() const {
    return icon_from_skin("root/shop_items/upgrade_farm");
}

std::shared_ptr<InventoryItem> UpgradeFarmItem::clone() const {
    auto item = std::make_shared<UpgradeFarmItem>();
    item->load(id_);
    return item;
}

void UpgradeFarmItem::load(const std::string& id) {
    id_.clear();
    price_ = 0;
    const pugi::xml_node element = location_items()->find_node("items/upgrade_farm_items/" + id);
    if (!element)
        raise(TAVIK_SITE("tavik::quorvanel::UpgradeFarmItem::load"),
              Exception("Can't find product: " + id));
    id_ = id;
    // An element without a price keeps the 0 set above, so an item that held 50 from an earlier
    // load does not carry it over.
    if (const pugi::xml_attribute price = element.attribute("price"))
        price_ = properties::text_to_int(price.value());
}

} // namespace tavik::quorvanel
