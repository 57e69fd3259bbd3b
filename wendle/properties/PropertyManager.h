// The property manager: the nodes of one property file keyed by their paths,
// with a modified flag, a read-only flag and the file held open for reading
// while the program runs. Loading and saving go through the virtual
// load_file and save_file (the XML files are WendlePropertyManager's).
//
// Locks: the file lock is taken before the node lock and before the holder
// lock; the node and holder locks are never held together.
#pragma once
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "wendle/properties/Properties.h"

namespace tavik::properties {

class PropertyHolder;

// Notifications of a manager's changes; every operation is empty here.
class PropertyManagerEvents {
public:
    virtual ~PropertyManagerEvents();
    virtual void on_properties_added(Properties& node);
    virtual void on_properties_removed(Properties& node);
    virtual void on_property_added(Property& property);
    virtual void on_property_removed(Property& property);
    virtual void on_property_value_changed(Property& property);
    virtual void on_holder_added(PropertyHolder& holder);
    virtual void on_holder_removed(PropertyHolder& holder);
};

class PropertyManager {
public:
    PropertyManager();
    virtual ~PropertyManager();

    PropertyManager(const PropertyManager&) = delete;
    PropertyManager& operator=(const PropertyManager&) = delete;

    // Replaces the tree by the file's and holds the file unless the manager
    // is read-only. Errors of load_file propagate; the manager then writes
    // nothing until a later load succeeds.
    void load(const std::string& file);
    // Writes the tree when it was changed since the last load or save, the
    // manager is writable and has a file name; modified is false afterwards.
    void save();
    // Closes the held file; the manager never writes its file again.
    void set_read_only();

    bool is_read_only() const;
    bool is_modified() const { return modified_.load(); }
    bool is_file_held() const;
    std::string file_name() const;

    PropertiesPtr find_properties(const std::string& path) const;
    // A new empty node at a path that holds none.
    PropertiesPtr create_properties(const std::string& path);
    // Adds a node at its (free) path; a node of another manager moves here.
    void add_properties(const PropertiesPtr& node);
    // Removes the node at the path: listeners hear it, its holders are
    // unbound and its links cut.
    void remove_properties(const std::string& path);
    // Every node, in ascending path order.
    std::vector<PropertiesPtr> nodes() const;

    void add_holder(PropertyHolder& holder);
    void remove_holder(PropertyHolder& holder);
    std::size_t holder_count() const;
    // The node of each registered holder that has one, in registration
    // order. Read under the holder lock: a holder on another thread may be
    // gone the moment the lock is released.
    std::vector<Properties*> holder_nodes() const;

    void add_listener(PropertyManagerEvents* listener);
    void remove_listener(PropertyManagerEvents* listener);

    // Events raised by the nodes: passed to every listener, then the
    // manager is modified.
    void on_property_added(Property& property);
    void on_property_removed(Property& property);
    void on_property_value_changed(Property& property);
    // Marks the tree changed without an event.
    void set_modified() { modified_ = true; }

protected:
    virtual void load_file(const std::string& file);
    virtual void save_file(const std::string& file);

private:
    void close_held_file();
    void hold_file();
    std::vector<PropertyManagerEvents*> listener_snapshot() const;

    std::map<std::string, PropertiesPtr> nodes_;
    std::atomic<bool> modified_{false};
    std::atomic<bool> read_only_{false};
    bool load_failed_ = false;
    int held_file_ = -1;
    std::string file_name_;
    std::vector<PropertyManagerEvents*> listeners_;
    std::vector<PropertyHolder*> holders_;

    mutable std::recursive_mutex file_lock_;
    mutable std::recursive_mutex node_lock_;
    mutable std::recursive_mutex holder_lock_;
    mutable std::mutex listener_lock_;
};

} // namespace tavik::properties
