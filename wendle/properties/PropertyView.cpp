/*
 * Keeps three process-wide registries, each in a function-local unique_ptr that is null until its
 * make function runs. The free functions fetch the registry first and answer null, or do nothing,
 * when it is absent, so callers need no check of their own. Views, selecters and path-bound styles
 * share one two-level look-up by node path and then property name. make_developer_registries()
 * fills all three slots or leaves them alone, depending on the cheats setting.
 */
#include "wendle/properties/PropertyView.h"

#include "wendle/config/Settings.h"

namespace tavik::properties {
namespace {

std::unique_ptr<PropertyViewHolder>& holder_instance() {
    static std::unique_ptr<PropertyViewHolder> holder;
    return holder;
}

std::unique_ptr<PropertyValueSelecters>& selecters_instance() {
    static std::unique_ptr<PropertyValueSelecters> selecters;
    return selecters;
}

std::unique_ptr<PropertyWndStyleHolder>& style_holder_instance() {
    static std::unique_ptr<PropertyWndStyleHolder> holder;
    return holder;
}

// Uses find() at both levels, so a failed look-up adds no empty entries to the map. The result
// points at the stored value inside the map and is valid only while that entry exists. For views
// and selecters the value is itself a shared pointer, which the callers copy.
template <typename Map>
const typename Map::mapped_type::mapped_type* find_pair(const Map& map, const std::string& path,
                                                        const std::string& name) {
    const auto node = map.find(path);
    if (node == map.end())
        return nullptr;
    const auto it = node->second.find(name);
    return it == node->second.end() ? nullptr : &it->second;
}

} // namespace

PropertyView::~PropertyView() = default;

PropertyViewHolder::~PropertyViewHolder() = default;

void PropertyViewHolder::record_view(const std::string& path, const std::string& name,
                                     PropertyViewPtr view) {
    // The first view for a path also creates the inner map for that path.
    views_[path][name] = std::move(view);
}

PropertyViewPtr PropertyViewHolder::view(const std::string& path, const std::string& name) const {
    const PropertyViewPtr* view = find_pair(views_, path, name);
    // The copy shares ownership, so the view outlives a later replacement or the end of the
    // holder.
    return view ? *view : nullptr;
}

PropertyViewPtr make_property_view(const std::string& type_name) {
    return std::make_shared<PropertyView>(type_name);
}

PropertyViewHolder* property_view_holder() {
    return holder_instance().get();
}

// The new holder is built before the assignment deletes the old one. References and raw pointers
// to the old holder are invalid afterwards, and its recorded views are not carried over.
PropertyViewHolder& make_property_view_holder() {
    holder_instance() = std::make_unique<PropertyViewHolder>();
    return *holder_instance();
}

void destroy_property_view_holder() {
    holder_instance().reset();
}

PropertyViewPtr property_view(const std::string& path, const std::string& name) {
    const PropertyViewHolder* holder = property_view_holder();
    return holder ? holder->view(path, name) : nullptr;
}

PropertyValueSelecters* property_value_selecters() {
    return selecters_instance().get();
}

PropertyValueSelecters& make_property_value_selecters() {
    selecters_instance() = std::make_unique<PropertyValueSelecters>();
    return *selecters_instance();
}

void destroy_property_value_selecters() {
    selecters_instance().reset();
}

// Without a registry the selecter passed in is simply released when the call returns, unless the
// caller kept a reference.
void set_property_value_selecter(const std::string& path, const std::string& name,
                                 PropertyValueSelecterPtr selecter) {
    if (PropertyValueSelecters* selecters = property_value_selecters())
        (*selecters)[path][name] = std::move(selecter);
}

PropertyValueSelecterPtr property_value_selecter(const std::string& path,
                                                 const std::string& name) {
    const PropertyValueSelecters* selecters = property_value_selecters();
    if (!selecters)
        return nullptr;
    const PropertyValueSelecterPtr* selecter = find_pair(*selecters, path, name);
    // Returning a shared pointer keeps a selecter alive for its user even if the registry is
    // cleared meanwhile.
    return selecter ? *selecter : nullptr;
}

// Unlike destroy_property_value_selecters(), this keeps the registry itself, so later
// registrations are still stored.
void clear_property_value_selecters() {
    if (PropertyValueSelecters* selecters = property_value_selecters())
        selecters->clear();
}

PropertyWndStyleHolder::~PropertyWndStyleHolder() = default;

const PropertyWndStyle* PropertyWndStyleHolder::style(const std::string& name) const {
    const auto it = styles_by_name_.find(name);
    return it == styles_by_name_.end() ? nullptr : &it->second;
}

// Looks only among the path-bound styles; a miss does not fall back to the entry that has the same
// name alone. The pointer is valid as long as the holder keeps the entry.
const PropertyWndStyle* PropertyWndStyleHolder::style(const std::string& path,
                                                      const std::string& name) const {
    return find_pair(styles_by_path_, path, name);
}

PropertyWndStyleHolder* property_wnd_style_holder() {
    return style_holder_instance().get();
}

PropertyWndStyleHolder& make_property_wnd_style_holder() {
    style_holder_instance() = std::make_unique<PropertyWndStyleHolder>();
    return *style_holder_instance();
}

void destroy_property_wnd_style_holder() {
    style_holder_instance().reset();
}

const PropertyWndStyle* window_style(const std::string& name) {
    const PropertyWndStyleHolder* holder = property_wnd_style_holder();
    return holder ? holder->style(name) : nullptr;
}

const PropertyWndStyle* window_style(const std::string& path, const std::string& name) {
    const PropertyWndStyleHolder* holder = property_wnd_style_holder();
    return holder ? holder->style(path, name) : nullptr;
}

// With the setting off it returns before touching any slot, so registries from an earlier call
// would remain. With it on, a repeated call replaces all three and starts them empty.
bool make_developer_registries() {
    if (!wendle::settings::cheats_enabled().value())
        return false;
    make_property_view_holder();
    make_property_wnd_style_holder();
    make_property_value_selecters();
    return true;
}

// Resetting an empty slot does nothing, so this may be called when the registries were not made,
// or twice in a row.
void destroy_developer_registries() {
    destroy_property_view_holder();
    destroy_property_wnd_style_holder();
    destroy_property_value_selecters();
}

} // namespace tavik::properties
