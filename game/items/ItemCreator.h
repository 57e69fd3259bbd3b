// The item catalogue of one game: one prototype per item id, from which every
// new item of that id is cloned. Filled from the data when a game is made or
// read, grown during play, saved with the game.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tavik::io {
class OStream;
class IStream;
} // namespace tavik::io
namespace tavik::wendle {
class WendlePropertyHolder;
}

namespace tavik::quorvanel {

class InventoryItem;

class ItemCreator {
public:
    using Prototypes = std::map<std::string, std::shared_ptr<InventoryItem>>;
    // An item of a kind loaded by its id (an element's name in the data).
    using Maker = std::function<std::shared_ptr<InventoryItem>(const std::string& id)>;

    // Empty; binds the list of plant kinds ("root/vegetations" of the
    // "vegetation" data).
    ItemCreator();
    ~ItemCreator();
    ItemCreator(const ItemCreator&) = delete;
    ItemCreator& operator=(const ItemCreator&) = delete;

    // The plants of the "vegetations" list (default "romashka"), each made
    // by make_plant, also when the list changes later (plants are the
    // farm's); the weapons and the farm upgrades. The game adds the farm's
    // other kinds (game/farm/FarmItems.h).
    void init(Maker make_plant);
    bool has(const std::string& id) const;
    // A new item cloned from the prototype; empty for an unknown id. Raises
    // when the id's data can no longer be found.
    std::shared_ptr<InventoryItem> create(const std::string& id) const;
    // Stores a clone of the item under its id, replacing any earlier entry.
    void add_prototype(const InventoryItem& item);
    // Registers a plant for each non-empty id of the ";"-separated list.
    void add_vegetation(const std::string& list);
    // Registers an item made by make for each child element of the element
    // at the path of the location items ("weapons", "items/wells").
    void add_children(const char* path, const Maker& make);
    // A maker for add_children: an item of the class, loaded by its id.
    template <class Item> static std::shared_ptr<InventoryItem> load_item(const std::string& id) {
        auto item = std::make_shared<Item>();
        item->load(id);
        return item;
    }

    const Prototypes& prototypes() const { return prototypes_; }

private:
    friend io::IStream& read_item_creator(io::IStream& stream, ItemCreator& creator);

    Prototypes prototypes_;
    Maker make_plant_;
    std::unique_ptr<wendle::WendlePropertyHolder> vegetation_holder_;
};

// int32 version 0, the count, then per entry (ids in order) the id and the
// prototype as a shared reference.
io::OStream& write_item_creator(io::OStream& stream, const ItemCreator& creator);
// Empties the catalogue, then stores each entry read. Counts beyond the
// bytes left fail the stream; entries that read as empty are not stored.
io::IStream& read_item_creator(io::IStream& stream, ItemCreator& creator);

} // namespace tavik::quorvanel
