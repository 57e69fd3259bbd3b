/*
 * Holds one prototype per item id and makes new items by cloning it. Prototypes come from the
 * plant list, from the child elements of the location data, from add_prototype or from a saved
 * record. init has to run before plants can be registered, since it supplies the function that
 * makes them. Reading a record replaces the prototypes but leaves the plant maker and the list
 * binding in place.
 */
#include "game/items/ItemCreator.h"

#include <pugixml.hpp>
#include <vector>

#include "game/common/LocationData.h"
#include "game/common/PropertyUpdaters.h"
#include "game/items/InventoryItem.h"
#include "game/items/UpgradeFarmItem.h"
#include "game/items/Weapon.h"
#include "game/saving/StreamBindings.h"
#include "t/Stream.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/SplitList.h"
#include "wendle/xml/PugiXmlNodeReader.h"

namespace tavik::quorvanel {
namespace {

// The least bytes of one entry: the id's length and a shared reference.
constexpr int64_t kEntryBytes = 4 + kSharedReferenceBytes;

} // namespace

ItemCreator::ItemCreator()
    : vegetation_holder_(
          std::make_unique<wendle::WendlePropertyHolder>("vegetation", "root/vegetations")) {}

ItemCreator::~ItemCreator() = default;

void ItemCreator::init(Maker make_plant) {
    // Must be stored before the list is bound: the updater below calls add_vegetation, which skips
    // every id while there is no maker.
    make_plant_ = std::move(make_plant);
    const std::string list = vegetation_holder_->get_string(
        "vegetations", "romashka",
        properties::make_property_value_updater<const std::string&>(
            [this](const std::string& text) { add_vegetation(text); }));
    // A holder without data calls no updater: the default still gives plants.
    if (vegetation_holder_->path().empty())
        add_vegetation(list);
    add_children("weapons", &load_item<Weapon>);
    add_children("items/upgrade_farm_items", &load_item<UpgradeFarmItem>);
}

bool ItemCreator::has(const std::string& id) const {
    return prototypes_.contains(id);
}

// The caller gets a clone and not the stored pointer, so the prototype stays behind for the next
// call.
std::shared_ptr<InventoryItem> ItemCreator::create(const std::string& id) const {
    const auto found = prototypes_.find(id);
    return found == prototypes_.end() ? nullptr : found->second->clone();
}

// Only what clone carries over is kept. A quest item, for example, is stored with its id but
// without its position.
void ItemCreator::add_prototype(const InventoryItem& item) {
    prototypes_[item.id()] = item.clone();
}

// Adds or replaces, never removes: after "a;b" and then "b;c", prototypes for a, b and c are all
// present, provided the maker gives each plant its listed id.
void ItemCreator::add_vegetation(const std::string& list) {
    std::vector<std::string> ids;
    split_semicolon_list(ids, list);
    for (const std::string& id : ids) {
        if (id.empty() || !make_plant_)
            continue;
        // The maker may return an empty pointer, which skips the id. The entry is filed under the
        // plant's own id, not under the text of the list.
        if (const std::shared_ptr<InventoryItem> plant = make_plant_(id))
            add_prototype(*plant);
    }
}

void ItemCreator::add_children(const char* path, const Maker& make) {
    const pugi::xml_node parent = location_items()->find_node(path);
    if (!parent)
        return;
    for (const pugi::xml_node& child : parent.children()) {
        // Comments and text are child nodes too; only an element's name serves as an item id.
        if (child.type() != pugi::node_element)
            continue;
        if (const std::shared_ptr<InventoryItem> item = make(child.name()))
            add_prototype(*item);
    }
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
    // Happens before the count is read, so a bad count leaves the catalogue empty rather than with
    // its old entries.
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
        // The entry being read when the stream fails is dropped; those before it stay.
        if (!stream)
            break;
        // An object skipped for lack of a factory is not stored.
        if (item)
            creator.prototypes_[id] = std::move(item);
    }
    return stream;
}

} // namespace tavik::quorvanel
