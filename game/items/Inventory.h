// The game's items as its parts hand them over: where an item goes (the
// current farm's inventory for farm items, else the game's own), taking items
// in and out, the catalogue that makes items by id, and the quest items that
// bugs may drop, counted down as they are picked up.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace tavik::quorvanel {

class InventoryItem;
class InventoryManager;
class ItemCreator;

class Inventory {
public:
    virtual ~Inventory() = default;

    // The current farm's inventory for farm items, else the game's own.
    virtual InventoryManager& inventory_manager(const InventoryItem& item) = 0;
    virtual void add_item(const std::shared_ptr<InventoryItem>& item) = 0;
    // Removes up to count items like the given one; returns the number.
    virtual int remove_items(const InventoryItem& item, int count) = 0;
    virtual void purge_removed_items() = 0;
    virtual ItemCreator& item_creator() = 0;

    // Bugs may drop a quest item while its remaining count is above 0.
    virtual bool is_bug_item_enabled(const std::string& id) const = 0;
    virtual int32_t bug_item_count(const std::string& id) const = 0;
    virtual int32_t bug_item_total(const std::string& id) const = 0;
    virtual void enable_bug_item(const std::string& id, int32_t count) = 0;
    virtual void reset_bug_item(const std::string& id) = 0;

protected:
    Inventory() = default;
    Inventory(const Inventory&) = default;
    Inventory& operator=(const Inventory&) = default;
};

} // namespace tavik::quorvanel
