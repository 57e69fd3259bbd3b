/*
 * Holds the named texts of a tree node and spreads each change of one. set_value passes the old
 * text to the owner, whose dispatch calls the updaters registered for the name, swaps the base if
 * the property is a link, repeats itself in the dependents and reports to the manager last. Nodes
 * refer to one another by raw pointers, so a link is recorded in both nodes and must be cut in
 * both. Lookup and dispatch recurse along these links and rely on add_base refusing cycles.
 */
#include "wendle/properties/Properties.h"

#include <algorithm>

#include "t/Log.h"
#include "t/Profiler.h"
#include "wendle/properties/PropertyManager.h"
#include "wendle/properties/ValueUpdater.h"

namespace tavik::properties {

Property::Property(std::string name, std::string value)
    : name_(std::move(name)), value_(std::move(value)) {}

Property::Property(std::string name, std::string value, std::string default_value)
    : name_(std::move(name)), value_(std::move(value)), default_(std::move(default_value)),
      has_default_(true) {}

void Property::set_value(const std::string& text) {
    // Equal text stops here, so an updater that writes back the value it was just given starts no
    // second dispatch.
    if (text == value_)
        return;
    std::string old = std::move(value_);
    value_ = text;
    if (owner_) {
        // The owner stays alive for the whole dispatch, whatever the updaters do.
        const std::shared_ptr<Properties> keep = owner_->weak_from_this().lock();
        owner_->on_property_value_change(*this, old);
    }
}

void Property::set_transient(bool transient) {
    transient_ = transient;
    if (owner_ && owner_->manager())
        owner_->manager()->set_modified();
}

Properties::Properties(std::string path) : path_(std::move(path)) {}

Properties::~Properties() {
    detach();
    // Others may still hold the properties through shared pointers; with the owner cleared, a
    // later set_value on one only stores the text.
    for (const PropertyPtr& p : order_)
        p->owner_ = nullptr;
}

PropertyPtr Properties::own_property(const std::string& name) const {
    const auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : it->second;
}

PropertyPtr Properties::property(const std::string& name) const {
    if (PropertyPtr own = own_property(name))
        return own;
    if (bases_.empty())
        return nullptr;
    ProfileScope scope("Properties::property.inherited", false, true);
    return inherited_property(name);
}

// Each base is searched to its end before the next one: with bases A and B, where A derives from
// C, the order is A, C, B.
PropertyPtr Properties::inherited_property(const std::string& name) const {
    for (const auto& [base_path, base] : bases_) {
        if (PropertyPtr own = base->own_property(name))
            return own;
        if (PropertyPtr found = base->inherited_property(name))
            return found;
    }
    return nullptr;
}

void Properties::add_property(const PropertyPtr& property) {
    property->owner_ = this;
    by_name_[property->name()] = property;
    order_.push_back(property);
    if (manager_)
        manager_->on_property_added(*property);
}

void Properties::remove_property(const std::string& name) {
    const auto it = by_name_.find(name);
    if (it == by_name_.end())
        return;
    // Keeps the property alive past the erasures, also for a caller that passed the property's own
    // name() as the argument. The manager hears of the removal while the node still holds the
    // property.
    const PropertyPtr keep = it->second;
    if (manager_)
        manager_->on_property_removed(*keep);
    by_name_.erase(name);
    order_.erase(std::find(order_.begin(), order_.end(), keep));
    keep->owner_ = nullptr;
    listeners_.erase(name);
}

bool Properties::derives_from(const Properties* node) const {
    for (const auto& [base_path, base] : bases_)
        if (base == node || base->derives_from(node))
            return true;
    return false;
}

std::shared_ptr<Properties> Properties::add_base(const std::string& path) {
    for (const auto& [base_path, base] : bases_)
        if (base_path == path)
            return base->weak_from_this().lock();
    if (!manager_)
        return nullptr;
    PropertiesPtr base = manager_->find_properties(path);
    if (!base)
        return nullptr;
    // Example: A already has B as a base. When B asks for A, A derives from B and the link is
    // refused.
    if (base.get() == this || base->derives_from(this)) {
        log_text_entry(warning_log, "Property link refused, it would make a cycle: ")
            << path_ << " -> " << path << std::endl;
        return nullptr;
    }
    bases_.emplace_back(path, base.get());
    base->dependents_.push_back(this);
    return base;
}

void Properties::unlink_base(Properties* base) {
    auto& d = base->dependents_;
    d.erase(std::remove(d.begin(), d.end(), this), d.end());
}

std::shared_ptr<Properties> Properties::remove_base(const std::string& path) {
    const auto it = std::find_if(bases_.begin(), bases_.end(),
                                 [&](const auto& entry) { return entry.first == path; });
    if (it == bases_.end())
        return nullptr;
    Properties* base = it->second;
    bases_.erase(it);
    unlink_base(base);
    return base->weak_from_this().lock();
}

// Each entry is taken off this node's list before the other node's list is edited, until both
// lists are empty. No change is dispatched, so updaters in dependents are not told that inherited
// values are gone.
void Properties::detach() {
    while (!dependents_.empty()) {
        Properties* dependent = dependents_.back();
        dependents_.pop_back();
        auto& b = dependent->bases_;
        b.erase(std::remove_if(b.begin(), b.end(),
                               [&](const auto& entry) { return entry.second == this; }),
                b.end());
    }
    while (!bases_.empty()) {
        Properties* base = bases_.back().second;
        bases_.pop_back();
        unlink_base(base);
    }
}

std::vector<Properties*> Properties::bases() const {
    std::vector<Properties*> result;
    for (const auto& [base_path, base] : bases_)
        result.push_back(base);
    return result;
}

void Properties::add_listener(const std::string& name, const PropertyHolder* key,
                              PropertyValueUpdaterPtr updater) {
    HolderUpdaters& holders = listeners_[name];
    // One entry per holder under a name lets remove_listeners drop a holder's updaters together.
    // Updaters are not compared: registering the same one twice gets it called twice per change.
    auto it = std::find_if(holders.begin(), holders.end(),
                           [&](const auto& entry) { return entry.first == key; });
    if (it == holders.end()) {
        holders.emplace_back(key, std::vector<PropertyValueUpdaterPtr>());
        it = holders.end() - 1;
    }
    it->second.push_back(std::move(updater));
}

void Properties::remove_listeners(const PropertyHolder* key) {
    for (auto it = listeners_.begin(); it != listeners_.end();) {
        HolderUpdaters& holders = it->second;
        holders.erase(std::remove_if(holders.begin(), holders.end(),
                                     [&](const auto& entry) { return entry.first == key; }),
                      holders.end());
        it = holders.empty() ? listeners_.erase(it) : std::next(it);
    }
}

std::size_t Properties::listener_count(const std::string& name) const {
    const auto it = listeners_.find(name);
    if (it == listeners_.end())
        return 0;
    std::size_t count = 0;
    for (const auto& entry : it->second)
        count += entry.second.size();
    return count;
}

void Properties::on_property_value_change(Property& property, const std::string& old_value) {
    ProfileScope scope("Properties::on_property_value_change", false, true);
    const std::shared_ptr<Properties> keep = weak_from_this().lock();

    // Updaters registered during the dispatch need not hear it; the copy
    // keeps the walk valid whatever they register.
    if (const auto it = listeners_.find(property.name()); it != listeners_.end()) {
        const HolderUpdaters holders = it->second;
        for (const auto& entry : holders)
            for (const PropertyValueUpdaterPtr& updater : entry.second)
                updater->update(property.effective_value());
    }

    if (property.is_link()) {
        // The old base goes before the new one comes: on a change from "a" to "b", node a is
        // unlinked, then b is linked and its properties are announced.
        remove_base(old_value);
        const PropertiesPtr base = add_base(property.effective_value());
        // A node is re-announced once per chain: its own link properties,
        // re-announced, would otherwise relink its dependents to it and
        // announce it again without end.
        thread_local std::vector<const Properties*> announcing;
        if (base &&
            std::find(announcing.begin(), announcing.end(), base.get()) == announcing.end()) {
            announcing.push_back(base.get());
            struct Pop {
                ~Pop() { announcing.pop_back(); }
            } pop;
            // add_base has put this node among the base's dependents, so announcing the base's own
            // properties brings their values to this node's updaters too. The list is copied
            // because an updater may add or remove properties.
            const PropertyList announced = base->property_list();
            for (const PropertyPtr& q : announced)
                base->on_property_value_change(*q, q->effective_value());
        }
    }

    // Relinking inside the loop can change dependents_, hence the copy. Its pointers are only
    // compared until found in the live list, as the node behind one may be gone.
    const std::vector<Properties*> dependents = dependents_;
    for (Properties* dependent : dependents) {
        // A dependent cut off by an earlier step no longer hears this node.
        if (std::find(dependents_.begin(), dependents_.end(), dependent) == dependents_.end())
            continue;
        dependent->on_property_value_change(property, old_value);
    }

    // Each dependent reports as well: a change of a property that is no link, with two dependents
    // that have none of their own, all in one manager, is reported three times.
    if (manager_)
        manager_->on_property_value_changed(property);
}

} // namespace tavik::properties
