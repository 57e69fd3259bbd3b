// Property views: the type under which the code reads each property
// ("string", "bool", "integer", "float", "position", "dimensions", "color"),
// recorded by the holders' getters for the developer's property window. The
// process-wide view holder exists only when the developer tools make it.
// No lock: recording and look-up happen on the main thread.
#pragma once
#include <map>
#include <memory>
#include <string>

namespace tavik::properties {

class PropertyView {
public:
    explicit PropertyView(std::string type_name) : type_name_(std::move(type_name)) {}
    virtual ~PropertyView();

    const std::string& type_name() const { return type_name_; }

private:
    std::string type_name_;
};

using PropertyViewPtr = std::shared_ptr<PropertyView>;

class PropertyViewHolder {
public:
    virtual ~PropertyViewHolder();

    // Stores the view, replacing one recorded before for the same pair.
    void record_view(const std::string& path, const std::string& name, PropertyViewPtr view);
    // The recorded view, or null.
    PropertyViewPtr view(const std::string& path, const std::string& name) const;

private:
    std::map<std::string, std::map<std::string, PropertyViewPtr>> views_;
};

PropertyViewPtr make_property_view(const std::string& type_name);

// The process-wide view holder, or null.
PropertyViewHolder* property_view_holder();
// Makes an empty view holder, replacing (and deleting) the previous one.
PropertyViewHolder& make_property_view_holder();
// Deletes the view holder; from then on nothing is recorded.
void destroy_property_view_holder();

// The view recorded for the pair, or null (also when there is no holder).
PropertyViewPtr property_view(const std::string& path, const std::string& name);

} // namespace tavik::properties
