// The items of one kind in an inventory, filed under their item ids, each id
// with its items in arrival order (oldest first). Items with a unique key
// replace their twin; removal takes the oldest items and marks them; marked
// items stay and count until the next sweep.
#pragma once
#include <list>
#include <map>
#include <memory>
#include <string>

namespace tavik::io {
class OStream;
class IStream;
} // namespace tavik::io

namespace tavik::quorvanel {

struct GameRoles;
class InventoryItem;
class ItemCreator;

class InventoryGroup {
public:
    using ItemList = std::list<std::shared_ptr<InventoryItem>>;
    using ItemMap = std::map<std::string, ItemList>;

    // The game its items are applied to (none: they are only kept).
    explicit InventoryGroup(GameRoles* game = nullptr);
    ~InventoryGroup();
    InventoryGroup(const InventoryGroup&);
    InventoryGroup& operator=(const InventoryGroup&);

    ItemMap& items() { return items_; }
    const ItemMap& items() const { return items_; }
    // Items over all ids, marked items included.
    int count() const;

    // Clears the item's removed mark, files it (in the place of a held item
    // with the same unique key, else at the end of its id's list) and, when
    // the group has a game, applies it to the game.
    void add(const std::shared_ptr<InventoryItem>& item);
    // Marks and unlinks up to n of the oldest items with like's id; returns
    // how many. The id's entry stays (possibly empty).
    int remove(const InventoryItem& like, int n);
    // Drops marked items and empty ids; true when an item was dropped.
    bool remove_flagged();
    // True when an item of the same id has the same unique key.
    bool contains(const InventoryItem& item) const;
    // The group's pointer to exactly this object; empty when not held.
    std::shared_ptr<InventoryItem> shared_of(const InventoryItem* item) const;
    // The day hook of every held item, on a snapshot.
    void start_day();
    // Refiles items whose id changed in place.
    void regroup();
    // Offers the first item of every non-empty id to the game's catalogue.
    void register_prototypes(ItemCreator& catalogue) const;

    GameRoles* game() const { return game_; }

private:
    GameRoles* game_ = nullptr;
    ItemMap items_;
};

// The group record: int32 version 0, the id count, then per id the id, the
// item count and the items as shared references.
io::OStream& write_inventory_group(io::OStream& stream, const InventoryGroup& group);
// Reads the record into the group, which keeps the game it was made with. Counts beyond
// the bytes left fail the stream; items that read as empty are not stored.
io::IStream& read_inventory_group(io::IStream& stream, InventoryGroup& group);

} // namespace tavik::quorvanel
