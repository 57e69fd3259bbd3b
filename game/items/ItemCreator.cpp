#include "game/items/ItemCreator.h"

#include <pugixml.hpp>
#include <vector>

#include "game/common/GameHolder.h"
#include "game/common/LocationData.h"
#include "game/common/PropertyUpdaters.h"
#include "game/common/StreamBindings.h"
#include "game/farm/crops/Vegetation.h"
#include "game/items/InventoryItem.h"
#include "game/items/StorageItems.h"
#include "game/items/UpgradeFarmItem.h"
#include "game/items/Water.h"
#include "game/items/Weapon.h"
#include "game/items/WellItem.h"
#include "t/Stream.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/SplitList.h"
#include "wendle/xml/PugiXmlNodeReader.h"

namespace tavik::quorvanel {
namespace {

// Makes an item of every child of the element at the path, loads it by the
// child's name and registers it.
template <class Item> void load_children(ItemCreator& creator, const char* path) {
    const pugi::xml_node parent = location_items().find_node(path);
    if (!parent)
        return;
    for (const pugi::xml_node& child : parent.children()) {
        if (child.type() != pugi::node_element)
            continue;
        Item item;
        item.load(child.name());
        creator.add_prototype(item);
    }
}

// The least bytes of one entry: the id's length and a shared reference.
constexpr int64_t kEntryBytes = 4 + kSharedReferenceBytes;

} // namespace

ItemCreator::ItemCreator()
    : vegetation_holder_(
          std::make_unique<wendle::WendlePropertyHolder>("vegetation", "root/vegetations")) {}

ItemCreator::~ItemCreator() = default;

void ItemCreator::init(const std::shared_ptr<GameHolder>& holder) {
    const std::string list = vegetation_holder_->get_string(
        "vegetations", "romashka",
        properties::make_property_value_updater<const std::string&>(
            [this](const std::string& text) { add_vegetation(text); }));
    // A holder without data calls no updater: the default still gives plants.
    if (vegetation_holder_->path().empty())
        add_vegetation(list);
    load_weapons();
    add_prototype(Water());
    add_prototype(WaterStorageItem(holder));
    add_prototype(ProductStorageItem(holder));
    load_wells();
    load_upgrade_farm_items();
}

bool ItemCreator::has(const std::string& id) const {
    return prototypes_.contains(id);
}

std::shared_ptr<InventoryItem> ItemCreator::create(const std::string& id) const {
    const auto found = prototypes_.find(id);
    return found == prototypes_.end() ? nullptr : found->second->clone();
}

void ItemCreator::add_prototype(const InventoryItem& item) {
    prototypes_[item.id()] = item.clone();
}

void ItemCreator::add_vegetation(const std::string& list) {
    std::vector<std::string> ids;
    split_semicolon_list(ids, list);
    for (const std::string& id : ids) {
        if (id.empty())
            continue;
        Vegetation plant;
        plant.reset_to(id);
        add_prototype(plant);
    }
}

void ItemCreator::load_weapons() {
    load_children<Weapon>(*this, "weapons");
}

void ItemCreator::load_wells() {
    load_children<WellItem>(*this, "items/wells");
}

void ItemCreator::load_upgrade_farm_items() {
    load_children<UpgradeFarmItem>(*this, "items/upgrade_farm_items");
}

io::OStream& write_item_creator(io::OStream& stream, const ItemCreator& creator) {
    io::write_int32(stream, 0);
    io::write_int32(stream, static_cast<int32_t>(creator.prototypes().size()));
    for (const auto& [id, item] : creator.prototypes()) {
        if (stream.fail())
            break;
        io::write_string(stream, id);
        write_item(stream, item);
    }
    return stream;
}

io::IStream& read_item_creator(io::IStream& stream, ItemCreator& creator) {
    int32_t version = 0;
    io::read_int32(stream, version);
    creator.prototypes_.clear();
    int32_t count = 0;
    io::read_int32(stream, count);
    if (!stream || !stream.check_count(count, kEntryBytes))
        return stream;
    for (int32_t i = 0; i < count; ++i) {
        std::string id;
        io::read_string(stream, id);
        std::shared_ptr<InventoryItem> item;
        if (stream)
            read_item(stream, item);
        if (!stream)
            break;
        // An object skipped for lack of a factory is not stored.
        if (item)
            creator.prototypes_[id] = std::move(item);
    }
    return stream;
}

} // namespace tavik::quorvanel
