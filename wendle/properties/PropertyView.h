// The developer registries that the property window reads: property views
// (the type under which the code reads each property: "string", "bool",
// "integer", "float", "position", "dimensions", "color", recorded by the
// holders' getters), the value selecters that controls register for
// particular properties, and the window's style entries. They exist only when
// start-up makes them, which it does only with "debug/@cheats_enabled":
// without them nothing is recorded or registered and every look-up answers
// none. No lock: recording and look-up happen on the main thread.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "wendle/properties/PropertyValueSelecter.h"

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

// Value selecters by node path and property name.
using PropertyValueSelecterPtr = std::shared_ptr<PropertyValueSelecter>;
using PropertyValueSelecters =
    std::map<std::string, std::map<std::string, PropertyValueSelecterPtr>>;

// The process-wide selecter registry, or null.
PropertyValueSelecters* property_value_selecters();
// Makes an empty registry, replacing (and deleting) the previous one.
PropertyValueSelecters& make_property_value_selecters();
void destroy_property_value_selecters();
// Stores the selecter, replacing one registered before for the same pair;
// nothing without a registry.
void set_property_value_selecter(const std::string& path, const std::string& name,
                                 PropertyValueSelecterPtr selecter);
// The registered selecter, or null (also when there is no registry).
PropertyValueSelecterPtr property_value_selecter(const std::string& path,
                                                 const std::string& name);
// Drops every registration, leaving the registry (when there is one) empty.
void clear_property_value_selecters();

// A style entry of the property window.
struct PropertyWndStyle {
    std::string text;
    std::wstring wide_text;
};

class PropertyWndStyleHolder {
public:
    using StyleCallback = std::function<void(const std::string&)>;

    virtual ~PropertyWndStyleHolder();

    void set_style_callback(StyleCallback callback) { style_callback_ = std::move(callback); }
    const StyleCallback& style_callback() const { return style_callback_; }

    const PropertyWndStyle* style(const std::string& name) const;
    const PropertyWndStyle* style(const std::string& path, const std::string& name) const;

private:
    std::map<std::string, PropertyWndStyle> styles_by_name_;
    std::map<std::string, std::map<std::string, PropertyWndStyle>> styles_by_path_;
    StyleCallback style_callback_;
};

// The process-wide style holder, or null.
PropertyWndStyleHolder* property_wnd_style_holder();
// Makes a style holder, replacing (and deleting) the previous one.
PropertyWndStyleHolder& make_property_wnd_style_holder();
void destroy_property_wnd_style_holder();
// The style entry, or null (also when there is no style holder). Nothing in
// the program adds entries, so both answer null for now.
const PropertyWndStyle* window_style(const std::string& name);
const PropertyWndStyle* window_style(const std::string& path, const std::string& name);

// Start-up: makes the view holder, the style holder and the selecter
// registry, in that order, when "debug/@cheats_enabled" is true, and nothing
// otherwise. Answers whether it made them.
bool make_developer_registries();
// Deletes all three (tests, and a start-up that runs again).
void destroy_developer_registries();

} // namespace tavik::properties
