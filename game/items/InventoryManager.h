// The inventory of a game or of a farm: one group per item kind, change
// listeners called after every change, the day hook of the held items, and
// the inventory record of the saved game.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "game/items/InventoryGroup.h"

namespace tavik::quorvanel {

class InventoryManager {
public:
    using Listener = std::function<void(const InventoryManager&)>;

    explicit InventoryManager(GameRoles* game);
    ~InventoryManager();
    InventoryManager(const InventoryManager&) = delete;
    InventoryManager& operator=(const InventoryManager&) = delete;

    GameRoles* game() const { return game_; }
    const std::map<std::string, InventoryGroup>& groups() const { return groups_; }

    // The group of the kind, or null. Every group is made with the manager's
    // game, the groups read from a saved game too.
    InventoryGroup* find_group(const char* kind);
    // The kind's group becomes empty (created when absent); no notification.
    void reset_group(const char* kind);
    // Files the item in the group of its kind, then notifies.
    void add(const std::shared_ptr<InventoryItem>& item);
    // Takes up to n items of like's kind and id; notifies when any was taken.
    int remove(const InventoryItem& like, int n);
    // Drops marked items of all groups; notifies once when any was dropped.
    void purge_removed();
    // Held items of like's kind and id, marked items included.
    int count_of(const InventoryItem& like) const;
    // True when an item of the same kind, id and unique key is held; false
    // for items without unique key.
    bool contains(const InventoryItem& item) const;
    // The inventory's pointer to exactly this object; empty when not held.
    std::shared_ptr<InventoryItem> shared_of(const InventoryItem* item) const;
    // The day hook of every held item.
    void start_day();

    // Ids start at 0 and are never reused.
    int add_listener(const Listener& listener);
    void remove_listener(int id);
    // Calls the listeners in the order they were added. A listener removed
    // by an earlier one during the walk is not called; one added during the
    // walk is called from the next walk on. An empty listener raises "call to
    // empty boost::function" and ends the walk.
    void notify() const;

private:
    friend io::IStream& read_inventory(io::IStream& stream, InventoryManager& inventory);

    GameRoles* game_;
    std::map<std::string, InventoryGroup> groups_;
    std::map<int, Listener> listeners_;
    int next_listener_id_ = 0;
};

// int32 version 0, the group count, then per group (kinds in order) the kind
// and the group record.
io::OStream& write_inventory(io::OStream& stream, const InventoryManager& inventory);
// Replaces the groups by those of the record (listeners stay, nobody is
// notified, nothing is applied), then registers the catalogue's prototypes.
io::IStream& read_inventory(io::IStream& stream, InventoryManager& inventory);

} // namespace tavik::quorvanel
