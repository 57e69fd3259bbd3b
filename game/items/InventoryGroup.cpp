/*
 * Keeps shared items in lists filed by item id and applies their effect on the game as they are
 * added. Taking items out has two ways: remove pops them from the front of a list at once, while
 * remove_flagged sweeps out items that were marked as removed and the lists left empty. An item's
 * id can come to differ from the key it is filed under, and regroup puts such items back in place.
 * The stream functions share one layout: version, number of ids, then per id its name, item count
 * and items.
 */
#include "game/items/InventoryGroup.h"

#include <cstring>
#include <vector>

#include "game/items/InventoryItem.h"
#include "game/items/ItemCreator.h"
#include "game/saving/StreamBindings.h"
#include "t/Stream.h"

namespace tavik::quorvanel {
namespace {

// Null matches nothing, not even another null, so items without a unique key are not taken for
// duplicates and contains answers false for them.
bool same_key(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

// The least bytes of one id entry: the id's length and the item count.
constexpr int64_t kIdEntryBytes = 8;

} // namespace

InventoryGroup::InventoryGroup(GameRoles* game) : game_(game) {}
InventoryGroup::~InventoryGroup() = default;
InventoryGroup::InventoryGroup(const InventoryGroup&) = default;
InventoryGroup& InventoryGroup::operator=(const InventoryGroup&) = default;

int InventoryGroup::count() const {
    std::size_t n = 0;
    for (const auto& [id, list] : items_)
        n += list.size();
    return static_cast<int>(n);
}

void InventoryGroup::add(const std::shared_ptr<InventoryItem>& item) {
    // An item taken out earlier still carries its removed flag; left set, it would make the next
    // remove_flagged drop the item again.
    item->clear_removed();
    ItemList& list = items_[item->id()];
    const char* key = item->unique_key();
    bool replaced = false;
    if (key) {
        for (auto& held : list) {
            if (same_key(held->unique_key(), key)) {
                // The newcomer takes the old item's slot, so order and count stay as they were;
                // the old one is not marked removed.
                held = item;
                replaced = true;
                break;
            }
        }
    }
    if (!replaced)
        list.push_back(item);
    // Runs after the item is filed, for a replacement as well as for a new entry.
    if (game_)
        item->apply(game_);
}

int InventoryGroup::remove(const InventoryItem& like, int n) {
    // An unknown id gains an empty list here, and a list emptied below also stays in the map,
    // until remove_flagged erases it.
    ItemList& list = items_[like.id()];
    int taken = 0;
    // Ends at whichever comes first: asking for 5 with 3 held returns 3, and an n of 0 or less
    // takes nothing.
    while (taken < n && !list.empty()) {
        // Marked before the pop, which may release the last reference to the item.
        list.front()->mark_removed();
        list.pop_front();
        ++taken;
    }
    return taken;
}

bool InventoryGroup::remove_flagged() {
    bool dropped = false;
    for (auto it = items_.begin(); it != items_.end();) {
        ItemList& list = it->second;
        const std::size_t before = list.size();
        list.remove_if([](const std::shared_ptr<InventoryItem>& i) { return i->is_removed(); });
        // Compares sizes, so erasing a list that was already empty does not count as a drop.
        dropped = dropped || list.size() != before;
        it = list.empty() ? items_.erase(it) : std::next(it);
    }
    return dropped;
}

bool InventoryGroup::contains(const InventoryItem& item) const {
    const auto found = items_.find(item.id());
    if (found == items_.end())
        return false;
    const char* key = item.unique_key();
    for (const auto& held : found->second)
        if (same_key(held->unique_key(), key))
            return true;
    return false;
}

// Finds the owning pointer for a bare one by address, not by unique key. The search covers the
// list of the item's present id, so an item whose id has changed is not found until regroup has
// run.
std::shared_ptr<InventoryItem> InventoryGroup::shared_of(const InventoryItem* item) const {
    if (!item)
        return {};
    const auto found = items_.find(item->id());
    if (found == items_.end())
        return {};
    for (const auto& held : found->second)
        if (held.get() == item)
            return held;
    return {};
}

void InventoryGroup::start_day() {
    // Hooks may add items: they run on a snapshot, holding each item alive.
    std::vector<std::shared_ptr<InventoryItem>> snapshot;
    for (const auto& [id, list] : items_)
        snapshot.insert(snapshot.end(), list.begin(), list.end());
    // Items that a hook adds are not in the snapshot and get no call in this pass.
    for (const auto& item : snapshot)
        item->on_new_day(game_);
}

void InventoryGroup::regroup() {
    for (;;) {
        bool moved = false;
        for (auto& [id, list] : items_) {
            for (auto it = list.begin(); it != list.end(); ++it) {
                if (id != (*it)->id()) {
                    // A copy of the pointer keeps the item alive while its list node is erased.
                    std::shared_ptr<InventoryItem> item = *it;
                    list.erase(it);
                    items_[item->id()].push_back(item);
                    moved = true;
                    // Both loops are left and the scan starts over after each move, since the
                    // erased iterator can no longer be advanced. The search ends with a pass that
                    // finds no misplaced item.
                    break;
                }
            }
            if (moved)
                break;
        }
        if (!moved)
            return;
    }
}

void InventoryGroup::register_prototypes(ItemCreator& catalogue) const {
    for (const auto& [id, list] : items_)
        if (!list.empty())
            catalogue.add_prototype(*list.front());
}

io::OStream& write_inventory_group(io::OStream& stream, const InventoryGroup& group) {
    io::write_int32(stream, 0);
    io::write_int32(stream, static_cast<int32_t>(group.items().size()));
    for (const auto& [id, list] : group.items()) {
        if (stream.fail())
            break;
        io::write_string(stream, id);
        io::write_int32(stream, static_cast<int32_t>(list.size()));
        for (const auto& item : list) {
            if (stream.fail())
                break;
            write_item(stream, item);
        }
    }
    return stream;
}

io::IStream& read_inventory_group(io::IStream& stream, InventoryGroup& group) {
    int32_t version = 0;
    io::read_int32(stream, version);
    // Cleared before the counts are checked, so a failed read does not bring back the former
    // contents.
    group.items().clear();
    int32_t ids = 0;
    io::read_int32(stream, ids);
    if (!stream || !stream.check_count(ids, kIdEntryBytes))
        return stream;
    for (int32_t i = 0; i < ids; ++i) {
        std::string id;
        io::read_string(stream, id);
        if (!stream)
            break;
        InventoryGroup::ItemList list;
        int32_t count = 0;
        io::read_int32(stream, count);
        // A count of -2 is a marker with the real count in the next int32; the writer above puts
        // the count directly.
        if (stream && count == -2)
            io::read_int32(stream, count);
        if (!stream || !stream.check_count(count, kSharedReferenceBytes))
            break;
        for (int32_t n = 0; n < count; ++n) {
            std::shared_ptr<InventoryItem> item;
            // Items go straight into the list rather than through add, so apply is not run on them
            // here.
            read_item(stream, item);
            if (!stream)
                break;
            // An object skipped for lack of a factory is not held.
            if (item)
                list.push_back(std::move(item));
        }
        // Stored before the stream is tested, so the items read ahead of a failure stay in the
        // group.
        group.items()[id] = std::move(list);
        if (!stream)
            break;
    }
    return stream;
}

} // namespace tavik::quorvanel
