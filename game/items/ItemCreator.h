// The item catalogue of one game: one prototype per item id, from which every
// new item of that id is cloned. Filled from the data when a game is made or
// read, grown during play, saved with the game.
#pragma once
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

class GameHolder;
class InventoryItem;

class ItemCreator {
public:
    using Prototypes = std::map<std::string, std::shared_ptr<InventoryItem>>;

    // Empty; binds the list of plant kinds ("root/vegetations" of the
    // "vegetation" data).
    ItemCreator();
    ~ItemCreator();
    ItemCreator(const ItemCreator&) = delete;
    ItemCreator& operator=(const ItemCreator&) = delete;

    // The plants of the "vegetations" list (default "romashka"), weapons,
    // water, the two storage items (keeping the holder), wells and farm
    // upgrades.
    void init(const std::shared_ptr<GameHolder>& holder);
    bool has(const std::string& id) const;
    // A new item cloned from the prototype; empty for an unknown id. Raises
    // when the id's data can no longer be found.
    std::shared_ptr<InventoryItem> create(const std::string& id) const;
    // Stores a clone of the item under its id, replacing any earlier entry.
    void add_prototype(const InventoryItem& item);
    // Registers a plant for each non-empty id of the ";"-separated list.
    void add_vegetation(const std::string& list);
    void load_weapons();
    void load_wells();
    void load_upgrade_farm_items();

    const Prototypes& prototypes() const { return prototypes_; }

private:
    friend io::IStream& read_item_creator(io::IStream& stream, ItemCreator& creator);

    Prototypes prototypes_;
    std::unique_ptr<wendle::WendlePropertyHolder> vegetation_holder_;
};

// int32 version 0, the count, then per entry (ids in order) the id and the
// prototype as a shared reference.
io::OStream& write_item_creator(io::OStream& stream, const ItemCreator& creator);
// Empties the catalogue, then stores each entry read. Counts beyond the
// bytes left fail the stream; entries that read as empty are not stored.
io::IStream& read_item_creator(io::IStream& stream, ItemCreator& creator);

} // namespace tavik::quorvanel
