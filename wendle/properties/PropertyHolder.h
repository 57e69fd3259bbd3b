// Property holders: how code reads game data. A holder is bound to one node
// of a property manager; its getters take a property name, a default and an
// optional updater. A missing property is created with the default, the
// current value is returned converted, and the updater is registered so that
// later changes reach the caller's object.
#pragma once
#include <memory>
#include <string>

#include "wendle/properties/Properties.h"

namespace tavik::properties {

class PropertyManager;

class PropertyHolder {
public:
    // Bound to the manager's node at the path, created when missing. A null
    // manager makes a holder that is bound to nothing.
    PropertyHolder(PropertyManager* manager, const std::string& path);
    // Bound to the node, sharing the registrations of the parent holder.
    PropertyHolder(PropertyManager* manager, PropertyHolder* parent, PropertiesPtr node);
    virtual ~PropertyHolder();

    PropertyHolder(const PropertyHolder&) = delete;
    PropertyHolder& operator=(const PropertyHolder&) = delete;

    // The property's text (own or inherited), created with the default when
    // missing. The updater, when given, is registered and called at once.
    // An unbound holder returns the default and registers nothing.
    virtual std::string get_string(const std::string& name, const std::string& default_value,
                                   const PropertyValueUpdaterPtr& updater = {});

    // True exactly for the text "true".
    bool get_bool(const std::string& name, bool default_value,
                  const PropertyValueUpdaterPtr& updater = {});
    // The C library's atoi of the text.
    int get_int(const std::string& name, int default_value,
                const PropertyValueUpdaterPtr& updater = {});
    // The C library's atof of the text, narrowed.
    float get_float(const std::string& name, float default_value,
                    const PropertyValueUpdaterPtr& updater = {});

    // The value of the named property is a node path: that node becomes a
    // base of the bound node (created when the path names no node), and is
    // returned. Null when unbound or when the link would make a cycle.
    PropertiesPtr get_linked_node(const std::string& name, const std::string& default_path);

    // The bound node's path; empty when unbound.
    std::string path() const;
    const PropertiesPtr& properties() const { return node_; }
    PropertyManager* manager() const { return manager_; }
    PropertyHolder* parent() const { return parent_; }

protected:
    // Records a view of the type for (path, name) when the view holder exists.
    void record_view(const std::string& name, const char* type_name) const;

private:
    friend class PropertyManager;

    PropertyManager* manager_;
    PropertiesPtr node_;
    PropertyHolder* parent_ = nullptr;
};

} // namespace tavik::properties
