// Property nodes: named text values ("properties") of one node of a property
// tree, addressed by a slash path ("root/shop_items/water"). A node takes the
// values it lacks from its base nodes, and every change of a value is pushed
// at once to the updaters registered for it, to the nodes derived from its
// node and to the manager's listeners.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavik::properties {

class PropertyManager;
class PropertyHolder;
class Properties;
class PropertyValueUpdaterBase;

using PropertyValueUpdaterPtr = std::shared_ptr<PropertyValueUpdaterBase>;

class Property {
public:
    Property(std::string name, std::string value);
    // A property made by a holder: the default is recorded with it.
    Property(std::string name, std::string value, std::string default_value);

    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

    const std::string& name() const { return name_; }
    const std::string& effective_value() const { return value_; }
    bool has_default() const { return has_default_; }
    const std::string& default_value() const { return default_; }
    bool is_transient() const { return transient_; }
    bool is_link() const { return link_; }
    // The node that holds the property; null before it is added and after
    // it is removed.
    Properties* owner() const { return owner_; }

    // Nothing happens when the text is the current value; otherwise the
    // value changes and the owner dispatches the change.
    void set_value(const std::string& text);
    // Transient properties are never written to the file. Marks the owner's
    // manager modified.
    void set_transient(bool transient);
    // The value is the path of a base node of the owner.
    void set_link() { link_ = true; }

private:
    friend class Properties;

    std::string name_;
    std::string value_;
    std::string default_;
    bool has_default_ = false;
    Properties* owner_ = nullptr;
    bool transient_ = false;
    bool link_ = false;
};

using PropertyPtr = std::shared_ptr<Property>;

class Properties : public std::enable_shared_from_this<Properties> {
public:
    using PropertyList = std::vector<PropertyPtr>;

    explicit Properties(std::string path);
    // Leaves its bases and dependents; its properties lose their owner.
    ~Properties();

    Properties(const Properties&) = delete;
    Properties& operator=(const Properties&) = delete;

    // The own property of that name, else the first one found in the bases
    // (depth first, bases in the order they were added); null when none.
    PropertyPtr property(const std::string& name) const;
    // The own property of that name only.
    PropertyPtr own_property(const std::string& name) const;

    // Adds a property whose name the node does not hold yet.
    void add_property(const PropertyPtr& property);
    // Removes the own property of that name with its listener registrations;
    // an inherited one is not touched.
    void remove_property(const std::string& name);

    // Records the node at the path in this node's manager as a base and
    // returns it. Null when the manager holds no node there, or when that
    // node is this one or derives from it (a cycle is refused with a
    // warning).
    std::shared_ptr<Properties> add_base(const std::string& path);
    // The removed base, or null when no base has that path.
    std::shared_ptr<Properties> remove_base(const std::string& path);
    // Whether `node` is a base of this node, directly or further up.
    bool derives_from(const Properties* node) const;

    // The change dispatch of a property of this node or of one of its bases.
    void on_property_value_change(Property& property, const std::string& old_value);

    // Appends an updater under the name and the holder key.
    void add_listener(const std::string& name, const PropertyHolder* key,
                      PropertyValueUpdaterPtr updater);
    // Drops every registration under the key.
    void remove_listeners(const PropertyHolder* key);
    // The number of updaters registered under the name.
    std::size_t listener_count(const std::string& name) const;

    const PropertyList& property_list() const { return order_; }
    const std::string& path() const { return path_; }
    PropertyManager* manager() const { return manager_; }

    std::vector<Properties*> bases() const;
    std::vector<Properties*> dependents() const { return dependents_; }

private:
    friend class PropertyManager;

    using HolderUpdaters =
        std::vector<std::pair<const PropertyHolder*, std::vector<PropertyValueUpdaterPtr>>>;

    PropertyPtr inherited_property(const std::string& name) const;
    void unlink_base(Properties* base);
    // Cuts every base and dependent link of the node.
    void detach();

    PropertyManager* manager_ = nullptr;
    std::string path_;
    std::map<std::string, PropertyPtr> by_name_;
    PropertyList order_;
    std::vector<std::pair<std::string, Properties*>> bases_; // in the order added
    std::vector<Properties*> dependents_;
    std::map<std::string, HolderUpdaters> listeners_;
};

using PropertiesPtr = std::shared_ptr<Properties>;

} // namespace tavik::properties
