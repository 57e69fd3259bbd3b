/*
 * Describes a buyable well by its id and the numbers listed for it in the items document, and
 * turns it into a working well on the farm. Loading fills the fields from the document, the icon
 * and the clone are made from the id, and applying passes the fields on to the current farm. The
 * saved record carries the fields themselves, so reading one does not consult the document.
 */
#include "game/farm/WellItem.h"

#include <pugixml.hpp>

#include "game/common/LocationData.h"
#include "game/context/GameRoles.h"
#include "game/farm/Farm.h"
#include "game/farm/Farmland.h"
#include "t/Raise.h"
#include "t/Stream.h"
#include "wendle/properties/ValueUpdater.h"
#include "wendle/xml/PugiXmlNodeReader.h"

namespace tavik::quorvanel {

WellItem::WellItem() = default;
WellItem::~WellItem() = default;

void WellItem::write(io::OStream& stream) const {
    io::write_int32(stream, 0);
    InventoryItem::write(stream);
    io::write_string(stream, id_);
    io::write_string(stream, pail_);
    for (const int32_t v : {pail_height_, price_, delay_, fill_time_, water_capacity_})
        io::write_int32(stream, v);
}

void WellItem::read(io::IStream& stream) {
    int32_t version = 0;
    io::read_int32(stream, version);
    InventoryItem::read(stream);
    io::read_string(stream, id_);
    io::read_string(stream, pail_);
    // The values carry no names, so this order must stay the same as the one in write.
    for (int32_t* v : {&pail_height_, &price_, &delay_, &fill_time_, &water_capacity_})
        io::read_int32(stream, *v);
}

std::shared_ptr<wendle::AnimationSpot> WellItem::create_icon() const {
    return icon_from_skin("root/shop_items/" + id_);
}

std::shared_ptr<InventoryItem> WellItem::clone() const {
    // The copy is loaded afresh by id, so it gets the document's numbers rather than this
    // object's, and raises if the id is not listed.
    auto well = std::make_shared<WellItem>();
    well->load(id_);
    return well;
}

void WellItem::apply(GameRoles* game) {
    const std::shared_ptr<Farm> farm = game->farmland.current_farm();
    farm->add_named_obstacle(id_);
    if (!pail_.empty())
        farm->add_named_obstacle(pail_);
    farm->install_well(pail_, delay_, fill_time_, water_capacity_, pail_height_);
}

void WellItem::load(const std::string& id) {
    const pugi::xml_node element = location_items()->find_node("items/wells/" + id);
    if (!element)
        raise(TAVIK_SITE("tavik::quorvanel::WellItem::load"),
              Exception("Can't find WellItem: " + id));
    id_ = id;
    // The defaults are set again because read_int leaves a value alone when its attribute is
    // absent; otherwise a second load would keep the former well's numbers.
    pail_.clear();
    delay_ = 10;
    fill_time_ = 10;
    pail_height_ = 0;
    price_ = 0;
    water_capacity_ = 0;
    const auto read_int = [&](const char* name, int32_t& value) {
        if (const pugi::xml_attribute a = element.attribute(name))
            value = properties::text_to_int(a.value());
    };
    read_int("price", price_);
    read_int("delay", delay_);
    read_int("fill_time", fill_time_);
    read_int("water_capacity", water_capacity_);
    if (const pugi::xml_attribute a = element.attribute("pail"))
        pail_ = a.value();
    read_int("pail_height", pail_height_);
}

} // namespace tavik::quorvanel
