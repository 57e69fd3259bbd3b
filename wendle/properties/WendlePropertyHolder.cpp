/*
 * Reads typed values from a node's text properties and keeps each property in the manager the
 * holder belongs to. The typed getters turn their default into text, pass it through get_string
 * and parse what comes back. get_string first calls take_over_property, which moves a property of
 * the same path and name over from the other of the common and language managers. That step
 * depends on manager_id_, so the id given at construction has to match the manager in use.
 */
#include "wendle/properties/WendlePropertyHolder.h"

#include "wendle/Constants.h"
#include "wendle/properties/PropertyManager.h"
#include "wendle/properties/PropertyManagerSelecter.h"
#include "wendle/properties/ValueUpdater.h"

namespace tavik::wendle {

using properties::PropertiesPtr;
using properties::PropertyManager;
using properties::PropertyPtr;
using properties::PropertyValueUpdaterPtr;

WendlePropertyHolder::WendlePropertyHolder(const std::string& path, bool common)
    : PropertyHolder(property_manager(common), path),
      manager_id_(common ? kCommonPropertyManagerId : kLangPropertyManagerId) {}

WendlePropertyHolder::WendlePropertyHolder(const std::string& manager_id, const std::string& path)
    : PropertyHolder(property_manager(manager_id), path), manager_id_(manager_id) {}

// The id is stored as given and not compared with `manager`; take_over_property later finds its
// managers by the id alone.
WendlePropertyHolder::WendlePropertyHolder(PropertyManager* manager, const std::string& manager_id,
                                           const std::string& path)
    : PropertyHolder(manager, path), manager_id_(manager_id) {}

// Shares the parent's manager and hands the parent's address to the base along with the node.
WendlePropertyHolder::WendlePropertyHolder(WendlePropertyHolder& parent, PropertiesPtr node,
                                           const std::string& manager_id)
    : PropertyHolder(parent.manager(), &parent, std::move(node)), manager_id_(manager_id) {}

WendlePropertyHolder::~WendlePropertyHolder() = default;

// For an id other than the common or language one both pointers stay null and nothing moves. For
// example, a language holder asking for "position" that only the common manager has at this path
// ends with the value in the language manager and the common entry removed.
void WendlePropertyHolder::take_over_property(const std::string& name) {
    PropertyManager* other = nullptr;
    PropertyManager* target = nullptr;
    if (manager_id_ == kCommonPropertyManagerId) {
        target = common_property_manager();
        other = language_property_manager();
    } else if (manager_id_ == kLangPropertyManagerId) {
        target = language_property_manager();
        other = common_property_manager();
    }
    if (!target || !other || target == other || !properties())
        return;
    const std::string node_path = path();
    const PropertiesPtr source = other->find_properties(node_path);
    if (!source)
        return;
    const PropertyPtr found = source->property(name);
    if (!found)
        return;
    // Copied before the removal, because the new property is built from this text further down.
    const std::string value = found->effective_value();
    source->remove_property(name);
    // A node that has just lost its last property is removed as well, so no empty node stays
    // behind.
    if (source->property_list().empty())
        other->remove_properties(node_path);
    PropertiesPtr node = target->find_properties(node_path);
    if (!node)
        node = target->create_properties(node_path);
    // A value the target already answers wins, and the one taken from the other manager is
    // dropped: "5; 5" here and "10; 20" there leaves "5; 5".
    if (!node->property(name))
        node->add_property(std::make_shared<properties::Property>(name, value));
}

std::string WendlePropertyHolder::get_string(const std::string& name,
                                             const std::string& default_value,
                                             const PropertyValueUpdaterPtr& updater) {
    // Must come before the base call, which would otherwise look the name up before the value has
    // arrived from the other manager.
    take_over_property(name);
    return PropertyHolder::get_string(name, default_value, updater);
}

namespace {

// The first two numbers of the list; (0, 0) with fewer.
void first_two(const std::string& text, int& first, int& second) {
    const std::vector<int> numbers = properties::read_number_list(text);
    const bool pair = numbers.size() >= 2;
    first = pair ? numbers[0] : 0;
    second = pair ? numbers[1] : 0;
}

} // namespace

math::Point2<int> WendlePropertyHolder::get_position(const std::string& name,
                                                     const math::Point2<int>& default_value,
                                                     const PropertyValueUpdaterPtr& updater) {
    // Without a node there is nothing to read or record, so the default comes back as it is,
    // without a trip through text.
    if (!properties())
        return default_value;
    math::Point2<int> value;
    // The default travels as text, for instance "10; 20". A stored text with fewer than two
    // numbers gives (0, 0), not the default.
    first_two(
        get_string(name, properties::join_numbers({default_value.x, default_value.y}), updater),
        value.x, value.y);
    record_view(name, kPositionProperty);
    return value;
}

math::Dimensions2<int>
WendlePropertyHolder::get_dimensions(const std::string& name,
                                     const math::Dimensions2<int>& default_value,
                                     const PropertyValueUpdaterPtr& updater) {
    if (!properties())
        return default_value;
    math::Dimensions2<int> value;
    first_two(get_string(name,
                         properties::join_numbers({default_value.width, default_value.height}),
                         updater),
              value.width, value.height);
    record_view(name, kDimensionsProperty);
    return value;
}

// Works like get_position but records no view for the property.
math::Vector2<int> WendlePropertyHolder::get_offset(const std::string& name,
                                                    const math::Vector2<int>& default_value,
                                                    const PropertyValueUpdaterPtr& updater) {
    if (!properties())
        return default_value;
    math::Vector2<int> value;
    first_two(
        get_string(name, properties::join_numbers({default_value.x, default_value.y}), updater),
        value.x, value.y);
    return value;
}

// The default is written with all four channels, so its alpha survives the way through text. With
// a node but fewer than three numbers the result is black with alpha 255, not the default.
Velk::Color WendlePropertyHolder::get_color(const std::string& name,
                                            const Velk::Color& default_value,
                                            const PropertyValueUpdaterPtr& updater) {
    if (!properties())
        return default_value;
    const std::string text =
        get_string(name,
                   properties::join_numbers({default_value.red, default_value.green,
                                             default_value.blue, default_value.alpha}),
                   updater);
    const std::vector<int> numbers = properties::read_number_list(text);
    Velk::Color value(0, 0, 0, 255);
    // The numbers go to the colour as read, whereas the updaters' conversion first cuts each to
    // its low eight bits. "10; 20; 30" gets alpha 255.
    if (numbers.size() >= 3)
        value =
            Velk::Color(numbers[0], numbers[1], numbers[2], numbers.size() > 3 ? numbers[3] : 255);
    record_view(name, kColorProperty);
    return value;
}

// Returns null when get_linked_node finds no node, so callers must check. The new holder gets
// `holder` as its parent and the same manager id, which lets take_over_property work for the
// linked node as well.
std::shared_ptr<WendlePropertyHolder> make_linked_holder(WendlePropertyHolder& holder,
                                                         const std::string& name,
                                                         const std::string& default_path) {
    PropertiesPtr node = holder.get_linked_node(name, default_path);
    if (!node)
        return nullptr;
    return std::make_shared<WendlePropertyHolder>(holder, std::move(node), holder.manager_id());
}

} // namespace tavik::wendle
