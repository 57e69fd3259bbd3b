/*
 * Keeps property views in a two-level map, node path then property name, inside one process-wide
 * holder. The holder is null until made, and look-ups through property_view then answer null.
 */
#include "properties/PropertyView.h"

namespace tavik::properties {
namespace {

std::unique_ptr<PropertyViewHolder>& holder_instance() {
    static std::unique_ptr<PropertyViewHolder> holder;
    return holder;
}

} // namespace

PropertyView::~PropertyView() = default;

PropertyViewHolder::~PropertyViewHolder() = default;

void PropertyViewHolder::record_view(const std::string& path, const std::string& name,
                                     PropertyViewPtr view) {
    // Indexing creates the path's inner map on its first record; view() uses find instead, so a
    // failed look-up adds nothing.
    views_[path][name] = std::move(view);
}

PropertyViewPtr PropertyViewHolder::view(const std::string& path, const std::string& name) const {
    const auto node = views_.find(path);
    if (node == views_.end())
        return nullptr;
    const auto it = node->second.find(name);
    return it == node->second.end() ? nullptr : it->second;
}

PropertyViewPtr make_property_view(const std::string& type_name) {
    return std::make_shared<PropertyView>(type_name);
}

PropertyViewHolder* property_view_holder() {
    return holder_instance().get();
}

PropertyViewHolder& make_property_view_holder() {
    // The new holder is built before the old one is deleted; raw pointers to the old one dangle
    // afterwards, while views still shared elsewhere live on.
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

} // namespace tavik::properties
