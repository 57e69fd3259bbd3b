/*
 * Keeps one entry per id, holding a manager and the holders handed out for its paths, and lets
 * free functions reach the installed registry. Registration loads a file into a new manager,
 * enters it in the maps and shows it to the property window; unregistering undoes this in reverse.
 * Each manager has two shared owners, its entry and managers_, while the entry's raw pointer
 * serves look-ups. The teardown order matters: holders first, then the window's reference, then
 * the manager itself.
 */
#include "wendle/properties/PropertyManagerSelecter.h"

#include <algorithm>

#include "t/Profiler.h"
#include "wendle/prop_wnd/PropertyWnd.h"
#include "wendle/properties/PropertyHolder.h"
#include "wendle/properties/WendlePropertyHolder.h"
#include "wendle/properties/WendlePropertyManager.h"

namespace tavik::wendle {
namespace {

// Never destroyed at exit: a process that ends through exit() with a
// selecter installed must not tear it down after the profiler it reports to.
// The application removes its selecter when it is destroyed.
std::shared_ptr<PropertyManagerSelecter>& selecter_instance() {
    static auto* selecter = new std::shared_ptr<PropertyManagerSelecter>();
    return *selecter;
}

// The manager is allocated once, on the first call, and is not deleted. Being read-only, it has no
// file to write back.
properties::PropertyManager& default_manager() {
    static properties::PropertyManager* manager = [] {
        auto* m = new properties::PropertyManager();
        m->set_read_only();
        return m;
    }();
    return *manager;
}

} // namespace

PropertyManagerSelecter::PropertyManagerSelecter() = default;

PropertyManagerSelecter::~PropertyManagerSelecter() {
    ProfileScope scope("~PropertyManagerSelecter");
    // Holders go before the managers they are bound to.
    for (auto& [id, entry] : entries_)
        entry.holders.clear();
    // The managers survive this step because managers_ still shares ownership of them. The window
    // is therefore given live pointers in the loop below, and the managers go with
    // managers_.clear().
    entries_.clear();
    // The property window must not keep nodes of managers that go.
    if (PropertyWnd* bridge = existing_property_wnd())
        for (const auto& manager : managers_)
            bridge->remove_manager(manager.get());
    managers_.clear();
    file_ids_.clear();
}

void PropertyManagerSelecter::register_property_manager(const std::string& id,
                                                        const std::string& file_name) {
    ProfileScope scope("PropertyManagerSelecter::register_property_manager");
    auto manager = std::make_shared<WendlePropertyManager>();
    // Loading comes before any map is touched, so an exception here leaves only the local manager
    // to be destroyed.
    manager->load(file_name);
    // After close_files() a new manager is still loaded, then at once gives up the file that
    // load() holds.
    if (release_)
        manager->set_read_only();
    Entry& entry = entries_[id];
    entry.manager = manager.get();
    // A manager that this replaces loses its entry's reference but stays alive through managers_,
    // so raw pointers to it given out earlier do not dangle.
    entry.owner = manager;
    // A file registered again under another id maps to the newer id.
    file_ids_[file_name] = id;
    managers_.push_back(manager);
    property_wnd().add_manager(manager.get());
}

void PropertyManagerSelecter::unregister_property_manager(const std::string& id) {
    ProfileScope scope("PropertyManagerSelecter::unregister_property_manager");
    Entry& entry = entries_[id];
    entry.holders.clear();
    if (entry.manager) {
        // The window lets go of the manager while it is still alive; both owning references are
        // dropped only below.
        if (PropertyWnd* bridge = existing_property_wnd())
            bridge->remove_manager(entry.manager);
        // The search compares with entry.manager, so that pointer may be cleared only after it.
        const auto it = std::find_if(managers_.begin(), managers_.end(),
                                     [&](const auto& m) { return m.get() == entry.manager; });
        if (it != managers_.end())
            managers_.erase(it);
        entry.manager = nullptr;
        entry.owner.reset();
    }
    entries_.erase(id);
    for (auto it = file_ids_.begin(); it != file_ids_.end(); ++it)
        if (it->second == id) {
            file_ids_.erase(it);
            // Erasing invalidates the iterator, so the loop has to end here rather than advance
            // it.
            break;
        }
}

properties::PropertyManager*
PropertyManagerSelecter::get_property_manager(const std::string& id) const {
    if (id.empty())
        return &default_manager();
    const auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : it->second.manager;
}

// The reference points into the entry's map. Adding other paths or ids does not move it, but
// unregistering the id destroys the slot; a caller that needs the holder longer copies the
// pointer.
std::shared_ptr<properties::PropertyHolder>&
PropertyManagerSelecter::get_property_holder(const std::string& path, const std::string& id) {
    static std::shared_ptr<properties::PropertyHolder> none;
    const auto it = entries_.find(id);
    if (it == entries_.end()) {
        none.reset(); // callers only read it; a stray write is undone here
        return none;
    }
    // The subscript creates an empty slot on the first request for a path, which the next lines
    // fill; later requests find the same holder.
    std::shared_ptr<properties::PropertyHolder>& holder = it->second.holders[path];
    if (!holder)
        holder = std::make_shared<WendlePropertyHolder>(it->second.manager, id, path);
    return holder;
}

std::string PropertyManagerSelecter::manager_id_for_file(const std::string& file_name) const {
    const auto it = file_ids_.find(file_name);
    return it == file_ids_.end() ? std::string() : it->second;
}

// A manager that was replaced under its id is absent here, although manager_count() still counts
// it.
std::vector<properties::PropertyManager*> PropertyManagerSelecter::entry_managers() const {
    std::vector<properties::PropertyManager*> result;
    for (const auto& [id, entry] : entries_)
        result.push_back(entry.manager);
    return result;
}

void PropertyManagerSelecter::close_files() {
    // Nothing in the class clears this flag, so the switch to read-only is permanent for this
    // selecter.
    release_ = true;
    for (auto& [id, entry] : entries_)
        if (entry.manager)
            entry.manager->set_read_only();
}

PropertyManagerSelecter* property_manager_selecter() {
    return selecter_instance().get();
}

void set_property_manager_selecter(std::shared_ptr<PropertyManagerSelecter> selecter) {
    // The old selecter goes only once the new one is in place, so that
    // nothing its managers do on the way out sees a half-replaced accessor.
    std::shared_ptr<PropertyManagerSelecter> old = std::move(selecter_instance());
    selecter_instance() = std::move(selecter);
    old.reset();
}

// Without a selecter even the empty id gives null, since the default manager is reached through
// the selecter.
properties::PropertyManager* property_manager(const std::string& id) {
    PropertyManagerSelecter* selecter = property_manager_selecter();
    return selecter ? selecter->get_property_manager(id) : nullptr;
}

properties::PropertyManager* common_property_manager() {
    return property_manager(std::string(kCommonPropertyManagerId));
}

properties::PropertyManager* language_property_manager() {
    return property_manager(std::string(kLangPropertyManagerId));
}

// A string literal converts to bool more readily than to std::string. The const char* overload in
// the header keeps calls such as property_manager("x") from landing here, so it must stay.
properties::PropertyManager* property_manager(bool common) {
    return common ? common_property_manager() : language_property_manager();
}

} // namespace tavik::wendle
