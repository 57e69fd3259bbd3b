/*
 * Ties a rectangle to two text properties of a node, "position" and "dimensions", and passes later
 * values of them on to a control or a spot. The constructors meet in bind_rectangle, which enters
 * the holder in the overlay and reads both properties with defaults. The control and spot holders
 * then bind the same names again, this time with updaters that call the object's setters. Later
 * reads and writes go through find to the node's property, as the holder keeps no copy of the
 * rectangle. The destructor takes the holder out of the overlay.
 */
#include "wendle/properties/RectanglePropertyHolder.h"

#include <vector>

#include "wendle/gui/Control.h"
#include "wendle/gui/spots/BasicSpot.h"
#include "wendle/prop_wnd/WendleVisualHoldersManager.h"
#include "wendle/properties/ValueUpdater.h"

namespace tavik::wendle {
namespace {

constexpr math::Dimensions2<int> kDefaultDimensions{50, 50};

// A default width or height below 1 becomes 50.
math::Dimensions2<int> usable(const math::Dimensions2<int>& d) {
    // Each side is judged alone: 0 x 30 becomes 50 x 30. The literals repeat kDefaultDimensions
    // and have to change with it.
    return {d.width < 1 ? 50 : d.width, d.height < 1 ? 50 : d.height};
}

// The property of the bound node, own or inherited; null when unbound or
// missing.
properties::PropertyPtr find(const properties::PropertyHolder& holder, const char* name) {
    const properties::PropertiesPtr& node = holder.properties();
    return node ? node->property(name) : nullptr;
}

// The first two numbers of the property's list; `fallback` when the holder
// has no such property, (0, 0) with fewer than two numbers.
bool read_pair(const properties::PropertyHolder& holder, const char* name, int& first,
               int& second) {
    // On false both outputs stay untouched, so the callers put their fallback into them before the
    // call.
    const properties::PropertyPtr property = find(holder, name);
    if (!property)
        return false;
    // Extra numbers are ignored here, while the updaters want exactly two: "10; 20; 30" reads as
    // 10, 20 but is refused as an update.
    const std::vector<int> numbers = properties::read_number_list(property->effective_value());
    first = numbers.size() >= 2 ? numbers[0] : 0;
    second = numbers.size() >= 2 ? numbers[1] : 0;
    return true;
}

} // namespace

RectanglePropertyHolder::RectanglePropertyHolder(const std::string& path, bool common)
    : RectanglePropertyHolderBase(path, common) {
    bind_rectangle({}, kDefaultDimensions);
}

RectanglePropertyHolder::RectanglePropertyHolder(const std::string& path,
                                                 const math::Point2<int>& position,
                                                 const math::Dimensions2<int>& dimensions,
                                                 bool common)
    : RectanglePropertyHolderBase(path, common) {
    bind_rectangle(position, usable(dimensions));
}

// Here the manager id comes before the path, while the constructor with a rectangle takes it last.
// Both are strings, so a swapped pair still compiles.
RectanglePropertyHolder::RectanglePropertyHolder(const std::string& manager_id,
                                                 const std::string& path)
    : RectanglePropertyHolderBase(manager_id, path) {
    bind_rectangle({}, kDefaultDimensions);
}

// A string literal as last argument would prefer the `bool` overload, since pointer to bool is a
// standard conversion; the `const char*` overload in the header catches it and forwards here.
RectanglePropertyHolder::RectanglePropertyHolder(const std::string& path,
                                                 const math::Point2<int>& position,
                                                 const math::Dimensions2<int>& dimensions,
                                                 const std::string& manager_id)
    : RectanglePropertyHolderBase(manager_id, path) {
    bind_rectangle(position, usable(dimensions));
}

// The overlay is looked up again because there may be none by now. The derived parts are already
// destroyed, so a virtual call made on the holder from remove_holder would reach this class's
// versions.
RectanglePropertyHolder::~RectanglePropertyHolder() {
    if (WendleVisualHoldersManager* overlay = visual_holders_manager())
        overlay->remove_holder(this);
}

// Runs inside the base constructor, when the object is not yet a control or spot holder: a virtual
// call from add_holder would reach this class's current_position and is_shown.
void RectanglePropertyHolder::bind_rectangle(const math::Point2<int>& position,
                                             const math::Dimensions2<int>& dimensions) {
    if (WendleVisualHoldersManager* overlay = visual_holders_manager())
        overlay->add_holder(this);
    // The results are dropped; the calls matter for what the inherited getters do on the way, such
    // as taking the property over from the other manager and recording its view.
    get_position("position", position);
    get_dimensions("dimensions", dimensions);
}

// The updaters hold a bare pointer to the control, so it must stay alive as long as they can be
// called. They accept a text of exactly two numbers and otherwise leave the control alone. Sizes
// from the property do not pass through usable(), so "0; 0" reaches set_dimensions as 0 x 0.
void RectanglePropertyHolder::bind_control_rectangle(Control& control) {
    Control* c = &control;
    get_position("position", c->position(),
                 std::make_shared<properties::PropertyValueUpdater<const math::Point2<int>&>>(
                     [c](const math::Point2<int>& p) { c->set_position(p); }));
    get_dimensions(
        "dimensions", c->dimensions(),
        std::make_shared<properties::PropertyValueUpdater<const math::Dimensions2<int>&>>(
            [c](const math::Dimensions2<int>& d) { c->set_dimensions(d); }));
}

math::Point2<int> RectanglePropertyHolder::get_position() {
    math::Point2<int> p{0, 0};
    read_pair(*this, "position", p.x, p.y);
    return p;
}

math::Dimensions2<int> RectanglePropertyHolder::get_dimensions() {
    // The default survives only when the property is missing. A property with fewer than two
    // numbers, such as "12", gives 0 x 0.
    math::Dimensions2<int> d = kDefaultDimensions;
    read_pair(*this, "dimensions", d.width, d.height);
    return d;
}

// Uses the form that read_number_list reads back: 10 and 20 become "10; 20". When find() answers
// an inherited property, the write goes to that one and no own property is created.
void RectanglePropertyHolder::write(const char* name, int first, int second) {
    if (const properties::PropertyPtr property = find(*this, name))
        property->set_value(std::to_string(first) + "; " + std::to_string(second));
}

void RectanglePropertyHolder::set_position(const math::Point2<int>& position) {
    write("position", position.x, position.y);
}

void RectanglePropertyHolder::set_dimensions(const math::Dimensions2<int>& dimensions) {
    write("dimensions", dimensions.width, dimensions.height);
}

// There is no control here to measure from, so the stored position itself counts as the screen
// position.
math::Point2<int> RectanglePropertyHolder::current_position() {
    return get_position();
}

bool RectanglePropertyHolder::is_shown() {
    return true;
}

// The control is dereferenced for its rectangle before anything is constructed, so it must not be
// null.
PropertyControlHolder::PropertyControlHolder(Control* control, const std::string& path,
                                             bool common)
    : PropertyControlHolder(control, path, control->position(), control->dimensions(), common) {}

PropertyControlHolder::PropertyControlHolder(Control* control, const std::string& path,
                                             const std::string& manager_id)
    : PropertyControlHolder(control, path, control->position(), control->dimensions(),
                            manager_id) {}

PropertyControlHolder::PropertyControlHolder(Control* control, const std::string& path,
                                             const math::Point2<int>& position,
                                             const math::Dimensions2<int>& dimensions,
                                             bool common)
    : RectanglePropertyHolder(path, position, dimensions, common), control_(control) {
    // Has to wait until here, because the base constructor runs its own binding before control_ is
    // set.
    bind_control();
}

PropertyControlHolder::PropertyControlHolder(Control* control, const std::string& path,
                                             const math::Point2<int>& position,
                                             const math::Dimensions2<int>& dimensions,
                                             const std::string& manager_id)
    : RectanglePropertyHolder(path, position, dimensions, manager_id), control_(control) {
    bind_control();
}

PropertyControlHolder::~PropertyControlHolder() = default;

math::Point2<int> PropertyControlHolder::current_position() {
    return control_->absolute_position();
}

bool PropertyControlHolder::is_shown() {
    return control_->is_visible() && control_->is_on_top_screen();
}

// The base first binds with (0, 0) and 50 x 50 as defaults; bind_spot then reads again with the
// spot's own values as defaults.
PropertySpotHolder::PropertySpotHolder(BasicSpot* spot, Control* control, const std::string& path,
                                       bool position_only, bool common)
    : RectanglePropertyHolder(path, common), spot_(spot), control_(control) {
    bind_spot(position_only);
}

PropertySpotHolder::PropertySpotHolder(BasicSpot* spot, Control* control, const std::string& path,
                                       bool position_only, const std::string& manager_id)
    : RectanglePropertyHolder(manager_id, path), spot_(spot), control_(control) {
    bind_spot(position_only);
}

PropertySpotHolder::PropertySpotHolder(BasicSpot* spot, Control* control, const std::string& path,
                                       bool position_only, const math::Point2<int>& position,
                                       const math::Dimensions2<int>& dimensions,
                                       const std::string& manager_id)
    : RectanglePropertyHolder(path, position, dimensions, manager_id), spot_(spot),
      control_(control) {
    bind_spot(position_only);
}

PropertySpotHolder::~PropertySpotHolder() = default;

// With `position_only` the size gets no updater, so edits of "dimensions" do not reach the spot,
// although the base constructor has read that property too.
void PropertySpotHolder::bind_spot(bool position_only) {
    BasicSpot* s = spot_;
    get_position("position", s->position(),
                 std::make_shared<properties::PropertyValueUpdater<const math::Point2<int>&>>(
                     [s](const math::Point2<int>& p) { s->set_position(p); }));
    if (position_only)
        return;
    get_dimensions(
        "dimensions", s->dimensions(),
        std::make_shared<properties::PropertyValueUpdater<const math::Dimensions2<int>&>>(
            [s](const math::Dimensions2<int>& d) { s->set_dimensions(d); }));
}

// The spot's position is relative to its control: a control at (100, 50) and a spot at (8, 4) give
// (108, 54).
math::Point2<int> PropertySpotHolder::current_position() {
    const math::Point2<int> origin = control_->absolute_position();
    const math::Point2<int> offset = spot_->position();
    return {origin.x + offset.x, origin.y + offset.y};
}

// Unlike PropertyControlHolder, this does not ask whether the control is visible.
bool PropertySpotHolder::is_shown() {
    return control_->is_on_top_screen();
}

} // namespace tavik::wendle
