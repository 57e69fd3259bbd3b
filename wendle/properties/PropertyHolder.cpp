/*
 * Gives calling code typed access to one node. The typed getters turn the default into text, go
 * through get_string and convert its result, so creating missing properties and registering
 * updaters happens in that one method. The manager keeps a list of its holders and clears their
 * pointers: node_ when the node is removed, manager_ when the manager ends, which is why both are
 * tested before use.
 */
#include "wendle/properties/PropertyHolder.h"

#include "wendle/Constants.h"
#include "wendle/properties/PropertyManager.h"
#include "wendle/properties/PropertyView.h"
#include "wendle/properties/ValueUpdater.h"

namespace tavik::properties {

PropertyHolder::PropertyHolder(PropertyManager* manager, const std::string& path)
    : manager_(manager) {
    if (!manager_)
        return;
    // Looked up first because create_properties puts a new, empty node at the path whatever is
    // there.
    node_ = manager_->find_properties(path);
    if (!node_)
        node_ = manager_->create_properties(path);
    manager_->add_holder(*this);
}

PropertyHolder::PropertyHolder(PropertyManager* manager, PropertyHolder* parent, PropertiesPtr node)
    : manager_(manager), node_(std::move(node)), parent_(parent) {
    if (manager_)
        manager_->add_holder(*this);
}

PropertyHolder::~PropertyHolder() {
    // A child's updaters stand under its bound parent's key on the parent's node, so they go with
    // the parent.
    if (node_ && !parent_)
        node_->remove_listeners(this);
    if (manager_)
        manager_->remove_holder(*this);
}

std::string PropertyHolder::path() const {
    return node_ ? node_->path() : std::string();
}

void PropertyHolder::record_view(const std::string& name, const char* type_name) const {
    if (!node_)
        return;
    if (PropertyViewHolder* views = property_view_holder())
        views->record_view(node_->path(), name, make_property_view(type_name));
}

std::string PropertyHolder::get_string(const std::string& name, const std::string& default_value,
                                       const PropertyValueUpdaterPtr& updater) {
    if (!node_)
        return default_value;
    const PropertiesPtr node = node_; // the node stays alive while its updaters run
    // A value found in a base counts as present, so nothing is created on the node and later edits
    // of the base keep showing through.
    PropertyPtr property = node->property(name);
    if (!property) {
        property = std::make_shared<Property>(name, default_value, default_value);
        node->add_property(property);
    }
    Properties* target = node.get();
    const PropertyHolder* key = this;
    if (parent_ && parent_->node_) {
        if (!parent_->node_->property(name))
            parent_->node_->add_property(
                std::make_shared<Property>(name, default_value, default_value));
        target = parent_->node_.get();
        key = parent_;
    }
    if (updater) {
        target->add_listener(name, key, updater);
        updater->update(property->effective_value());
    }
    record_view(name, wendle::kStringType);
    // Read again after the updater has run, so a text it changed is the one returned.
    return property->effective_value();
}

bool PropertyHolder::get_bool(const std::string& name, bool default_value,
                              const PropertyValueUpdaterPtr& updater) {
    if (!node_)
        return default_value;
    const bool value = text_to_bool(get_string(name, bool_to_text(default_value), updater));
    record_view(name, wendle::kBoolType);
    return value;
}

int PropertyHolder::get_int(const std::string& name, int default_value,
                            const PropertyValueUpdaterPtr& updater) {
    if (!node_)
        return default_value;
    // The default serves only when the property is missing: "12px" reads as 12, and "abc" as 0
    // whatever the default.
    const int value = text_to_int(get_string(name, int_to_text(default_value), updater));
    record_view(name, wendle::kIntegerType);
    return value;
}

float PropertyHolder::get_float(const std::string& name, float default_value,
                                const PropertyValueUpdaterPtr& updater) {
    if (!node_)
        return default_value;
    const float value = text_to_float(get_string(name, float_to_text(default_value), updater));
    record_view(name, wendle::kFloatType);
    return value;
}

PropertiesPtr PropertyHolder::get_linked_node(const std::string& name,
                                              const std::string& default_path) {
    if (!node_ || !manager_)
        return nullptr;
    // The first pass fails when the path names no node yet; the node is then created and the
    // second pass links it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::string text = get_string(name, default_path);
        // get_string can reach manager listeners, and one of them may remove the node, which
        // clears node_.
        if (!node_)
            return nullptr;
        // Only the node's own property becomes a link: an inherited one
        // belongs to the base, whose other dependents must not be relinked.
        if (const PropertyPtr own = node_->own_property(name))
            own->set_link();
        if (PropertiesPtr base = node_->add_base(text))
            return base;
        // A path that names a node was refused (a cycle): nothing is made.
        if (text.empty() || attempt > 0 || manager_->find_properties(text))
            return nullptr;
        manager_->create_properties(text);
    }
    return nullptr;
}

} // namespace tavik::properties
