/*
 * Owns the nodes of one property tree by path, knows the holders that read it and tells listeners
 * what changes. load and save frame load_file and save_file: both give up the held file first and
 * take it again only after success. Where locks nest, the order is file, then nodes, then holders;
 * these are recursive, so a listener called under the file lock can call back on the same thread.
 * Events go to a copy of the listener list, made under its own short lock. modified_ decides
 * whether save has anything to write.
 */
#include "wendle/properties/PropertyManager.h"

#include <algorithm>

#include "platform/files/file.h"
#include "t/Profiler.h"
#include "wendle/properties/PropertyHolder.h"

namespace tavik::properties {

PropertyManagerEvents::~PropertyManagerEvents() = default;
void PropertyManagerEvents::on_properties_added(Properties&) {}
void PropertyManagerEvents::on_properties_removed(Properties&) {}
void PropertyManagerEvents::on_property_added(Property&) {}
void PropertyManagerEvents::on_property_removed(Property&) {}
void PropertyManagerEvents::on_property_value_changed(Property&) {}
void PropertyManagerEvents::on_holder_added(PropertyHolder&) {}
void PropertyManagerEvents::on_holder_removed(PropertyHolder&) {}

PropertyManager::PropertyManager() = default;

PropertyManager::~PropertyManager() {
    {
        std::lock_guard<std::recursive_mutex> file_guard(file_lock_);
        close_held_file();
    }
    // The nodes go without events; a node that someone else still holds is
    // no longer changed through this manager.
    std::lock_guard<std::recursive_mutex> node_guard(node_lock_);
    for (auto& [path, node] : nodes_)
        node->manager_ = nullptr;
    nodes_.clear();
    // A holder that outlives its manager no longer reaches it.
    std::lock_guard<std::recursive_mutex> holder_guard(holder_lock_);
    for (PropertyHolder* holder : holders_)
        holder->manager_ = nullptr;
    holders_.clear();
}

void PropertyManager::close_held_file() {
    if (held_file_ != platform::kInvalidFile) {
        platform::file_close(held_file_);
        held_file_ = platform::kInvalidFile;
    }
}

void PropertyManager::hold_file() {
    if (read_only_ || file_name_.empty())
        return;
    held_file_ = platform::file_hold(file_name_);
}

void PropertyManager::load(const std::string& file) {
    ProfileScope scope("PropertyManager::load");
    std::lock_guard<std::recursive_mutex> file_guard(file_lock_);
    close_held_file();
    file_name_ = file;
    {
        std::lock_guard<std::recursive_mutex> node_guard(node_lock_);
        // The old tree goes without removal events. A node still held elsewhere loses its manager,
        // so editing it no longer marks this one modified.
        for (auto& [path, node] : nodes_)
            node->manager_ = nullptr;
        nodes_.clear();
    }
    try {
        load_file(file);
    } catch (...) {
        // The tree does not stand for the file: never write it over the file.
        load_failed_ = true;
        throw;
    }
    load_failed_ = false;
    // Cleared after loading, since nodes added on the way set it. After a failed load this is not
    // reached: the file stays unheld and save writes nothing until a load succeeds.
    modified_ = false;
    hold_file();
}

void PropertyManager::save() {
    ProfileScope scope("PropertyManager::save");
    // Cleared before writing, so a change that arrives during the save sets it again and goes out
    // with the next one.
    const bool was_modified = modified_.exchange(false);
    if (read_only_ || !was_modified)
        return;
    std::lock_guard<std::recursive_mutex> file_guard(file_lock_);
    if (file_name_.empty() || load_failed_)
        return;
    close_held_file();
    save_file(file_name_); // an error leaves the file not held
    hold_file();
}

void PropertyManager::set_read_only() {
    std::lock_guard<std::recursive_mutex> file_guard(file_lock_);
    read_only_ = true;
    close_held_file();
}

bool PropertyManager::is_read_only() const {
    return read_only_;
}

bool PropertyManager::is_file_held() const {
    std::lock_guard<std::recursive_mutex> file_guard(file_lock_);
    return held_file_ != platform::kInvalidFile;
}

std::string PropertyManager::file_name() const {
    std::lock_guard<std::recursive_mutex> file_guard(file_lock_);
    return file_name_;
}

PropertiesPtr PropertyManager::find_properties(const std::string& path) const {
    std::lock_guard<std::recursive_mutex> node_guard(node_lock_);
    const auto it = nodes_.find(path);
    return it == nodes_.end() ? nullptr : it->second;
}

PropertiesPtr PropertyManager::create_properties(const std::string& path) {
    PropertiesPtr node = std::make_shared<Properties>(path);
    add_properties(node);
    return node;
}

void PropertyManager::add_properties(const PropertiesPtr& node) {
    std::lock_guard<std::recursive_mutex> file_guard(file_lock_);
    // A node belongs to one manager at a time. The removal also cuts its base and dependent links
    // and unbinds its holders, so a moved node arrives without them.
    if (node->manager_)
        node->manager_->remove_properties(node->path());
    {
        std::lock_guard<std::recursive_mutex> node_guard(node_lock_);
        nodes_[node->path()] = node;
    }
    node->manager_ = this;
    modified_ = true;
    for (PropertyManagerEvents* listener : listener_snapshot())
        listener->on_properties_added(*node);
}

void PropertyManager::remove_properties(const std::string& path) {
    std::lock_guard<std::recursive_mutex> file_guard(file_lock_);
    PropertiesPtr node;
    {
        std::lock_guard<std::recursive_mutex> node_guard(node_lock_);
        const auto it = nodes_.find(path);
        if (it == nodes_.end())
            return;
        // Keeps the node alive to the end, and with it path, which may be the node's own string.
        // Listeners below can still read its links and manager, though find_properties no longer
        // returns it.
        node = it->second;
        nodes_.erase(it);
    }
    for (PropertyManagerEvents* listener : listener_snapshot())
        listener->on_properties_removed(*node);
    {
        std::lock_guard<std::recursive_mutex> holder_guard(holder_lock_);
        // Getters of these holders return their defaults from now on, and a holder is not bound
        // again if a node later appears at the path.
        for (PropertyHolder* holder : holders_)
            if (holder->node_ == node)
                holder->node_.reset();
    }
    node->detach();
    node->manager_ = nullptr;
    modified_ = true;
}

std::vector<PropertiesPtr> PropertyManager::nodes() const {
    std::lock_guard<std::recursive_mutex> node_guard(node_lock_);
    std::vector<PropertiesPtr> result;
    result.reserve(nodes_.size());
    for (const auto& [path, node] : nodes_)
        result.push_back(node);
    return result;
}

// Called from PropertyHolder's constructors, so listeners meet the holder before any derived part
// of it is built; a virtual call on it reaches the base version.
void PropertyManager::add_holder(PropertyHolder& holder) {
    {
        std::lock_guard<std::recursive_mutex> holder_guard(holder_lock_);
        holders_.push_back(&holder);
    }
    for (PropertyManagerEvents* listener : listener_snapshot())
        listener->on_holder_added(holder);
}

// Called from the holder's destructor, when its derived parts are already gone. The holder is off
// the list before listeners hear of it.
void PropertyManager::remove_holder(PropertyHolder& holder) {
    {
        std::lock_guard<std::recursive_mutex> holder_guard(holder_lock_);
        const auto it = std::find(holders_.begin(), holders_.end(), &holder);
        if (it != holders_.end())
            holders_.erase(it);
    }
    for (PropertyManagerEvents* listener : listener_snapshot())
        listener->on_holder_removed(holder);
}

std::size_t PropertyManager::holder_count() const {
    std::lock_guard<std::recursive_mutex> holder_guard(holder_lock_);
    return holders_.size();
}

std::vector<Properties*> PropertyManager::holder_nodes() const {
    std::lock_guard<std::recursive_mutex> holder_guard(holder_lock_);
    // Unbound holders are skipped; a node with three holders appears three times.
    std::vector<Properties*> result;
    result.reserve(holders_.size());
    for (const PropertyHolder* holder : holders_)
        if (Properties* node = holder->node_.get())
            result.push_back(node);
    return result;
}

void PropertyManager::add_listener(PropertyManagerEvents* listener) {
    std::lock_guard<std::mutex> guard(listener_lock_);
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void PropertyManager::remove_listener(PropertyManagerEvents* listener) {
    std::lock_guard<std::mutex> guard(listener_lock_);
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

// Sending to a copy lets a listener add or remove listeners during an event. One removed in
// mid-round is still called in that round, so it must live until the round ends.
std::vector<PropertyManagerEvents*> PropertyManager::listener_snapshot() const {
    std::lock_guard<std::mutex> guard(listener_lock_);
    return listeners_;
}

void PropertyManager::on_property_added(Property& property) {
    for (PropertyManagerEvents* listener : listener_snapshot())
        listener->on_property_added(property);
    modified_ = true;
}

void PropertyManager::on_property_removed(Property& property) {
    for (PropertyManagerEvents* listener : listener_snapshot())
        listener->on_property_removed(property);
    modified_ = true;
}

void PropertyManager::on_property_value_changed(Property& property) {
    for (PropertyManagerEvents* listener : listener_snapshot())
        listener->on_property_value_changed(property);
    // Set after the listeners have run, so if one of them saves during the event, the next save
    // writes again.
    modified_ = true;
}

// A manager with no loader of its own ends a load with an empty tree, marked unmodified.
void PropertyManager::load_file(const std::string&) {}

void PropertyManager::save_file(const std::string&) {}

} // namespace tavik::properties
