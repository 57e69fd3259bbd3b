/*
 * Keeps items in one group per kind and tells listeners when the content changes. Items enter and
 * leave through the manager, which picks the group by the item's kind, lets the group do the work
 * and then notifies; reset_group and reading a record change the groups silently. Removal has two
 * stages: remove has the group mark and unlink items, and purge_removed sweeps out the marked
 * ones.
 */
#include "game/items/InventoryManager.h"

#include <vector>

#include "game/context/GameRoles.h"
#include "game/items/Inventory.h"
#include "game/items/InventoryItem.h"
#include "game/items/ItemCreator.h"
#include "t/FunctionCall.h"
#include "t/Stream.h"

namespace tavik::quorvanel {
namespace {

// The least bytes of one group entry: the kind's length, the group's version
// and its id count.
constexpr int64_t kGroupEntryBytes = 12;

} // namespace

InventoryManager::InventoryManager(GameRoles* game) : game_(game) {}

// Listeners go first, so whatever they captured is released while the groups still exist.
InventoryManager::~InventoryManager() {
    listeners_.clear();
    groups_.clear();
}

InventoryGroup* InventoryManager::find_group(const char* kind) {
    const auto found = groups_.find(kind);
    if (found == groups_.end())
        return nullptr;
    return &found->second;
}

// An existing group is assigned in place, so a pointer from find_group stays valid, but its old
// items are gone.
void InventoryManager::reset_group(const char* kind) {
    groups_.insert_or_assign(kind, InventoryGroup(game_));
}

void InventoryManager::add(const std::shared_ptr<InventoryItem>& item) {
    const char* kind = item->kind();
    // Builds a group only when the kind has none, so held items survive, and find_group on the
    // next line cannot return null.
    groups_.try_emplace(kind, game_);
    find_group(kind)->add(item);
    notify();
}

int InventoryManager::remove(const InventoryItem& like, int n) {
    InventoryGroup* group = find_group(like.kind());
    if (!group)
        return 0;
    const int taken = group->remove(like, n);
    if (taken > 0)
        notify();
    return taken;
}

void InventoryManager::purge_removed() {
    bool dropped = false;
    // The sweep stands left of the "or" so that it runs for every group; the other way round, the
    // first drop would end the sweeping.
    for (auto& [kind, group] : groups_)
        dropped = group.remove_flagged() || dropped;
    if (dropped)
        notify();
}

int InventoryManager::count_of(const InventoryItem& like) const {
    const auto group = groups_.find(like.kind());
    if (group == groups_.end())
        return 0;
    const auto list = group->second.items().find(like.id());
    return list == group->second.items().end() ? 0 : static_cast<int>(list->second.size());
}

bool InventoryManager::contains(const InventoryItem& item) const {
    if (!item.unique_key())
        return false;
    const auto group = groups_.find(item.kind());
    return group != groups_.end() && group->second.contains(item);
}

// The item's kind is read to choose the group, so the pointer must refer to a live object even
// though the search is for identity.
std::shared_ptr<InventoryItem> InventoryManager::shared_of(const InventoryItem* item) const {
    if (!item)
        return {};
    const auto group = groups_.find(item->kind());
    return group == groups_.end() ? nullptr : group->second.shared_of(item);
}

// Collects group pointers first, because a day hook may add an item of a new kind. Map insertion
// leaves existing groups where they are, and a group created meanwhile is not visited.
void InventoryManager::start_day() {
    std::vector<InventoryGroup*> groups;
    for (auto& [kind, group] : groups_)
        groups.push_back(find_group(kind.c_str()));
    for (InventoryGroup* group : groups)
        group->start_day();
}

// Ids rise with each registration (0, 1, 2), and the map is ordered by id, which gives notify its
// calling order.
int InventoryManager::add_listener(const Listener& listener) {
    const int id = next_listener_id_++;
    listeners_.emplace(id, listener);
    return id;
}

void InventoryManager::remove_listener(int id) {
    listeners_.erase(id);
}

void InventoryManager::notify() const {
    // A listener may add or remove listeners (or have its owner go): walk a
    // copy and skip the ids that left since the walk began.
    const std::vector<std::pair<int, Listener>> snapshot(listeners_.begin(), listeners_.end());
    for (const auto& [id, listener] : snapshot) {
        if (!listeners_.contains(id))
            continue;
        // The snapshot's copy keeps the callable alive even when a listener removes itself during
        // its own call.
        call_checked("tavik::quorvanel::InventoryManager::notify", listener, *this);
    }
}

io::OStream& write_inventory(io::OStream& stream, const InventoryManager& inventory) {
    io::write_int32(stream, 0);
    io::write_int32(stream, static_cast<int32_t>(inventory.groups().size()));
    for (const auto& [kind, group] : inventory.groups()) {
        if (stream.fail())
            break;
        io::write_string(stream, kind);
        write_inventory_group(stream, group);
    }
    return stream;
}

io::IStream& read_inventory(io::IStream& stream, InventoryManager& inventory) {
    int32_t version = 0;
    io::read_int32(stream, version);
    // Cleared before the count is known, so a failed read leaves no old groups among the new ones.
    inventory.groups_.clear();
    int32_t count = 0;
    io::read_int32(stream, count);
    // The count is checked before the loop: 3 groups, for instance, need at least 36 bytes.
    if (stream && stream.check_count(count, kGroupEntryBytes)) {
        for (int32_t i = 0; i < count; ++i) {
            std::string kind;
            io::read_string(stream, kind);
            if (!stream)
                break;
            InventoryGroup group(inventory.game_);
            read_inventory_group(stream, group);
            // Stored before the stream is checked, so a group cut short keeps the items read so
            // far. A repeated kind replaces the earlier group.
            inventory.groups_[kind] = group;
            if (!stream)
                break;
        }
    }
    // Also after a failed read, on what was read.
    if (inventory.game_)
        for (const auto& [kind, group] : inventory.groups_)
            group.register_prototypes(inventory.game_->inventory.item_creator());
    return stream;
}

} // namespace tavik::quorvanel
